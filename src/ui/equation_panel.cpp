/* The editor of one function equation. */
#include "equation_panel.h"

#include <wx/sizer.h>

#include "doc/log_text.h"
#include "events.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(EquationPanel, wxPanel)
  EVT_TEXT(ID_EQUATION_TEXT, EquationPanel::OnTextChanged)
  EVT_TEXT_ENTER(ID_EQUATION_TEXT, EquationPanel::OnTextChanged)
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

EquationPanel::EquationPanel(wxWindow *parent, CalcEngine *engine)
    : wxPanel(parent, ID_EQUATION, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine),
      equation_{false, "", "", "", 1, 1, "", false} {
  label_ = new TextPanel(this, wxEmptyString);
  text_ = new wxTextCtrl(this, ID_EQUATION_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
  // The error line sits under the label and edit row, and GetErrorLine reads it only while it is
  // shown.
  error_ = new ErrorLine(this);
  wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
  /* The label draws its text right-aligned itself. */
  row->Add(label_, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(text_, 1, wxALIGN_CENTER_VERTICAL);
  wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxEXPAND);
  column->Add(error_, 0, wxEXPAND | wxLEFT | wxBOTTOM, 4);
  SetSizer(column);
}

// Setup fills the editor without announcing an edit, because ChangeValue, unlike SetValue, sends
// no text event and so never reaches OnTextChanged.
void EquationPanel::Setup(const FuncEquation &equation, const std::string &text) {
  equation_ = equation;
  label_->SetText(wxString::FromUTF8(equation.label));
  wxString shown = wxString::FromUTF8(text);
  // Text that FromUTF8 rejects comes back empty, so it is shown as 8-bit bytes instead, and a
  // non-empty definition never appears blank.
  if (shown.empty() && !text.empty()) shown = wxString::From8BitData(text.c_str());
  text_->ChangeValue(shown);
  Layout();
}

void EquationPanel::ShowFailed(bool failed) {
  // Failure is shown by the text colour alone, red when failed and black otherwise, and Refresh
  // repaints the control in that colour.
  text_->SetForegroundColour(failed ? *wxRED : *wxBLACK);
  text_->Refresh();
}

bool EquationPanel::ShowError(const std::string &message) {
  // The tooltip is replaced on every call, while the panel lays itself out again only when
  // SetMessage reports a change, and that same result is returned to the caller.
  text_->SetToolTip(ErrorLine::FromMessage(message));
  bool changed = error_->SetMessage(message);
  if (changed) Layout();
  return changed;
}

// A hidden error line reads as empty, whatever label it still holds.
wxString EquationPanel::GetErrorLine() const { return error_->IsShown() ? error_->GetLabel() : wxString(); }

// The text is returned as UTF-8, the encoding that Setup tries first.
std::string EquationPanel::GetText() const { return std::string(text_->GetValue().utf8_str()); }

// Typing and Enter both become one EquationChangedEvent with the panel's id, and ProcessEvent
// hands it to this panel's own handler first, from which a command event climbs on to the parents.
void EquationPanel::OnTextChanged(wxCommandEvent &) {
  wxCommandEvent changed(EVT_EQUATION_CHANGED_TYPE, GetId());
  changed.SetEventObject(this);
  GetEventHandler()->ProcessEvent(changed);
}
