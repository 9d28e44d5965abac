/* VarListPanel: the "Sliders" page, the list of variable slider panels.

   Its items are VarSliderPanels over the document's slider items. */
#ifndef VANTREL_UI_VAR_LIST_PANEL_H
#define VANTREL_UI_VAR_LIST_PANEL_H

#include "doc/worksheet.h"
#include "engine/calc.h"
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
  CalcEngine *engine_; /* borrowed: the application's */
  Worksheet *doc_;     /* borrowed: the frame's document */
};

#endif
