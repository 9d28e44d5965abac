/* The graph point under the cursor, as the status bar shows it. */
#include "doc/view_readout.h"

#include <cmath>
#include <cstdio>

#include "graphlib/graph.h"

/* Decimals that tell apart two values one step apart (a pixel's width in
   graph units), so the readout neither hides nor invents digits. */
static int decimals_for(double step) {
  if (!(step > 0.0) || !std::isfinite(step)) return 3;
  int d = (int)std::ceil(-std::log10(step));
  return d < 0 ? 0 : d > 15 ? 15 : d;
}

/* One component: "x = 0.25"; a value that rounds to zero reads 0, not -0.00. */
static std::string component_text(int id, double value, int decimals) {
  const char *name = id >= 0 && id < GRAPH_COMPONENT_COUNT ? graph_component_names[id] : "?";
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;
  char text[400];
  snprintf(text, sizeof text, "%s = %.*f", name, decimals, value);
  return text;
}

std::string graph_view_readout(const GraphView *view, int width, int height, int x, int y) {
  if (!view || !view->scene || width <= 0 || height <= 0) return std::string();
  GraphScene *scene = view->scene;
  if (scene->mode != 0 && scene->mode != 1) return std::string();
  float point[3];
  graph_scene_window_to_graph(scene, width, height, x + 0.5, height - (y + 0.5), point);
  int axes = scene->mode == 0 ? 2 : 3;
  std::string text;
  for (int a = 0; a < axes; a++) {
    if (!std::isfinite(point[a])) return std::string();
    /* A pixel's width in graph units: along its axis in 2D; in 3D about
       the box's width over the window's shorter side. */
    double lo, hi;
    graph_scene_axis_range(scene, a, &lo, &hi);
    int pixels = scene->mode == 1 ? (width < height ? width : height) : a == 0 ? width : height;
    int decimals = decimals_for(std::fabs(hi - lo) / pixels);
    if (!text.empty()) text += "   ";
    text += component_text(scene->axes[a], point[a], decimals);
  }
  return text;
}
