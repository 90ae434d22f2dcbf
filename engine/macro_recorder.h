// Making a macro by doing it once: each panel action becomes the macro line
// that sends the same message, the time between two actions a pause, and
// the whole a macro file with its header.
//
// An action is timed from its start (the click) to its end (its last message
// sent, after the engine's pause before it). A replay waits that pause
// before every message too, so the pause line between two actions is the
// time from the end of one to the start of the next: the part of their
// distance beyond the pause.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine_report.h"
#include "sampler.h"

class MacroRecorder {
public:
  using Clock = std::chrono::steady_clock;

  /// A text line that had to change, because the macro language cannot hold
  /// the text as it was typed.
  struct ChangedText {
    std::size_t Line; ///< the line's number in the file, from 1
    std::string Typed;
    std::string Recorded; ///< empty when nothing of the text could be kept
  };

  /// What the recording says.
  struct Macro {
    std::vector<std::string> Lines; ///< the command lines, in order
    std::vector<ChangedText> Changed;
  };

  /// The header of the file, as the user gave it.
  struct Header {
    std::string Title;
    std::string Author;
    std::string Description;
    std::vector<AxkSamplerType> Models;
  };

  /// A press of a control (a button, a function key, a knob's push), begun
  /// at `start` and done at `end`.
  void Press(PanelControlId control, Clock::time_point start, Clock::time_point end);
  /// A turn of a knob by `steps` (negative: backward).
  void Turn(PanelControlId knob, int steps, Clock::time_point start, Clock::time_point end);
  /// A text typed into the sampler.
  void Text(const std::string& text, Clock::time_point start, Clock::time_point end);

  /// The recording as macro lines (the file's numbering assumes the header
  /// that File() writes before them).
  Macro Finish() const;
  /// The whole file: the header lines, then the macro's lines. A header
  /// text too long for its line is cut to fit (see Shortened).
  std::string File(const Header& header) const;
  /// The header texts ("title", "author", "description") that File cuts.
  static std::vector<std::string> Shortened(const Header& header);
  /// The longest header line File writes, its line feed not counted: a
  /// reader takes 498 characters and the line feed as one line.
  static constexpr std::size_t HEADER_LINE_MAX = LINE_BUFFER_SIZE - 2;
  /// The longest name FileName gives.
  static constexpr std::size_t FILE_NAME_MAX = 200;
  /// The number of actions recorded.
  std::size_t Actions() const { return Recorded.size(); }

  /// The text nearest to `typed` that a SENDTEXT line holds unchanged: no
  /// double quote (a single one in its place), no tab, no two blanks in a
  /// row, no blank at either end.
  static std::string Sendable(const std::string& typed);
  /// A name for the file from the macro's title: letters, digits, blanks,
  /// '-' and '_' kept, anything else '_'; "recorded macro" when nothing is
  /// left. Without the extension.
  static std::string FileName(const std::string& title);

  /// Pauses shorter than this are the time a hand needs, not a pause.
  static constexpr std::chrono::milliseconds SHORTEST_PAUSE{50};

private:
  struct Action {
    PanelControlId Control;
    bool IsTurn = false;
    bool IsText = false;
    int Steps = 0;
    std::string Typed;
    Clock::time_point Start;
    Clock::time_point End;
  };
  void PauseLines(std::vector<std::string>& lines, Clock::duration gap) const;

  std::vector<Action> Recorded;
};

/// Writes `text` in one step as a new macro file in `folder`, which is made
/// when missing: "<name>.pmx", or "<name> (2).pmx" and so on when a file has
/// that name; never over a file. Sets `path` to the file written; answers the
/// failure, with the path and the system's reason, if any.
std::optional<EngineReport> Save_MacroFile(const std::string& folder, const std::string& name,
                                           const std::string& text, std::string& path);
