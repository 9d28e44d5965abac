/* The bitmap panel: loading a file into its table, its choices and its name. */
#include "lut_panel.h"

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include "events.h"
#include "file_dialog.h"
#include "icons.h"
#include "ids.h"
#include "log_streams.h"

// ----------------------------------------------------------------------------
// constants
// ----------------------------------------------------------------------------

/* The editable properties: each is one of two choices, stored in a field
   of the item; the table flags are the sum of the three fields. */
struct ChoiceProperty {
  const char *label;
  const char *first;
  // Also the value shown when the panel has no item to read the choice from.
  int first_value;
  const char *second;
  int second_value;
  // A pointer to an int member of BitmapItem. The constructor reads it and OnGridChanged writes it
  // through item->*field, so this table is the only place that ties a grid row to a field.
  int BitmapItem::*field;
};

// The order here is the order of the grid rows that follow the three read-only rows. Each row's
// name is its label, and OnGridChanged matches against that name.
static const ChoiceProperty choice_properties[] = {
    {"UV Limits", "clamp", BITMAP_CLAMP, "wrap", BITMAP_WRAP, &BitmapItem::uv_limits},
    {"Filter", "point", BITMAP_POINT, "smooth", BITMAP_SMOOTH, &BitmapItem::filter},
    {"Unit Size", "pixel", BITMAP_PIXEL, "bitmap", BITMAP_WHOLE, &BitmapItem::unit_size},
};

/* The read-only properties. */
static const char kWidth[] = "Width";
static const char kHeight[] = "Height";
static const char kPixelFormat[] = "Pixel Format";

static const char kOpenWildcard[] = "Bitmap files (*.jpg;*.jpeg;*.png)|*.jpg;*jpeg;*.png";

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(LutPanel, wxPanel)
  EVT_BUTTON(ID_LUT_OPEN, LutPanel::OnOpenDlg)
  EVT_BUTTON(ID_LUT_SHOW_PROPS, LutPanel::OnPropsShow)
  EVT_BUTTON(ID_LUT_HIDE_PROPS, LutPanel::OnPropsHide)
  EVT_BUTTON(ID_LUT_REMOVE, LutPanel::OnRemove)
  EVT_PG_CHANGED(ID_PROPERTY_GRID, LutPanel::OnGridChanged)  /* a sampling choice was made */
  EVT_TEXT(ID_LUT_NAME, LutPanel::OnNameChanged)             /* every keystroke moves the binding */
  EVT_TEXT_ENTER(ID_LUT_NAME, LutPanel::OnNameChanged)
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

LutPanel::LutPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, int number, FileDialogs *dialogs)
    : wxPanel(parent, ID_LUT_LIST, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine), worksheet_(worksheet), dialogs_(dialogs), number_(number) {
  // wxTE_PROCESS_ENTER makes Enter raise EVT_TEXT_ENTER, which the event table also routes to
  // OnNameChanged.
  name_ = new wxTextCtrl(this, ID_LUT_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                         wxDefaultValidator, "text");
  wxBoxSizer *top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(name_, 1, wxALIGN_CENTER_VERTICAL);

  // member is null for buttons the panel never touches again. The show and hide buttons are kept
  // so that DoShowProperties can swap which one is visible.
  struct Button {
    int id;
    const IconData *icon;
    const char *tooltip;
    wxBitmapButton **member;
  } buttons[] = {
      {ID_LUT_OPEN, &icon_open_small, "Load a bitmap from file", nullptr},
      {ID_LUT_SHOW_PROPS, &icon_show_props, "Show bitmap properties", &show_button_},
      {ID_LUT_HIDE_PROPS, &icon_hide_props, "Hide bitmap properties", &hide_button_},
      {ID_LUT_REMOVE, &icon_remove, "Remove bitmap", nullptr},
  };
  for (const Button &b : buttons) {
    wxBitmapButton *button = new wxBitmapButton(this, b.id, IconBitmap(*b.icon), wxDefaultPosition, wxDefaultSize,
                                                wxBORDER_NONE, wxDefaultValidator, "button");
    button->SetMinSize(wxSize(28, 28));
    button->SetToolTip(b.tooltip);
    top->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    if (b.member) *b.member = button;
  }

  preview_ = new BitmapPanel(this);
  error_ = new ErrorLine(this);

  grid_ = new wxPropertyGrid(this, ID_PROPERTY_GRID, wxDefaultPosition, wxDefaultSize, wxPG_HIDE_MARGIN,
                             "wxPropertyGrid");
  // Width and Height start at 0 and stay 0 until DoShowImage finds an image.
  for (const char *label : {kWidth, kHeight}) grid_->Append(new wxIntProperty(label, label, 0));
  wxPGChoices formats;
  formats.Add("RGB", 0);
  formats.Add("RGBA", 1);
  // 0 is RGB and 1 is RGBA. DoShowImage picks 1 for any image whose bytes per pixel is not 3.
  grid_->Append(new wxEnumProperty(kPixelFormat, kPixelFormat, formats, 0));
  // These rows only display the image. They are read-only and also disabled, so the user cannot
  // change them.
  for (const char *label : {kWidth, kHeight, kPixelFormat}) {
    grid_->SetPropertyReadOnly(label);
    grid_->DisableProperty(label);
  }
  // This can be null when the number has no entry. Each choice row then starts at its first value.
  BitmapItem *item = Item();
  for (const ChoiceProperty &p : choice_properties) {
    wxPGChoices choices;
    choices.Add(p.first, p.first_value);
    choices.Add(p.second, p.second_value);
    grid_->Append(new wxEnumProperty(p.label, p.label, choices, item ? item->*p.field : p.first_value));
  }
  // The grid starts hidden. DoShowProperties, at the end of the constructor, shows it again when
  // the item's grid_shown is set.
  grid_->Hide();

  wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 0, wxEXPAND);
  column->Add(error_, 0, wxEXPAND | wxLEFT | wxBOTTOM, 4);
  column->Add(preview_, 0, wxALIGN_CENTER_HORIZONTAL);
  column->Add(grid_, 1, wxEXPAND);
  wxBoxSizer *box = new wxBoxSizer(wxHORIZONTAL);
  box->Add(column, 1, wxEXPAND);
  SetSizer(box);

  /* A loaded worksheet's item comes with its name, image and grid state. */
  if (item) name_->ChangeValue(item->name);
  DoShowImage();
  DoShowError();
  // Without an item the grid stays hidden.
  DoShowProperties(item && item->grid_shown);
}

// The item is found again on each call instead of being cached. Every caller checks for a null
// result before using it.
BitmapItem *LutPanel::Item() { return worksheet_find(worksheet_->bitmaps, number_); }

void LutPanel::DoShowImage() {
  BitmapItem *item = Item();
  const GraphImage *image = item ? item->image.get() : nullptr;
  preview_->SetImage(image);
  grid_->SetPropertyValue(kWidth, image ? image->width : 0);
  grid_->SetPropertyValue(kHeight, image ? image->height : 0);
  // For example, 3 bytes per pixel gives RGB (0), 4 gives RGBA (1), and no image gives RGB (0).
  grid_->SetPropertyValue(kPixelFormat, image && image->bytes_per_pixel != 3 ? 1 : 0);
}

void LutPanel::DoShowProperties(bool show) {
  // The state is stored in the item, so the constructor can restore the grid as it was for this
  // item.
  if (BitmapItem *item = Item()) item->grid_shown = show;
  grid_->Show(show);
  if (show) {
    int rows = 0;
    // The grid's minimum height comes from its visible rows. With 6 rows of 20 pixels it is 6 × 20
    // + 8 = 128.
    for (wxPropertyGridIterator it = grid_->GetIterator(wxPG_ITERATE_VISIBLE); !it.AtEnd(); ++it) rows++;
    grid_->SetMinSize(wxSize(grid_->GetSize().x, rows * grid_->GetRowHeight() + 8));
    // The splitter is placed only on the first show. Later shows leave it where it was.
    if (first_show_) {
      first_show_ = false;
      grid_->SetSplitterLeft();
    }
  }
  // Only one of the two buttons is visible at a time: show while the grid is hidden, hide while it
  // is shown.
  show_button_->Show(!show);
  hide_button_->Show(show);
  Layout();
  DoLayoutParent();
}

void LutPanel::DoLayoutParent() {
  wxWindow *parent = GetParent();
  if (!parent) return;
  parent->Layout();
  parent->FitInside(); /* the list scrolls over its grown or shrunk column */
}

void LutPanel::DoShowError() {
  BitmapItem *item = Item();
  // An item that is missing or has no error passes an empty string. The layout is redone only when
  // SetMessage returns true.
  if (error_->SetMessage(item ? item->error : std::string())) {
    Layout();
    DoLayoutParent();
  }
}

// A hidden error line gives an empty string.
wxString LutPanel::GetErrorLine() const { return error_->IsShown() ? error_->GetLabel() : wxString(); }

bool LutPanel::LoadBitmap(const wxString &path) {
  // The edit is announced before any check, so it is sent even when the item turns out to be
  // missing.
  SendEdit(this, "Add Bitmap");
  BitmapItem *item = Item();
  if (!item) return false;
  // Errors are written to logErrStream, so each one becomes an error record in the application's
  // log.
  bool loaded = bitmap_item_load_file(&worksheet_->bitmap_budget, item, engine_, std::string(path.fn_str()), &logErrStream);
  // The error line is refreshed before the failure return, so a failed load shows its reason under
  // the name.
  DoShowError();
  if (!loaded) return false;
  /* An empty name became the default one. */
  if (name_->GetValue().ToStdString() != item->name) name_->ChangeValue(item->name);
  DoShowImage();
  Layout();
  DoLayoutParent();
  Refresh();
  // Only a successful load announces changed definitions.
  SendGraphUpdate(this, UPDATE_DEFINITIONS);
  return true;
}

void LutPanel::OnOpenDlg(wxCommandEvent &) {
  wxLogError("Open bitmap");
  wxFileDialog *dialog;
  if (file_dialog_show(dialogs_, this, "Open bitmap", wxEmptyString, wxEmptyString, kOpenWildcard,
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST, &dialog) != wxID_OK) {
    wxLogError("Open bitmap cancelled");
    return;
  }
  wxLogError("Open bitmap");
  // The result is not used here. A failure has already been shown in the error line and the log.
  LoadBitmap(dialog->GetPath());
}

void LutPanel::OnPropsShow(wxCommandEvent &) {
  SendEdit(this, "Bitmap Change");
  DoShowProperties(true);
}

void LutPanel::OnPropsHide(wxCommandEvent &) {
  SendEdit(this, "Bitmap Change");
  DoShowProperties(false);
}

// The panel only sends a request. It does not remove anything from the document itself.
void LutPanel::OnRemove(wxCommandEvent &) { SendItemRequest(this, EVT_ITEM_REMOVE_TYPE); }

void LutPanel::OnGridChanged(wxPropertyGridEvent &event) {
  SendEdit(this, "Bitmap Properties");
  wxPGProperty *property = event.GetProperty();
  BitmapItem *item = Item();
  if (!property || !item) return;
  // Only a row whose name matches a label in choice_properties writes a field. Any other property
  // still goes on to reapply the flags and update the graph.
  for (const ChoiceProperty &p : choice_properties)
    if (property->GetName() == p.label) item->*p.field = (int)property->GetValue().GetLong();
  // The item's three fields are applied to the engine after every grid change.
  bitmap_item_apply_flags(*item, engine_);
  DoLayoutParent();
  Refresh();
  SendGraphUpdate(this, UPDATE_DEFINITIONS);
}

void LutPanel::OnNameChanged(wxCommandEvent &) {
  SendEdit(this, "Typing", EditKey(this, name_));
  BitmapItem *item = Item();
  if (!item) return;
  // The item is renamed on each change of the text, and every change announces new definitions.
  bitmap_item_rename(item, engine_, name_->GetValue().ToStdString());
  SendGraphUpdate(this, UPDATE_DEFINITIONS);
}

