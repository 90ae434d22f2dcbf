// Line reading and splitting shared by the macro command reader and the
// macro header reader, so that both see the same lines of a file.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "sampler.h"

namespace macro_lines {

/// Reads the next line, or the next piece of a longer one (LINE_BUFFER_SIZE),
/// into `line`, with its line feed if it has one. A carriage return before a
/// line feed is
/// dropped, as a file opened as text reads on every system. Answers false
/// only at the end of the file (or on a read error) before any character.
bool Read_MacroLine(std::istream& file, std::string& line);

/// The words of `line`: runs of characters between runs of `separators`.
std::vector<std::string> Split_MacroLine(const std::string& line, const char* separators);

/// Compares two words ignoring the case of ASCII letters.
bool Equal_MacroWord(const std::string& word, const char* keyword);

/// The text every macro reader reports for a file it cannot open.
std::string Text_MacroFileNotFound(const char* path);

} // namespace macro_lines
