/* View → Fit to Graphs: every shown graph's samples, evaluated on the processor, and ranges that hold them. */
#include "doc/view_fit.h"

#include <cmath>
#include <vector>

#include "doc/item_eval.h"
#include "graphlib/graph.h"

namespace {

/* The smallest and largest finite sample seen for one component. */
struct Extent {
  double lo = INFINITY, hi = -INFINITY;
  void add(double v) {
    if (!std::isfinite(v)) return;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  bool found() const { return lo <= hi; }
};

/* Sample positions along one argument, n points over its record's range:
   the range it shows once the fit has set the proportion (in 2D the scene
   may show more of it until then). */
std::vector<double> positions(const GraphViewSettings *settings, int component, int n) {
  const GraphAxisParam *p = graph_view_param(settings, component);
  double lo = p->centre - std::fabs(p->half_width), hi = p->centre + std::fabs(p->half_width);
  std::vector<double> at((size_t)n);
  for (int i = 0; i < n; i++) at[(size_t)i] = n > 1 ? lo + (hi - lo) * i / (n - 1) : lo;
  return at;
}

int samples_along(const GraphScene *scene, int component, int most) {
  int n = scene->params[component].samples;
  return n < 2 ? 2 : n > most ? most : n;
}

/* Samples the item over its argument grid and adds what its value
   equations give to the extents of the components they write. */
void sample_item(const FuncItem &item, const GraphViewSettings *settings, const GraphScene *scene, CalcEngine *engine,
                 Extent *extents) {
  if (graph_kinds[item.kind].draw != GRAPH_DRAW_MESH) return; /* drawn over the whole view: nothing to fit */
  ItemEval eval;
  if (!item_eval_open(&eval, item, engine)) return;
  const KindSetup &setup = eval.setup;
  bool two = setup.arg_count == 2;
  std::vector<double> us = positions(settings, setup.args[0], samples_along(scene, setup.args[0], two ? 100 : 1000));
  std::vector<double> vs = two ? positions(settings, setup.args[1], samples_along(scene, setup.args[1], 100))
                               : std::vector<double>(1, 0.0);
  bool written[GRAPH_COMPONENT_COUNT] = {};
  for (int e = 0; e < FUNC_VALUE_EQUATIONS; e++)
    for (int k = 0; k < eval.components[e]; k++)
      if (eval.programs[e] && eval.writes[e][k] >= 0) written[eval.writes[e][k]] = true;
  if (eval.polar) written[GRAPH_X] = written[GRAPH_Y] = true;
  /* The whole grid as one block of samples. */
  std::vector<double> grid_u, grid_v;
  for (double v : vs)
    for (double u : us) {
      grid_u.push_back(u);
      grid_v.push_back(v);
    }
  std::vector<double> points(grid_u.size() * GRAPH_COMPONENT_COUNT);
  item_eval_points(eval, grid_u.data(), grid_v.data(), grid_u.size(), points.data());
  for (size_t i = 0; i < grid_u.size(); i++)
    for (int c = 0; c < GRAPH_COMPONENT_COUNT; c++)
      if (written[c]) extents[c].add(points[i * GRAPH_COMPONENT_COUNT + c]);
}

}  // namespace

bool graph_view_fit(GraphViewSettings *settings, GraphScene *scene, const Worksheet &ws, CalcEngine *engine) {
  if (!settings || !scene || !engine) return false;
  Extent extents[GRAPH_COMPONENT_COUNT];
  for (const auto &entry : ws.functions.entries) {
    const FuncItem &item = entry.item;
    if (item.shown) sample_item(item, settings, scene, engine, extents);
  }

  const int mode = graph_view_mode(settings), axes = graph_view_is_3d(settings) ? 3 : 2;
  bool changed = false;
  for (int a = 0; a < axes; a++) {
    int c = settings->axis_map[mode][a];
    if (c < 0 || c >= GRAPH_COMPONENT_COUNT || !extents[c].found()) continue;
    double lo = extents[c].lo, hi = extents[c].hi, margin = (hi - lo) * 0.05;
    if (!(hi > lo)) margin = lo != 0.0 ? std::fabs(lo) * 0.1 : 1.0;
    if (!std::isfinite(lo - margin) || !std::isfinite(hi + margin)) continue;
    graph_view_set_range(settings, scene, c, lo - margin, hi + margin);
    changed = true;
  }
  if (!changed) return false;
  if (!graph_view_is_3d(settings) && settings->window_width > 0 && settings->window_height > 0) {
    /* Both 2D axes show exactly their ranges: the proportion follows them. */
    double hx = graph_view_param(settings, settings->axis_map[mode][0])->half_width;
    double hy = graph_view_param(settings, settings->axis_map[mode][1])->half_width;
    double ratio = (double)settings->window_width / settings->window_height * hy / hx;
    if (std::isfinite(ratio) && ratio > 0.0) settings->grid_ratio = ratio;
  }
  graph_view_apply(settings, scene, settings->window_width, settings->window_height);
  return true;
}
