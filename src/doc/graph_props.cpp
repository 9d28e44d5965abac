/* Graph properties: the rows of the "Graph" page, loading and storing them, their visibility. */
#include "doc/graph_props.h"

#include "graphlib/graph.h"

#include <cmath>
#include <cstdio>

#define INT_ROW(field) &GraphPropValues::field, nullptr
#define REAL_ROW(field) nullptr, &GraphPropValues::field

/* ORDER GRAPH_PROP */
const GraphPropRow props_rows[GRAPH_PROP_COUNT] = {
    {"Type", "Type", GRAPH_PROP_MODE_CHOICE, INT_ROW(type)},                                       /* GRAPH_PROP_TYPE */
    {"grid ratio (horiz/vert)", "grid ratio (horiz/vert)", GRAPH_PROP_REAL, REAL_ROW(grid_ratio)}, /* GRAPH_PROP_GRID_RATIO */
    {"default grid ratio", "default grid ratio", GRAPH_PROP_REAL, REAL_ROW(default_grid_ratio)},   /* GRAPH_PROP_DEFAULT_GRID_RATIO */
    {"Axes", "Axes", GRAPH_PROP_CATEGORY, nullptr, nullptr},                                       /* GRAPH_PROP_AXES */
    {"Axis1", "Horizontal", GRAPH_PROP_PARAM_CHOICE, INT_ROW(axis1)},                              /* GRAPH_PROP_AXIS1 */
    {"Axis2", "Vertical", GRAPH_PROP_PARAM_CHOICE, INT_ROW(axis2)},                                /* GRAPH_PROP_AXIS2 */
    {"Axis3", "Depth", GRAPH_PROP_PARAM_CHOICE, INT_ROW(axis3)},                                   /* GRAPH_PROP_AXIS3 */
    {"Parameters", "Parameters", GRAPH_PROP_CATEGORY, nullptr, nullptr},                           /* GRAPH_PROP_PARAMETERS */
    {"Parameter Name", "Parameter Name", GRAPH_PROP_PARAM_CHOICE, INT_ROW(param)},                 /* GRAPH_PROP_PARAMETER */
    {"Min", "Min", GRAPH_PROP_REAL, REAL_ROW(min)},                                                /* GRAPH_PROP_MIN */
    {"Max", "Max", GRAPH_PROP_REAL, REAL_ROW(max)},                                                /* GRAPH_PROP_MAX */
    {"Default Min", "Default Min", GRAPH_PROP_REAL, REAL_ROW(default_min)},                        /* GRAPH_PROP_DEFAULT_MIN */
    {"Default Max", "Default Max", GRAPH_PROP_REAL, REAL_ROW(default_max)},                        /* GRAPH_PROP_DEFAULT_MAX */
    {"Samples", "Samples", GRAPH_PROP_SAMPLING_CHOICE, INT_ROW(sampling)},                         /* GRAPH_PROP_SAMPLING */
    {"Pixels per Sample", "Pixels per Sample", GRAPH_PROP_INT, INT_ROW(pixels_per_sample)},        /* GRAPH_PROP_PIXELS_PER_SAMPLE */
    {"Number of Samples", "Number of Samples", GRAPH_PROP_INT, INT_ROW(samples)},                  /* GRAPH_PROP_SAMPLES */
};

const char *const props_mode_names[GRAPH_VIEW_MODE_COUNT] = {"2D", "3D"};
const char *const props_sampling_names[2] = {"fixed", "variable"};

const char *props_param_name(int id, char buffer[16]) {
  if (id >= 0 && id < GRAPH_COMPONENT_COUNT) return graph_component_names[id];
  snprintf(buffer, 16, "%d", id);
  return buffer;
}

/* Equal, counting two NaNs as equal (an unchanged value read from a file). */
static bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

/* The ratio to store for a shown reciprocal: the old one when the shown
   value is what the old one shows (no rounding drift), else the reciprocal
   when it is a positive finite number, else (refused) the old one. */
static double stored_ratio(double shown, double old) {
  if (same(shown, 1.0 / old)) return old;
  double r = 1.0 / shown;
  return std::isfinite(r) && r > 0.0 ? r : old;
}

/* Sets centre and half width from a shown pair, unless the pair is what
   they show already. */
static void store_range(double lo, double hi, double *centre, double *half_width) {
  if (same(lo, *centre - *half_width) && same(hi, *centre + *half_width)) return;
  *centre = (lo + hi) / 2;
  *half_width = std::fabs(hi - lo) / 2;
}

GraphPropValues props_refresh(const GraphViewSettings *s, int selected) {
  const GraphAxisParam *rec = graph_view_param(s, selected);
  const int *axes = s->axis_map[graph_view_mode(s)];
  GraphPropValues v;
  v.type = graph_view_is_3d(s);
  v.grid_ratio = 1.0 / s->grid_ratio;
  v.default_grid_ratio = 1.0 / s->default_grid_ratio;
  v.axis1 = axes[0];
  v.axis2 = axes[1];
  v.axis3 = axes[2];
  v.param = rec->id;
  v.sampling = rec->sampling;
  v.pixels_per_sample = rec->pixels_per_sample;
  v.samples = rec->samples;
  v.min = rec->centre - rec->half_width;
  v.max = rec->centre + rec->half_width;
  v.default_min = rec->default_centre - rec->default_half_width;
  v.default_max = rec->default_centre + rec->default_half_width;
  return v;
}

static int clamp_int(int value, int lo, int hi) { return value < lo ? lo : value > hi ? hi : value; }

void props_store(const GraphPropValues *v, GraphViewSettings *s) {
  GraphAxisParam *rec = graph_view_param(s, v->param);
  /* WARNING: the axes belong to the mode shown, so take its map before the mode changes. */
  int *axes = s->axis_map[graph_view_mode(s)];
  if (v->type != graph_view_is_3d(s)) {
    int mode = 0;
    for (int m = 0; m < GRAPH_VIEW_MODE_COUNT; m++)
      if (s->mode_3d[m] == v->type) {
        mode = m;
        break;
      }
    s->mode = mode;
  }
  s->grid_ratio = stored_ratio(v->grid_ratio, s->grid_ratio);
  s->default_grid_ratio = stored_ratio(v->default_grid_ratio, s->default_grid_ratio);
  axes[0] = v->axis1;
  axes[1] = v->axis2;
  axes[2] = v->axis3;
  rec->sampling = v->sampling;
  /* A typed count beyond what is drawn is stored as the count in use, so
     the row shows it; values that came from a file stay as they are. */
  if (v->pixels_per_sample != rec->pixels_per_sample)
    rec->pixels_per_sample = clamp_int(v->pixels_per_sample, PROPS_MIN_PIXELS_PER_SAMPLE, PROPS_MAX_PIXELS_PER_SAMPLE);
  if (v->samples != rec->samples) rec->samples = clamp_int(v->samples, PROPS_MIN_SAMPLES, PROPS_MAX_SAMPLES);
  store_range(v->min, v->max, &rec->centre, &rec->half_width);
  store_range(v->default_min, v->default_max, &rec->default_centre, &rec->default_half_width);
}

/* The views a row is shown in, as bits. */
enum { SHOWN_2D_FIXED = 1, SHOWN_2D_VARIABLE = 2, SHOWN_3D = 4, SHOWN_2D = 3, SHOWN_ALWAYS = 7 };

/* ORDER GRAPH_PROP */
static const unsigned char row_views[] = {
    SHOWN_ALWAYS,                /* GRAPH_PROP_TYPE */
    SHOWN_2D,                    /* GRAPH_PROP_GRID_RATIO */
    SHOWN_2D,                    /* GRAPH_PROP_DEFAULT_GRID_RATIO */
    SHOWN_ALWAYS,                /* GRAPH_PROP_AXES */
    SHOWN_ALWAYS,                /* GRAPH_PROP_AXIS1 */
    SHOWN_ALWAYS,                /* GRAPH_PROP_AXIS2 */
    SHOWN_3D,                    /* GRAPH_PROP_AXIS3 */
    SHOWN_ALWAYS,                /* GRAPH_PROP_PARAMETERS */
    SHOWN_ALWAYS,                /* GRAPH_PROP_PARAMETER */
    SHOWN_ALWAYS,                /* GRAPH_PROP_MIN */
    SHOWN_ALWAYS,                /* GRAPH_PROP_MAX */
    SHOWN_ALWAYS,                /* GRAPH_PROP_DEFAULT_MIN */
    SHOWN_ALWAYS,                /* GRAPH_PROP_DEFAULT_MAX */
    SHOWN_2D,                    /* GRAPH_PROP_SAMPLING */
    SHOWN_2D_VARIABLE,           /* GRAPH_PROP_PIXELS_PER_SAMPLE */
    SHOWN_2D_FIXED | SHOWN_3D,   /* GRAPH_PROP_SAMPLES */
};
static_assert(sizeof row_views / sizeof row_views[0] == GRAPH_PROP_COUNT, "one row per property");

bool props_row_shown(const GraphPropValues *v, int row) {
  if (row < 0 || row >= GRAPH_PROP_COUNT) return false;
  /* The angle is on no screen axis, so it has no pixels to sample by. */
  if (v->param == GRAPH_ANGLE && (row == GRAPH_PROP_SAMPLING || row == GRAPH_PROP_PIXELS_PER_SAMPLE)) return false;
  if (v->param == GRAPH_ANGLE && row == GRAPH_PROP_SAMPLES) return true;
  /* Any sampling but variable samples a fixed number. */
  int view = v->type != 0 ? SHOWN_3D : v->sampling == GRAPH_VIEW_VARIABLE ? SHOWN_2D_VARIABLE : SHOWN_2D_FIXED;
  return (row_views[row] & view) != 0;
}
