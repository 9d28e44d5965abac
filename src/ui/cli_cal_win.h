/* CliCalWin: the "Calc" page, a terminal-like console over the engine.

   Each line typed after the "> " prompt runs through the engine, results
   appear below it, Up and Down recall earlier lines; a successful line is
   announced as definitions changed (GraphUpdateEvent kind 5). */
#ifndef VANTREL_UI_CLI_CAL_WIN_H
#define VANTREL_UI_CLI_CAL_WIN_H

#include <wx/panel.h>

#include "doc/console.h"
#include "engine/calc.h"

class wxTextCtrl;

class CliCalWin : public wxPanel {
 public:
  CliCalWin(wxWindow *parent, CalcEngine *engine);
  ~CliCalWin() override;

 private:
  /* Position of the input line's first character (after the prompt). */
  long InputStart() const;
  /* Runs the input line and shows a new prompt. */
  void DoRunLine();
  /* Replaces the input line with text. */
  void DoReplaceInput(const std::string &text);
  /* Moves a caret that is at or before the input start into the input
     line; true when it was there. */
  bool DoCorrectCaret();

  void OnTextChar(wxKeyEvent &event);
  void OnTextEnter(wxCommandEvent &event);
  void OnTextClick(wxMouseEvent &event);

  CalcEngine *engine_;
  wxTextCtrl *text_;
  ConsoleHistory history_;
  ConsoleWrite write_; /* appends to text_; the stream points at it */
  CalcStream stream_;

  wxDECLARE_EVENT_TABLE();
};

#endif
