// The window's shell: size, menus, pictures, About box, Help and Exit.
#include "gui_fixture.h"

#include "embedded_pictures.h"

#include <algorithm>
#include <memory>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/hyperlink.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

namespace palomet_gui_test {
namespace {

using ShellTest = WindowTest;

TEST_F(ShellTest, FixedSizeTitleAndMenus) {
  EXPECT_EQ(Window->GetTitle(), "Palomet");
  EXPECT_EQ(Window->GetMinSize(), Window->GetMaxSize());
  EXPECT_EQ(Window->GetMinSize(), Window->GetSize());
  EXPECT_NE(Window->GetSize(), wxSize(500, 300)) << "the layout decides the size";
  EXPECT_TRUE(Window->Icon.IsOk());
  EXPECT_EQ(Window->Icon.GetWidth(), 32);

  wxMenuBar* bar = Window->GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 4u);
  EXPECT_EQ(bar->GetMenuLabelText(0), "File");
  EXPECT_EQ(bar->GetMenuLabelText(1), "Settings");
  EXPECT_EQ(bar->GetMenuLabelText(2), "View");
  EXPECT_EQ(bar->GetMenuLabelText(3), "?");
  const struct {
    size_t Menu;
    const char* Label;
    int Id;
  } items[] = {{0, "Exit", 6039},       {1, "Reset all", 6038}, {1, "Hotkeys", 6032},
               {1, "Pause Time", 6033}, {3, "Help", 6035},      {3, "About", wxID_ABOUT}};
  for (const auto& item : items) {
    wxMenuItem* found = bar->GetMenu(item.Menu)->FindItem(item.Id);
    ASSERT_NE(found, nullptr) << item.Label;
    EXPECT_EQ(found->GetItemLabelText(), item.Label);
  }
  // File: recording, Stop and Panic, then the samples, before Exit; View:
  // the monitor. None has a keyboard accelerator, since every key may be a
  // hotkey, but Stop: Esc is never one.
  wxMenu* file = bar->GetMenu(0);
  ASSERT_EQ(file->GetMenuItemCount(), 8u);
  EXPECT_EQ(file->FindItemByPosition(0), Window->RecordMacroItem);
  EXPECT_EQ(file->FindItemByPosition(1), Window->StopItem);
  EXPECT_EQ(file->FindItemByPosition(2), Window->PanicItem);
  EXPECT_TRUE(file->FindItemByPosition(3)->IsSeparator());
  EXPECT_EQ(file->FindItemByPosition(4), Window->SendSampleItem);
  EXPECT_EQ(Window->SendSampleItem->GetItemLabelText(), "Send sample...");
  EXPECT_EQ(file->FindItemByPosition(5), Window->ReceiveSampleItem);
  EXPECT_EQ(Window->ReceiveSampleItem->GetItemLabelText(), "Receive sample...");
  EXPECT_TRUE(file->FindItemByPosition(6)->IsSeparator());
  EXPECT_EQ(Window->StopItem->GetItemLabelText(), "Stop");
  // GetAccel makes a new entry, the caller's to delete.
  const std::unique_ptr<wxAcceleratorEntry> stopKey(Window->StopItem->GetAccel());
  ASSERT_NE(stopKey, nullptr);
  EXPECT_EQ(stopKey->GetKeyCode(), WXK_ESCAPE);
  EXPECT_FALSE(Window->StopItem->IsEnabled()) << "nothing runs";
  EXPECT_EQ(Window->PanicItem->GetItemLabelText(), "Panic");
  wxMenu* view = bar->GetMenu(2);
  ASSERT_EQ(view->GetMenuItemCount(), 1u);
  EXPECT_EQ(view->FindItemByPosition(0), Window->MonitorItem);
  EXPECT_EQ(Window->MonitorItem->GetItemLabelText(), "MIDI monitor");
  for (wxMenuItem* item :
       {Window->RecordMacroItem, Window->PanicItem, Window->MonitorItem, Window->SendSampleItem,
        Window->ReceiveSampleItem, Window->IdentifyItem}) {
    EXPECT_EQ(std::unique_ptr<wxAcceleratorEntry>(item->GetAccel()), nullptr)
        << item->GetItemLabelText();
  }
  wxMenu* settings = bar->GetMenu(1);
  ASSERT_EQ(settings->GetMenuItemCount(), 7u);
  EXPECT_EQ(settings->FindItemByPosition(6), Window->IdentifyItem);
  EXPECT_EQ(Window->IdentifyItem->GetItemLabelText(), "Identify sampler");
  wxMenu* models = settings->FindItemByPosition(4)->GetSubMenu();
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(settings->FindItemByPosition(4)->GetItemLabelText(), "Sampler Model");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(models->FindItemByPosition(i), Window->SamplerModelItems[i]);
    EXPECT_TRUE(Window->SamplerModelItems[i]->IsRadio());
  }
  wxMenu* systems = settings->FindItemByPosition(5)->GetSubMenu();
  ASSERT_NE(systems, nullptr);
  EXPECT_EQ(settings->FindItemByPosition(5)->GetItemLabelText(), "MIDI System");
  const char* const labels[] = {"Automatic", "ALSA", "JACK"};
  ASSERT_EQ(systems->GetMenuItemCount(), std::size(labels));
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    EXPECT_EQ(systems->FindItemByPosition(i), Window->MidiSystemItems[i]);
    EXPECT_EQ(Window->MidiSystemItems[i]->GetItemLabelText(), labels[i]);
    EXPECT_TRUE(Window->MidiSystemItems[i]->IsRadio());
  }
}

TEST_F(ShellTest, NoPictureFileLeftBehind) {
  // The fixture's window has just built its icon; a splash picture and one
  // that fails to load go through temporary files as well.
  MywxBitmap splash(palomet_splashscreen, palomet_splashscreen_length);
  EXPECT_TRUE(splash.IsOk());
  EXPECT_EQ(splash.GetSize(), wxSize(350, 199));
  MywxBitmap broken("not a picture", 14);
  EXPECT_FALSE(broken.IsOk());
  MywxIcon empty("", 0);
  EXPECT_FALSE(empty.IsOk());
  // The test program has a temporary folder of its own.
  ASSERT_TRUE(wxFileName::GetTempDir().StartsWith("/tmp/palomet-gui-test-"));
  wxArrayString left;
  wxDir::GetAllFiles(wxFileName::GetTempDir(), &left, "pmtk_*", wxDIR_FILES);
  EXPECT_TRUE(left.empty()) << left.size() << " file(s), first " << left[0];
}

TEST_F(ShellTest, AboutBoxShowsTheVersionLine) {
  std::vector<wxString> texts;
  std::vector<wxString> links;
  wxTEST_DIALOG(Menu(wxID_ABOUT), ExpectDialogDoing<wxDialog>([&](wxDialog* dialog) {
                  EXPECT_EQ(dialog->GetTitle(), "About Palomet");
                  std::vector<wxWindow*> pending(dialog->GetChildren().begin(),
                                                 dialog->GetChildren().end());
                  while (!pending.empty()) {
                    wxWindow* w = pending.back();
                    pending.pop_back();
                    if (auto* text = dynamic_cast<wxStaticText*>(w)) {
                      texts.push_back(text->GetLabel());
                    }
                    if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(w)) {
                      links.push_back(link->GetURL());
                    }
                    pending.insert(pending.end(), w->GetChildren().begin(), w->GetChildren().end());
                  }
                }));
  // The box shows the name and the version on one line.
  EXPECT_NE(std::find(texts.begin(), texts.end(), wxString("Palomet v1.1 build811")), texts.end())
      << [&] {
           wxString all;
           for (const wxString& t : texts) {
             all += "[" + t + "] ";
           }
           return all;
         }();
  // No made-up web site or address; the licence is named.
  EXPECT_TRUE(links.empty()) << links.front();
  for (const wxString& text : texts) {
    EXPECT_EQ(text.Find("example."), wxNOT_FOUND) << text;
  }
}

// The help frame the window opened, and the title of its one book.
wxHtmlHelpFrame* HelpWindow() {
  for (wxWindow* w : wxTopLevelWindows) {
    if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(w)) {
      return frame->IsShown() ? frame : nullptr;
    }
  }
  return nullptr;
}

TEST_F(ShellTest, HelpOpensTheBookBesideTheProgram) {
  ASSERT_TRUE(wxFileExists(Window->ProgramFile("palomet_help.chm")))
      << "the build copies the book next to the test program";
  Menu(Frame::ID_MENU_HELP);
  Pump(10);
  wxHtmlHelpFrame* help = HelpWindow();
  ASSERT_NE(help, nullptr) << "no help window";
  EXPECT_EQ(help->GetParent(), Window);
  EXPECT_EQ(help->GetTitle(), "Help: Welcome to Palomet") << "the start page is shown";
  const wxHtmlBookRecArray& books = help->GetHelpWindow()->GetData()->GetBookRecArray();
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].GetTitle(), "Palomet Help");

  // A second Help shows the same window with the same one book.
  Menu(Frame::ID_MENU_HELP);
  Pump(10);
  EXPECT_EQ(HelpWindow(), help);
  EXPECT_EQ(help->GetHelpWindow()->GetData()->GetBookRecArray().size(), 1u);

  // Escape, pressed as a key, closes it, also once it was opened again.
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time == 0 ? "first window" : "opened again");
    if (time == 1) {
      Menu(Frame::ID_MENU_HELP);
      Pump(10);
    }
    wxHtmlHelpFrame* shown = HelpWindow();
    ASSERT_NE(shown, nullptr);
    shown->Raise();
    shown->SetFocus();
    Pump(10);
    wxUIActionSimulator keys;
    keys.Char(WXK_ESCAPE);
    for (int i = 0; i < 100 && HelpWindow() != nullptr; ++i) {
      Pump(1);
      wxMilliSleep(10);
    }
    EXPECT_EQ(HelpWindow(), nullptr) << "Escape left the help open";
  }
}

TEST_F(ShellTest, MissingHelpBookShowsNothing) {
  // Any modal box here (a log window) fails the test through the hooks.
  Window->Files.SharedDir = (wxFileName::GetTempDir() + "/palomet-no-such-folder").utf8_string();
  Menu(Frame::ID_MENU_HELP);
  Pump(10);
  EXPECT_EQ(HelpWindow(), nullptr);
}

TEST_F(ShellTest, ExitClosesTheWindow) {
  wxWeakRef<wxFrame> alive(Window);
  Menu(Frame::ID_MENU_EXIT);
  Pump(10);
  EXPECT_FALSE(alive) << "the window is gone";
  if (!alive) {
    Window = nullptr;
  }
}

} // namespace
} // namespace palomet_gui_test
