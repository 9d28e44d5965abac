/* The calculator console (to be completed). */
#include "cli_cal_win.h"

#include "ids.h"

CliCalWin::CliCalWin(wxWindow *parent, CalcEngine *engine)
    : wxPanel(parent, ID_CALCULATOR, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine) {}
