/* Graph properties: the rows loaded from the view settings, rows stored
   back (ranges, reciprocal grid ratios and refused ones, the axes of the
   mode shown before a change of type), and which rows are shown. */
#include "doc/graph_props.h"
#include "doc/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>

namespace {

// NaN and infinity are used both as odd loaded values and as refused edits.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Edit = std::function<void(GraphViewSettings *)>;
using ValuesEdit = std::function<void(GraphPropValues *)>;

void NoEdit(GraphViewSettings *) {}

// Converts bounds to the centre and half-width that settings store: 0.1..0.7 gives centre 0.4 and
// half-width 0.3, up to rounding. A high bound below the low one gives a negative half-width.
void SetRange(GraphAxisParam *p, double lo, double hi) {
  p->centre = (lo + hi) / 2;
  p->half_width = (hi - lo) / 2;
}

// NaN is not equal to itself, so two NaNs are counted as the same here. A NaN field from the
// settings then matches itself.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

/* The rows that differ, as "name: got vs want" lines ("" when none). */
std::string DiffValues(const GraphPropValues &got, const GraphPropValues &want) {
  std::ostringstream out;
  // Each row holds a pointer to an int member or to a double member of GraphPropValues. The .*
  // operator reads that member from both sides, and a null pointer means the row lacks that kind
  // of value.
  for (const GraphPropRow &row : props_rows) {
    if (row.int_value && got.*row.int_value != want.*row.int_value)
      out << row.name << ": " << got.*row.int_value << " vs " << want.*row.int_value << "\n";
    if (row.real_value && !Same(got.*row.real_value, want.*row.real_value))
      out << row.name << ": " << got.*row.real_value << " vs " << want.*row.real_value << "\n";
  }
  return out.str();
}

/* The fields of the settings that differ ("" when none). */
std::string DiffSettings(const GraphViewSettings &got, const GraphViewSettings &want) {
  std::ostringstream out;
  auto real = [&](const std::string &name, double a, double b) {
    if (!Same(a, b)) out << name << ": " << a << " vs " << b << "\n";
  };
  auto whole = [&](const std::string &name, int a, int b) {
    if (a != b) out << name << ": " << a << " vs " << b << "\n";
  };
  // Every mode's 3D flag and three-axis map is compared, then each parameter record field by
  // field, then the window and grid fields.
  for (int m = 0; m < GRAPH_VIEW_MODE_COUNT; m++) {
    whole("mode_3d[" + std::to_string(m) + "]", got.mode_3d[m], want.mode_3d[m]);
    for (int a = 0; a < 3; a++)
      whole("axis_map[" + std::to_string(m) + "][" + std::to_string(a) + "]", got.axis_map[m][a], want.axis_map[m][a]);
  }
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
    const GraphAxisParam &g = got.params[i], &w = want.params[i];
    std::string p = "params[" + std::to_string(i) + "].";
    whole(p + "id", g.id, w.id);
    real(p + "centre", g.centre, w.centre);
    real(p + "half_width", g.half_width, w.half_width);
    real(p + "default_centre", g.default_centre, w.default_centre);
    real(p + "default_half_width", g.default_half_width, w.default_half_width);
    whole(p + "sampling", g.sampling, w.sampling);
    whole(p + "samples", g.samples, w.samples);
    whole(p + "pixels_per_sample", g.pixels_per_sample, w.pixels_per_sample);
  }
  whole("window_width", got.window_width, want.window_width);
  whole("window_height", got.window_height, want.window_height);
  real("grid_ratio", got.grid_ratio, want.grid_ratio);
  real("default_grid_ratio", got.default_grid_ratio, want.default_grid_ratio);
  whole("mode", got.mode, want.mode);
  return out.str();
}

// These are the rows expected from graph_view_defaults with X chosen: a 2D view with axes X, Y, Z,
// X's range -1..1 with the same default range, and 200 fixed samples at 2 pixels each. Each case
// edits this rather than listing every row.
GraphPropValues DefaultValues() {
  GraphPropValues v;
  v.type = 0;
  v.grid_ratio = 1;
  v.default_grid_ratio = 1;
  v.axis1 = GRAPH_X;
  v.axis2 = GRAPH_Y;
  v.axis3 = GRAPH_Z;
  v.param = GRAPH_X;
  v.min = -1;
  v.max = 1;
  v.default_min = -1;
  v.default_max = 1;
  v.sampling = GRAPH_VIEW_FIXED;
  v.pixels_per_sample = 2;
  v.samples = 200;
  return v;
}

/* Settings that load unusual values: odd ranges, a zero and a NaN ratio,
   a negative half width, a mode index out of range, a record whose id is
   no component. */
void OddSettings(GraphViewSettings *s) {
  // The params indices are record slots: 1 is Y, 3 is S and 4 is T in the cases below. Slot 4's id
  // is replaced by 42, a number no component has.
  SetRange(&s->params[1], 0.1, 0.7);
  s->params[2].half_width = -3;
  s->params[3].default_centre = kNaN;
  s->params[4].id = 42;
  s->grid_ratio = 3;
  s->default_grid_ratio = 0;
  s->axis_map[0][0] = GRAPH_T;
  s->mode = 7;
}

struct RefreshCase {
  const char *what;
  Edit settings;        /* applied to default settings */
  int selected;         /* component chosen in "Parameter Name" */
  ValuesEdit expected;  /* applied to the rows of default settings */
};

TEST(GraphPropsRefresh, ShowsTheSettingsAndTheChosenRecord) {
  // The grid ratios are shown as reciprocals: 0.5 shows as 2 and 4 as 0.25. Z's centre 2 and
  // half-width 4 show as -2..6, and its default centre 1 and half-width 0.5 as 0.5..1.5.
  const RefreshCase cases[] = {
      {"defaults", NoEdit, GRAPH_X, [](GraphPropValues *) {}},
      {"grid ratios shown as reciprocals",
       [](GraphViewSettings *s) {
         s->grid_ratio = 0.5;
         s->default_grid_ratio = 4;
       },
       GRAPH_X,
       [](GraphPropValues *v) {
         v->grid_ratio = 2;
         v->default_grid_ratio = 0.25;
       }},
      {"chosen record z with its range, default range and sampling",
       [](GraphViewSettings *s) {
         GraphAxisParam *z = graph_view_param(s, GRAPH_Z);
         SetRange(z, -2, 6);
         z->default_centre = 1;
         z->default_half_width = 0.5;
         z->sampling = GRAPH_VIEW_VARIABLE;
         z->pixels_per_sample = 5;
         z->samples = 33;
       },
       GRAPH_Z,
       [](GraphPropValues *v) {
         v->param = GRAPH_Z;
         v->min = -2;
         v->max = 6;
         v->default_min = 0.5;
         v->default_max = 1.5;
         v->sampling = GRAPH_VIEW_VARIABLE;
         v->pixels_per_sample = 5;
         v->samples = 33;
       }},
      {"3D shows the 3D mode's axes",
       [](GraphViewSettings *s) {
         s->mode = 1;
         s->axis_map[0][0] = GRAPH_S;
         s->axis_map[1][0] = GRAPH_Y;
         s->axis_map[1][1] = GRAPH_T;
         s->axis_map[1][2] = GRAPH_X;
       },
       GRAPH_X,
       [](GraphPropValues *v) {
         v->type = 1;
         v->axis1 = GRAPH_Y;
         v->axis2 = GRAPH_T;
         v->axis3 = GRAPH_X;
       }},
      {"a component no record has shows the first record",
       [](GraphViewSettings *s) { SetRange(&s->params[0], 2, 3); }, GRAPH_RADIUS,
       [](GraphPropValues *v) {
         v->min = 2;
         v->max = 3;
       }},
      {"the polar curves' angle has a record of its own", [](GraphViewSettings *) {}, GRAPH_ANGLE,
       [](GraphPropValues *v) {
         v->param = GRAPH_ANGLE;
         v->min = v->default_min = 0;
         v->max = v->default_max = 6.283;
       }},
      {"a mode index out of range shows mode 0", [](GraphViewSettings *s) { s->mode = -3; }, GRAPH_X,
       [](GraphPropValues *) {}},
      {"a negative half width shows Min above Max", [](GraphViewSettings *s) { s->params[1].half_width = -2; },
       GRAPH_Y,
       [](GraphPropValues *v) {
         v->param = GRAPH_Y;
         v->min = 2;
         v->max = -2;
       }},
  };
  // Every case starts from fresh defaults, and the rows must match exactly.
  for (const RefreshCase &c : cases) {
    GraphViewSettings s;
    graph_view_defaults(&s);
    c.settings(&s);
    GraphPropValues want = DefaultValues();
    c.expected(&want);
    GraphPropValues got = props_refresh(&s, c.selected);
    EXPECT_EQ(DiffValues(got, want), "") << c.what;
  }
}

// Two results are checked: the settings after the store, and what the next load shows.
struct StoreCase {
  const char *what;
  Edit settings;        /* applied to default settings before loading */
  int selected;         /* component chosen in "Parameter Name" */
  ValuesEdit edit;      /* the user's edit of the loaded rows */
  Edit expected;        /* applied to the settings before the store */
  ValuesEdit reloaded;  /* applied to the rows loaded before the edit: what the next load shows */
};

TEST(GraphPropsStore, WritesTheEditedRowsIntoTheSettings) {
  auto none = [](GraphPropValues *) {};
  // Unchanged rows must leave every odd field alone, including a zero default ratio, a negative
  // half-width and a NaN default centre. Edited bounds are stored ordered: Min 3 with Max -1
  // becomes centre 1, half-width 2. Changing only Min to -5 keeps Max 1: centre -2, half-width 3.
  const StoreCase cases[] = {
      {"unchanged defaults", NoEdit, GRAPH_X, none, NoEdit, none},
      {"unchanged odd settings stay as they were", OddSettings, GRAPH_Y, none, NoEdit, none},
      {"unchanged record with a negative half width", OddSettings, GRAPH_Z, none, NoEdit, none},
      {"unchanged record with a NaN default centre", OddSettings, GRAPH_S, none, NoEdit, none},
      {"Max below Min stores the ordered range", NoEdit, GRAPH_Y,
       [](GraphPropValues *v) {
         v->min = 3;
         v->max = -1;
       },
       [](GraphViewSettings *s) {
         s->params[1].centre = 1;
         s->params[1].half_width = 2;
       },
       [](GraphPropValues *v) {
         v->min = -1;
         v->max = 3;
       }},
      {"Default Max below Default Min", NoEdit, GRAPH_T,
       [](GraphPropValues *v) {
         v->default_min = 0;
         v->default_max = -4;
       },
       [](GraphViewSettings *s) {
         s->params[4].default_centre = -2;
         s->params[4].default_half_width = 2;
       },
       [](GraphPropValues *v) {
         v->default_min = -4;
         v->default_max = 0;
       }},
      {"only Min changed keeps Max", NoEdit, GRAPH_X, [](GraphPropValues *v) { v->min = -5; },
       [](GraphViewSettings *s) {
         s->params[0].centre = -2;
         s->params[0].half_width = 3;
       },
       [](GraphPropValues *v) { v->min = -5; }},
      {"grid ratio 2 is stored as 0.5", NoEdit, GRAPH_X, [](GraphPropValues *v) { v->grid_ratio = 2; },
       [](GraphViewSettings *s) { s->grid_ratio = 0.5; }, [](GraphPropValues *v) { v->grid_ratio = 2; }},
      {"default grid ratio 0.25 is stored as 4", NoEdit, GRAPH_X,
       [](GraphPropValues *v) { v->default_grid_ratio = 0.25; },
       [](GraphViewSettings *s) { s->default_grid_ratio = 4; },
       [](GraphPropValues *v) { v->default_grid_ratio = 0.25; }},
      {"grid ratio 0 is refused", NoEdit, GRAPH_X, [](GraphPropValues *v) { v->grid_ratio = 0; }, NoEdit, none},
      {"negative grid ratio is refused", NoEdit, GRAPH_X, [](GraphPropValues *v) { v->grid_ratio = -2; }, NoEdit,
       none},
      {"infinite grid ratio is refused", NoEdit, GRAPH_X, [](GraphPropValues *v) { v->grid_ratio = kInf; }, NoEdit,
       none},
      {"NaN default grid ratio is refused", NoEdit, GRAPH_X, [](GraphPropValues *v) { v->default_grid_ratio = kNaN; },
       NoEdit, none},
      {"a grid ratio whose reciprocal overflows is refused", NoEdit, GRAPH_X,
       [](GraphPropValues *v) { v->grid_ratio = 1e-320; }, NoEdit, none},
      {"a valid ratio replaces a zero one from a file", OddSettings, GRAPH_X,
       [](GraphPropValues *v) { v->default_grid_ratio = 0.5; },
       [](GraphViewSettings *s) { s->default_grid_ratio = 2; },
       [](GraphPropValues *v) { v->default_grid_ratio = 0.5; }},
      {"2D to 3D keeps the 2D axes shown and shows the 3D map",
       [](GraphViewSettings *s) {
         s->axis_map[1][0] = GRAPH_S;
         s->axis_map[1][1] = GRAPH_T;
         s->axis_map[1][2] = GRAPH_X;
       },
       GRAPH_X,
       [](GraphPropValues *v) {
         v->type = 1;
         v->axis1 = GRAPH_Y;
         v->axis2 = GRAPH_Z;
       },
       [](GraphViewSettings *s) {
         s->mode = 1;
         s->axis_map[0][0] = GRAPH_Y;
         s->axis_map[0][1] = GRAPH_Z;
       },
       [](GraphPropValues *v) {
         v->type = 1;
         v->axis1 = GRAPH_S;
         v->axis2 = GRAPH_T;
         v->axis3 = GRAPH_X;
       }},
      {"3D to 2D keeps the 3D axes", [](GraphViewSettings *s) { s->mode = 1; }, GRAPH_X,
       [](GraphPropValues *v) {
         v->type = 0;
         v->axis3 = GRAPH_S;
       },
       [](GraphViewSettings *s) {
         s->mode = 0;
         s->axis_map[1][2] = GRAPH_S;
       },
       [](GraphPropValues *v) { v->type = 0; }},
      {"axes of a mode index out of range go to mode 0", [](GraphViewSettings *s) { s->mode = 9; }, GRAPH_X,
       [](GraphPropValues *v) { v->axis1 = GRAPH_T; }, [](GraphViewSettings *s) { s->axis_map[0][0] = GRAPH_T; },
       [](GraphPropValues *v) { v->axis1 = GRAPH_T; }},
      {"sampling goes to the chosen record only", NoEdit, GRAPH_S,
       [](GraphPropValues *v) {
         v->sampling = GRAPH_VIEW_VARIABLE;
         v->pixels_per_sample = 4;
         v->samples = 17;
       },
       [](GraphViewSettings *s) {
         s->params[3].sampling = GRAPH_VIEW_VARIABLE;
         s->params[3].pixels_per_sample = 4;
         s->params[3].samples = 17;
       },
       [](GraphPropValues *v) {
         v->sampling = GRAPH_VIEW_VARIABLE;
         v->pixels_per_sample = 4;
         v->samples = 17;
       }},
      {"samples typed below two are stored as two", NoEdit, GRAPH_X, [](GraphPropValues *v) { v->samples = -5; },
       [](GraphViewSettings *s) { s->params[0].samples = 2; }, [](GraphPropValues *v) { v->samples = 2; }},
      {"samples beyond the mesh are stored as its most", NoEdit, GRAPH_Y,
       [](GraphPropValues *v) { v->samples = 1000000; },
       [](GraphViewSettings *s) { s->params[1].samples = GRAPH_VIEW_MAX_SAMPLES; },
       [](GraphPropValues *v) { v->samples = GRAPH_VIEW_MAX_SAMPLES; }},
      {"zero pixels per sample is stored as one", NoEdit, GRAPH_X,
       [](GraphPropValues *v) { v->pixels_per_sample = 0; },
       [](GraphViewSettings *s) { s->params[0].pixels_per_sample = 1; },
       [](GraphPropValues *v) { v->pixels_per_sample = 1; }},
      {"an untouched count from a file stays, out of range or not",
       [](GraphViewSettings *s) {
         s->params[0].samples = -7;
         s->params[0].pixels_per_sample = 0;
       },
       GRAPH_X, [](GraphPropValues *v) { v->min = -2; },
       [](GraphViewSettings *s) {
         s->params[0].centre = -0.5;
         s->params[0].half_width = 1.5;
       },
       [](GraphPropValues *v) { v->min = -2; }},
      {"a record id no component has", OddSettings, 42, [](GraphPropValues *v) { v->samples = 5; },
       [](GraphViewSettings *s) { s->params[4].samples = 5; }, [](GraphPropValues *v) { v->samples = 5; }},
  };
  // The expected settings are the settings before the store with the case's changes applied. The
  // expected reload is the rows first loaded with the case's changes applied.
  for (const StoreCase &c : cases) {
    GraphViewSettings s;
    graph_view_defaults(&s);
    c.settings(&s);
    GraphViewSettings want = s;
    c.expected(&want);
    GraphPropValues loaded = props_refresh(&s, c.selected);
    GraphPropValues edited = loaded;
    c.edit(&edited);
    props_store(&edited, &s);
    EXPECT_EQ(DiffSettings(s, want), "") << c.what;
    GraphPropValues shown = loaded;
    c.reloaded(&shown);
    EXPECT_EQ(DiffValues(props_refresh(&s, c.selected), shown), "") << c.what << " (next load)";
  }
}

/* Storing loaded values over and over leaves odd values exactly as they were. */
TEST(GraphPropsStore, RepeatedStoresDoNotDrift) {
  GraphViewSettings s;
  graph_view_defaults(&s);
  // None of these values is exact in binary. Twenty load-and-store rounds must leave every field
  // bit for bit as it was, so no round may let rounding creep in.
  SetRange(&s.params[0], 0.1, 0.7);
  s.params[0].default_centre = 1.0 / 3;
  s.params[0].default_half_width = 0.2;
  s.grid_ratio = 3;
  s.default_grid_ratio = 0.7;
  GraphViewSettings want = s;
  for (int i = 0; i < 20; i++) {
    GraphPropValues v = props_refresh(&s, GRAPH_X);
    props_store(&v, &s);
  }
  EXPECT_EQ(DiffSettings(s, want), "");
}

struct VisibilityCase {
  int type;
  int sampling;
  std::set<int> hidden; /* every other row is shown */
  // The X record is used unless a case names another.
  int param = GRAPH_X;  /* the record shown */
};

TEST(GraphPropsVisibility, DependsOnTypeAndSampling) {
  // 2D hides the third axis and the sampling count not in use: pixels per sample when fixed,
  // samples when variable. 3D hides both grid ratios, sampling and pixels per sample.
  const VisibilityCase cases[] = {
      {0, GRAPH_VIEW_FIXED, {GRAPH_PROP_AXIS3, GRAPH_PROP_PIXELS_PER_SAMPLE}},
      {0, GRAPH_VIEW_VARIABLE, {GRAPH_PROP_AXIS3, GRAPH_PROP_SAMPLES}},
      {1, GRAPH_VIEW_FIXED,
       {GRAPH_PROP_GRID_RATIO, GRAPH_PROP_DEFAULT_GRID_RATIO, GRAPH_PROP_SAMPLING, GRAPH_PROP_PIXELS_PER_SAMPLE}},
      {1, GRAPH_VIEW_VARIABLE,
       {GRAPH_PROP_GRID_RATIO, GRAPH_PROP_DEFAULT_GRID_RATIO, GRAPH_PROP_SAMPLING, GRAPH_PROP_PIXELS_PER_SAMPLE}},
      /* The polar angle is on no screen axis: a number of samples, whatever its sampling says. */
      {0, GRAPH_VIEW_VARIABLE, {GRAPH_PROP_AXIS3, GRAPH_PROP_SAMPLING, GRAPH_PROP_PIXELS_PER_SAMPLE}, GRAPH_ANGLE},
      {1, GRAPH_VIEW_FIXED,
       {GRAPH_PROP_GRID_RATIO, GRAPH_PROP_DEFAULT_GRID_RATIO, GRAPH_PROP_SAMPLING, GRAPH_PROP_PIXELS_PER_SAMPLE},
       GRAPH_ANGLE},
  };
  for (const VisibilityCase &c : cases) {
    GraphPropValues v = DefaultValues();
    v.type = c.type;
    v.sampling = c.sampling;
    v.param = c.param;
    // Every row is checked, so a row that should show but is hidden fails as surely as one shown
    // by mistake.
    for (int row = 0; row < GRAPH_PROP_COUNT; row++)
      EXPECT_EQ(props_row_shown(&v, row), c.hidden.count(row) == 0)
          << "type " << c.type << " sampling " << c.sampling << " param " << c.param << " row "
          << props_rows[row].name;
  }
}

}  // namespace
