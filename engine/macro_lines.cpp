// Line reading and splitting shared by the macro readers.
#include "macro_lines.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace macro_lines {

namespace {

// The longest piece of a line, its line feed counted.
constexpr std::size_t PIECE_MAX = LINE_BUFFER_SIZE - 1;
// Large blocks keep the stream's per-call cost out of the way, where the
// stream cannot tell its length.
constexpr std::size_t BLOCK_SIZE = 64 * 1024;

} // namespace

bool Open_MacroFile(const char* path, std::ifstream& file) {
  // A folder opens like an empty file; it is no macro. A pipe is one, as a
  // shell's "<(...)" hands a generated macro over.
  struct stat status;
  if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    return false;
  }
  // Binary, so that the line reader alone decides about carriage returns,
  // the same way on every system.
  file.open(path, std::ios::in | std::ios::binary);
  return file.is_open();
}

MacroLineReader::MacroLineReader(std::istream& file) : File(file), Text(BLOCK_SIZE, '\0') {}

void MacroLineReader::Fill() {
  // A piece and the line feed after its carriage return: PIECE_MAX + 1.
  if (Ended || End - Next > PIECE_MAX) {
    return;
  }
  std::memmove(&Text[0], Text.data() + Next, End - Next);
  End -= Next;
  Next = 0;
  // read() stops short only at the end of the stream or on an error.
  while (!Ended && End <= PIECE_MAX) {
    File.read(&Text[End], static_cast<std::streamsize>(Text.size() - End));
    const std::size_t got = static_cast<std::size_t>(File.gcount());
    End += got;
    Ended = End < Text.size();
  }
}

bool MacroLineReader::Read_MacroLine(std::string_view& line) {
  Fill();
  if (Next == End) {
    return false;
  }
  const char* start = Text.data() + Next;
  const std::size_t available = End - Next;
  // Without a line end in reach, the piece is as long as a buffer allows.
  std::size_t length = std::min(available, PIECE_MAX);
  std::size_t used = length;
  // A carriage return and line feed count as one character, so a line
  // feed one place beyond the longest piece may still end it.
  const void* feed = std::memchr(start, '\n', std::min(available, PIECE_MAX + 1));
  bool endsLine = false;
  if (feed != nullptr) {
    const std::size_t text = static_cast<const char*>(feed) - start;
    const std::size_t kept = text > 0 && start[text - 1] == '\r' ? text - 1 : text;
    if (kept + 1 <= PIECE_MAX) {
      length = kept;
      used = text + 1;
      endsLine = true;
    }
  }
  Next += used;
  if (AtLineStart) {
    ++Line;
  }
  AtLineStart = endsLine;
  const void* nul = std::memchr(start, '\0', length);
  if (nul != nullptr) {
    length = static_cast<const char*>(nul) - start;
  }
  line = std::string_view(start, length);
  return true;
}

void Split_MacroLine(std::string_view line, const WordSeparators& isSeparator,
                     std::vector<std::string_view>& words) {
  words.clear();
  const char* at = line.data();
  const char* const end = at + line.size();
  for (;;) {
    while (at != end && isSeparator(*at)) {
      ++at;
    }
    if (at == end) {
      return;
    }
    const char* word = at;
    while (at != end && !isSeparator(*at)) {
      ++at;
    }
    words.emplace_back(word, static_cast<std::size_t>(at - word));
  }
}

std::string Text_MacroFileNotFound(const char* path) {
  return std::string("Error: ") + path + "... FILE NOT FOUND !!!\n";
}

} // namespace macro_lines
