// Line reading and splitting shared by the macro command reader and the
// macro header reader, so that both see the same lines of a file.
#pragma once

#include <cstddef>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "sampler.h"

namespace macro_lines {

/// Opens the macro file at `path` for reading. Answers false, with `file`
/// closed, when the path is no regular file (a folder, a device) or cannot
/// be opened: a folder would otherwise open and read as an empty file.
bool Open_MacroFile(const char* path, std::ifstream& file);

/// Cuts a stream into the lines that C's fgets gives with a buffer of
/// LINE_BUFFER_SIZE bytes on a file opened as text: a line longer than
/// LINE_BUFFER_SIZE - 1 characters (its line feed counted) comes in pieces,
/// and a carriage return before a line feed is dropped.
class MacroLineReader {
public:
  /// Reads `file` from its current position to its end (or to a read
  /// error), one block at a time as the lines are asked for: the memory it
  /// holds stays the same however long the file (a device that never ends
  /// included).
  explicit MacroLineReader(std::istream& file);

  /// The next line or piece, without its line end, up to its first NUL byte
  /// (what follows one was never seen by the C string functions the lines
  /// were first split with). Valid as long as the reader. Answers false
  /// once every line has been given.
  bool Read_MacroLine(std::string_view& line);

  /// The number of the line that Read_MacroLine gave last, counted from 1;
  /// the pieces of a long line share its number.
  std::size_t LineNumber() const { return Line; }

private:
  // Moves what is not handed out yet to the front and reads after it, until
  // a whole piece (and the line feed that may end it) is in the buffer or
  // the stream has ended.
  void Fill();

  std::istream& File;
  std::string Text;
  std::size_t Next = 0; // the first byte not handed out yet
  std::size_t End = 0;  // the end of the bytes read
  bool Ended = false;
  std::size_t Line = 0;
  // The line after the last piece given begins a new line.
  bool AtLineStart = true;
};

/// A set of word separators, for a quick test of a byte.
class WordSeparators {
public:
  constexpr explicit WordSeparators(const char* separators) {
    for (; *separators != '\0'; ++separators) {
      Table[static_cast<unsigned char>(*separators)] = true;
    }
  }
  bool operator()(char c) const { return Table[static_cast<unsigned char>(c)]; }

private:
  bool Table[256] = {};
};

/// The words of `line` into `words` (emptied first): runs of characters
/// between runs of separators. The words point into `line`.
void Split_MacroLine(std::string_view line, const WordSeparators& separators,
                     std::vector<std::string_view>& words);

/// The text every macro reader reports for a file it cannot open.
std::string Text_MacroFileNotFound(const char* path);

} // namespace macro_lines
