// The macro header reader: title, author, description and the list of
// sampler models a macro was written for.
#include "palomet.h"

#include "letter_case.h"
#include "macro_words.h"

#include "macro_lines.h"

#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

// Unlike the command reader, a carriage return is part of a word here: a
// stray one (not before a line feed) stays in the text it follows.
constexpr macro_lines::WordSeparators HEADER_SEPARATORS(" \"\t\n");

} // namespace

std::string Palomet::MacroHeader::Summary() const {
  return "\nTitle: " + Title + "\nAuthor: " + Author + "\nCompatibility: " + Compatibility +
         "\nDescription: " + Description;
}

Palomet::MacroHeader Palomet::ReadMacroHeader(const char* path) {
  struct HeaderKeyword {
    const char* Word;
    std::string MacroHeader::*Text;
  };
  static const HeaderKeyword HEADER_KEYWORDS[] = {
      {macro_words::TITLE, &MacroHeader::Title},
      {macro_words::AUTHOR, &MacroHeader::Author},
      {macro_words::DESCRIPTION, &MacroHeader::Description},
      {macro_words::COMPATIBILITY, &MacroHeader::Compatibility},
  };

  MacroHeader header;
  // Emptied before the file is opened: a missing file leaves no models of
  // the macro read before.
  CompatibilityList.clear();
  std::ifstream file;
  if (!macro_lines::Open_MacroFile(path, file)) {
    Fail(macro_lines::Text_MacroFileNotFound(path));
  }
  macro_lines::MacroLineReader lines(file);
  std::string_view line;
  std::vector<std::string_view> words;
  while (lines.Read_MacroLine(line)) {
    macro_lines::Split_MacroLine(line, HEADER_SEPARATORS, words);
    if (words.empty()) {
      continue;
    }
    for (const HeaderKeyword& keyword : HEADER_KEYWORDS) {
      if (!letter_case::EqualIgnoringCase(words[0], keyword.Word)) {
        continue;
      }
      std::string text;
      for (std::size_t i = 1; i < words.size(); ++i) {
        text += words[i];
        text += ' ';
      }
      header.*keyword.Text = text;
      if (keyword.Text == &MacroHeader::Compatibility) {
        // Anywhere in the line, not only whole words: "A3000/A5000" names
        // two models. Each model once per line, however often it occurs.
        for (const SamplerModel& model : SAMPLER_MODELS) {
          if (line.find(model.Name) != std::string_view::npos) {
            CompatibilityList.push_back(model.Type);
          }
        }
      }
      break;
    }
  }
  return header;
}

void Palomet::PreReadMacro(const char* path) {
  std::cout << "Pre-reading macro...\n";
  std::cout.flush();
  MacroHeader header = ReadMacroHeader(path);
  std::cout << header.Summary() << "\n";
  std::cout.flush();
}
