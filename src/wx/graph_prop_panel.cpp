/* The graph properties panel (to be completed). */
#include "graph_prop_panel.h"

#include "ids.h"

GraphPropPanel::GraphPropPanel(wxWindow *parent, GraphViewSettings *settings)
    : wxPanel(parent, ID_GRAPH_PROPS, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      settings_(settings) {}

void GraphPropPanel::LoadSettings() {}
