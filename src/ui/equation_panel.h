/* EquationPanel: the editor of one equation of a function panel.

   A label such as "y(x) = " before a text field, and under them, while the
   equation fails, its message: a short red line, the whole text as its
   tooltip. Every text change or Enter tells the function panel with an
   EquationChangedEvent; the panel defines the equation in the engine and
   shows the outcome here. */
#ifndef VANTREL_UI_EQUATION_PANEL_H
#define VANTREL_UI_EQUATION_PANEL_H

#include "error_line.h"
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "doc/function_item.h"
#include "engine/calc.h"
#include "text_panel.h"

class EquationPanel : public wxPanel {
 public:
  EquationPanel(wxWindow *parent, CalcEngine *engine);

  /* Takes the equation's layout (label, symbol, arguments, expected
     components) and shows text; the change is not a user edit, so no
     EquationChangedEvent (the function panel defines the equation). */
  void Setup(const FuncEquation &equation, const std::string &text);
  /* Red text for an equation that failed at the last rebuild, else black. */
  void ShowFailed(bool failed);
  /* The equation's message (message_text): its first line under the
     equation, the whole as the tooltip; empty hides it. True when the
     message line appeared or went (the panel's height changed). */
  bool ShowError(const std::string &message);
  /* The message line shown, empty while hidden. */
  wxString GetErrorLine() const;
  wxStaticText *GetErrorCtrl() const { return error_; }

  /* The text as the document keeps it (UTF-8). */
  std::string GetText() const;
  const FuncEquation &GetEquation() const { return equation_; }
  wxTextCtrl *GetTextCtrl() const { return text_; }
  TextPanel *GetLabelPanel() const { return label_; }

 private:
  void OnTextChanged(wxCommandEvent &event);

  CalcEngine *engine_;
  TextPanel *label_;
  wxTextCtrl *text_;
  ErrorLine *error_; /* hidden while the equation works */
  FuncEquation equation_; /* symbol empty until the first Setup */

  wxDECLARE_EVENT_TABLE();
};

#endif
