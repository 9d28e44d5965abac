/* The "Sliders" page: VarListPanel, the list of slider panels;
   VarSliderPanel, a slider that drives one engine variable over the range
   of its two text fields, over a document SliderItem. */
#ifndef VANTREL_WX_VAR_SLIDER_PANEL_H
#define VANTREL_WX_VAR_SLIDER_PANEL_H

#include "doc/worksheet.h"
#include "list_panel.h"

class VarListPanel : public ListPanel {
 public:
  VarListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc);

 protected:
  wxWindow *CreateItem(int number) override;
  int DocAppend(int number) override;
  void DocRemove(int number) override;
  std::vector<int> DocNumbers() const override;

 private:
  CalcEngine *engine_;
  Worksheet *doc_;
};

#endif
