/* The "Functions" page: FuncListPanel, the list of function panels;
   FuncPanel, one graph's equations, colour and kind over a document
   FuncItem, with the Graph it builds; EquationPanel, the editor of one
   equation. */
#ifndef VANTREL_WX_FUNC_PANEL_H
#define VANTREL_WX_FUNC_PANEL_H

#include "doc/worksheet.h"
#include "graphlib/scene.h"
#include "list_panel.h"

class FuncListPanel : public ListPanel {
 public:
  FuncListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc);

  /* Rebuilds the graph of every shown function panel, in list order, into
     scene (BuildGraphs). */
  void BuildGraphs(GraphScene *scene);
  /* The graph kind new panels start with (3 in 3D, 0 in 2D). */
  void SetDefaultKind(int kind) { default_kind_ = kind; }

 protected:
  wxWindow *CreateItem(int number) override;
  void OnListChanged() override;
  int DocAppend(int number) override;
  void DocRemove(int number) override;
  std::vector<int> DocNumbers() const override;
  int DocCopy(int number) override;

 private:
  CalcEngine *engine_;
  Worksheet *doc_;
  int default_kind_ = 0;
};

#endif
