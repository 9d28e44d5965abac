/* The "Bitmaps" page: LutListPanel, the list of bitmap panels; LutPanel,
   one named look-up table loaded from a PNG or JPEG file over a document
   BitmapItem, with its sampling choices; BitmapPanel, its preview. */
#ifndef VANTREL_WX_LUT_PANEL_H
#define VANTREL_WX_LUT_PANEL_H

#include "doc/worksheet.h"
#include "list_panel.h"

class LutListPanel : public ListPanel {
 public:
  LutListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc);

 protected:
  wxWindow *CreateItem(int number) override;
  void OnListChanged() override;
  int DocAppend(int number) override;
  void DocRemove(int number) override;
  std::vector<int> DocNumbers() const override;

 private:
  CalcEngine *engine_;
  Worksheet *doc_;
};

#endif
