/* Graph properties: the rows of the "Graph" page as values (what the grid
   shows for the view settings and one chosen parameter record), loading
   them from the settings, storing them back, and which rows are shown.
   The panel only maps these to grid properties.

   Contract:
   - Grid ratios are shown as their reciprocal (vertical : horizontal). A
     shown ratio whose reciprocal is not a positive finite number (0, a
     negative, infinite or NaN value) is refused: the settings keep their
     ratio and the next load shows it again.
   - Storing values that a load just gave changes nothing (no rounding
     drift, also for ranges and ratios that came from a file as they are).
   - Max below Min stores the same range as the ordered pair.
   - A number of samples or of pixels per sample typed outside what the
     drawing uses is stored clamped to it (PROPS_MIN_SAMPLES...), so the
     next load shows the value in use; an unchanged value is kept as it is. */
#ifndef VANTREL_DOC_GRAPH_PROPS_H
#define VANTREL_DOC_GRAPH_PROPS_H

#include "doc/view.h"

/* The rows of the grid, top to bottom. ORDER GRAPH_PROP */
enum {
  GRAPH_PROP_TYPE,
  GRAPH_PROP_GRID_RATIO,
  GRAPH_PROP_DEFAULT_GRID_RATIO,
  GRAPH_PROP_AXES,
  GRAPH_PROP_AXIS1,
  GRAPH_PROP_AXIS2,
  GRAPH_PROP_AXIS3,
  GRAPH_PROP_PARAMETERS,
  GRAPH_PROP_PARAMETER,
  GRAPH_PROP_MIN,
  GRAPH_PROP_MAX,
  GRAPH_PROP_DEFAULT_MIN,
  GRAPH_PROP_DEFAULT_MAX,
  GRAPH_PROP_SAMPLING,
  GRAPH_PROP_PIXELS_PER_SAMPLE,
  GRAPH_PROP_SAMPLES,
  GRAPH_PROP_COUNT
};

/* What the drawing uses: at least one interval, at most what the view
   hands the scene; a sample every 1 to 1000 pixels. */
enum {
  PROPS_MIN_SAMPLES = 2,
  PROPS_MAX_SAMPLES = GRAPH_VIEW_MAX_SAMPLES,
  PROPS_MIN_PIXELS_PER_SAMPLE = 1,
  PROPS_MAX_PIXELS_PER_SAMPLE = 1000,
};

/* What a row edits. */
enum GraphPropKind {
  GRAPH_PROP_CATEGORY,    /* a heading: no value */
  GRAPH_PROP_MODE_CHOICE, /* "2D" = 0, "3D" = 1 */
  GRAPH_PROP_PARAM_CHOICE, /* the parameter records, valued by component id */
  GRAPH_PROP_SAMPLING_CHOICE, /* "fixed" = 0, "variable" = 1 */
  GRAPH_PROP_REAL,
  GRAPH_PROP_INT,
};

/* The values of the rows as the grid shows them. */
struct GraphPropValues {
  int type;                  /* 3D flag of the current mode: 0 "2D", 1 "3D" */
  double grid_ratio;         /* reciprocal of the settings' grid ratio */
  double default_grid_ratio; /* reciprocal of the default grid ratio */
  int axis1;                 /* component shown horizontally */
  int axis2;                 /* vertically */
  int axis3;                 /* in depth */
  int param;                 /* component id of the record the rows below show */
  double min;
  double max;
  double default_min;
  double default_max;
  int sampling;              /* GRAPH_VIEW_FIXED or GRAPH_VIEW_VARIABLE */
  int pixels_per_sample;
  int samples;
};

/* One row: its property name, label, kind and the value it shows (exactly
   one of the two fields for a valued row, none for a category). */
struct GraphPropRow {
  const char *name;
  const char *label;
  GraphPropKind kind;
  int GraphPropValues::*int_value;
  double GraphPropValues::*real_value;
};

extern const GraphPropRow props_rows[GRAPH_PROP_COUNT];

/* Labels of the fixed choices, indexed by their value. */
extern const char *const props_mode_names[GRAPH_VIEW_MODE_COUNT];
extern const char *const props_sampling_names[2];

/* The choice label of a parameter record: its component's name, or its id
   as a number when it is no component. */
const char *props_param_name(int id, char buffer[16]);

/* The rows for the settings, showing the record of component selected
   (the first record if none has it; param then names the record shown). */
GraphPropValues props_refresh(const GraphViewSettings *settings, int selected);

/* Writes the rows into the settings: the mode whose 3D flag is type (mode
   0 when none), the grid ratios (see the contract), the axes into the map
   of the mode that was current before (so a change of type keeps the old
   mode's axes), then the sampling and the ranges of record param. */
void props_store(const GraphPropValues *values, GraphViewSettings *settings);

/* Whether row is shown for the values: in 3D no grid ratios, no sampling
   choice, no pixels per sample, but depth and the number of samples; in
   2D no depth, and of pixels per sample and number of samples the one
   the sampling uses; the angle's record shows its number of samples only. */
bool props_row_shown(const GraphPropValues *values, int row);

#endif
