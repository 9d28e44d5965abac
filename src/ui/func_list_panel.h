/* FuncListPanel: the "Functions" page, the list of function panels.

   Its items are FuncPanels over the document's function items; the frame
   asks it to rebuild the graphs of the shown ones into the scene. */
#ifndef VANTREL_UI_FUNC_LIST_PANEL_H
#define VANTREL_UI_FUNC_LIST_PANEL_H

#include "doc/worksheet.h"
#include "engine/calc.h"
#include "graphlib/scene.h"
#include "list_panel.h"

class FuncListPanel : public ListPanel {
 public:
  FuncListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet);

  /* Rebuilds the graph of every shown function panel, in list order, into
     scene (BuildGraphs). */
  void BuildGraphs(GraphScene *scene);
  /* The graph kind new panels start with (3 in 3D, 0 in 2D). */
  void SetDefaultKind(int kind) { default_kind_ = kind; }

 protected:
  wxWindow *CreateItem(wxWindow *parent, int number) override;
  void OnListChanged() override;
  const char *ItemNoun() const override { return "Function"; }
  int DocAppend(int number) override;
  void DocRemove(int number) override;
  std::vector<int> DocNumbers() const override;
  int DocCopy(int number) override;

 private:
  CalcEngine *engine_; /* borrowed: the application's */
  Worksheet *worksheet_; /* borrowed: the frame's worksheet */
  int default_kind_ = 0;
};

#endif
