/* The status bar's readout of the graph point under the cursor. No GL: the
   scene is only mapped, never drawn. */
#include "doc/view.h"
#include "doc/view_readout.h"
#include "graphlib/scene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case gives every axis the same range, maps a scene of the given window size with
// graph_view_apply, and checks the text graph_view_readout gives for one cursor pixel. The second
// test checks that a missing scene, or a missing view, gives an empty string. A scene is created
// and freed for each case, so no mapping carries over from one case to the next.
struct ReadoutCase {
  const char *what;
  int mode;             /* settings mode: 0 = 2D, 1 = 3D */
  double lo, hi;        /* range of x and y (and z) */
  int width, height, x, y;
  std::string readout;
};

TEST(ViewReadout, NamesThePointUnderTheCursorWithTheDigitsAPixelHolds) {
  const ReadoutCase cases[] = {
      {"a pixel right of and above the centre", 0, -1, 1, 300, 300, 225, 75, "x = 0.503   y = 0.497"},
      {"the top left pixel", 0, -1, 1, 300, 300, 0, 0, "x = -0.997   y = 0.997"},
      {"the middle pixel reads zero, not -0.000000", 0, -1e-3, 1e-3, 301, 301, 150, 150, "x = 0.000000   y = 0.000000"},
      {"a pixel's worth of digits", 0, -1e-3, 1e-3, 300, 300, 149, 150, "x = -0.000003   y = -0.000003"},
      {"wide ranges need no decimals", 0, -1e6, 1e6, 300, 300, 150, 150, "x = 3333   y = -3333"},
      {"3D: the window's centre is the box's centre", 1, 10, 30, 401, 301, 200, 150, "x = 20.00   y = 20.00   z = 20.00"},
      {"an empty window reads nothing", 0, -1, 1, 0, 300, 0, 0, ""},
  };
  for (const ReadoutCase &c : cases) {
    SCOPED_TRACE(c.what);
    GraphScene *scene = graph_scene_create();
    ASSERT_NE(scene, nullptr);
    GraphViewSettings s;
    graph_view_defaults(&s);
    s.mode = c.mode;
    // Every axis gets its centre and half width from lo and hi; for -1..1 that is centre 0 and
    // half width 1.
    for (int comp : {GRAPH_X, GRAPH_Y, GRAPH_Z}) {
      GraphAxisParam *p = graph_view_param(&s, comp);
      p->centre = (c.lo + c.hi) / 2;
      p->half_width = (c.hi - c.lo) / 2;
    }
    graph_view_apply(&s, scene, c.width, c.height);
    // The third field is the tool, 0 here; the rotate test in the worksheet file sets it to
    // GRAPH_TOOL_ROTATE.
    GraphView view{scene, &s, 0};
    EXPECT_EQ(graph_view_readout(&view, c.width, c.height, c.x, c.y), c.readout);
    // The scene is freed only after the readout, because the view points at it.
    graph_scene_free(scene);
  }
}

TEST(ViewReadout, WithoutASceneReadsNothing) {
  GraphView view{nullptr, nullptr, 0};
  EXPECT_EQ(graph_view_readout(&view, 100, 100, 5, 5), "");
  // A null view pointer also reads as an empty string.
  EXPECT_EQ(graph_view_readout(nullptr, 100, 100, 5, 5), "");
}

}  // namespace
