/* The graph properties panel: the property grid over the view settings. */
#include "graph_prop_panel.h"

#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include <climits>

#include "events.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(GraphPropPanel, wxPanel)
  EVT_PG_CHANGED(ID_PROPERTY_GRID, GraphPropPanel::OnPropertyGridChange) /* a row was edited */
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

static wxPGChoices FixedChoices(const char *const *names, int count) {
  // Each name gets its index in names as its value, so an enum row's value is the name's position;
  // names must hold at least count entries.
  wxPGChoices choices;
  for (int i = 0; i < count; i++) choices.Add(names[i], i);
  return choices;
}

// The labels come from props_param_name, but each choice's value is the record id itself, so
// reading the row gives back an id and not a position.
static wxPGChoices ParamChoices(const std::vector<int> &ids) {
  wxPGChoices choices;
  // One buffer serves every id, because each label is copied into a wxString by Add before the
  // next call writes over it.
  char buffer[16];
  for (int id : ids) choices.Add(props_param_name(id, buffer), id);
  return choices;
}

// The ids are in the order of settings->params; the same list both fills the choices and tells
// DoSetParamChoices whether the records changed.
static std::vector<int> RecordIds(const GraphViewSettings *settings) {
  std::vector<int> ids;
  for (const GraphAxisParam &p : settings->params) ids.push_back(p.id);
  return ids;
}

/* A screen axis shows one of the first records, never the polar angle. */
static wxPGChoices RowChoices(int row, const std::vector<int> &ids) {
  // The parameter row offers every record.
  if (row == GRAPH_PROP_PARAMETER) return ParamChoices(ids);
  // Other parameter rows offer only the first GRAPH_VIEW_AXIS_PARAMS records, so ids must hold at
  // least that many. For example, with ids {3, 5, 8, 9} and two axis params, an axis row offers
  // only 3 and 5.
  return ParamChoices(std::vector<int>(ids.begin(), ids.begin() + GRAPH_VIEW_AXIS_PARAMS));
}

GraphPropPanel::GraphPropPanel(wxWindow *parent, GraphViewSettings *settings)
    : wxPanel(parent, ID_GRAPH_PROPS, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      settings_(settings) {
  grid_ = new wxPropertyGrid(this, ID_PROPERTY_GRID, wxDefaultPosition, wxDefaultSize, wxPG_HIDE_MARGIN);
  grid_->SetMinSize(wxSize(200, 150));

  // This is set before the rows are built, so a later DoSetParamChoices compares against the ids
  // the choices actually hold.
  param_ids_ = RecordIds(settings_);
  // The mode and sampling choices are built once and shared by every row of their kind.
  wxPGChoices modes = FixedChoices(props_mode_names, GRAPH_VIEW_MODE_COUNT);
  wxPGChoices sampling = FixedChoices(props_sampling_names, 2);
  // The rows are made in props_rows order, so rows_[i] and props_rows[i] always describe the same
  // row.
  for (int i = 0; i < GRAPH_PROP_COUNT; i++) {
    const GraphPropRow &row = props_rows[i];
    wxPGProperty *p = nullptr;
    switch (row.kind) {
      case GRAPH_PROP_CATEGORY:
        p = new wxPropertyCategory(row.label, row.name);
        break;
      case GRAPH_PROP_MODE_CHOICE:
        p = new wxEnumProperty(row.label, row.name, modes);
        break;
      case GRAPH_PROP_PARAM_CHOICE: {
        wxPGChoices params = RowChoices(i, param_ids_);
        p = new wxEnumProperty(row.label, row.name, params);
        break;
      }
      case GRAPH_PROP_SAMPLING_CHOICE:
        p = new wxEnumProperty(row.label, row.name, sampling);
        break;
      case GRAPH_PROP_REAL:
        p = new wxFloatProperty(row.label, row.name, 0.0);
        break;
      case GRAPH_PROP_INT:
        p = new wxIntProperty(row.label, row.name, 0);
        break;
    }
    /* Rows after a category go into it. */
    rows_[i] = grid_->Append(p);
  }
  // Selects the first record so that LoadSettings reads a real id from the parameter row;
  // param_ids_ must not be empty.
  grid_->SetPropertyValue(rows_[GRAPH_PROP_PARAMETER], (long)param_ids_[0]);
  grid_->Bind(wxEVT_PAINT, &GraphPropPanel::OnGridPaint, this);

  wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid_, 1, wxEXPAND);
  SetSizer(sizer);

  LoadSettings();
}

void GraphPropPanel::LoadSettings() {
  // The selected record is read before the choices may be replaced, so props_refresh is asked for
  // the record the user had chosen.
  long selected = DoReadInt(GRAPH_PROP_PARAMETER);
  DoSetParamChoices();
  GraphPropValues values = props_refresh(settings_, (int)selected);
  DoShowValues(values);
  /* The mode may have changed elsewhere (the toolbar, a worksheet). */
  DoUpdateVisibility(values);
}

void GraphPropPanel::DoSetParamChoices() {
  std::vector<int> ids = RecordIds(settings_);
  // When the ids and their order are unchanged, the choices are kept and the rows' selections are
  // left alone.
  if (ids == param_ids_) return;
  param_ids_ = ids;
  for (int i = 0; i < GRAPH_PROP_COUNT; i++)
    if (props_rows[i].kind == GRAPH_PROP_PARAM_CHOICE) rows_[i]->SetChoices(RowChoices(i, param_ids_));
}

void GraphPropPanel::DoShowValues(const GraphPropValues &values) {
  for (int i = 0; i < GRAPH_PROP_COUNT; i++) {
    const GraphPropRow &row = props_rows[i];
    // A row maps to a GraphPropValues field through int_value or real_value; rows with neither,
    // such as categories, are skipped.
    if (row.int_value)
      grid_->SetPropertyValue(rows_[i], (long)(values.*row.int_value));
    else if (row.real_value)
      grid_->SetPropertyValue(rows_[i], values.*row.real_value);
  }
}

// The value may arrive as a longlong variant or as a long. A null value counts as 0. Out-of-range
// entries are clamped: 3000000000 becomes 2147483647.
long GraphPropPanel::DoReadInt(int row) const {
  wxVariant value = rows_[row]->GetValue();
  long long n = 0;
  if (value.GetType() == "longlong")
    n = value.GetLongLong().GetValue();
  else if (!value.IsNull())
    n = value.GetLong();
  /* Settings hold ints: a larger entry counts as the nearest int. */
  return (long)(n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n);
}

GraphPropValues GraphPropPanel::DoReadValues() const {
  // Zeroing keeps the fields that no row fills at 0.
  GraphPropValues values = {};
  for (int i = 0; i < GRAPH_PROP_COUNT; i++) {
    const GraphPropRow &row = props_rows[i];
    if (row.int_value)
      values.*row.int_value = (int)DoReadInt(i);
    else if (row.real_value)
      values.*row.real_value = rows_[i]->GetValue().GetDouble();
  }
  return values;
}

void GraphPropPanel::DoUpdateVisibility(const GraphPropValues &values) {
  for (int i = 0; i < GRAPH_PROP_COUNT; i++) {
    bool shown = props_row_shown(&values, i);
    // A row is hidden or shown only when its state differs from what props_row_shown asks for.
    if (grid_->IsPropertyShown(rows_[i]) != shown) grid_->HideProperty(rows_[i], !shown);
  }
}

void GraphPropPanel::OnPropertyGridChange(wxPropertyGridEvent &event) {
  // The edit is announced before anything is stored.
  SendEdit(this, "Graph Properties");
  wxPGProperty *changed = event.GetProperty();
  if (!changed) return;
  if (changed == rows_[GRAPH_PROP_PARAMETER]) {
    /* Only shows another record: nothing to store or announce. */
    LoadSettings();
    return;
  }
  // Every row is read back, not just the changed one, so props_store sees the whole set of values.
  GraphPropValues values = DoReadValues();
  props_store(&values, settings_);
  /* Shows what was stored: a range in order, a refused grid ratio as it was. */
  LoadSettings();
  // Only the Type row asks for a mode update; every other edit asks for a view update.
  SendGraphUpdate(this, changed == rows_[GRAPH_PROP_TYPE] ? UPDATE_MODE : UPDATE_VIEW);
}

void GraphPropPanel::OnGridPaint(wxPaintEvent &event) {
  // SetSplitterLeft fits the label column once, at the first paint, when the grid has a size;
  // later paints leave the splitter where it is.
  if (!splitter_fitted_) {
    splitter_fitted_ = true;
    grid_->SetSplitterLeft();
  }
  // Skipping lets the grid paint itself.
  event.Skip();
}
