// What the engine tells its user: errors and warnings, in one form for every
// front end.
//
// How the engine's texts are encoded, for a front end to show them:
//  - the program's own words (its messages, the monitor's words, "Knob1 −1"
//    with a true minus sign) are UTF-8;
//  - port names are as JACK and ALSA keep them: UTF-8;
//  - paths are the file system's bytes, UTF-8 on the systems it runs on;
//  - macro files are bytes: the recorder writes Latin-1, older files and
//    users' editors may have written either; a text from one is UTF-8 where
//    its bytes are, and Latin-1 otherwise;
//  - the sampler's own text (names typed on its text-edit page) is its 8-bit
//    character set, handled as Latin-1.
// So a text that mixes them reads right as UTF-8, falling back to Latin-1
// for bytes that cannot be UTF-8; the window has one conversion that does
// so (FromEngineText), and the console writes the bytes as they are.
#pragma once

#include <string>

/// One error or warning of the engine. An error ends the operation that
/// found it; a warning does not. The text is kept as it stands, without line
/// breaks: each front end lays it out its own way.
struct EngineReport {
  enum Kind {
    REPORT_ERROR,         ///< the engine's own words
    REPORT_LIBRARY_ERROR, ///< the MIDI library's words
    REPORT_WARNING,       ///< something was lost or changed; the work goes on
    REPORT_INTERRUPTED,   ///< the user asked the program to stop (Interrupt)
  };

  Kind What = REPORT_ERROR;
  std::string Text;

  static EngineReport Error(std::string text) { return {REPORT_ERROR, std::move(text)}; }
  static EngineReport LibraryError(std::string text) {
    return {REPORT_LIBRARY_ERROR, std::move(text)};
  }
  static EngineReport Warning(std::string text) { return {REPORT_WARNING, std::move(text)}; }
  static EngineReport Interruption() { return {REPORT_INTERRUPTED, "Interrupted"}; }

  bool IsError() const { return What != REPORT_WARNING; }
  /// The text as the console writes it: an engine error as it stands (no
  /// line break), a library error as the library's own printMessage does
  /// (a blank line before, two line breaks after), a warning as a line.
  std::string ConsoleText() const;
};
