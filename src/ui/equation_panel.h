/* EquationPanel: the editor of one equation of a function panel.

   A label such as "y(x) = " before a text field. Every text change or Enter
   defines the equation's symbol in the engine, checks its result type and
   tells the function panel with an EquationChangedEvent. */
#ifndef VANTREL_UI_EQUATION_PANEL_H
#define VANTREL_UI_EQUATION_PANEL_H

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <string>

#include "doc/function_item.h"
#include "engine/calc.h"
#include "text_panel.h"

class EquationPanel : public wxPanel {
 public:
  EquationPanel(wxWindow *parent, CalcEngine *engine);

  /* Takes the equation's layout (label, symbol, arguments, expected
     components) and shows text. A text that is not empty is defined at
     once; the change is not a user edit, so no EquationChangedEvent. */
  void Setup(const FuncEquation &equation, const std::string &text);
  /* Defines the symbol from the text, marks it a graph function and checks
     its result type; messages go to the log. False when any step fails.
     (Not Update: that name is wxWindow's repaint.) */
  bool UpdateEquation();
  /* Red text for an equation that failed at the last rebuild, else black. */
  void ShowFailed(bool failed);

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
  FuncEquation equation_; /* symbol empty until the first Setup */

  wxDECLARE_EVENT_TABLE();
};

#endif
