/* The symbols panel (to be completed). */
#include "symbol_win.h"

#include "ids.h"

SymbolWin::SymbolWin(wxWindow *parent, CalcEngine *engine)
    : wxPanel(parent, ID_SYMBOLS, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine) {}

void SymbolWin::Refill() {}
