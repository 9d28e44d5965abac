/* The colour chip: its colour dialog and its change notice. */
#include "colour_chip.h"

#include <wx/colordlg.h>

#include "events.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ColourChip, wxPanel)
  EVT_LEFT_DOWN(ColourChip::OnLeftDown) /* opens the colour dialog */
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

ColourChip::ColourChip(wxWindow *parent, const wxColour &colour)
    : wxPanel(parent, ID_COLOUR_CHIP, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE, "panel") {
  SetBackgroundColour(colour);
}

void ColourChip::SetColour(const wxColour &colour) {
  SetBackgroundColour(colour);
  wxCommandEvent event(EVT_COLOUR_CHANGED_TYPE, GetId());
  event.SetEventObject(this);
  GetEventHandler()->ProcessEvent(event);
  Refresh();
}

/* A cancelled dialog changes nothing and announces nothing. */
void ColourChip::OnLeftDown(wxMouseEvent &) {
  wxColourData data;
  data.SetColour(GetColour());
  wxColourDialog dialog(this, &data);
  if (dialog.ShowModal() == wxID_OK) SetColour(dialog.GetColourData().GetColour());
}
