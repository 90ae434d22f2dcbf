// The settings file "palomet.ini": defaults, reading, writing and "Reset all".
#include "palomet_wxframe.h"
#include "settings_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/utils.h>

namespace {

const char* const SETTINGS_FILE_NAME = "palomet.ini";

// Lines are written through a buffer of this size (each is far shorter).
constexpr int LINE_BUFFER_SIZE = 500;

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// printf into the end of `text`.
__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& text, const char* format,
                                                        ...) {
  char line[LINE_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length > 0) {
    text.append(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
  }
}

} // namespace

void Palomet_wxFrame::InitConfig() {
  // The input goes first: once it is closed no thru callback can reopen the
  // old output between its close and the new number.
  Engine.ClosePort_MidiInput();
  Engine.SetPort_MidiOutput(Engine.OutputPortCount > 0 ? 0 : -1);
  Engine.InputPort = -1;
  Engine.PauseTime = 200;
  Engine.DeviceID = 0;
  Engine.SamplerType = SAMPLER_A5000;

  InitHotkeys();

  TextEditWarnItem->Check(true);
  SamplerModelItems[SAMPLER_A5000]->Check(true);
  TextCtrl->Clear();

  LoadConfig(ProgramFile(SETTINGS_FILE_NAME).mb_str(wxConvFile));

  if (Engine.InputPort >= 0) {
    CallEngine([this] { Engine.OpenPort_MidiInput(); });
  }

  auto select = [](wxChoice* choice, int index) {
    const bool present = index >= 0 && index < static_cast<int>(choice->GetCount());
    choice->SetSelection(present ? index : wxNOT_FOUND);
  };
  select(MidiThruChoice, Engine.InputPort + 1);
  select(MidiOutChoice, Engine.OutputPort);
  select(DeviceIdChoice, Engine.DeviceID);

  if (Engine.SamplerType >= SAMPLER_A3000 && Engine.SamplerType <= SAMPLER_A5000) {
    SamplerModelItems[Engine.SamplerType]->Check(true);
  }

  InitDefaultMacros();
  MacroChoice->Clear();
  MacroChoice->Append("<Browse...>");
  for (const wxString& path : MacroFiles) {
    MacroChoice->Append(wxFileName(path).GetFullName());
  }
  MacroChoice->SetSelection(wxNOT_FOUND);
}

void Palomet_wxFrame::LoadConfig(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    return;
  }
  SettingsValues values;
  values.InputPort = Engine.InputPort;
  values.OutputPort = Engine.OutputPort;
  values.DeviceID = Engine.DeviceID;
  values.PauseTime = Engine.PauseTime;
  values.TextEditWarn = TextEditWarnItem->IsChecked();
  values.SamplerType = Engine.SamplerType;
  std::vector<std::string> names;
  for (const Hotkey& hotkey : Hotkeys) {
    names.push_back(hotkey.Name);
    values.KeyCodes.push_back(hotkey.KeyCode);
  }
  ReadSettings(file, Engine.InputPortCount, Engine.OutputPortCount, names, values);
  std::fclose(file);

  Engine.InputPort = values.InputPort;
  if (values.OutputPort != Engine.OutputPort) {
    Engine.SetPort_MidiOutput(values.OutputPort);
  }
  Engine.DeviceID = values.DeviceID;
  Engine.PauseTime = values.PauseTime;
  TextEditWarnItem->Check(values.TextEditWarn);
  Engine.SamplerType = static_cast<AxkSamplerType>(values.SamplerType);
  for (std::size_t i = 0; i < Hotkeys.size(); ++i) {
    Hotkeys[i].KeyCode = values.KeyCodes[i];
  }
}

void Palomet_wxFrame::SaveConfig(const char* path) {
  std::string text;
  AppendFormat(text, "MIDIThru=%d\n", Engine.InputPort);
  AppendFormat(text, "MIDIPort=%d\n", Engine.OutputPort);
  AppendFormat(text, "DeviceID=%d\n", Engine.DeviceID);
  AppendFormat(text, "PauseTime=%lu\n", static_cast<unsigned long>(Engine.PauseTime));
  AppendFormat(text, "TextEditWarn=%d\n", TextEditWarnItem->IsChecked() ? 1 : 0);
  AppendFormat(text, "SamplerType=%d\n", static_cast<int>(Engine.SamplerType));
  for (const Hotkey& hotkey : Hotkeys) {
    AppendFormat(text, "Hotkey '%s'=%d\n", hotkey.Name.c_str(), hotkey.KeyCode);
  }

  // The new contents go to a file of their own in the same folder and
  // replace the old file in one rename, so that a full disk or a crash in
  // the middle leaves the previous settings whole.
  const std::string target = path;
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
    // A settings file the user may not write stays as it is, as it would
    // if it were rewritten in place.
    return;
  }
  const std::string fresh = target + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left behind by an earlier process that had the same number.
    ::unlink(fresh.c_str());
    fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  }
  if (fd < 0) {
    return;
  }
  // The new file takes the place of the old one, permissions included.
  struct stat previous;
  if (::stat(target.c_str(), &previous) == 0 && S_ISREG(previous.st_mode)) {
    ::fchmod(fd, previous.st_mode & 07777);
  }
  bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  written = (::close(fd) == 0) && written;
  if (!written || std::rename(fresh.c_str(), target.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return;
  }
  // Makes the rename itself survive a power cut.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

void Palomet_wxFrame::OnConfigureReset(wxCommandEvent& /*event*/) {
  wxBusyCursor busy;
  // A missing file is what the reset wants anyway.
  wxRemoveFile(ProgramFile(SETTINGS_FILE_NAME));
  InitConfig();
}
