/* GraphPropPanel: the "Graph" page, a property grid over the view settings.

   The document's view settings (2D or 3D, grid ratios, axes, and the range,
   default range and sampling of one chosen parameter at a time). Every edit
   is stored at once and announced with a GraphUpdateEvent (kind 2 for
   "Type", else 3). What the rows show, how they are stored and which are
   visible is doc/graph_props; this class maps it to the grid. */
#ifndef VANTREL_UI_GRAPH_PROP_PANEL_H
#define VANTREL_UI_GRAPH_PROP_PANEL_H

#include <wx/panel.h>

#include <vector>

#include "doc/graph_props.h"
#include "doc/view.h"

class wxPGProperty;
class wxPropertyGrid;
class wxPropertyGridEvent;

class GraphPropPanel : public wxPanel {
 public:
  GraphPropPanel(wxWindow *parent, GraphViewSettings *settings);

  /* Loads every property from the settings (the panel's "refresh") and
     shows the rows that apply to them. */
  void LoadSettings();

 private:
  /* Gives the parameter choices the records' ids when they changed (a
     worksheet was loaded). */
  void DoSetParamChoices();
  void DoShowValues(const GraphPropValues &values);
  GraphPropValues DoReadValues() const;
  long DoReadInt(int row) const;
  void DoUpdateVisibility(const GraphPropValues &values);

  void OnPropertyGridChange(wxPropertyGridEvent &event);
  void OnGridPaint(wxPaintEvent &event);

  GraphViewSettings *settings_; /* not owned: the document's */
  wxPropertyGrid *grid_;
  wxPGProperty *rows_[GRAPH_PROP_COUNT]; /* owned by the grid */
  std::vector<int> param_ids_;           /* values of the parameter choices */
  bool splitter_fitted_ = false;

  wxDECLARE_EVENT_TABLE();
};

#endif
