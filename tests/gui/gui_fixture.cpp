/*
 * Drives a real main window from a test and reads back what it sends over MIDI. SetUp opens a
 * capture port, builds the window and picks that port as its output. The input helpers then build
 * wx events by hand and pass them to a control's handler, which runs before ProcessEvent returns.
 * Click and Key also pump the event loop until a started run ends, while Turn, Choose and Menu
 * return at once. Sent collects the resulting messages and empties the capture for the next step.
 */
#include "gui_fixture.h"

#include <chrono>

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/weakref.h>

// wxWidgets shows a dialog only if the hook returns wxID_NONE; any other value becomes the result
// of ShowModal.
int GtestModalHook::Enter(wxDialog* dialog) {
  const int answer = wxTestingModalHook::Enter(dialog);
  // The failure is already recorded; showing the dialog would only block.
  return answer == wxID_NONE ? wxID_CANCEL : answer;
}

void GtestModalHook::ReportFailure(const wxString& message) {
  // File and Line are those given to the constructor, so the failure points at the test and not at
  // this hook.
  ADD_FAILURE_AT(File, Line) << message.utf8_string();
}

namespace palomet_gui_test {

namespace {

// Every window test runs on the private JACK server. Registered here, with the
// window fixture, so that the shared test main needs no MIDI.
::testing::Environment* const jackServer =
    ::testing::AddGlobalTestEnvironment(new palomet_test::JackServer);

} // namespace

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    wxMilliSleep(5);
  }
}

bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    Pump(1);
  }
  // Asked once more after the loop, so a condition met during the last round still counts. `done`
  // is therefore called repeatedly and must bear that.
  return done();
}

int ExpectBox::OnInvoked(wxMessageDialog* dialog) const {
  EXPECT_EQ(dialog->GetCaption(), Caption);
  // An empty Message leaves the text unchecked. A mismatch is recorded, but the box is still
  // answered, so the window can go on.
  if (!Message.empty()) {
    EXPECT_EQ(dialog->GetMessage(), Message);
  }
  return Answer;
}

wxString ExpectBox::GetDefaultDescription() const {
  return "message box \"" + Caption + "\"";
}

int ExpectPauseDialog::OnInvoked(wxTextEntryDialog* dialog) const {
  EXPECT_EQ(dialog->GetTitle(), "Pause Time");
  EXPECT_EQ(dialog->GetValue(), Offered);
  if (Answer == wxID_OK) {
    dialog->SetValue(Typed);
  }
  return Answer;
}

Bytes Switch(int sw, int data) {
  return palomet_test::SwitchMessage(0, sw, data);
}

wxString WindowTest::SettingsPath() {
  // For a test program /build/tests this gives /build/palomet.ini.
  return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/palomet.ini";
}

void WindowTest::RemoveSettings() {
  if (wxFileExists(SettingsPath())) {
    wxRemoveFile(SettingsPath());
  }
}

void WindowTest::SetUp() {
  // The engine counts the ports when it is built, so the capture comes first.
  Capture = std::make_unique<palomet_test::MidiCapture>("gui-capture");
  BeforeWindow();
  RemoveSettings();
  Window = new Frame(nullptr, wxID_ANY, "Palomet", wxDefaultPosition, wxSize(500, 300),
                     wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
  Window->Show();
  Pump();
  const int port = ItemOfPort(Window->MidiOutChoice, Capture->PortName());
  ASSERT_GE(port, 0) << "capture port " << Capture->PortName() << " not among "
                     << Window->MidiOutChoice->GetCount() << " output ports";
  Choose(Window->MidiOutChoice, port);
  Window->Engine.PauseTime = 0;
}

void WindowTest::TearDown() {
  if (Window != nullptr) {
    Window->Destroy();
    // Destroy only queues a frame for deletion; pumping carries it out while the capture port
    // still exists and before the settings file is removed.
    Pump();
  }
  RemoveSettings();
  Capture.reset();
}

wxWindow* WindowTest::Control(int id) {
  wxWindow* control = wxWindow::FindWindowById(id, Window);
  EXPECT_NE(control, nullptr) << "no control " << id;
  return control;
}

void WindowTest::Click(int id) {
  wxWindow* button = Control(id);
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
  WaitForRun();
}

void WindowTest::WaitForRun() {
  // The window may close during the run (a signal): then it is gone.
  wxWeakRef<wxFrame> alive(Window);
  // `alive` is tested first, so Runner is not touched once the frame is gone.
  PumpUntil([&] { return !alive || !Window->Runner.Running(); }, 60);
}

void WindowTest::Turn(int id, wxEventType type) {
  wxWindow* spin = Control(id);
  wxSpinEvent turn(type, id);
  turn.SetEventObject(spin);
  spin->GetEventHandler()->ProcessEvent(turn);
}

void WindowTest::Key(wxWindow* target, wxEventType type, int keyCode) {
  wxKeyEvent key(type);
  key.m_keyCode = keyCode;
  key.SetEventObject(target);
  key.SetId(target->GetId());
  target->GetEventHandler()->ProcessEvent(key);
  WaitForRun();
}

void WindowTest::Choose(wxChoice* choice, int item) {
  // SetSelection sends no event, so the one a user's pick would cause is built below.
  choice->SetSelection(item);
  wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
  chosen.SetEventObject(choice);
  chosen.SetInt(item);
  choice->GetEventHandler()->ProcessEvent(chosen);
}

int WindowTest::ItemOfPort(wxChoice* choice, const std::string& port) {
  // The separator is part of the match: port "synth" fits "x : synth" but not "x : mysynth".
  const wxString suffix = " : " + wxString::FromUTF8(port);
  for (unsigned item = 0; item < choice->GetCount(); ++item) {
    if (choice->GetString(item).EndsWith(suffix)) {
      return static_cast<int>(item);
    }
  }
  return wxNOT_FOUND;
}

void WindowTest::Menu(int id) {
  wxCommandEvent command(wxEVT_MENU, id);
  command.SetEventObject(Window);
  Window->GetEventHandler()->ProcessEvent(command);
}

std::vector<Bytes> WindowTest::Sent(std::size_t count) {
  std::vector<Bytes> got = Capture->WaitForBytes(count);
  if (got.size() == count) {
    // Room for a message too many to show up.
    const auto more = Capture->WaitForBytes(count + 1, std::chrono::milliseconds(150));
    // With a count of 2 and a third message 100 ms later, three are returned, so the caller's size
    // check notices the extra one.
    got = more;
  }
  Capture->Clear();
  return got;
}

} // namespace palomet_gui_test
