/* CliCalWin: the "Calc" page, a terminal-like console: each line typed
   after the "> " prompt runs through the engine, results appear below it,
   Up and Down recall earlier lines; a successful line is announced as
   definitions changed (GraphUpdateEvent kind 5). */
#ifndef VANTREL_WX_CLI_CAL_WIN_H
#define VANTREL_WX_CLI_CAL_WIN_H

#include <wx/panel.h>

#include "engine/calc.h"

class CliCalWin : public wxPanel {
 public:
  CliCalWin(wxWindow *parent, CalcEngine *engine);

 private:
  CalcEngine *engine_;
};

#endif
