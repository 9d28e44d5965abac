/* The short red line under an item that says why it fails. */
#include "error_line.h"

ErrorLine::ErrorLine(wxWindow *parent)
    : wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                   wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE, "error") {
  SetForegroundColour(*wxRED);
  SetFont(GetFont().Smaller());
  /* Narrow: the line is cut with "..." rather than widening its panel. */
  SetMinSize(wxSize(1, -1));
  Hide();
}

wxString ErrorLine::FromMessage(const std::string &text) {
  wxString shown = wxString::FromUTF8(text);
  if (shown.empty() && !text.empty()) shown = wxString::From8BitData(text.c_str());
  return shown;
}

bool ErrorLine::SetMessage(const std::string &message) {
  bool was_shown = IsShown();
  wxString text = FromMessage(message);
  wxString line = text.BeforeFirst('\n');
  if (GetLabel() != line) SetLabel(line);
  SetToolTip(text);
  Show(!text.empty());
  return was_shown != !text.empty();
}
