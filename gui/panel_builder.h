// The panel's builder, which the window's constructor uses once.
#pragma once

#include "palomet_wxframe.h"

// The panel's builder: one function per group, each making its controls
// (the frame keeps their pointers) and placing them in the group's box,
// which it returns; it keeps the columns for their balancing.
class Palomet_wxFrame::PanelBuilder {
public:
  explicit PanelBuilder(Palomet_wxFrame& frame) : Frame(frame) {}
  /// Makes every control and answers the window's outermost sizer.
  wxSizer* Build();
  /// Pads the command column so that both columns end at one height; once
  /// the window's size is fixed.
  void BalanceColumns();

private:
  wxSizer* SetupGroup();
  wxSizer* TextGroup();
  wxSizer* KnobGroup();
  wxSizer* CommandGroup();
  wxSizer* MacroGroup();
  wxSizer* SystemGroup();

  Palomet_wxFrame& Frame;
  wxSizer* LeftColumn = nullptr;
  wxSizer* RightColumn = nullptr;
  wxSizer* CommandColumn = nullptr;
};
