/* View → Fit to Graphs: the ranges that hold every shown graph's finite
   samples, evaluated on the processor. No GL: the scene is only written. */
#include "doc/function_item.h"
#include "doc/runtime.h"
#include "doc/view.h"
#include "doc/view_fit.h"
#include "doc/worksheet.h"
#include "graphlib/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One graph to add: kind goes to worksheet_add_function, each text becomes the equation at its
// index, and shown sets whether the fit may count it.
struct Item {
  int kind;
  std::vector<std::string> texts; /* value equations */
  bool shown;
};

// The expected minimum and maximum of one scene parameter, checked to within 1e-6.
struct Range {
  int component;
  double lo, hi;
};

// fitted is the expected return of graph_view_fit; components not listed in ranges are not
// checked.
struct FitCase {
  const char *what;
  int mode; /* 0 = 2D, 1 = 3D */
  std::vector<Item> items;
  bool fitted;
  std::vector<Range> ranges; /* the scene's ranges afterwards */
};

// The expected ranges add 5 % of the span on each side: 3*x^2 over x in [-1, 1] spans 0 to 3, so y
// becomes -0.15 to 3.15; x and x+4 together span -1 to 5, giving -1.3 to 5.3.
TEST(ViewFit, RangesHoldEveryShownGraphsFiniteSamples) {
  const FitCase cases[] = {
      {"y(x): y fits, x keeps its range", 0, {{0, {"3*x^2"}, true}}, true, {{GRAPH_X, -1, 1}, {GRAPH_Y, -0.15, 3.15}}},
      {"parametric: both axes fit", 0, {{1, {"4*t", "t-10"}, true}}, true,
       {{GRAPH_X, -4.4, 4.4}, {GRAPH_Y, -11.1, -8.9}}},
      {"samples that are not finite are left out", 0, {{0, {"sqrt(x)"}, true}}, true,
       {{GRAPH_X, -1, 1}, {GRAPH_Y, -0.05, 1.05}}},
      {"a constant gets 10 % about it", 0, {{0, {"5"}, true}}, true, {{GRAPH_Y, 4.5, 5.5}}},
      {"zero gets 1 about it", 0, {{0, {"0"}, true}}, true, {{GRAPH_Y, -1, 1}}},
      {"two curves fit together; hidden and broken ones do not count", 0,
       {{0, {"x"}, true}, {0, {"x+4"}, true}, {0, {"100*x"}, false}, {0, {"x+("}, true}}, true,
       {{GRAPH_Y, -1.3, 5.3}}},
      {"nothing to fit changes nothing", 0, {{0, {"sqrt(-1-x*x)"}, true}, {0, {"x"}, false}}, false,
       {{GRAPH_X, -1, 1}, {GRAPH_Y, -1, 1}}},
      {"polar: x and y fit the curve's points", 0, {{GRAPH_KIND_POLAR, {"2"}, true}}, true,
       {{GRAPH_X, -2.2, 2.2}, {GRAPH_Y, -2.2, 2.2}}},
      /* Their function's value is no coordinate, even where the view shows a z axis. */
      {"graphs coloured per pixel have nothing to fit", 1,
       {{GRAPH_KIND_IMPLICIT, {"x^2+y^2-4"}, true}, {GRAPH_KIND_REGION, {"x-5"}, true}}, false,
       {{GRAPH_X, -1, 1}, {GRAPH_Y, -1, 1}, {GRAPH_Z, -1, 1}}},
      {"3D surface: the value's axis fits", 1, {{3, {"x*z+2"}, true}}, true,
       {{GRAPH_X, -1, 1}, {GRAPH_Y, 0.9, 3.1}, {GRAPH_Z, -1, 1}}},
  };
  // Each case opens its own runtime and scene, so no state carries from one case to the next.
  for (const FitCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Both output streams point at this copy, so messages from bad equations such as "x+(" are
    // dropped.
    CalcStream quiet = *calc_null_stream();
    Runtime rt;
    RuntimeOptions options;
    options.out = options.err = &quiet;
    ASSERT_TRUE(runtime_open(&rt, options));
    GraphScene *scene = graph_scene_create();
    ASSERT_NE(scene, nullptr);
    {
      // The worksheet lives in this inner block so it is destroyed before the scene is freed and
      // the runtime closed.
      Worksheet ws;
      worksheet_init(&ws);
      // Starts from an empty function list, so only the case's items are fitted.
      ws.functions = WorksheetList<FuncItem>();
      for (const Item &it : c.items) {
        FuncItem *item = worksheet_add_function(&ws, -1, it.kind);
        item->shown = it.shown;
        for (size_t e = 0; e < it.texts.size(); e++) {
          func_item_text(item, (int)e) = it.texts[e];
          func_item_update_equation(item, (int)e, rt.engine, &ws.panel_symbols, &quiet, &quiet);
        }
      }
      ws.view.mode = c.mode;
      /* An odd count samples 0 exactly, so the expected ranges are exact. */
      for (int comp : {GRAPH_X, GRAPH_Z, GRAPH_T, GRAPH_ANGLE}) graph_view_param(&ws.view, comp)->samples = 201;
      // Writes the view's ranges into the scene first; the fit then changes the scene, and the
      // checks read it from there.
      graph_view_apply(&ws.view, scene, 400, 400);
      EXPECT_EQ(graph_view_fit(&ws.view, scene, ws, rt.engine), c.fitted);
      for (const Range &r : c.ranges) {
        EXPECT_NEAR(scene->params[r.component].minimum, r.lo, 1e-6) << "component " << r.component;
        EXPECT_NEAR(scene->params[r.component].maximum, r.hi, 1e-6) << "component " << r.component;
      }
    }
    graph_scene_free(scene);
    runtime_close(&rt);
  }
}

}  // namespace
