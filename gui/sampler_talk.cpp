#include "sampler_talk.h"

#include "midi_words.h"
#include "palomet_wxframe.h"

#include <algorithm>

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>

namespace {

// A step's share of the window's time, and the gap between two steps. The
// gap must be real: a timer that is always due would keep the toolkit from
// ever reaching its lower priorities, the window's painting among them.
constexpr auto STEP = std::chrono::milliseconds(40);
constexpr int TIMER_MS = 10;
constexpr int BAR_RANGE = 1000;

const char* const IDENTIFY_CAPTION = "Palomet :: Identify sampler";
const char* const SEND_CAPTION = "Palomet :: Send sample";
const char* const RECEIVE_CAPTION = "Palomet :: Receive sample";

// The audio files libsndfile reads that a sampler's user meets.
const char* const AUDIO_FILES = "Audio files (*.wav;*.aif;*.aiff;*.flac)|"
                                "*.wav;*.WAV;*.aif;*.AIF;*.aiff;*.AIFF;*.flac;*.FLAC|"
                                "All files (*)|*";

} // namespace

SampleDumpDialog::SampleDumpDialog(wxWindow* parent, SamplerTalk& talk, const wxString& title,
                                   const wxString& what)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  const int border = PanelPixels(8);
  column->Add(new wxStaticText(this, wxID_ANY, what), 0, wxALL, border);
  Bar = new wxGauge(this, wxID_ANY, BAR_RANGE, wxDefaultPosition, wxSize(PanelPixels(360), -1));
  column->Add(Bar, 0, wxLEFT | wxRIGHT | wxEXPAND, border);
  Line = new wxStaticText(this, wxID_ANY, "Waiting for the sampler");
  column->Add(Line, 0, wxALL | wxEXPAND, border);
  Notice = new wxStaticText(this, wxID_ANY, "");
  column->Add(Notice, 0, wxLEFT | wxRIGHT | wxEXPAND, border);
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  column->Add(cancel, 0, wxALL | wxALIGN_RIGHT, border);
  SetSizerAndFit(column);
  // Cancel and the close box tell the sampler (CANCEL) before the window
  // goes: the dump's owner closes it once the transfer has ended.
  cancel->Bind(wxEVT_BUTTON, [&talk](wxCommandEvent&) { talk.Cancel(); });
  Bind(wxEVT_CLOSE_WINDOW, [&talk](wxCloseEvent& event) {
    if (event.CanVeto()) {
      event.Veto();
    }
    talk.Cancel();
  });
  CloseOnEscape(this);
}

void SampleDumpDialog::ShowProgress(const SampleTransfer& transfer) {
  const std::size_t total = transfer.BytesTotal();
  const std::size_t done = transfer.BytesDone();
  Bar->SetValue(total > 0 ? static_cast<int>(done * BAR_RANGE / total) : 0);
  const wxString line = FromEngineText(transfer.Text_Progress());
  if (Line->GetLabel() != line) {
    Line->SetLabel(line);
  }
  const wxString notice = FromEngineText(transfer.Text());
  if (Notice->GetLabel() != notice) {
    Notice->SetLabel(notice);
    Notice->Wrap(Bar->GetSize().GetWidth());
    Fit();
  }
}

SamplerTalk::SamplerTalk(Palomet_wxFrame& frame) : Frame(frame) {
  Timer.Bind(wxEVT_TIMER, &SamplerTalk::OnTimer, this);
}

SamplerTalk::~SamplerTalk() {
  Timer.Stop();
  if (Transfer) {
    // The window goes: the sampler is told, if the port still carries it;
    // what went wrong has nowhere left to be shown.
    Transfer->Cancel();
    try {
      Transfer->Step(std::chrono::milliseconds(0));
    } catch (...) {
    }
  }
  delete Dialog;
}

void SamplerTalk::Identify() {
  std::vector<IdentityReply> replies;
  std::string advice;
  {
    wxBusyCursor busy; // a second at most, for the replies
    const bool asked = Frame.CallEngine([&] {
      replies = Frame.Engine.Identify_Sampler();
      if (replies.empty()) {
        advice = Frame.Engine.Text_NoIdentityReply();
      }
    });
    if (!asked) {
      return;
    }
  }
  if (replies.empty()) {
    wxMessageDialog(&Frame, FromEngineText(advice), IDENTIFY_CAPTION, wxOK | wxICON_WARNING)
        .ShowModal();
    return;
  }
  wxString found = replies.size() == 1 ? "Found:" : "Found these devices:";
  for (const IdentityReply& reply : replies) {
    found += "\n" + FromEngineText(Describe_IdentityReply(reply));
  }
  const auto sampler = std::find_if(replies.begin(), replies.end(), [](const IdentityReply& r) {
    return r.Model && r.Device < DEVICE_ID_COUNT;
  });
  if (sampler == replies.end()) {
    wxMessageDialog(&Frame, found + "\n\nNone is an A3000, A4000 or A5000: nothing was changed.",
                    IDENTIFY_CAPTION, wxOK | wxICON_INFORMATION)
        .ShowModal();
    return;
  }
  const AxkSamplerType model = *sampler->Model;
  const int device = sampler->Device;
  if (Frame.Engine.SamplerType == model && Frame.Engine.DeviceID == device) {
    wxMessageDialog(&Frame, found + "\n\nThe model and device number match it already.",
                    IDENTIFY_CAPTION, wxOK | wxICON_INFORMATION)
        .ShowModal();
    return;
  }
  const wxString change = wxString::Format("\n\nSet the model to %s and the device number to %d?",
                                           SamplerModelName(model), device + 1);
  wxMessageDialog ask(&Frame, found + change, IDENTIFY_CAPTION, wxYES_NO | wxICON_QUESTION);
  if (ask.ShowModal() != wxID_YES) {
    return;
  }
  Frame.Engine.SamplerType = model;
  Frame.SamplerModelItems[model]->Check(true);
  Frame.Engine.DeviceID = device;
  Frame.DeviceIdChoice->SetSelection(device);
  Frame.ShowStatus(wxString::Format("Model %s and device %d set to match the sampler",
                                    SamplerModelName(model), device + 1));
}

bool SamplerTalk::AskNumber(const wxString& title, int& number) {
  wxNumberEntryDialog ask(&Frame, "The sample's number on the sampler.", "Sample number:", title,
                          LastNumber, 0, SDS_SAMPLE_NUMBERS - 1);
  if (ask.ShowModal() != wxID_OK) {
    return false;
  }
  // The number as its field holds it, kept within the range by the field
  // itself (the dialog copies it only when its own OK button ends it).
  number = static_cast<int>(ask.GetValue());
  for (wxWindow* child : ask.GetChildren()) {
    if (auto* field = dynamic_cast<wxSpinCtrl*>(child)) {
      number = field->GetValue();
    }
  }
  LastNumber = number;
  return true;
}

void SamplerTalk::Send() {
  if (Transfer) {
    return;
  }
  wxFileDialog choose(&Frame, "Send a sample", "", "", AUDIO_FILES,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (choose.ShowModal() != wxID_OK) {
    return;
  }
  const std::string path = choose.GetPath().utf8_string();
  SampleData sample;
  try {
    StereoChoice stereo = STEREO_MIX;
    if (Channels_SampleFile(path) == 2) {
      const wxString choices[] = {"Left channel", "Right channel", "Both, mixed to mono"};
      wxSingleChoiceDialog which(&Frame,
                                 "The file is in stereo; a sample dump carries one channel.",
                                 SEND_CAPTION, 3, choices);
      which.SetSelection(2);
      if (which.ShowModal() != wxID_OK) {
        return;
      }
      stereo = static_cast<StereoChoice>(which.GetSelection());
    }
    sample = Read_SampleFile(path, stereo);
  } catch (const SampleFileError& error) {
    Frame.ShowEngineError(error.what());
    return;
  }
  int number = 0;
  if (!AskNumber(SEND_CAPTION, number)) {
    return;
  }
  if (!sample.Note.empty()) {
    Frame.ShowStatus(FromEngineText(sample.Note));
  }
  const wxString what = wxString::Format("Sending %s as sample %d",
                                         wxFileName(choose.GetPath()).GetFullName(), number);
  Start(std::make_unique<SampleSend>(Frame.Engine, std::move(sample), number), SEND_CAPTION, what);
}

void SamplerTalk::Receive() {
  if (Transfer) {
    return;
  }
  int number = 0;
  if (!AskNumber(RECEIVE_CAPTION, number)) {
    return;
  }
  wxFileDialog choose(&Frame, "Receive a sample into", "", wxString::Format("sample%d.wav", number),
                      "WAV files (*.wav)|*.wav;*.WAV", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (choose.ShowModal() != wxID_OK) {
    return;
  }
  const wxString what = wxString::Format("Receiving sample %d into %s", number,
                                         wxFileName(choose.GetPath()).GetFullName());
  Start(std::make_unique<SampleReceive>(Frame.Engine, number, choose.GetPath().utf8_string()),
        RECEIVE_CAPTION, what);
}

void SamplerTalk::Start(std::unique_ptr<SampleTransfer> transfer, const wxString& title,
                        const wxString& what) {
  Transfer = std::move(transfer);
  Title = title;
  Dialog = new SampleDumpDialog(&Frame, *this, title, what);
  Dialog->Show();
  Frame.ShowRunning();
  Timer.StartOnce(TIMER_MS);
}

void SamplerTalk::Cancel() {
  if (Transfer) {
    Transfer->Cancel();
  }
}

void SamplerTalk::OnTimer(wxTimerEvent& /*event*/) {
  if (!Transfer) {
    return;
  }
  bool more = false;
  // An engine error is shown by CallEngine; the transfer has ended then.
  // The timer fires once per step, so none comes while that box is up.
  Frame.CallEngine([&] { more = Transfer->Step(STEP); });
  if (more && Transfer->Now() == SampleTransfer::RUNNING) {
    Dialog->ShowProgress(*Transfer);
    Timer.StartOnce(TIMER_MS);
    return;
  }
  Finish();
}

void SamplerTalk::Finish() {
  Timer.Stop();
  const std::unique_ptr<SampleTransfer> ended = std::move(Transfer);
  Dialog->Destroy();
  Dialog = nullptr;
  Frame.ShowRunning();
  const wxString text = FromEngineText(ended->Text());
  if (ended->Now() == SampleTransfer::DONE || ended->CancelledHere()) {
    Frame.ShowStatus(text);
  } else if (!ended->EndedByError()) {
    // The sampler cancelled, stopped answering, or sent what cannot be a
    // sample: the user must know the dump did not happen.
    wxMessageDialog(&Frame, text, Title, wxOK | wxICON_ERROR).ShowModal();
  }
}
