/* SymbolWin: the "Symbols" page. Lists the user's own definitions as their
   source lines, defines or replaces one from its edit box, and removes one
   from the list's context menu; every change is announced as definitions
   changed (GraphUpdateEvent kind 5). */
#ifndef VANTREL_WX_SYMBOL_WIN_H
#define VANTREL_WX_SYMBOL_WIN_H

#include <wx/panel.h>

#include "engine/calc.h"

class SymbolWin : public wxPanel {
 public:
  SymbolWin(wxWindow *parent, CalcEngine *engine);

  /* Refills the list from the engine's symbol table. */
  void Refill();

 private:
  CalcEngine *engine_;
};

#endif
