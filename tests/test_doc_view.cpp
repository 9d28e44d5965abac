/* View settings: defaults, the 2D aspect correction, ranges, applying to the
   scene (with absurd values brought into range while the settings keep
   them), the default view, the view tools' arithmetic (pan, zoom, wheel,
   rotate) and the worksheet block "grap". No GL: the scene is only written
   and mapped, never drawn. */
#include "doc/bytestream.h"
#include "doc/view.h"
#include "doc/wsrecord.h"
#include "graphlib/frame3d.h"
#include "graphlib/mat4.h"
#include "graphlib/scene.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Quiet NaN and infinity are fed in as absurd inputs. The rows expect them to be counted as
// defaults or ignored, and the settings are expected to keep them as they are.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each test gets a freshly created scene and default settings. The settings live in the fixture,
// so a test that loops over rows has to call graph_view_defaults again itself.
class DocView : public ::testing::Test {
 protected:
  // ASSERT_NE ends the test here when creation fails, so no test body ever runs with a null scene.
  void SetUp() override {
    scene_ = graph_scene_create();
    ASSERT_NE(scene_, nullptr);
    graph_view_defaults(&s_);
  }
  // The fixture owns scene_ and frees it here. Tests that create a second scene free it
  // themselves.
  void TearDown() override { graph_scene_free(scene_); }

  // Stores lo..hi in the record that graph_view_param finds for c, as a centre and a half width.
  // For example, -3..5 becomes centre 1 and half width 4. Only the settings change, so the scene
  // shows the new range only after graph_view_apply.
  void Range(int c, double lo, double hi) {
    GraphAxisParam *p = graph_view_param(&s_, c);
    p->centre = (lo + hi) / 2;
    p->half_width = (hi - lo) / 2;
  }
  // Lo and Hi read the range the scene was given, not the settings. In 2D the two differ whenever
  // the window shape widens an axis.
  double Lo(int c) const { return scene_->params[c].minimum; }
  double Hi(int c) const { return scene_->params[c].maximum; }

  GraphScene *scene_ = nullptr;
  GraphViewSettings s_;
};

/* The scene's view of the settings is complete: re-applying them changes no range. */
void ExpectApplyKeepsRanges(GraphViewSettings *s, GraphScene *scene, const char *what) {
  // Snapshots every component of the scene, then re-applies with the window size the settings
  // recorded. Only the components that have settings records are compared. The 1e-9 tolerance
  // allows for rounding in the centre and half-width arithmetic.
  GraphParam before[GRAPH_COMPONENT_COUNT];
  memcpy(before, scene->params, sizeof before);
  graph_view_apply(s, scene, s->window_width, s->window_height);
  for (int c = 0; c < GRAPH_VIEW_PARAM_COUNT; c++) {
    EXPECT_NEAR(scene->params[c].minimum, before[c].minimum, 1e-9) << what << " component " << c;
    EXPECT_NEAR(scene->params[c].maximum, before[c].maximum, 1e-9) << what << " component " << c;
  }
}

/* The first field where a and b differ ("" when none); doubles by their
   bits, so NaN equals the same NaN and -0 differs from 0. */
std::string Difference(const GraphViewSettings &a, const GraphViewSettings &b) {
  auto bits = [](double v) {
    uint64_t u;
    memcpy(&u, &v, sizeof u);
    return u;
  };
  // Builds names such as "centre[2]". The axis map is flattened as 3 * mode + axis, so mode 1,
  // axis 2 is reported as "axis_map[5]".
  auto name = [](const char *field, int i) { return std::string(field) + "[" + std::to_string(i) + "]"; };
  // The fields are checked in a fixed order (mode arrays, then records, then scalars), so only the
  // first mismatch in that order is reported.
  for (int m = 0; m < GRAPH_VIEW_MODE_COUNT; m++) {
    if (a.mode_3d[m] != b.mode_3d[m]) return name("mode_3d", m);
    for (int k = 0; k < 3; k++)
      if (a.axis_map[m][k] != b.axis_map[m][k]) return name("axis_map", 3 * m + k);
  }
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
    const GraphAxisParam &p = a.params[i], &q = b.params[i];
    // The integer fields compare by value. The doubles go through bits, so a record holding NaN
    // still matches a copy of itself.
    if (p.id != q.id) return name("id", i);
    if (bits(p.centre) != bits(q.centre)) return name("centre", i);
    if (bits(p.half_width) != bits(q.half_width)) return name("half_width", i);
    if (bits(p.default_centre) != bits(q.default_centre)) return name("default_centre", i);
    if (bits(p.default_half_width) != bits(q.default_half_width)) return name("default_half_width", i);
    if (p.sampling != q.sampling) return name("sampling", i);
    if (p.samples != q.samples) return name("samples", i);
    if (p.pixels_per_sample != q.pixels_per_sample) return name("pixels_per_sample", i);
  }
  if (a.window_width != b.window_width) return "window_width";
  if (a.window_height != b.window_height) return "window_height";
  if (bits(a.grid_ratio) != bits(b.grid_ratio)) return "grid_ratio";
  if (bits(a.default_grid_ratio) != bits(b.default_grid_ratio)) return "default_grid_ratio";
  if (a.mode != b.mode) return "mode";
  // The float rotation is compared byte by byte, so a matrix entry of -0 differs from one of 0.
  if (memcmp(a.rotation, b.rotation, sizeof a.rotation) != 0) return "rotation";
  if (bits(a.distance) != bits(b.distance)) return "distance";
  return "";
}

/* ======== Settings ======== */

TEST_F(DocView, DefaultsAreTheListedOnes) {
  GraphViewSettings s;
  // Filling the struct with 0x5a bytes first means any field graph_view_defaults leaves unset
  // holds garbage, and the expectations below catch it.
  memset(&s, 0x5a, sizeof s);
  graph_view_defaults(&s);
  EXPECT_EQ(s.mode_3d[0], 0);
  EXPECT_EQ(s.mode_3d[1], 1);
  for (int m = 0; m < 2; m++)
    for (int a = 0; a < 3; a++) EXPECT_EQ(s.axis_map[m][a], a) << "mode " << m << " axis " << a;
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
    const GraphAxisParam &p = s.params[i];
    // Every record before GRAPH_VIEW_AXIS_PARAMS carries its own index as its id, and the one at
    // that index is the angle's.
    bool angle = i == GRAPH_VIEW_AXIS_PARAMS; /* 0 to 6.283 */
    EXPECT_EQ(p.id, angle ? GRAPH_ANGLE : i);
    // Exact comparisons are fine here because the defaults are literal constants, not computed
    // values.
    EXPECT_EQ(p.centre, angle ? 3.1415 : 0.0) << i;
    EXPECT_EQ(p.half_width, angle ? 3.1415 : 1.0) << i;
    EXPECT_EQ(p.default_centre, angle ? 3.1415 : 0.0) << i;
    EXPECT_EQ(p.default_half_width, angle ? 3.1415 : 1.0) << i;
    EXPECT_EQ(p.sampling, GRAPH_VIEW_FIXED) << i;
    EXPECT_EQ(p.samples, 200) << i;
    EXPECT_EQ(p.pixels_per_sample, 2) << i;
  }
  EXPECT_EQ(s.grid_ratio, 1.0);
  EXPECT_EQ(s.default_grid_ratio, 1.0);
  EXPECT_EQ(s.mode, 0);
  // Mode 0 reads mode_3d[0], which is 0, so the default view is 2D.
  EXPECT_EQ(graph_view_is_3d(&s), 0);
}

TEST_F(DocView, ParameterLookupFallsBackToTheFirstRecord) {
  // After this line, records 0 and 4 both hold t, and no record holds x.
  s_.params[0].id = GRAPH_T; /* two records hold t: the first wins */
  EXPECT_EQ(graph_view_param(&s_, GRAPH_T), &s_.params[0]);
  EXPECT_EQ(graph_view_param(&s_, GRAPH_Y), &s_.params[1]);
  EXPECT_EQ(graph_view_param(&s_, GRAPH_X), &s_.params[0]) << "no record holds x";
  // No record holds the radius, so graph_view_param falls back to params[0], as it does for x and
  // for -1.
  EXPECT_EQ(graph_view_param(&s_, GRAPH_RADIUS), &s_.params[0]);
  EXPECT_EQ(graph_view_param(&s_, -1), &s_.params[0]);
  // The angle is found at its own record, past the axis records.
  EXPECT_EQ(graph_view_param(&s_, GRAPH_ANGLE), &s_.params[GRAPH_VIEW_AXIS_PARAMS]);
}

TEST_F(DocView, ModeIndexOutsideTheModesCountsAs2D) {
  const struct {
    int mode, used, is_3d;
  } rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}, {-1, 0, 0}, {INT_MAX, 0, 0}};
  for (const auto &r : rows) {
    s_.mode = r.mode;
    EXPECT_EQ(graph_view_mode(&s_), r.used) << "mode " << r.mode;
    EXPECT_EQ(graph_view_is_3d(&s_), r.is_3d) << "mode " << r.mode;
  }
}

TEST_F(DocView, HalfWidthKeepsTheGridRatioWhateverTheWindowShape) {
  const struct {
    const char *what;
    int mode, W, H;
    // hwx and hwy are the half widths stored for x and y, ratio is the grid ratio, c is the
    // component whose corrected half width is asked for, and want is the expected answer.
    double hwx, hwy, ratio;
    int hor, ver; /* 2D axis map */
    int c;
    // The rows fit one rule. Let h = (horizontal half width x ratio) / (vertical half width) and g
    // = W / H. When h < g, the horizontal range is widened by g / h. When h > g, the vertical
    // range is widened by h / g. For example, "scaled by the other's width" has h = 3 x 1 / 6 =
    // 0.5 and g = 2, so x becomes 3 x 4 = 12.
    double want;
  } rows[] = {
      {"wide window widens x", 0, 400, 200, 1, 1, 1, 0, 1, GRAPH_X, 2},
      {"wide window keeps y", 0, 400, 200, 1, 1, 1, 0, 1, GRAPH_Y, 1},
      {"tall window widens y", 0, 200, 400, 1, 1, 1, 0, 1, GRAPH_Y, 2},
      {"tall window keeps x", 0, 200, 400, 1, 1, 1, 0, 1, GRAPH_X, 1},
      {"square window, ratio 2 widens y", 0, 300, 300, 1, 1, 2, 0, 1, GRAPH_Y, 2},
      {"square window, ratio 0.5 widens x", 0, 300, 300, 1, 1, 0.5, 0, 1, GRAPH_X, 2},
      {"ratio 0.5 in a wide window", 0, 400, 200, 1, 1, 0.5, 0, 1, GRAPH_X, 4},
      {"proportion already kept", 0, 400, 200, 2, 1, 1, 0, 1, GRAPH_X, 2},
      {"proportion already kept, y", 0, 400, 200, 2, 1, 1, 0, 1, GRAPH_Y, 1},
      {"scaled by the other's width", 0, 400, 200, 3, 6, 1, 0, 1, GRAPH_X, 12},
      {"3D: no correction", 1, 400, 200, 1, 1, 1, 0, 1, GRAPH_X, 1},
      {"depth parameter: no correction", 0, 400, 200, 1, 1, 1, 0, 1, GRAPH_Z, 1},
      {"parameter on no axis", 0, 200, 400, 1, 1, 1, 0, 1, GRAPH_S, 1},
      {"swapped axes: y horizontal", 0, 400, 200, 1, 1, 1, 1, 0, GRAPH_Y, 2},
      {"swapped axes: x vertical", 0, 200, 400, 1, 1, 1, 1, 0, GRAPH_X, 2},
      {"s horizontal", 0, 400, 200, 1, 1, 1, GRAPH_S, 1, GRAPH_S, 2},
      {"window without height", 0, 400, 0, 1, 1, 1, 0, 1, GRAPH_X, 1},
      {"window without width", 0, 0, 400, 1, 1, 1, 0, 1, GRAPH_Y, 1},
      {"negative window", 0, -400, 200, 1, 1, 1, 0, 1, GRAPH_Y, 1},
      {"ratio 0 counts as 1", 0, 400, 200, 1, 1, 0, 0, 1, GRAPH_X, 2},
      {"ratio NaN counts as 1", 0, 400, 200, 1, 1, kNaN, 0, 1, GRAPH_X, 2},
      {"ratio infinite counts as 1", 0, 400, 200, 1, 1, kInf, 0, 1, GRAPH_Y, 1},
      {"negative ratio counts as 1", 0, 200, 400, 1, 1, -2, 0, 1, GRAPH_Y, 2},
      {"vertical range without size", 0, 400, 200, 1, 0, 1, 0, 1, GRAPH_X, 1},
      {"horizontal range without size", 0, 200, 400, 0, 1, 1, 0, 1, GRAPH_Y, 1},
  };
  // Each row starts from the defaults, so the swaps and widths set by earlier rows do not leak
  // into it.
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    s_.mode = r.mode;
    s_.window_width = r.W;
    s_.window_height = r.H;
    s_.grid_ratio = r.ratio;
    s_.axis_map[0][0] = r.hor;
    s_.axis_map[0][1] = r.ver;
    // The record on the horizontal axis takes hwx when it is x and hwy otherwise. With the axes
    // swapped, y is horizontal and gets hwy.
    graph_view_param(&s_, r.hor)->half_width = r.hor == GRAPH_X ? r.hwx : r.hwy;
    graph_view_param(&s_, r.ver)->half_width = r.ver == GRAPH_Y ? r.hwy : r.hwx;
    // When s is the horizontal axis it takes hwx. x keeps the default width of 1 and is on no
    // axis.
    if (r.hor == GRAPH_S) graph_view_param(&s_, GRAPH_S)->half_width = r.hwx;
    // In the rows with a zero or negative window, a zero-width range, or a broken ratio, no
    // correction or a ratio of 1 is expected. The depth parameter and any parameter on no axis
    // always come back as stored.
    EXPECT_DOUBLE_EQ(graph_view_half_width(&s_, r.c), r.want) << r.what;
  }
}

TEST_F(DocView, ResizeRecordsTheWindowOnlyIn2D) {
  // In 2D, resize stores the window size, which the 2D correction later reads.
  graph_view_resize(&s_, 640, 480);
  EXPECT_EQ(s_.window_width, 640);
  EXPECT_EQ(s_.window_height, 480);
  // After switching to 3D, the next resize leaves the stored size at 640 x 480.
  s_.mode = 1;
  graph_view_resize(&s_, 100, 50);
  EXPECT_EQ(s_.window_width, 640);
  EXPECT_EQ(s_.window_height, 480);
}

/* ======== Applying to the scene ======== */

TEST_F(DocView, SceneDefaultsAreTheStartUpRanges) {
  GraphParam before[GRAPH_COMPONENT_COUNT];
  for (int c = 0; c < GRAPH_COMPONENT_COUNT; c++) {
    // Marker values 7, 9, 11 and in_use 0 show afterwards which fields graph_view_scene_defaults
    // overwrites. The rows expect sampling and pixels to be set only for x and y, and radius
    // through a to keep their marker counts.
    scene_->params[c].sampling = 7;
    scene_->params[c].pixels_per_sample = 9;
    scene_->params[c].samples = 11;
    scene_->params[c].in_use = 0;
  }
  memcpy(before, scene_->params, sizeof before);
  // Cleared so that the last check proves the call marks the camera dirty.
  scene_->camera_dirty = 0;
  graph_view_scene_defaults(scene_);
  const struct {
    int c;
    double lo, hi;
    int samples, sampling, pixels, in_use;
  } rows[] = {
      {GRAPH_X, -4, 4, 200, 1, 2, 1},      {GRAPH_Y, -4, 4, 200, 1, 2, 1},
      {GRAPH_Z, -4, 4, 200, 7, 9, 1},      {GRAPH_S, -1, 1, 200, 7, 9, 1},
      {GRAPH_T, -1, 1, 200, 7, 9, 1},      {GRAPH_ANGLE, 0, 6.283, 200, 7, 9, 1},
      {GRAPH_RADIUS, 0, 0, 11, 7, 9, 0},   {GRAPH_R, 0.8, 1.0, 11, 7, 9, 0},
      {GRAPH_G, 0, 0, 11, 7, 9, 0},        {GRAPH_B, 0, 0, 11, 7, 9, 0},
      {GRAPH_A, 0, 0, 11, 7, 9, 0},
  };
  for (const auto &r : rows) {
    const GraphParam &p = scene_->params[r.c];
    EXPECT_EQ(p.minimum, r.lo) << graph_component_names[r.c];
    EXPECT_EQ(p.maximum, r.hi) << graph_component_names[r.c];
    EXPECT_EQ(p.samples, r.samples) << graph_component_names[r.c];
    EXPECT_EQ(p.sampling, r.sampling) << graph_component_names[r.c];
    EXPECT_EQ(p.pixels_per_sample, r.pixels) << graph_component_names[r.c];
    EXPECT_EQ(p.in_use, r.in_use) << graph_component_names[r.c];
  }
  EXPECT_EQ(scene_->camera_dirty, 1);
}

TEST_F(DocView, ApplyMapsModeAxesRangesAndSamplingIntoTheScene) {
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
    GraphAxisParam &p = s_.params[i];
    // Each record gets values derived from its index, so a mix-up between records shows. For
    // example, record 2 gets centre 21, half width 2.5, sampling 0, samples 102 and pixels 5.
    p.centre = 10.0 * i + 1;
    p.half_width = i + 0.5;
    p.sampling = i % 2;
    p.samples = 100 + i;
    p.pixels_per_sample = 3 + i;
  }
  // Components from the radius up have no settings record. The range -c..c given here must survive
  // apply untouched.
  for (int c = GRAPH_RADIUS; c < GRAPH_COMPONENT_COUNT; c++) {
    scene_->params[c].minimum = -c;
    scene_->params[c].maximum = c;
  }
  const struct {
    int mode;
    int map[3];
    int want_axes[3];
    int want_mode, want_naxes;
  } rows[] = {
      {0, {GRAPH_S, GRAPH_T, GRAPH_X}, {GRAPH_S, GRAPH_T, 2}, 0, 2}, /* depth stays in 2D */
      {1, {GRAPH_Z, GRAPH_X, GRAPH_Y}, {GRAPH_Z, GRAPH_X, GRAPH_Y}, 1, 3},
  };
  for (const auto &r : rows) {
    s_.mode = r.mode;
    for (int a = 0; a < 3; a++) s_.axis_map[r.mode][a] = r.map[a];
    s_.axis_map[1 - r.mode][0] = GRAPH_Y; /* the other mode's map is not used */
    // Presets the third scene axis so that the first row can show that 2D apply leaves it alone.
    scene_->axes[2] = 2;
    // Cleared so that the check below proves apply marks the camera dirty.
    scene_->camera_dirty = 0;
    /* Square window: the 2D correction changes the shown axes; checked elsewhere. */
    graph_view_apply(&s_, scene_, 300, 300);
    EXPECT_EQ(s_.window_width, 300);
    EXPECT_EQ(s_.window_height, 300);
    EXPECT_EQ(scene_->mode, r.want_mode);
    // 2D is expected to set two axes and 3D three.
    EXPECT_EQ(scene_->naxes, r.want_naxes);
    EXPECT_EQ(scene_->camera_dirty, 1);
    for (int a = 0; a < 3; a++) EXPECT_EQ(scene_->axes[a], r.want_axes[a]) << "mode " << r.mode << " axis " << a;
    for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
      const GraphParam &q = scene_->params[i];
      // The expected range uses the corrected half width, so this test does not depend on the
      // correction's numbers, which are checked in the half-width test.
      double hw = graph_view_half_width(&s_, i);
      EXPECT_EQ(q.in_use, 1) << i;
      // The minimum is centre - corrected half width. For record 2 in a square window with ratio
      // 1, that is 21 - 2.5 = 18.5, unless the correction widens it.
      EXPECT_DOUBLE_EQ(q.minimum, 10.0 * i + 1 - hw) << "mode " << r.mode << " param " << i;
      EXPECT_DOUBLE_EQ(q.maximum, 10.0 * i + 1 + hw) << "mode " << r.mode << " param " << i;
      EXPECT_EQ(q.sampling, i % 2) << i;
      EXPECT_EQ(q.samples, 100 + i) << i;
      EXPECT_EQ(q.pixels_per_sample, 3 + i) << i;
    }
    for (int c = GRAPH_RADIUS; c < GRAPH_COMPONENT_COUNT; c++) {
      EXPECT_EQ(scene_->params[c].minimum, -c) << graph_component_names[c];
      EXPECT_EQ(scene_->params[c].maximum, c) << graph_component_names[c];
    }
  }
}

TEST_F(DocView, ApplyIn2DShowsTheWindowsExtraRoom) {
  /* Grid ratio 1, a window twice as wide as high: -1..1 on both axes shows
     -2..2 horizontally and -1..1 vertically; twice as high: the reverse. */
  const struct {
    int W, H;
    double x0, x1, y0, y1;
  } rows[] = {{400, 200, -2, 2, -1, 1}, {200, 400, -1, 1, -2, 2}, {300, 300, -1, 1, -1, 1}};
  for (const auto &r : rows) {
    graph_view_apply(&s_, scene_, r.W, r.H);
    EXPECT_DOUBLE_EQ(Lo(GRAPH_X), r.x0) << r.W << "x" << r.H;
    EXPECT_DOUBLE_EQ(Hi(GRAPH_X), r.x1) << r.W << "x" << r.H;
    EXPECT_DOUBLE_EQ(Lo(GRAPH_Y), r.y0) << r.W << "x" << r.H;
    EXPECT_DOUBLE_EQ(Hi(GRAPH_Y), r.y1) << r.W << "x" << r.H;
    // params[0] is x's record. Apply writes the widened range to the scene only, and the record
    // keeps its own half width of 1.
    EXPECT_EQ(s_.params[0].half_width, 1.0) << "the record keeps its own range";
  }
}

TEST_F(DocView, ApplyBringsSampleCountsIntoRangeAndTheSettingsKeepThem) {
  const struct {
    int stored, applied;
  } rows[] = {
      {200, 200}, {2, 2}, {1, 2}, {0, 2}, {4096, 4096}, {4097, 4096}, {3000000, 4096},
      {INT_MAX, 4096}, {-1, 4096} /* a negative count is a huge one */, {INT_MIN, 4096},
  };
  for (const auto &r : rows) {
    // Every record gets the same stored count, so each scene component is checked against the same
    // expected value.
    for (GraphAxisParam &p : s_.params) p.samples = r.stored;
    graph_view_apply(&s_, scene_, 300, 300);
    for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
      EXPECT_EQ(scene_->params[i].samples, r.applied) << "stored " << r.stored;
      EXPECT_EQ(s_.params[i].samples, r.stored);
    }
  }
}

TEST_F(DocView, ApplyBringsAbsurdRangesIntoRangeAndTheSettingsKeepThem) {
  const struct {
    const char *what;
    double centre, hw, dcentre, dhw;
    // Worked rows: a NaN centre falls back to default 5 ± 2, giving 3..7. A default half width of
    // -2 counts by its size, giving the same 3..7. 1e308 ± 1e308 overflows, so the default 0 ± 4
    // is used.
    double lo, hi; /* what the scene gets for x in a square window */
  } rows[] = {
      {"ordinary", 2, 3, 0, 1, -1, 5},
      {"negative half width counts by its size", 2, -3, 0, 1, -1, 5},
      {"NaN centre: default range", kNaN, 1, 5, 2, 3, 7},
      {"NaN half width: default range", 0, kNaN, 5, 2, 3, 7},
      {"infinite half width: default range", 0, kInf, 5, -2, 3, 7},
      {"infinite centre: default range", -kInf, 1, 5, 2, 3, 7},
      {"ends overflow: default range", 1e308, 1e308, 0, 4, -4, 4},
      {"width overflows: default range", 0, 1e308, 0, 4, -4, 4},
      {"default not finite either: -1 to 1", kNaN, 1, kInf, 1, -1, 1},
      {"nothing finite: -1 to 1", kNaN, kNaN, kNaN, kNaN, -1, 1},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    GraphAxisParam &x = s_.params[0];
    x.centre = r.centre;
    x.half_width = r.hw;
    x.default_centre = r.dcentre;
    x.default_half_width = r.dhw;
    // Apply records the window size it is given, so the copy kept below has to hold the same size
    // for the comparison to pass.
    s_.window_width = 300;
    s_.window_height = 300;
    // A copy taken before apply. Comparing it afterwards shows that apply changes none of the
    // settings' fields, including the NaN and infinite ones.
    GraphViewSettings kept = s_;
    graph_view_apply(&s_, scene_, 300, 300);
    EXPECT_EQ(Lo(GRAPH_X), r.lo) << r.what;
    EXPECT_EQ(Hi(GRAPH_X), r.hi) << r.what;
    EXPECT_EQ(Difference(kept, s_), "") << r.what << ": the settings keep what they held";
  }
}

/* The card samples a range in float: one without a width there would put
   every sample on one point. s is on no axis, so no window shape widens it. */
TEST_F(DocView, ApplyGivesARangeWithoutSizeTheDefaultRange) {
  const struct {
    const char *what;
    double centre, hw, dcentre, dhw;
    double lo, hi; /* what the scene gets for s */
  } rows[] = {
      {"zero half width", 2, 0, 0, 4, -4, 4},
      {"negative zero half width", 2, -0.0, 0, 4, -4, 4},
      {"denormal half width", 0, 1e-310, 1, 2, -1, 3},
      {"denormal width as a float", 0, 1e-40, 1, 2, -1, 3},
      {"zero width as a float", 0, 1e-300, 1, 2, -1, 3},
      {"half width lost beside the centre", 1e20, 1, 1, 2, -1, 3},
      {"default without size either: -1 to 1", 5, 0, 3, 1e-320, -1, 1},
      {"small but sound width kept", 0, 1e-3, 1, 2, -1e-3, 1e-3},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    // s is looked up by component rather than by index, so the test follows whatever record
    // graph_view_param picks for it.
    GraphAxisParam *s = graph_view_param(&s_, GRAPH_S);
    s->centre = r.centre;
    s->half_width = r.hw;
    s->default_centre = r.dcentre;
    s->default_half_width = r.dhw;
    GraphViewSettings kept = s_;
    graph_view_apply(&s_, scene_, 300, 300);
    EXPECT_EQ(Lo(GRAPH_S), r.lo) << r.what;
    EXPECT_EQ(Hi(GRAPH_S), r.hi) << r.what;
    // Apply stores 300 x 300 in the settings, so the copy is given the same size before comparing.
    kept.window_width = kept.window_height = 300;
    EXPECT_EQ(Difference(kept, s_), "") << r.what << ": the settings keep what they held";
  }
}

TEST_F(DocView, ApplyCountsABrokenGridRatioAsOne) {
  // With every one of these ratios, a 400 x 200 window is expected to show exactly what ratio 1
  // shows: x widened to -2..2 and y at -1..1.
  const double ratios[] = {0.0, -0.0, -1.0, kNaN, kInf, -kInf};
  for (double ratio : ratios) {
    s_.grid_ratio = ratio;
    graph_view_apply(&s_, scene_, 400, 200);
    EXPECT_EQ(Lo(GRAPH_X), -2.0) << "ratio " << ratio;
    EXPECT_EQ(Hi(GRAPH_X), 2.0) << "ratio " << ratio;
    EXPECT_EQ(Lo(GRAPH_Y), -1.0) << "ratio " << ratio;
    EXPECT_EQ(Hi(GRAPH_Y), 1.0) << "ratio " << ratio;
    // NaN never compares equal to itself, so the kept value is checked with isnan instead.
    if (std::isnan(ratio))
      EXPECT_TRUE(std::isnan(s_.grid_ratio));
    else
      EXPECT_EQ(s_.grid_ratio, ratio) << "the settings keep it";
  }
}

TEST_F(DocView, ApplySkipsRecordsAndAxesThatAreNoComponent) {
  // All scene ranges are zeroed first, so any range apply writes is visible below.
  for (int c = 0; c < GRAPH_COMPONENT_COUNT; c++) scene_->params[c].minimum = scene_->params[c].maximum = 0;
  // Records 2, 3 and 4 get ids that name no component: too high, negative, and one past the last.
  // Apply has to skip them.
  s_.params[2].id = 99;
  s_.params[3].id = -5;
  s_.params[4].id = GRAPH_COMPONENT_COUNT;
  s_.mode = 1;
  s_.axis_map[1][0] = 99;              /* no component: x */
  s_.axis_map[1][1] = GRAPH_ANGLE;     /* its record is on no axis: y */
  s_.axis_map[1][2] = GRAPH_Y;
  graph_view_apply(&s_, scene_, 300, 300);
  // Neither mapped entry is usable, and the first two scene axes are expected to end up as x and
  // y.
  EXPECT_EQ(scene_->axes[0], GRAPH_X);
  EXPECT_EQ(scene_->axes[1], GRAPH_Y);
  EXPECT_EQ(scene_->axes[2], GRAPH_Y);
  // The records for x and y are untouched and still components, so their default -1..1 reaches the
  // scene.
  EXPECT_EQ(Lo(GRAPH_X), -1.0);
  EXPECT_EQ(Lo(GRAPH_Y), -1.0);
  // z, s and t lost their records and radius through a never had one, so they stay at 0..0.
  for (int c = GRAPH_Z; c < GRAPH_COMPONENT_COUNT; c++) {
    if (c == GRAPH_ANGLE) continue; /* its record is a component's */
    EXPECT_EQ(Lo(c), 0.0) << graph_component_names[c];
    EXPECT_EQ(Hi(c), 0.0) << graph_component_names[c];
  }
  EXPECT_EQ(Hi(GRAPH_ANGLE), 6.283);
}

/* ======== Ranges and the default view ======== */

TEST_F(DocView, SetRangeStoresCentreAndHalfWidthAndShowsTheCorrectedRange) {
  const struct {
    int c;
    double a, b;
    double centre, hw;
    // In 400 x 200 with y's record at -1..1, x is widened to the window's extra room only while
    // its half width is below 2. x at 2..6 (half width 2) gives h = 2 = g, so it is shown as set.
    double lo, hi; /* scene, window 400 x 200, y's record -1..1 */
  } rows[] = {
      {GRAPH_X, 2, 6, 4, 2, 2, 6},
      {GRAPH_X, 6, 2, 4, 2, 2, 6}, /* swapped ends: the same range */
      {GRAPH_X, -1, 1, 0, 1, -2, 2},
      {GRAPH_Y, -3, 1, -1, 2, -3, 1},
      {GRAPH_Y, 0.5, 0.5, 0.5, 0, 0.5, 0.5},
      {GRAPH_S, 10, 20, 15, 5, 10, 20},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    graph_view_apply(&s_, scene_, 400, 200);
    // Cleared so that the check below proves graph_view_set_range marks the camera dirty.
    scene_->camera_dirty = 0;
    graph_view_set_range(&s_, scene_, r.c, r.a, r.b);
    // Swapped ends are expected to store the same centre and a positive half width.
    const GraphAxisParam *p = graph_view_param(&s_, r.c);
    EXPECT_DOUBLE_EQ(p->centre, r.centre) << graph_component_names[r.c] << " " << r.a << ".." << r.b;
    EXPECT_DOUBLE_EQ(p->half_width, r.hw) << graph_component_names[r.c] << " " << r.a << ".." << r.b;
    EXPECT_DOUBLE_EQ(Lo(r.c), r.lo) << graph_component_names[r.c] << " " << r.a << ".." << r.b;
    EXPECT_DOUBLE_EQ(Hi(r.c), r.hi) << graph_component_names[r.c] << " " << r.a << ".." << r.b;
    EXPECT_EQ(scene_->camera_dirty, 1);
  }
}

TEST_F(DocView, DefaultViewRestoresTheAxesOfTheCurrentModeOnly) {
  const struct {
    int mode;
    // z is on an axis only in 3D, so only mode 1 restores it. s and t are on no axis and are never
    // restored.
    bool z_restored;
  } rows[] = {{0, false}, {1, true}};
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    s_.mode = r.mode;
    for (GraphAxisParam &p : s_.params) {
      // Each default centre is 10 + id, so a restored value shows which record it came from.
      p.default_centre = 10 + p.id;
      p.default_half_width = 2;
      p.centre = -50;
      p.half_width = 7;
    }
    s_.default_grid_ratio = 0.5;
    s_.grid_ratio = 3;
    // The window size is recorded here and used later by the fit-distance check.
    graph_view_apply(&s_, scene_, 400, 200);
    float turned[16];
    const float axis[3] = {1, 1, 0};
    float q[4];
    // Turns the camera 0.7 about (1, 1, 0), so that restoring the oblique default rotation shows
    // in the matrix.
    quat_from_axis_angle(q, axis, 0.7f);
    mat4_from_quat(turned, q);
    graph_scene_set_rotation(scene_, turned);

    graph_view_default_view(&s_, scene_);
    // The grid ratio goes back to its default in both modes.
    EXPECT_EQ(s_.grid_ratio, 0.5);
    for (int c = GRAPH_X; c <= GRAPH_T; c++) {
      bool restored = c <= GRAPH_Y || (c == GRAPH_Z && r.z_restored);
      const GraphAxisParam *p = graph_view_param(&s_, c);
      EXPECT_EQ(p->centre, restored ? 10.0 + c : -50.0) << "mode " << r.mode << " " << graph_component_names[c];
      EXPECT_EQ(p->half_width, restored ? 2.0 : 7.0) << "mode " << r.mode << " " << graph_component_names[c];
    }
    /* The camera turns back to the oblique default and fits the 400 x 200 window. */
    float oblique[16];
    // The expected matrix comes from graph_view_default_rotation itself, and every entry must
    // match exactly.
    graph_view_default_rotation(oblique);
    for (int k = 0; k < 16; k++) EXPECT_EQ(scene_->rotation[k], oblique[k]) << k;
    // The scene's distance is expected to be the negated fit distance for the recorded 400 x 200
    // window.
    EXPECT_FLOAT_EQ(scene_->distance, -(float)graph_view_fit_distance(scene_, 400, 200));
    // After the default view, re-applying changes no range, so the scene already matches the
    // restored settings.
    ExpectApplyKeepsRanges(&s_, scene_, "after default view");
  }
  /* The scene shows the restored records with the restored grid ratio:
     0.5 in a 2:1 window gives h = 1 x 0.5 / 1 < g = 2, so x 10 +- 1 is
     widened by g/h = 4 and y 11 +- 1 shown as is. */
  graph_view_defaults(&s_);
  for (GraphAxisParam &p : s_.params) p.default_centre = 10 + p.id;
  s_.default_grid_ratio = 0.5;
  graph_view_apply(&s_, scene_, 400, 200);
  graph_view_default_view(&s_, scene_);
  EXPECT_DOUBLE_EQ(Lo(GRAPH_X), 10 - 4);
  EXPECT_DOUBLE_EQ(Hi(GRAPH_X), 10 + 4);
  EXPECT_DOUBLE_EQ(Lo(GRAPH_Y), 11 - 1);
  EXPECT_DOUBLE_EQ(Hi(GRAPH_Y), 11 + 1);
}

/* In the default 3D view the whole box and every label are inside the
   window, whatever its shape; turned any way, axis names never cover a
   tick label or another name. Ranges with long tick labels included. */
TEST_F(DocView, DefaultThreeDViewFitsTheBoxAndNamesClearTheTickLabels) {
  const struct {
    int w, h;
  } windows[] = {{640, 320}, {320, 640}, {400, 400}, {1200, 800}, {250, 200}};
  const struct {
    const char *what;
    double lo, hi;
  } ranges[] = {{"-4..4", -4, 4}, {"long labels", -123456, 987654}, {"small steps", 0.001, 0.0035}};
  // The first three numbers of a turn are its axis and the fourth is its angle. Turn 0 has angle 0
  // and stands for the default camera.
  const float turns[][4] = {{0, 1, 0, 0}, {1, 1, 0, 0.6f}, {0.2f, 1, 0.3f, 2.4f}, {1, 0, 0, -1.2f}, {0, 0, 1, 0.7f}};
  for (const auto &win : windows)
    for (const auto &rg : ranges)
      for (size_t turn = 0; turn < sizeof turns / sizeof turns[0]; turn++) {
        std::string what = std::to_string(win.w) + "x" + std::to_string(win.h) + ", " + rg.what + ", turn " +
                           std::to_string(turn);
        graph_view_defaults(&s_);
        s_.mode = 1;
        for (GraphAxisParam &p : s_.params) {
          // Current and default ranges are set alike, so the default view keeps the row's range on
          // all three axes.
          p.centre = p.default_centre = (rg.lo + rg.hi) / 2;
          p.half_width = p.default_half_width = (rg.hi - rg.lo) / 2;
        }
        graph_view_apply(&s_, scene_, win.w, win.h);
        graph_view_default_view(&s_, scene_);
        if (turn > 0) {
          float q[4];
          quat_from_axis_angle(q, turns[turn], turns[turn][3]);
          // The turn is written into the settings' rotation, and apply carries it to the scene.
          mat4_from_quat(s_.rotation, q);
          graph_view_apply(&s_, scene_, win.w, win.h);
        }
        // The viewport size is set by hand because no GL window exists to supply it.
        scene_->viewport[2] = (float)win.w;
        scene_->viewport[3] = (float)win.h;
        graph_scene_update_camera(scene_);
        float lo[3], hi[3];
        for (int a = 0; a < 3; a++) lo[a] = (float)rg.lo, hi[a] = (float)rg.hi;
        GraphBox box = graph_box_setup(scene_, lo, hi, 32.0);
        std::vector<GraphLabel3D> labels = graph_labels_3d_layout(&box, scene_);
        int names = 0;
        // large marks an axis name, and every layout must have exactly one name per axis.
        for (const GraphLabel3D &l : labels) names += l.large;
        EXPECT_EQ(names, 3) << what;
        for (size_t i = 0; i < labels.size(); i++) {
          if (!labels[i].large) continue;
          for (size_t j = 0; j < labels.size(); j++)
            if (j != i) {
              EXPECT_FALSE(graph_labels_overlap(&labels[i], &labels[j]))
                  << what << ": name \"" << labels[i].text << "\" covers \"" << labels[j].text << "\"";
            }
        }
        // Only the default camera is promised to fit the window. Turned views are checked for
        // overlaps only.
        if (turn > 0) continue;
        for (const GraphLabel3D &l : labels) {
          // A label spans x..x+w horizontally and y-h..y vertically, and all of it must lie inside
          // the window.
          EXPECT_TRUE(l.x >= 0 && l.x + l.w <= win.w && l.y - l.h >= 0 && l.y <= win.h)
              << what << ": \"" << l.text << "\" at " << l.x << ", " << l.y << " is cut";
        }
        for (int k = 0; k < 8; k++) {
          float c[3];
          // Bit i of k picks hi or lo on axis i, so k = 0..7 visits every corner. For example, k =
          // 5 (binary 101) is (hi, lo, hi).
          for (int i = 0; i < 3; i++) c[i] = (k >> i) & 1 ? hi[i] : lo[i];
          double x, y;
          graph_scene_graph_to_window(scene_, win.w, win.h, c, &x, &y);
          // Strict inequalities: a corner on the window's edge counts as cut.
          EXPECT_TRUE(x > 0 && x < win.w && y > 0 && y < win.h) << what << ": corner " << k << " at " << x << ", " << y;
        }
      }
}

/* ======== View tools ======== */

struct DragCase {
  const char *what;
  int tool, W, H;
  // Window coordinates count y from the top. The drag goes from the press point through the last
  // point to the current one.
  int press_x, press_y, last_x, last_y, x, y;
  double x0, x1, y0, y1; /* scene ranges after the drag */
  double ratio;          /* grid ratio after */
};

TEST_F(DocView, DragsIn2DMoveAndZoomTheRanges) {
  // Worked rows in 400 x 400 with -1..1 on both axes, where 100 px is 0.5. The zoom factor is 1 +
  // (x - last_x) / W. For example, 100 to 500 gives 2, applied about the press point x = -0.5:
  // -0.5 + 2 x (-1 + 0.5) = -1.5. Moving up 200 px gives a y factor of 1.5 about y = 0.5.
  const DragCase rows[] = {
      {"translate right by a quarter", GRAPH_TOOL_TRANSLATE, 400, 400, 0, 0, 200, 200, 300, 200, -1.5, 0.5, -1, 1, 1},
      {"translate down by a quarter", GRAPH_TOOL_TRANSLATE, 400, 400, 0, 0, 200, 200, 200, 300, -1, 1, -0.5, 1.5, 1},
      {"translate left and down", GRAPH_TOOL_TRANSLATE, 400, 400, 0, 0, 100, 100, 0, 300, -0.5, 1.5, 0, 2, 1},
      {"zoom right by the full width doubles x about the press point", GRAPH_TOOL_ZOOM, 400, 400, 100, 200, 100,
       200, 500, 200, -1.5, 2.5, -1, 1, 0.5},
      {"zoom left by half the width halves x", GRAPH_TOOL_ZOOM, 400, 400, 100, 200, 300, 200, 100, 200, -0.75, 0.25,
       -1, 1, 2},
      {"zoom up by half the height: y times 1.5 about the press point (y 0.5)", GRAPH_TOOL_ZOOM, 400, 400, 200, 100, 200,
       300, 200, 100, -1, 1, -1.75, 1.25, 1.5},
      {"locked zoom: the larger change for both", GRAPH_TOOL_LOCKED_ZOOM, 400, 400, 200, 200, 200, 200, 280, 180, -1.2,
       1.2, -1.2, 1.2, 1},
      {"locked zoom: y's change when it is larger", GRAPH_TOOL_LOCKED_ZOOM, 400, 400, 200, 200, 200, 200, 190, 300,
       -0.75, 0.75, -0.75, 0.75, 1},
      {"the press point, not the last one, is the anchor", GRAPH_TOOL_ZOOM, 400, 400, 400, 200, 0, 200, 400, 200, -3, 1,
       -1, 1, 0.5},
      {"no move: nothing", GRAPH_TOOL_ZOOM, 400, 400, 0, 0, 50, 50, 50, 50, -1, 1, -1, 1, 1},
      {"zoom in a wide window keeps the proportion", GRAPH_TOOL_LOCKED_ZOOM, 400, 200, 200, 100, 0, 0, 400, 0, -4, 4,
       -2, 2, 1},
      {"rotate in 2D changes no range", GRAPH_TOOL_ROTATE, 400, 400, 0, 0, 200, 200, 300, 100, -1, 1, -1, 1, 1},
  };
  for (const DragCase &r : rows) {
    graph_view_defaults(&s_);
    GraphView view{scene_, &s_, r.tool};
    graph_view_apply(view.settings, scene_, r.W, r.H);
    graph_view_drag(&view, r.W, r.H, r.press_x, r.press_y, r.last_x, r.last_y, r.x, r.y);
    EXPECT_NEAR(Lo(GRAPH_X), r.x0, 1e-6) << r.what;
    EXPECT_NEAR(Hi(GRAPH_X), r.x1, 1e-6) << r.what;
    EXPECT_NEAR(Lo(GRAPH_Y), r.y0, 1e-6) << r.what;
    EXPECT_NEAR(Hi(GRAPH_Y), r.y1, 1e-6) << r.what;
    EXPECT_NEAR(view.settings->grid_ratio, r.ratio, 1e-12) << r.what;
    // After every drag, the scene still matches a fresh apply of the settings.
    ExpectApplyKeepsRanges(view.settings, scene_, r.what);
  }
}

TEST_F(DocView, TranslateKeepsThePointUnderTheCursor) {
  const struct {
    int mode, W, H, x0, y0, x1, y1;
  } rows[] = {
      {0, 400, 400, 10, 20, 390, 380}, {0, 640, 200, 320, 100, 0, 0},   {0, 200, 640, 5, 600, 150, 3},
      {1, 400, 400, 10, 20, 390, 380}, {1, 640, 200, 320, 100, 0, 199}, {1, 200, 640, 5, 600, 150, 3},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    s_.mode = r.mode;
    Range(GRAPH_X, -3, 5);
    Range(GRAPH_Y, 1, 2);
    Range(GRAPH_Z, -10, 0);
    GraphView view{scene_, &s_, GRAPH_TOOL_TRANSLATE};
    graph_view_apply(view.settings, scene_, r.W, r.H);
    float axis[3] = {0.3f, 1, 0.2f}, q[4], m[16];
    quat_from_axis_angle(q, axis, 0.9f);
    mat4_from_quat(m, q);
    // In 2D the scene's own rotation is passed back, so only 3D gets the turned camera.
    graph_scene_set_rotation(scene_, r.mode ? m : scene_->rotation);
    float before[3], after[3];
    // Drag coordinates count y from the top, so the window-to-graph mapping is given H - y.
    graph_scene_window_to_graph(scene_, r.W, r.H, r.x0, r.H - r.y0, before);
    double w0 = Hi(GRAPH_X) - Lo(GRAPH_X);
    // Press and last point coincide, so the whole move is one step from the press point.
    graph_view_drag(&view, r.W, r.H, r.x0, r.y0, r.x0, r.y0, r.x1, r.y1);
    graph_scene_window_to_graph(scene_, r.W, r.H, r.x1, r.H - r.y1, after);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(after[k], before[k], 1e-4) << "mode " << r.mode << " coordinate " << k;
    // A pan only moves the ranges, so x's width is unchanged.
    EXPECT_NEAR(Hi(GRAPH_X) - Lo(GRAPH_X), w0, 1e-9) << "mode " << r.mode << ": the width stays";
  }
}

TEST_F(DocView, ZoomKeepsTheAnchorWhereItIsOnScreen) {
  const struct {
    int mode, W, H;
    double fx, fy;
    int locked;
    int ax, ay; /* anchor pixel */
  } rows[] = {
      {0, 400, 400, 2.0, 1.0, 0, 100, 300}, {0, 400, 200, 0.5, 1.3, 0, 0, 0},  {0, 300, 500, 1.2, 0.9, 1, 299, 17},
      {1, 400, 400, 2.0, 1.0, 0, 100, 300}, {1, 400, 200, 0.5, 1.3, 0, 0, 0},  {1, 300, 500, 1.2, 0.9, 1, 299, 17},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    s_.mode = r.mode;
    Range(GRAPH_X, -3, 5);
    Range(GRAPH_Y, 1, 2);
    graph_view_apply(&s_, scene_, r.W, r.H);
    if (r.mode) {
      float axis[3] = {1, 0.4f, -0.3f}, q[4], m[16];
      quat_from_axis_angle(q, axis, 0.6f);
      mat4_from_quat(m, q);
      graph_scene_set_rotation(scene_, m);
    }
    float anchor[3];
    // The anchor pixel is turned into a graph point, the zoom is done about that point, and the
    // point is mapped back to the window. It must return to the same pixel within 0.01.
    graph_scene_window_to_graph(scene_, r.W, r.H, r.ax, r.ay, anchor);
    graph_view_zoom(&s_, scene_, anchor, r.fx, r.fy, r.locked);
    // In 3D the test rebuilds the camera from the new ranges before mapping back.
    if (r.mode) graph_scene_update_camera(scene_);
    double wx, wy;
    graph_scene_graph_to_window(scene_, r.W, r.H, anchor, &wx, &wy);
    EXPECT_NEAR(wx, r.ax, 1e-2) << "mode " << r.mode << " fx " << r.fx;
    EXPECT_NEAR(wy, r.ay, 1e-2) << "mode " << r.mode << " fy " << r.fy;
  }
}

TEST_F(DocView, ZoomFactorsPerAxis) {
  /* Ranges -1..1 everywhere, anchor at the origin: each axis's new half width is its factor. */
  const float quarter_about_y[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  /* R e_x = e_y, R e_y = e_z, R e_z = e_x: x shown vertically, y in depth, z horizontally. */
  const float cyclic[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  const struct {
    const char *what;
    int mode;
    const float *rotation;
    double fx, fy;
    int locked;
    double want[3];
    double ratio;
  } rows[] = {
      {"2D free: depth unchanged", 0, identity, 2, 0.5, 0, {2, 0.5, 1}, 0.25},
      {"2D locked: fx farther from 1", 0, identity, 1.2, 0.9, 1, {1.2, 1.2, 1.2}, 1},
      {"2D locked: fy farther from 1", 0, identity, 1.1, 0.7, 1, {0.7, 0.7, 0.7}, 1},
      {"2D locked: a tie takes fx", 0, identity, 1.5, 0.5, 1, {1.5, 1.5, 1.5}, 1},
      {"3D free, no rotation", 1, identity, 2, 0.5, 0, {2, 0.5, 1}, 0.25},
      {"3D free, turned a quarter about y: x is depth", 1, quarter_about_y, 2, 0.5, 0, {1, 0.5, 2}, 0.25},
      {"3D free, cyclic: x takes fy, z takes fx", 1, cyclic, 2, 0.5, 0, {0.5, 1, 2}, 0.25},
      {"3D locked, turned", 1, quarter_about_y, 0.8, 1, 1, {0.8, 0.8, 0.8}, 1},
      {"factor 0 stops at the minimum", 0, identity, 0, 1, 0, {GRAPH_VIEW_MIN_FACTOR, 1, 1}, 1 / GRAPH_VIEW_MIN_FACTOR},
      {"negative factor stops at the minimum", 0, identity, 1, -3, 1, {GRAPH_VIEW_MIN_FACTOR, GRAPH_VIEW_MIN_FACTOR,
                                                                       GRAPH_VIEW_MIN_FACTOR}, 1},
      {"not finite: nothing", 0, identity, kNaN, 2, 0, {1, 1, 1}, 1},
      {"infinite: nothing", 0, identity, 2, kInf, 1, {1, 1, 1}, 1},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    s_.mode = r.mode;
    graph_view_apply(&s_, scene_, 300, 300);
    graph_scene_set_rotation(scene_, r.rotation);
    // With the anchor at the origin and every range at -1..1, each centre stays 0 and each half
    // width becomes the factor its axis receives.
    const float origin[3] = {0, 0, 0};
    graph_view_zoom(&s_, scene_, origin, r.fx, r.fy, r.locked);
    for (int j = 0; j < 3; j++) {
      // Only the first three records (x, y and z) are checked.
      EXPECT_NEAR(s_.params[j].half_width, r.want[j], 1e-6) << r.what << " axis " << j;
      EXPECT_NEAR(s_.params[j].centre, 0.0, 1e-12) << r.what << " axis " << j;
    }
    EXPECT_NEAR(s_.grid_ratio, r.ratio, 1e-9) << r.what;
  }
}

TEST_F(DocView, FreeZoomThenDefaultViewRestoresTheGridRatio) {
  GraphView view{scene_, &s_, GRAPH_TOOL_ZOOM};
  graph_view_apply(view.settings, scene_, 400, 400);
  // A free drag from (200, 200) to (300, 150) gives x a factor of 1.25 and y 1.125. Since these
  // differ, the grid ratio moves away from 1.
  graph_view_drag(&view, 400, 400, 200, 200, 200, 200, 300, 150);
  EXPECT_NE(view.settings->grid_ratio, 1.0);
  graph_view_default_view(view.settings, scene_);
  // The default view restores the default grid ratio and the default ranges.
  EXPECT_EQ(view.settings->grid_ratio, 1.0);
  EXPECT_EQ(Lo(GRAPH_X), -1.0);
  EXPECT_EQ(Hi(GRAPH_Y), 1.0);
}

TEST_F(DocView, WheelStepsScaleByTenPercentAboutTheCursor) {
  const struct {
    int rotation, delta, tool;
    double factor;
  } rows[] = {
      {120, 120, GRAPH_TOOL_ZOOM, 1.1},         {-120, 120, GRAPH_TOOL_ZOOM, 0.9},
      {360, 120, GRAPH_TOOL_TRANSLATE, 1.3},    {60, 120, GRAPH_TOOL_LOCKED_ZOOM, 1.05},
      {120, 0, GRAPH_TOOL_ZOOM, 1.0},           /* no step size: nothing */
      {-1200, 120, GRAPH_TOOL_ZOOM, GRAPH_VIEW_MIN_FACTOR},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    GraphView view{scene_, &s_, r.tool};
    graph_view_apply(view.settings, scene_, 400, 400);
    /* cursor at window (300, 100): graph (0.5, 0.5) */
    graph_view_wheel(&view, 400, 400, 300, 100, r.rotation, r.delta);
    // With cursor graph point a, each end e becomes a + f x (e - a). For example, with f = 1.1, -1
    // becomes 0.5 + 1.1 x (-1.5) = -1.15.
    double a = 0.5, f = r.factor;
    EXPECT_NEAR(Lo(GRAPH_X), a + f * (-1 - a), 1e-6) << r.rotation << "/" << r.delta;
    EXPECT_NEAR(Hi(GRAPH_X), a + f * (1 - a), 1e-6) << r.rotation << "/" << r.delta;
    EXPECT_NEAR(Lo(GRAPH_Y), a + f * (-1 - a), 1e-6) << r.rotation << "/" << r.delta;
    EXPECT_NEAR(Hi(GRAPH_Y), a + f * (1 - a), 1e-6) << r.rotation << "/" << r.delta;
    // Both axes are scaled by the same factor, so the grid ratio stays 1.
    EXPECT_NEAR(view.settings->grid_ratio, 1.0, 1e-12);
  }
}

TEST_F(DocView, ToolsKeepTheSceneEqualToTheSettingsInAWideWindow) {
  GraphView view{scene_, &s_, GRAPH_TOOL_TRANSLATE};
  // A 640 x 240 window, where the 2D correction widens x, tests that the tools keep the scene in
  // step with the settings despite the correction.
  graph_view_apply(view.settings, scene_, 640, 240);
  const struct {
    int tool, px, py, lx, ly, x, y;
  } steps[] = {
      {GRAPH_TOOL_ZOOM, 100, 100, 100, 100, 150, 60},  {GRAPH_TOOL_TRANSLATE, 0, 0, 10, 10, 200, 90},
      {GRAPH_TOOL_LOCKED_ZOOM, 600, 20, 30, 40, 25, 70}, {GRAPH_TOOL_ZOOM, 5, 230, 500, 200, 320, 10},
  };
  for (const auto &st : steps) {
    // One view is reused across the steps, so each step starts from the previous one's ranges with
    // a different tool.
    view.tool = st.tool;
    graph_view_drag(&view, 640, 240, st.px, st.py, st.lx, st.ly, st.x, st.y);
    ExpectApplyKeepsRanges(view.settings, scene_, "drag");
    // 240 / 120 is two wheel steps, a factor of 1.2 at the drag's end point.
    graph_view_wheel(&view, 640, 240, st.x, st.y, 240, 120);
    ExpectApplyKeepsRanges(view.settings, scene_, "wheel");
  }
}

/* Column j of R as a vector. */
void Column(const float *r, int j, float out[3]) {
  // The matrix is stored column by column, so column j starts at r[4 * j].
  for (int i = 0; i < 3; i++) out[i] = r[4 * j + i];
}

TEST_F(DocView, RotateDragTurnsAboutTheScreenAxisAcrossTheDrag) {
  /* From the centre to the right edge: about the vertical screen axis, the
     front of the box (towards the eye, +z) moving right; from the centre to
     the top edge: about the horizontal axis, the front moving up. The angle
     is 2 tan(|p1 - p0|/2) with |p1 - p0| = sqrt(2). */
  const double angle = 2 * std::tan(std::sqrt(2.0) / 2);
  const float s = (float)std::sin(angle), c = (float)std::cos(angle);
  const struct {
    const char *what;
    int x1, y1;
    float fixed[3];  /* the axis: R maps it to itself */
    float front[3];  /* where R takes +z */
  } rows[] = {
      {"to the right edge", 400, 200, {0, 1, 0}, {s, 0, c}},
      {"to the left edge", 0, 200, {0, 1, 0}, {-s, 0, c}},
      {"to the top edge", 200, 0, {1, 0, 0}, {0, s, c}},
      {"to the bottom edge", 200, 400, {1, 0, 0}, {0, -s, c}},
  };
  for (const auto &r : rows) {
    float identity[16];
    mat4_identity(identity);
    graph_scene_set_rotation(scene_, identity);
    // Cleared so that the last check proves the drag marks the camera dirty.
    scene_->camera_dirty = 0;
    GraphView view{scene_, &s_, GRAPH_TOOL_ROTATE2};
    // Press and last point are both the window's centre, so the drag runs from the centre to the
    // row's edge point.
    graph_view_drag(&view, 400, 400, 200, 200, 200, 200, r.x1, r.y1);
    float v[4], out[4];
    for (int k = 0; k < 3; k++) v[k] = r.fixed[k];
    // With w = 0 the vector is a direction, so only the rotating part of the matrix acts on it.
    v[3] = 0;
    mat4_transform(out, scene_->rotation, v);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(out[k], r.fixed[k], 1e-6) << r.what << " axis " << k;
    const float z[4] = {0, 0, 1, 0};
    mat4_transform(out, scene_->rotation, z);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(out[k], r.front[k], 1e-6) << r.what << " front " << k;
    EXPECT_EQ(scene_->camera_dirty, 1) << r.what;
  }
}

TEST_F(DocView, RotateDragsComposeOntoTheCurrentRotation) {
  /* A drag right then its way back left returns to the start. */
  float start[16], axis[3] = {0.2f, 0.9f, 0.4f}, q[4];
  quat_from_axis_angle(q, axis, 1.1f);
  mat4_from_quat(start, q);
  graph_scene_set_rotation(scene_, start);
  // graph_view_rotate takes the window size, then the previous and current points: here a 60 px
  // move right.
  graph_view_rotate(scene_, 400, 300, 200, 150, 260, 150);
  // The first check shows that the first drag really turned the camera.
  EXPECT_GT(std::fabs(scene_->rotation[0] - start[0]), 1e-3);
  graph_view_rotate(scene_, 400, 300, 260, 150, 200, 150);
  // The way back undoes the first drag up to float rounding.
  for (int k = 0; k < 16; k++) EXPECT_NEAR(scene_->rotation[k], start[k], 1e-5) << k;
}

TEST_F(DocView, ManyRotateDragsStayARotation) {
  unsigned seed = 12345;
  // A fixed-seed generator gives the same 5000 drags on every run. next(n) returns a value in
  // 0..n-1.
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 8) % (unsigned)n);
  };
  // Each drag starts where the previous one ended, as in a real mouse drag.
  int x = 200, y = 150;
  for (int i = 0; i < 5000; i++) {
    int nx = next(401), ny = next(301);
    graph_view_rotate(scene_, 400, 300, x, y, nx, ny);
    x = nx;
    y = ny;
  }
  float c[3][3];
  for (int j = 0; j < 3; j++) Column(scene_->rotation, j, c[j]);
  // The columns must be of unit length and at right angles to each other, so that float drift over
  // many compositions does not accumulate.
  for (int j = 0; j < 3; j++) {
    for (int k = 0; k < 3; k++) {
      double d = 0;
      for (int i = 0; i < 3; i++) d += (double)c[j][i] * c[k][i];
      EXPECT_NEAR(d, j == k ? 1.0 : 0.0, 1e-5) << "columns " << j << " " << k;
    }
  }
  float cross[3];
  vec3_cross(cross, c[0], c[1]);
  // A cross product of the first two columns equal to the third means a determinant of +1.
  EXPECT_NEAR(vec3_dot(cross, c[2]), 1.0, 1e-5) << "a proper rotation, not a reflection";
  // In column-major order, 3, 7 and 11 are the bottom row of the first three columns, and 12..14
  // are the translation. All must stay 0.
  for (int k : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(scene_->rotation[k], 0.0f) << k;
  EXPECT_EQ(scene_->rotation[15], 1.0f);
}

TEST_F(DocView, DragsWithoutMoveOrWindowChangeNothing) {
  const struct {
    int tool, W, H, lx, ly, x, y;
  } rows[] = {
      {GRAPH_TOOL_ROTATE, 400, 400, 10, 10, 10, 10},  {GRAPH_TOOL_TRANSLATE, 400, 400, 10, 10, 10, 10},
      {GRAPH_TOOL_ZOOM, 0, 400, 10, 10, 20, 20},      {GRAPH_TOOL_TRANSLATE, 400, 0, 10, 10, 20, 20},
      {GRAPH_TOOL_ROTATE, -5, 400, 10, 10, 20, 20},   {99, 400, 400, 10, 10, 20, 20},
  };
  for (const auto &r : rows) {
    graph_view_defaults(&s_);
    GraphView view{scene_, &s_, r.tool};
    graph_view_apply(view.settings, scene_, 400, 400);
    GraphViewSettings kept = *view.settings;
    float rotation[16];
    memcpy(rotation, scene_->rotation, sizeof rotation);
    graph_view_drag(&view, r.W, r.H, 0, 0, r.lx, r.ly, r.x, r.y);
    // With a sound window the wheel turns by 0 steps. With a broken window it turns one full step,
    // which the window's size alone must stop.
    graph_view_wheel(&view, r.W, r.H, r.x, r.y, r.W > 0 && r.H > 0 ? 0 : 120, 120);
    // Neither the settings nor the camera may change.
    EXPECT_EQ(Difference(kept, *view.settings), "") << "tool " << r.tool;
    EXPECT_EQ(memcmp(rotation, scene_->rotation, sizeof rotation), 0) << "tool " << r.tool;
  }
}

/* ======== Worksheet block ======== */

std::string Written(const std::function<void(WsWriter &)> &write) {
  // The same helper builds both the bytes under test and the expected bytes, so the two go through
  // one writer.
  MemorySink sink;
  WsWriter w(&sink);
  write(w);
  return std::string(sink.bytes().begin(), sink.bytes().end());
}

TEST(DocViewBlock, DefaultsAreWrittenRecordByRecord) {
  GraphViewSettings s;
  graph_view_defaults(&s);
  std::string got = Written([&](WsWriter &w) { EXPECT_TRUE(ws_write_view_settings(&w, &s)); });
  std::string want = Written([](WsWriter &w) {
    // The expected block is two integers, then five axis records of id, four reals and three
    // integers each, then both mode maps, then the grid ratio and the default ratio. The angle
    // record is not among them.
    w.WriteStructure(WsStructure::kSection, "grap");
    w.WriteInt(1);
    w.WriteInt(0);
    for (int i = 0; i < 5; i++) {
      w.WriteInt(i);
      w.WriteReal(0.0);
      w.WriteReal(1.0);
      w.WriteReal(0.0);
      w.WriteReal(1.0);
      w.WriteInt(0);
      w.WriteInt(200);
      w.WriteInt(2);
    }
    for (int m = 0; m < 2; m++)
      for (int a = 0; a < 3; a++) w.WriteInt(a);
    w.WriteReal(1.0);
    w.WriteReal(1.0);
    w.WriteStructure(WsStructure::kEnd, "grap");
  });
  EXPECT_EQ(got, want);
  // Fixes the text form of the block's opening bytes, not just that both writes agree.
  EXPECT_EQ(got.substr(0, 36), "sect 4 grap\nintg 1 1\nintg 1 0\nintg 1");
}

// Declared here because Unusual, defined before it, uses it.
void TurnedCamera(GraphViewSettings *s, double d);

GraphViewSettings Unusual() {
  // Every field is set away from its default and many to edge values: NaN, 1e300, -infinity, -0,
  // counts out of range, INT_MIN pixels, map entries naming no component, a grid ratio of 0 and a
  // denormal default ratio. A round trip then has to carry each bit pattern exactly.
  GraphViewSettings s;
  graph_view_defaults(&s);
  s.mode = 1;
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
    GraphAxisParam &p = s.params[i];
    // The axis records hold ids 4..0 in reverse order.
    p.id = i < GRAPH_VIEW_AXIS_PARAMS ? 4 - i : GRAPH_ANGLE; /* the angle record holds only the angle */
    p.centre = 0.1 * i - 3;
    p.half_width = i == 2 ? kNaN : 1e300;
    p.default_centre = -kInf;
    p.default_half_width = -0.0;
    p.sampling = i;
    p.samples = i == 1 ? 3000000 : -7;
    p.pixels_per_sample = INT_MIN + i;
  }
  for (int m = 0; m < 2; m++)
    for (int a = 0; a < 3; a++) s.axis_map[m][a] = 10 * m + a + 1;
  s.grid_ratio = 0.0;
  s.default_grid_ratio = 5e-324;
  TurnedCamera(&s, 3.25);
  return s;
}

/* A camera turned away from the default one, at distance d. */
void TurnedCamera(GraphViewSettings *s, double d) {
  // Axis and angle are chosen so that the rotation is far from the default one.
  const float axis[3] = {0.3f, -1, 0.5f};
  float q[4];
  quat_from_axis_angle(q, axis, 2.1f);
  mat4_from_quat(s->rotation, q);
  s->distance = d;
}

TEST(DocViewBlock, WhatIsWrittenReadsBackBitForBit) {
  GraphViewSettings s = Unusual();
  std::string bytes = Written([&](WsWriter &w) {
    ws_write_view_settings(&w, &s);
    // A label after the block shows where the reader stops.
    w.WriteStructure(WsStructure::kLabel, "symb");
  });
  GraphViewSettings got;
  graph_view_defaults(&got);
  // The window size and mode_3d[1] get values the block does not carry, so the comparison shows
  // the reader leaves them alone.
  got.window_width = 123;
  got.window_height = 45;
  got.mode_3d[1] = 7;
  MemorySource src(bytes.data(), bytes.size());
  WsReader r(&src);
  EXPECT_TRUE(ws_read_view_settings(&r, &got));
  GraphViewSettings want = s;
  want.window_width = 123; /* the window size and the 3D flags are not stored */
  want.window_height = 45;
  want.mode_3d[1] = 7;
  // Every stored field, including NaN, -0 and the denormal ratio, must come back bit for bit.
  EXPECT_EQ(Difference(got, want), "");
  WsStructure kind;
  std::string name;
  EXPECT_TRUE(r.ReadStructure(&kind, &name));
  EXPECT_EQ(name, "symb") << "the next section is left for the caller";
}

/* The block with extra records before its end: a real, a nested block
   holding another, a string that looks like the block's name. */
std::string BlockWithExtras(const GraphViewSettings &file) {
  // The end record is written on its own to learn its length, so the extras can be inserted just
  // before it.
  std::string block = Written([&](WsWriter &v) { ws_write_view_settings(&v, &file); });
  std::string end = Written([](WsWriter &v) { v.WriteStructure(WsStructure::kEnd, "grap"); });
  std::string extra = Written([](WsWriter &v) {
    v.WriteReal(9.0);
    v.WriteStructure(WsStructure::kSection, "more");
    v.WriteStructure(WsStructure::kSection, "deep");
    v.WriteStructure(WsStructure::kEnd, "deep");
    v.WriteString("grap");
    v.WriteStructure(WsStructure::kEnd, "more");
  });
  // Inserting at the block's size minus the end record's size puts the extras inside the block,
  // after its last known record.
  block.insert(block.size() - end.size(), extra);
  return block;
}

TEST(DocViewBlock, BrokenBlocksReadWhatTheyCanAndLeaveTheNextSection) {
  GraphViewSettings file = Unusual();
  const struct {
    const char *what;
    std::function<std::string()> bytes;
    bool ok; /* the reader's answer */
    int mode; /* settings afterwards */
    int first_id;
    double first_centre;
    double grid_ratio;
  } rows[] = {
      {"cut after the mode",
       [] {
         return Written([](WsWriter &w) {
           w.WriteStructure(WsStructure::kSection, "grap");
           w.WriteInt(1);
           // The second integer is the mode, and the block ends there. The records after it keep
           // their defaults, and the reader still succeeds.
           w.WriteInt(1);
           w.WriteStructure(WsStructure::kEnd, "grap");
         });
       },
       true, 1, 0, 0.0, 1.0},
      {"a string where the mode was: skipped, the fields after it still line up",
       [] {
         return Written([](WsWriter &w) {
           w.WriteStructure(WsStructure::kSection, "grap");
           w.WriteInt(1);
           // The string takes the mode's place and is skipped. The mode keeps its default 0, and 3
           // and -8.5 land on the first record's id and centre.
           w.WriteString("2D");
           w.WriteInt(3);
           w.WriteReal(-8.5);
         });
       },
       false /* no end */, 0, 3, -8.5, 1.0},
      {"an integer where a real was: the real keeps its value",
       [] {
         return Written([](WsWriter &w) {
           w.WriteStructure(WsStructure::kSection, "grap");
           w.WriteInt(1);
           w.WriteInt(1);
           w.WriteInt(3);
           // An integer in the centre's place is not taken as a real, so the centre keeps its
           // default 0.
           w.WriteInt(6);
           w.WriteStructure(WsStructure::kEnd, "grap");
         });
       },
       true, 1, 3, 0.0, 1.0},
      {"records after the known ones and nested blocks are skipped", [&] { return BlockWithExtras(file); }, true, 1,
       4, -3.0, 0.0},
      {"another block is skipped whole",
       [] {
         return Written([](WsWriter &w) {
           w.WriteStructure(WsStructure::kSection, "xxxx");
           w.WriteInt(1);
           w.WriteInt(1);
           // A grap block nested inside another section is not read, so the settings stay at their
           // defaults and the reader reports failure.
           w.WriteStructure(WsStructure::kSection, "grap");
           w.WriteInt(1);
           w.WriteInt(1);
           w.WriteStructure(WsStructure::kEnd, "grap");
           w.WriteStructure(WsStructure::kEnd, "xxxx");
         });
       },
       false, 0, 0, 0.0, 1.0},
      {"no block at all", [] { return Written([](WsWriter &w) { w.WriteInt(1); }); }, false, 0, 0, 0.0, 1.0},
      {"nothing", [] { return std::string(); }, false, 0, 0, 0.0, 1.0},
  };
  for (const auto &row : rows) {
    // Every row is followed by the same label, which must still be found after the read, whatever
    // the reader did with the bytes before it.
    std::string bytes = row.bytes() + Written([](WsWriter &w) { w.WriteStructure(WsStructure::kLabel, "symb"); });
    GraphViewSettings s;
    graph_view_defaults(&s);
    MemorySource src(bytes.data(), bytes.size());
    WsReader r(&src);
    EXPECT_EQ(ws_read_view_settings(&r, &s), row.ok) << row.what;
    EXPECT_EQ(s.mode, row.mode) << row.what;
    EXPECT_EQ(s.params[0].id, row.first_id) << row.what;
    EXPECT_EQ(s.params[0].centre, row.first_centre) << row.what;
    EXPECT_EQ(s.grid_ratio, row.grid_ratio) << row.what;
    EXPECT_TRUE(r.FindLabel()) << row.what << ": the next section is still there";
    WsStructure kind;
    std::string name;
    EXPECT_TRUE(r.ReadStructure(&kind, &name)) << row.what;
    EXPECT_EQ(name, "symb") << row.what;
  }
}

/* The camera travels in a "camr" record inside the block, written only
   when it is not the default one; files without it (all older files) show
   the default camera; a damaged record is reported and ignored, and the
   rest of the block and the file are read as before. */
TEST(DocViewBlock, TheCameraIsSavedWhenTurnedAndADamagedRecordIsIgnored) {
  const struct {
    const char *what;
    // Distance 0 stands for a camera fitted to the window, and a positive distance for one moved
    // back.
    double distance; /* < 0: the default camera */
  } saved[] = {{"default camera", -1}, {"turned, fitted to the window", 0}, {"turned and moved back", 2.75}};
  for (const auto &row : saved) {
    GraphViewSettings s;
    graph_view_defaults(&s);
    s.grid_ratio = 2.5;
    if (row.distance >= 0) TurnedCamera(&s, row.distance);
    std::string bytes = Written([&](WsWriter &w) { ws_write_view_settings(&w, &s); });
    /* Last in the block: "camr 160 ", 160 hex digits and a line feed, then "ends 4 grap\n". */
    if (row.distance < 0) {
      // The default camera writes no camera record at all.
      EXPECT_EQ(bytes.find("camr"), std::string::npos) << row.what;
    } else {
      // 12 bytes for "ends 4 grap\n" plus 170 for the record (9 for its head, 160 digits, 1 line
      // feed) place the record last.
      EXPECT_EQ(bytes.find("camr"), bytes.size() - 12 - 170) << row.what;
      EXPECT_EQ(bytes.substr(bytes.size() - 12 - 170, 9), "camr 160 ") << row.what;
    }
    GraphViewSettings got;
    graph_view_defaults(&got);
    // got starts with another camera, so the read has to replace it, also with the default camera
    // when the file holds no record.
    TurnedCamera(&got, 1.5); /* what was shown before the file was opened */
    MemorySource src(bytes.data(), bytes.size());
    WsReader r(&src);
    CalcStream err;
    calc_stream_buffer_init(&err);
    EXPECT_TRUE(ws_read_view_settings(&r, &got, &err)) << row.what;
    EXPECT_EQ(Difference(got, s), "") << row.what;
    // A sound read leaves the error stream empty.
    EXPECT_STREQ(err.text, "") << row.what;
    calc_stream_buffer_free(&err);
  }

  GraphViewSettings defaults;
  graph_view_defaults(&defaults);
  /* The default block with a record in the camera's place. */
  auto with_camera = [](const std::function<void(WsWriter &)> &camera) {
    GraphViewSettings s;
    graph_view_defaults(&s);
    // Mode and grid ratio differ from the defaults, so the rows can show the rest of the block was
    // still read.
    s.mode = 1;
    s.grid_ratio = 2.5;
    std::string block = Written([&](WsWriter &w) { ws_write_view_settings(&w, &s); });
    std::string end = Written([](WsWriter &w) { w.WriteStructure(WsStructure::kEnd, "grap"); });
    block.insert(block.size() - end.size(), Written(camera));
    return block;
  };
  // Nine rotation entries, then the distance as the last real.
  double turned[WS_CAMERA_REALS] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 2.0}; /* a quarter turn about z */
  auto list = [&](const double *values, int n) {
    // Builds a writer that puts the given reals under the camera's tag. The lambda copies the
    // pointer, not the array.
    return [=](WsWriter &w) { w.WriteRealList("camr", values, n); };
  };
  // Each variant breaks one rule of the sound record: mirror gives determinant -1, stretched
  // changes lengths, far puts the camera at distance 100, and nan holds a NaN.
  double mirror[WS_CAMERA_REALS], stretched[WS_CAMERA_REALS], far[WS_CAMERA_REALS], nan[WS_CAMERA_REALS];
  // The longer list is the sound one plus a trailing 0.
  double longer[WS_CAMERA_REALS + 1] = {};
  memcpy(longer, turned, sizeof turned);
  memcpy(mirror, turned, sizeof turned);
  mirror[8] = -1;
  memcpy(stretched, turned, sizeof turned);
  stretched[0] = stretched[4] = 2;
  memcpy(far, turned, sizeof turned);
  far[9] = 100;
  memcpy(nan, turned, sizeof turned);
  nan[4] = kNaN;
  const struct {
    const char *what;
    std::string bytes;
    bool turned; /* the record is taken */
  } damaged[] = {
      {"sound", with_camera(list(turned, WS_CAMERA_REALS)), true},
      {"short", with_camera(list(turned, WS_CAMERA_REALS - 1)), false},
      {"too long", with_camera(list(longer, WS_CAMERA_REALS + 1)), false},
      {"not hex digits",
       with_camera([](WsWriter &w) { w.WriteRealList("camr", nullptr, 0), w.WriteString(std::string(160, 'g')); }),
       false},
      {"a mirror, not a rotation", with_camera(list(mirror, WS_CAMERA_REALS)), false},
      {"a stretch, not a rotation", with_camera(list(stretched, WS_CAMERA_REALS)), false},
      {"too far to show", with_camera(list(far, WS_CAMERA_REALS)), false},
      {"not a number", with_camera(list(nan, WS_CAMERA_REALS)), false},
  };
  for (const auto &row : damaged) {
    std::string bytes = row.bytes + Written([](WsWriter &w) { w.WriteStructure(WsStructure::kLabel, "symb"); });
    /* "not hex digits": the same payload under the camera's tag. */
    if (std::string(row.what) == "not hex digits") {
      // Removes the empty record, 8 bytes, then retags the string as the camera record.
      size_t at = bytes.find("camr 0 \n");
      bytes.erase(at, 8);
      at = bytes.find("strn 160 ");
      bytes.replace(at, 4, "camr");
    }
    GraphViewSettings got;
    graph_view_defaults(&got);
    TurnedCamera(&got, 1.5);
    MemorySource src(bytes.data(), bytes.size());
    WsReader r(&src);
    CalcStream err;
    calc_stream_buffer_init(&err);
    // A damaged camera is reported through the error stream, but the read still succeeds.
    EXPECT_TRUE(ws_read_view_settings(&r, &got, &err)) << row.what;
    EXPECT_EQ(got.mode, 1) << row.what << ": the rest of the block is read";
    EXPECT_EQ(got.grid_ratio, 2.5) << row.what;
    if (row.turned) {
      // In the quarter turn about z, entries 1 and 4 are the first and second columns'
      // off-diagonal terms.
      EXPECT_EQ(got.rotation[1], 1.0f) << row.what;
      EXPECT_EQ(got.rotation[4], -1.0f) << row.what;
      EXPECT_EQ(got.distance, 2.0) << row.what;
      EXPECT_STREQ(err.text, "") << row.what;
    } else {
      // A rejected record leaves the default camera and distance 0, not the camera shown before
      // the file was opened.
      EXPECT_EQ(memcmp(got.rotation, defaults.rotation, sizeof got.rotation), 0) << row.what << ": the default camera";
      EXPECT_EQ(got.distance, 0.0) << row.what;
      EXPECT_NE(std::string(err.text).find("3D camera is damaged"), std::string::npos) << row.what;
    }
    calc_stream_buffer_free(&err);
    // The label after the block is still found after a rejected record.
    EXPECT_TRUE(r.FindLabel()) << row.what << ": the next section is still there";
  }
}

/* The polar curves' angle is the record after x ... t: saved in a block of
   its own only when changed, so files that never changed it stay as they
   were, and a file without it has the default range. */
TEST(DocViewBlock, TheAngleRangeIsSavedOnlyWhenChanged) {
  GraphViewSettings fresh;
  graph_view_defaults(&fresh);
  std::string plain = Written([&](WsWriter &w) { ws_write_view_settings(&w, &fresh); });
  // Default settings write no angle block, so the writer's output for unchanged files stays as it
  // was.
  EXPECT_EQ(plain.find("angl"), std::string::npos);

  GraphViewSettings changed = fresh;
  GraphAxisParam *angle = graph_view_param(&changed, GRAPH_ANGLE);
  ASSERT_EQ(angle->id, GRAPH_ANGLE);
  angle->centre = 0.0;
  angle->half_width = 3.14159;
  angle->samples = 600;
  std::string bytes = Written([&](WsWriter &w) { ws_write_view_settings(&w, &changed); });
  ASSERT_NE(bytes.find("sect 4 angl"), std::string::npos);
  // The bytes before the angle block equal the plain block up to its end, so the angle block sits
  // last inside the grap block.
  EXPECT_EQ(bytes.substr(0, bytes.find("sect 4 angl")), plain.substr(0, plain.rfind("ends 4 grap")))
      << "the first records as before";

  std::string other = bytes;
  // The angle block's second integer, 5, is replaced by 2, which names a record other than the
  // angle's. The reader must report this and keep the default angle range.
  const std::string head = "sect 4 angl\nintg 1 1\nintg 1 5";
  ASSERT_NE(other.find(head), std::string::npos);
  other.replace(other.find(head), head.size(), "sect 4 angl\nintg 1 1\nintg 1 2");
  struct Row {
    const char *what;
    std::string block;
    const GraphViewSettings *expected;
    bool reported;
  } rows[] = {
      {"changed", bytes, &changed, false},
      {"a file without it", plain, &fresh, false},
      {"a block of another record", other, &fresh, true},
  };
  for (const Row &row : rows) {
    GraphViewSettings got = fresh;
    // got's angle is changed before reading, so each row has to restore the expected angle range,
    // even when the file holds no angle block.
    graph_view_param(&got, GRAPH_ANGLE)->half_width = 1.0; /* what was shown before the file was opened */
    MemorySource src(row.block.data(), row.block.size());
    WsReader r(&src);
    CalcStream err;
    calc_stream_buffer_init(&err);
    EXPECT_TRUE(ws_read_view_settings(&r, &got, &err)) << row.what;
    EXPECT_EQ(Difference(got, *row.expected), "") << row.what;
    // Only the block naming another record is expected to produce the damage message.
    EXPECT_EQ(std::string(err.text).find("angle range is damaged") != std::string::npos, row.reported) << row.what;
    calc_stream_buffer_free(&err);
  }
}

TEST_F(DocView, ApplyGivesTheSceneTheAngleRangeButNoAxis) {
  GraphAxisParam *angle = graph_view_param(&s_, GRAPH_ANGLE);
  angle->centre = 1.0;
  angle->half_width = 2.0;
  angle->samples = 50;
  // Apply puts the angle range into the scene but keeps it off every screen axis.
  s_.axis_map[0][0] = GRAPH_ANGLE; /* as a damaged file could say */
  graph_view_apply(&s_, scene_, 400, 400);
  // Centre 1 ± 2 gives the scene -1..3, with no window correction since the angle is on no axis.
  EXPECT_DOUBLE_EQ(Lo(GRAPH_ANGLE), -1.0);
  EXPECT_DOUBLE_EQ(Hi(GRAPH_ANGLE), 3.0);
  EXPECT_EQ(scene_->params[GRAPH_ANGLE].samples, 50);
  EXPECT_EQ(scene_->axes[0], GRAPH_X) << "a screen axis never shows the angle";

  /* The default angle range is the scene's start-up one. */
  GraphScene *start = graph_scene_create();
  ASSERT_NE(start, nullptr);
  graph_view_scene_defaults(start);
  GraphViewSettings defaults;
  graph_view_defaults(&defaults);
  graph_view_apply(&defaults, scene_, 400, 400);
  EXPECT_DOUBLE_EQ(Lo(GRAPH_ANGLE), start->params[GRAPH_ANGLE].minimum);
  EXPECT_DOUBLE_EQ(Hi(GRAPH_ANGLE), start->params[GRAPH_ANGLE].maximum);
  EXPECT_EQ(scene_->params[GRAPH_ANGLE].samples, start->params[GRAPH_ANGLE].samples);
  graph_scene_free(start);
}

TEST(DocViewBlock, ABlockCutAtAnyByteNeverReadsPastTheData) {
  GraphViewSettings file = Unusual();
  std::string bytes = Written([&](WsWriter &w) { ws_write_view_settings(&w, &file); });
  /* Up to the last record's line feed: without it the block is whole. */
  for (size_t n = 0; n + 1 < bytes.size(); n++) {
    GraphViewSettings s;
    graph_view_defaults(&s);
    std::vector<char> cut(bytes.begin(), bytes.begin() + (long)n); /* its own buffer: overreads show */
    MemorySource src(cut.data(), cut.size());
    WsReader r(&src);
    EXPECT_FALSE(ws_read_view_settings(&r, &s)) << "cut at " << n;
  }
  // Dropping only the last line feed still gives a whole block, and Unusual's settings must come
  // back exactly.
  for (size_t n : {bytes.size() - 1, bytes.size()}) {
    GraphViewSettings s;
    graph_view_defaults(&s);
    MemorySource src(bytes.data(), n);
    WsReader r(&src);
    EXPECT_TRUE(ws_read_view_settings(&r, &s)) << n << " bytes";
    EXPECT_EQ(Difference(s, file), "") << n << " bytes";
  }
}

}  // namespace
