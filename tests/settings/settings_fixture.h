// The window tests' fixture (tests/gui) for the settings file and the macro
// panel: the window is built only once the test has laid out its settings
// file, its macros folder and its ports beside the test program, and a test
// may close it (which writes the settings) and open another.
#pragma once

#include "gui_fixture.h"
#include "test_files.h"

#include <string>
#include <vector>

namespace palomet_settings_test {

using palomet_gui_test::Frame;
using palomet_test::Bytes;

/// The settings file a first start writes on a system with one output port.
extern const char* const DEFAULT_FILE;

/// What a message box showed when it was answered.
struct SeenBox {
  wxString Message;
  wxString Caption;
  long Style = 0;
};

/// Expects a message box, keeps what it showed and answers `answer`.
palomet_gui_test::ExpectDialogDoing<wxMessageDialog> RecordBox(int answer, SeenBox& seen);

/// What a file dialog showed when it was answered.
struct SeenFileDialog {
  wxString Title;
  wxString Wildcard;
  wxString Name;
  long Style = 0;
  int FilterIndex = -1;
};

/// Expects the file dialog, keeps what it showed, and confirms `path` or,
/// when it is empty, cancels.
palomet_gui_test::ExpectDialogDoing<wxFileDialog> AnswerFileDialog(const std::string& path,
                                                                   SeenFileDialog* seen = nullptr);

/// The folder of the running test program: the window's ProgramDir.
std::string ProgramFolder();
/// ProgramFolder() + "/" + name.
std::string ProgramPath(const std::string& name);
/// Removes a file or a whole folder; a missing one is fine.
void RemoveAll(const std::string& path);

class SettingsWindowTest : public palomet_gui_test::WindowTest {
protected:
  void SetUp() override;
  void TearDown() override;
  /// Builds and shows the window, which reads the settings file.
  Frame& OpenWindow();
  /// Destroys the window, which writes the settings file.
  void CloseWindow();
  /// The settings file beside the test program.
  static std::string IniPath();
  /// Writes macros/`name` beside the test program; answers its path.
  std::string WriteMacro(const std::string& name, const std::string& text);
  /// Item of the macro choice that shows `name`.
  int ItemOf(const std::string& name);
  wxButton* RunButton();
  /// A click on the Run button as the button produces it; unless told not
  /// to, waits for the run to end.
  void PressRun(bool waitForRun = true);
};

} // namespace palomet_settings_test
