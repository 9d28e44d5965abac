/* GraphPropPanel: the "Graph" page, a property grid over the document's
   view settings (2D or 3D, grid ratios, axes, and the range, default range
   and sampling of one chosen parameter at a time). Every edit is stored at
   once and announced with a GraphUpdateEvent (kind 2 for "Type", else 3). */
#ifndef VANTREL_WX_GRAPH_PROP_PANEL_H
#define VANTREL_WX_GRAPH_PROP_PANEL_H

#include <wx/panel.h>

#include "doc/view.h"

class GraphPropPanel : public wxPanel {
 public:
  GraphPropPanel(wxWindow *parent, GraphViewSettings *settings);

  /* Loads every property from the settings (the panel's "refresh"). */
  void LoadSettings();

 private:
  GraphViewSettings *settings_;
};

#endif
