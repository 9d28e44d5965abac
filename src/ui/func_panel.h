/* The "Functions" page: FuncListPanel, the list of function panels;
   FuncPanel, one graph's equations, colour and kind over a document
   FuncItem, with the Graph it builds. The equation editors are
   EquationPanels. */
#ifndef VANTREL_UI_FUNC_PANEL_H
#define VANTREL_UI_FUNC_PANEL_H

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "doc/worksheet.h"
#include "graphlib/graph.h"
#include "graphlib/scene.h"
#include "list_panel.h"

class EquationPanel;
class wxPropertyGrid;
class wxPropertyGridEvent;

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

/* One function: a header row (show, colour, name, buttons), the value and
   colour equations of the current kind and the property grid. Every edit
   goes into the document item at once; the panel looks the item up by its
   number whenever it needs it. */
class FuncPanel : public wxPanel {
 public:
  /* The panel of document function item number, showing its state. */
  FuncPanel(wxWindow *parent, CalcEngine *engine, Worksheet *doc, int number);
  ~FuncPanel() override;

  /* Rebuilds the graph from the item and adds it to scene when every
     equation it needs is valid; failing equations turn red. */
  bool BuildGraph(GraphScene *scene);
  /* Property grid from the current kind's setup. */
  void UpdateProperties();
  /* Equation panels from the current kind's setup. */
  void UpdateEquations();

  int GetNumber() const { return number_; }
  bool IsFunctionShown() const;
  Graph *GetGraph() const { return graph_; }
  EquationPanel *GetEquation(int e) const { return equations_[e]; }
  wxPropertyGrid *GetPropertyGrid() const { return grid_; }
  ColourChip *GetChip() const { return chip_; }
  wxTextCtrl *GetNameCtrl() const { return name_; }

 private:
  /* The document item; null only if it was removed under the panel. */
  FuncItem *Item() const;
  void DoFitGrid();
  void DoShowGrid(bool show);
  void DoLayoutList();

  void OnChipColourChanged(wxCommandEvent &event);
  void OnEquationChanged(wxCommandEvent &event);
  void OnShowClicked(wxCommandEvent &event);
  void OnNameChanged(wxCommandEvent &event);
  void OnRemoveClicked(wxCommandEvent &event);
  void OnCopyClicked(wxCommandEvent &event);
  void OnShowPropsClicked(wxCommandEvent &event);
  void OnHidePropsClicked(wxCommandEvent &event);
  void OnPropertyGridChanged(wxPropertyGridEvent &event);

  CalcEngine *engine_;
  Worksheet *doc_;
  int number_;
  Graph *graph_; /* owned: graph_create here, graph_free in the destructor */
  bool first_show_ = true;

  wxCheckBox *show_;
  ColourChip *chip_;
  wxTextCtrl *name_;
  wxBitmapButton *show_props_;
  wxBitmapButton *hide_props_;
  wxBitmapButton *copy_;
  wxBitmapButton *remove_;
  EquationPanel *equations_[FUNC_EQUATIONS]; /* values 0-2, colours 3-6 */
  wxPropertyGrid *grid_;

  wxDECLARE_EVENT_TABLE();
};

#endif
