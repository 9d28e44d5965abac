/* The equation label: its size steps and its right-aligned paint. */
#include "text_panel.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>

#include <algorithm>

#include "doc/layout.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(TextPanel, wxPanel)
  EVT_PAINT(TextPanel::OnPaint)
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

TextPanel::TextPanel(wxWindow *parent, const wxString &text)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      text_(text) {
  wxScreenDC dc;
  dc.SetFont(*wxNORMAL_FONT);
  // The minimum size takes the larger of the text's extent and that of "hj", so an empty label
  // still keeps one reference width and a full line height.
  wxSize reference = dc.GetTextExtent("hj"), shown = dc.GetTextExtent(text_);
  reference_width_ = reference.x;
  reference_height_ = reference.y;
  SetMinSize(wxSize(std::max(shown.x, reference.x), std::max(shown.y, reference.y)));
}

void TextPanel::SetText(const wxString &name) {
  text_ = name + " = ";
  wxScreenDC dc;
  dc.SetFont(*wxNORMAL_FONT);
  int width = dc.GetTextExtent(text_).x, i_width = dc.GetTextExtent("i").x;
  // The height stays the "hj" height measured at construction, whatever the new text's own height;
  // the width is computed from the reference width, the text width and the width of "i".
  SetMinSize(wxSize(text_panel_min_width(reference_width_, width, i_width), reference_height_));
  Refresh();
}

void TextPanel::OnPaint(wxPaintEvent &) {
  wxPaintDC dc(this);
  dc.SetFont(*wxNORMAL_FONT);
  int width = dc.GetTextExtent(text_).x;
  // Right-aligns by starting at client width minus text width, clamped at 0: with a client width
  // of 40 and a text width of 60, x is 0, not -20.
  dc.DrawText(text_, std::max(GetClientSize().x - width, 0), 0);
}
