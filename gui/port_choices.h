// The Setup group's port choices (the thru's input, the output, and the input
// that hears the sampler): they list the ports present now and are
// refreshed when ports come and go; ports are chosen by their names, which
// stay when the numbers move. A remembered port that is not there is shown as
// "(not connected)"; without a MIDI system the output choice says what to
// start.
#pragma once

#include <string>
#include <vector>

#include <wx/choice.h>

class Palomet_wxFrame;

class PortChoices {
public:
  /// A port as a port choice lists it: its stable name and its number in
  /// the engine's list.
  struct ListedPort {
    std::string Name;
    int Port;
  };

  explicit PortChoices(Palomet_wxFrame& frame) : Frame(frame) {}

  /// Fills the choices from the engine's port lists and selects its ports.
  void Show();
  /// The user chose an entry of the thru choice, of the output choice, or
  /// of the choice of the port from the sampler.
  void OnThruChosen();
  void OnOutputChosen();
  void OnFromSamplerChosen();

  /// The entries of the output, thru and from-sampler choices, in their
  /// order (the thru choice has "<off>" before them, the last "<none>").
  std::vector<ListedPort> Outputs;
  std::vector<ListedPort> Thrus;
  std::vector<ListedPort> FromSamplers;
  /// The output and thru ports are kept by name in the settings file: the
  /// user chose them, or the file named them.
  bool OutputChosen = false;
  bool ThruChosen = false;

private:
  // A port's name that does not fit is cut: the choice grows to its longest
  // entry, and the window with it.
  void GrowToItems(wxChoice* choice);

  Palomet_wxFrame& Frame;
};
