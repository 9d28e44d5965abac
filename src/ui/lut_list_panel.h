/* LutListPanel: the "Bitmaps" page, the list of bitmap panels.

   Its items are LutPanels over the document's bitmap items; removing one
   announces changed definitions. */
#ifndef VANTREL_UI_LUT_LIST_PANEL_H
#define VANTREL_UI_LUT_LIST_PANEL_H

#include "doc/worksheet.h"
#include "engine/calc.h"
#include "list_panel.h"

class FileDialogs;

class LutListPanel : public ListPanel {
 public:
  LutListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, FileDialogs *dialogs);

 protected:
  wxWindow *CreateItem(wxWindow *parent, int number) override;
  void OnListChanged() override;
  const char *ItemNoun() const override { return "Bitmap"; }
  int DocAppend(int number) override;
  void DocRemove(int number) override;
  std::vector<int> DocNumbers() const override;

 private:
  CalcEngine *engine_; /* borrowed: the application's */
  Worksheet *worksheet_; /* borrowed: the frame's worksheet */
  FileDialogs *dialogs_; /* borrowed: the frame's */
};

#endif
