/* FuncPanel: one item of the function list, a graph's equations, colour and kind.

   It edits a document FuncItem and builds the Graph it owns from it; its
   equation editors are EquationPanels. */
#ifndef VANTREL_UI_FUNC_PANEL_H
#define VANTREL_UI_FUNC_PANEL_H

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <memory>

#include "colour_chip.h"
#include "doc/worksheet.h"
#include "graphlib/graph.h"
#include "graphlib/scene.h"

class EquationPanel;
class wxPropertyGrid;
class wxPropertyGridEvent;

/* One function: a header row (show, colour, name, buttons), the value and
   colour equations of the current kind and the property grid. Every edit
   goes into the document item at once; the panel looks the item up by its
   number whenever it needs it. */
class FuncPanel : public wxPanel {
 public:
  /* The panel of document function item number, showing its state. */
  FuncPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, int number);

  /* Rebuilds the graph from the item and adds it to scene when every
     equation it needs is valid; failing equations turn red. */
  bool BuildGraph(GraphScene *scene);
  /* Property grid from the current kind's setup. */
  void UpdateProperties();
  /* Equation panels from the current kind's setup. */
  void UpdateEquations();

  int GetNumber() const { return number_; }
  bool IsFunctionShown() const;
  Graph *GetGraph() const { return graph_.get(); }
  EquationPanel *GetEquation(int e) const { return equations_[e]; }
  wxPropertyGrid *GetPropertyGrid() const { return grid_; }
  ColourChip *GetChip() const { return chip_; }
  wxTextCtrl *GetNameCtrl() const { return name_; }

 private:
  struct GraphFree {
    void operator()(Graph *graph) const { graph_free(graph); }
  };

  /* The document item; null only if it was removed under the panel. */
  FuncItem *Item() const;
  void DoFitGrid();
  void DoShowGrid(bool show);
  void DoLayoutList();
  /* Red text and message of equation e as the item records them; true
     when its message line appeared or went. */
  bool DoShowEquationState(int e);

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
  Worksheet *worksheet_;
  int number_;
  std::unique_ptr<Graph, GraphFree> graph_; /* null only when graph_create failed */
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
