/* ColourChip: a clickable colour swatch whose colour is its background colour. */
#ifndef VANTREL_UI_COLOUR_CHIP_H
#define VANTREL_UI_COLOUR_CHIP_H

#include <wx/panel.h>

/* Clicking opens the colour dialog; a colour chosen there, or set by
   SetColour, is announced with a ColourChangedEvent that climbs to the
   parent. The chip keeps no state besides its background colour. */
class ColourChip : public wxPanel {
 public:
  ColourChip(wxWindow *parent, const wxColour &colour);
  wxColour GetColour() const { return GetBackgroundColour(); }
  /* Sets the colour and sends a ColourChangedEvent up to the parent. */
  void SetColour(const wxColour &colour);

 private:
  void OnLeftDown(wxMouseEvent &event);

  wxDECLARE_EVENT_TABLE();
};

#endif
