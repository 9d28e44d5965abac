/* The function panel: its controls, the document edits and the graph build. */
#include "func_panel.h"

#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include "equation_panel.h"
#include "events.h"
#include "icons.h"
#include "ids.h"
#include "log_streams.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(FuncPanel, wxPanel)
  EVT_CHIP_COLOUR_CHANGED(ID_COLOUR_CHIP, FuncPanel::OnChipColourChanged)
  EVT_EQUATION_CHANGED(ID_EQUATION, FuncPanel::OnEquationChanged)
  EVT_CHECKBOX(ID_FUNC_SHOW, FuncPanel::OnShowClicked)
  EVT_BUTTON(ID_FUNC_REMOVE, FuncPanel::OnRemoveClicked)
  EVT_BUTTON(ID_FUNC_COPY, FuncPanel::OnCopyClicked)
  EVT_BUTTON(ID_FUNC_SHOW_PROPS, FuncPanel::OnShowPropsClicked)
  EVT_BUTTON(ID_FUNC_HIDE_PROPS, FuncPanel::OnHidePropsClicked)
  EVT_PG_CHANGED(ID_PROPERTY_GRID, FuncPanel::OnPropertyGridChanged) /* kind, setup or wireframe */
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

/* Document texts are UTF-8; bytes that are not (a worksheet written
   elsewhere) are shown as Latin-1 rather than lost. */
static wxString FromDoc(const std::string &text) {
  // Valid UTF-8 of non-empty text never decodes to an empty string, so an empty result from
  // non-empty bytes means the decoding failed.
  wxString shown = wxString::FromUTF8(text);
  if (shown.empty() && !text.empty()) shown = wxString::From8BitData(text.c_str());
  return shown;
}

static std::string ToDoc(const wxString &text) { return std::string(text.utf8_str()); }

// A bool property becomes a checkbox; any other becomes an enum whose values equal the choice
// indices 0 to count-1, so reading it back as a long gives the index the item stores.
static wxPGProperty *NewProperty(const FuncPropertyDef &def, int value) {
  wxString name = def.name;
  if (def.choices == FUNC_CHOICE_BOOL) return new wxBoolProperty(name, name, value != 0);
  wxArrayString labels;
  wxArrayInt values;
  for (int i = 0; i < func_choice_count(def.choices); i++) {
    labels.Add(func_choice_name(def.choices, i));
    values.Add(i);
  }
  return new wxEnumProperty(name, name, labels, values, value);
}

FuncPanel::FuncPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, int number)
    : wxPanel(parent, ID_FUNC_LIST, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine),
      worksheet_(worksheet),
      number_(number),
      graph_(graph_create()) {
  // When the number is not in the worksheet, the controls start from a freshly initialised item
  // instead of reading through a null pointer.
  FuncItem fresh;
  func_item_init(&fresh, number, 0);
  const FuncItem &item = Item() ? *Item() : fresh;
  if (graph_) func_set_constant_colour(graph_.get(), item.colour);

  show_ = new wxCheckBox(this, ID_FUNC_SHOW, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "check");
  show_->SetValue(item.shown);
  show_->SetToolTip("show or hide function");

  chip_ = new ColourChip(this, wxColour(item.colour.red, item.colour.green, item.colour.blue));
  // The chip is a square as tall as the normal font; a font that reports no pixel height falls
  // back to the character height.
  int side = wxNORMAL_FONT->GetPixelSize().GetHeight();
  if (side <= 0) side = GetCharHeight();
  chip_->SetMinSize(wxSize(side, side));
  chip_->SetToolTip("Set function colour");

  name_ = new wxTextCtrl(this, wxID_ANY, FromDoc(item.name), wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "text");
  name_->Bind(wxEVT_TEXT, &FuncPanel::OnNameChanged, this);

  /* The header row's buttons, left to right after the name. */
  static const struct {
    wxWindowID id;
    const IconData *icon;
    const char *tooltip;
    // The member pointer lets one table both create the buttons and, below, add them to the header
    // row in the same order.
    wxBitmapButton *FuncPanel::*member;
  } header_buttons[] = {
      {ID_FUNC_SHOW_PROPS, &icon_show_props, "Show function properties", &FuncPanel::show_props_},
      {ID_FUNC_HIDE_PROPS, &icon_hide_props, "Hide function properties", &FuncPanel::hide_props_},
      {ID_FUNC_COPY, &icon_copy, "Create a copy of this function", &FuncPanel::copy_},
      {ID_FUNC_REMOVE, &icon_remove, "Remove function", &FuncPanel::remove_},
  };
  for (const auto &b : header_buttons) {
    wxBitmapButton *button = new wxBitmapButton(this, b.id, IconBitmap(*b.icon), wxDefaultPosition, wxDefaultSize,
                                                wxBORDER_NONE, wxDefaultValidator, "button");
    button->SetMinSize(wxSize(28, 28));
    button->SetToolTip(b.tooltip);
    this->*b.member = button;
  }
  hide_props_->Hide();

  // An editor is made for every equation slot; UpdateEquations shows only those the current kind
  // uses.
  for (EquationPanel *&e : equations_) e = new EquationPanel(this, engine);

  grid_ = new wxPropertyGrid(this, ID_PROPERTY_GRID, wxDefaultPosition, wxDefaultSize, wxPG_HIDE_MARGIN,
                             "wxPropertyGrid");
  grid_->Hide();
  FuncPropertyState state[FUNC_PROP_COUNT];
  func_item_properties(item, state);
  // Properties are appended in func_properties order; UpdateProperties and the change handler find
  // them by name, so each name must be unique.
  for (int p = 0; p < FUNC_PROP_COUNT; p++) grid_->Append(NewProperty(func_properties[p], state[p].value));

  wxBoxSizer *header = new wxBoxSizer(wxHORIZONTAL);
  header->Add(show_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  header->Add(chip_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  header->Add(name_, 1, wxALIGN_CENTER_VERTICAL);
  for (const auto &b : header_buttons) header->Add(this->*b.member, 0, wxALIGN_CENTER_VERTICAL);
  wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
  column->Add(header, 0, wxEXPAND);
  for (EquationPanel *e : equations_) column->Add(e, 0, wxEXPAND);
  column->Add(grid_, 0, wxEXPAND);
  wxBoxSizer *outer = new wxBoxSizer(wxHORIZONTAL);
  outer->Add(column, 1, wxEXPAND);
  SetSizer(outer);

  // UpdateProperties must run first so the hidden rows are set before DoFitGrid counts them, and
  // the grid is shown last, already fitted.
  bool grid_shown = item.grid_shown;
  UpdateProperties();
  DoFitGrid();
  UpdateEquations();
  if (grid_shown) DoShowGrid(true);
  outer->SetSizeHints(this);
}

// Looked up on every use by number, so a panel never holds a pointer into the worksheet across
// edits.
FuncItem *FuncPanel::Item() const { return worksheet_find(worksheet_->functions, number_); }

bool FuncPanel::IsFunctionShown() const {
  const FuncItem *item = Item();
  return item && item->shown;
}

void FuncPanel::UpdateProperties() {
  // The buttons follow the grid even when the item is gone.
  show_props_->Show(!grid_->IsShown());
  hide_props_->Show(grid_->IsShown());
  const FuncItem *item = Item();
  if (!item) return;
  /* Domain colouring colours by the value itself: the chip says so and rests. */
  bool chip = func_kind_uses_chip(item->kind);
  chip_->Enable(chip);
  chip_->SetToolTip(chip ? "Set function colour"
                         : "Not used: domain colouring shows the argument of w(z) as hue and its size as brightness");
  FuncPropertyState state[FUNC_PROP_COUNT];
  func_item_properties(*item, state);
  for (int p = 0; p < FUNC_PROP_COUNT; p++) {
    wxString name = func_properties[p].name;
    // The second argument hides when true, so a property the state marks unshown is hidden.
    grid_->HideProperty(name, !state[p].shown);
    grid_->SetPropertyLabel(name, state[p].label);
    if (func_properties[p].choices == FUNC_CHOICE_BOOL)
      grid_->SetPropertyValue(name, state[p].value != 0);
    else
      grid_->SetPropertyValue(name, (long)state[p].value);
  }
}

void FuncPanel::UpdateEquations() {
  FuncItem *item = Item();
  if (!item) return;
  FuncEquation layout[FUNC_EQUATIONS];
  func_item_equations(*item, layout);
  for (int e = 0; e < FUNC_EQUATIONS; e++) {
    // Equations the kind does not use keep their text in the item but are neither set up nor
    // defined.
    if (layout[e].shown) {
      equations_[e]->Setup(layout[e], func_item_text(*item, e));
      /* Setting the text defines the equation. */
      func_item_update_equation(item, e, engine_, &worksheet_->panel_symbols, &logMsgStream, &logErrStream);
      DoShowEquationState(e);
    }
    equations_[e]->Show(layout[e].shown);
  }
  // Showing or hiding editors changes the panel's height, so the list is laid out again.
  DoLayoutList();
}

bool FuncPanel::DoShowEquationState(int e) {
  const FuncItem *item = Item();
  if (!item) return false;
  equations_[e]->ShowFailed(item->failed[e]);
  return equations_[e]->ShowError(item->errors[e]);
}

bool FuncPanel::BuildGraph(GraphScene *scene) {
  FuncItem *item = Item();
  if (!item || !graph_) return false;
  /* A rebuild follows changed definitions: the equations are defined (and
     their types checked) again before the graph is made from them. */
  bool defined = func_item_define(item, engine_, &worksheet_->panel_symbols, &logMsgStream, &logErrStream);
  // The graph is built even when defining failed, since build runs before the && is evaluated; the
  // result is true only if both succeeded.
  bool ok = func_item_build_graph(item, graph_.get(), scene, engine_, &logErrStream) && defined;
  bool resized = false;
  // The call comes before the || so every equation's state is shown; with resized first, the calls
  // would stop after the first resize.
  for (int e = 0; e < FUNC_EQUATIONS; e++) resized = DoShowEquationState(e) || resized;
  if (resized) DoLayoutList();
  return ok;
}

void FuncPanel::DoFitGrid() {
  const FuncItem *item = Item();
  if (!item) return;
  int rows = func_item_visible_properties(*item);
  // Height is visible rows times row height plus 8, e.g. 3 rows of 20 px give 68; the width is
  // kept.
  grid_->SetMinSize(wxSize(grid_->GetMinSize().GetWidth(), rows * grid_->GetRowHeight() + 8));
}

void FuncPanel::DoShowGrid(bool show) {
  if (show) DoFitGrid();
  grid_->Show(show);
  show_props_->Show(!show);
  hide_props_->Show(show);
  DoLayoutList();
  /* The labels can only be fitted once the grid has its width. */
  if (show && first_show_) {
    grid_->SetSplitterLeft();
    first_show_ = false;
  }
}

void FuncPanel::DoLayoutList() {
  // Without a sizer there is nothing to lay out, so an early call does nothing.
  if (!GetSizer()) return;
  GetSizer()->SetSizeHints(this);
  Layout();
  // The parent list must reflow around this panel's new height.
  if (GetParent()) GetParent()->Layout();
}

void FuncPanel::OnChipColourChanged(wxCommandEvent &) {
  // Each handler announces its edit before changing the item, so that its label names the undo
  // step.
  SendEdit(this, "Colour Change");
  FuncItem *item = Item();
  if (!item) return;
  wxColour colour = chip_->GetColour();
  item->colour = FuncColour{colour.Red(), colour.Green(), colour.Blue()};
  if (graph_) func_set_constant_colour(graph_.get(), item->colour);
  SendGraphUpdate(this, UPDATE_FUNCTIONS);
}

void FuncPanel::OnEquationChanged(wxCommandEvent &event) {
  // The key joins keystrokes in one equation into one step; typing in another equation of the same
  // panel gives a different key.
  SendEdit(this, "Typing", EditKey(this, event.GetEventObject()));
  FuncItem *item = Item();
  if (!item) return;
  for (int e = 0; e < FUNC_EQUATIONS; e++) {
    if (event.GetEventObject() != equations_[e]) continue;
    // func_item_text yields an assignable reference, so this writes the text into the item.
    func_item_text(item, e) = equations_[e]->GetText();
    /* A shown function is rebuilt at once, which updates the equation: a
       second update here would only log each message twice. */
    if (item->shown) continue;
    func_item_update_equation(item, e, engine_, &worksheet_->panel_symbols, &logMsgStream, &logErrStream);
    if (DoShowEquationState(e)) DoLayoutList();
  }
  // The update is sent whether or not the function is shown.
  SendGraphUpdate(this, UPDATE_FUNCTIONS);
}

void FuncPanel::OnShowClicked(wxCommandEvent &) {
  SendEdit(this, "Show Function");
  FuncItem *item = Item();
  if (!item) return;
  item->shown = show_->GetValue();
  SendGraphUpdate(this, UPDATE_FUNCTIONS);
}

void FuncPanel::OnNameChanged(wxCommandEvent &) {
  SendEdit(this, "Typing", EditKey(this, name_));
  FuncItem *item = Item();
  // A name change announces an edit but sends no graph update.
  if (item) item->name = ToDoc(name_->GetValue());
}

void FuncPanel::OnRemoveClicked(wxCommandEvent &) { SendItemRequest(this, EVT_ITEM_REMOVE_TYPE); }

void FuncPanel::OnCopyClicked(wxCommandEvent &) { SendItemRequest(this, EVT_ITEM_COPY_TYPE); }

void FuncPanel::OnShowPropsClicked(wxCommandEvent &) {
  SendEdit(this, "Function Change");
  FuncItem *item = Item();
  // The grid is shown or hidden even if the item is gone.
  if (item) item->grid_shown = true;
  DoShowGrid(true);
}

void FuncPanel::OnHidePropsClicked(wxCommandEvent &) {
  SendEdit(this, "Function Change");
  FuncItem *item = Item();
  if (item) item->grid_shown = false;
  DoShowGrid(false);
}

void FuncPanel::OnPropertyGridChanged(wxPropertyGridEvent &event) {
  SendEdit(this, "Function Properties");
  wxPGProperty *property = event.GetProperty();
  FuncItem *item = Item();
  if (!property || !item) return;
  wxVariant value = property->GetValue();
  if (value.IsNull()) return;
  // Bool properties hold a "bool" variant; enum ones hold the choice index as a long.
  long v = value.GetType() == "bool" ? (value.GetBool() ? 1 : 0) : value.GetLong();
  // A value the item rejects changes nothing more, though the edit was already announced.
  if (!func_item_set_property(item, ToDoc(property->GetName()), (int)v)) return;
  // A changed property can change which properties and equations the kind uses, so the grid is
  // refreshed and refitted before the equations are set up again.
  UpdateProperties();
  DoFitGrid();
  UpdateEquations();
  SendGraphUpdate(this, UPDATE_FUNCTIONS);
}

