/* VarSliderPanel: one slider item, a slider that drives one engine variable.

   The variable moves over the range of its two text fields; the panel
   edits a document SliderItem. */
#ifndef VANTREL_UI_VAR_SLIDER_PANEL_H
#define VANTREL_UI_VAR_SLIDER_PANEL_H

#include "error_line.h"
#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "doc/worksheet.h"
#include "engine/calc.h"

/* One slider: the name field binds a variable (a symbol without
   parameters; the name turns red when it binds none), the value field and
   the slider's 101 positions over the range of the low and high fields
   redefine it. The item (doc->sliders, numbered number) holds the name
   and the range; it is looked up whenever it is needed. */
class VarSliderPanel : public wxPanel {
 public:
  /* The child controls, for finding them (FindWindow). */
  enum {
    ID_NAME = wxID_HIGHEST + 1,
    ID_VALUE,
    ID_LOW,
    ID_HIGH,
    ID_SLIDER,
    ID_REMOVE,
  };

  VarSliderPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc, int number);

  bool IsBound() const { return bound_; }
  /* Why the name binds no variable, as the line under the slider shows
     it; empty while hidden. */
  wxString GetErrorLine() const;

  /* Binds the variable the name field names and shows its value. */
  void BindVariable();
  /* Value field and slider from the bound variable's current value. */
  void ShowVariableValue();
  /* Widens the range to contain x and places the slider. */
  void SetSliderValue(double x);
  /* Clamps the value field into the range and places the slider. */
  void ClampValue();
  /* Redefines the bound variable as the constant v. */
  void AssignValue(double v);

 private:
  SliderItem *Item();
  bool DoReadRange(double *low, double *high) const;

  void OnNameChanged(wxCommandEvent &event);
  void OnValueChanged(wxCommandEvent &event);
  void OnRangeChanged(wxCommandEvent &event);
  void OnSliderMoved(wxScrollEvent &event);
  void OnRemove(wxCommandEvent &event);

  CalcEngine *engine_;
  Worksheet *doc_;
  int number_;
  /* The variable is found by its name at each use: a symbol removed
     elsewhere must not leave a dangling pointer here. */
  bool bound_ = false;
  std::string variable_;
  wxTextCtrl *name_;
  wxTextCtrl *value_;
  wxSlider *slider_;
  wxTextCtrl *low_;
  wxTextCtrl *high_;
  ErrorLine *error_; /* hidden while the name binds a variable or is empty */

  wxDECLARE_EVENT_TABLE();
};

#endif
