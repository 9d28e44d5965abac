/* The slider panel: binding its variable, the range fields and the slider. */
#include "var_slider_panel.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "events.h"
#include "icons.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VarSliderPanel, wxPanel)
  EVT_TEXT(VarSliderPanel::ID_NAME, VarSliderPanel::OnNameChanged)
  EVT_TEXT(VarSliderPanel::ID_VALUE, VarSliderPanel::OnValueChanged)
  EVT_TEXT(VarSliderPanel::ID_LOW, VarSliderPanel::OnRangeChanged)
  EVT_TEXT(VarSliderPanel::ID_HIGH, VarSliderPanel::OnRangeChanged)
  EVT_COMMAND_SCROLL(VarSliderPanel::ID_SLIDER, VarSliderPanel::OnSliderMoved)  /* every scroll event */
  EVT_BUTTON(VarSliderPanel::ID_REMOVE, VarSliderPanel::OnRemove)
  EVT_BUTTON(VarSliderPanel::ID_PLAY, VarSliderPanel::OnPlay)          /* Play or Pause */
  EVT_TEXT(VarSliderPanel::ID_SPEED, VarSliderPanel::OnSpeed)            /* seconds per sweep */
  EVT_CHOICE(VarSliderPanel::ID_MODE, VarSliderPanel::OnMode)            /* Loop or Bounce */
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

/* The text of a field as the engine reads it. */
static std::string FieldText(const wxTextCtrl *field) { return field->GetValue().ToStdString(); }

static bool ParseField(const wxTextCtrl *field, double *value) { return slider_parse(FieldText(field), value); }

VarSliderPanel::VarSliderPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, int number,
                               SliderPlayer *player)
    : wxPanel(parent, ID_FUNC_LIST, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      engine_(engine), worksheet_(worksheet), number_(number), player_(player),
      animation_(player ? player->PlaySettings(number) : &own_animation_) {
  auto text = [this](int id, const wxString &value, long style) {
    return new wxTextCtrl(this, id, value, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, "text");
  };
  name_ = text(ID_NAME, wxEmptyString, 0);
  value_ = text(ID_VALUE, wxEmptyString, 0);
  slider_ = new wxSlider(this, ID_SLIDER, SLIDER_POSITIONS / 2, 0, SLIDER_POSITIONS, wxDefaultPosition,
                         wxDefaultSize, wxSL_HORIZONTAL, wxDefaultValidator, "slider");
  low_ = text(ID_LOW, "0.0", 0);
  high_ = text(ID_HIGH, "1.0", wxTE_RIGHT);
  wxBitmapButton *remove = new wxBitmapButton(this, ID_REMOVE, IconBitmap(icon_remove), wxDefaultPosition,
                                              wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, "button");
  remove->SetMinSize(wxSize(28, 28));

  const int label_flags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT;
  wxFlexGridSizer *grid = new wxFlexGridSizer(3);
  grid->AddGrowableCol(2);
  grid->Add(new wxStaticText(this, wxID_ANY, "Variable:"), 0, label_flags, 5);
  grid->Add(name_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(remove, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxStaticText(this, wxID_ANY, "Value:"), 0, label_flags, 5);
  grid->Add(value_, 0, wxALIGN_CENTER_VERTICAL);
  wxBoxSizer *names = new wxBoxSizer(wxHORIZONTAL);
  names->Add(grid, 1, wxEXPAND);

  wxBoxSizer *range = new wxBoxSizer(wxHORIZONTAL);
  range->Add(low_, 0);
  range->AddStretchSpacer();
  range->Add(high_, 0);

  error_ = new ErrorLine(this);

  /* Play, the sweep time and the mode; they are not saved with the
     worksheet (they last for the session). */
  play_ = new wxButton(this, ID_PLAY, "Play", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator,
                       "button");
  play_->SetToolTip("Run the value from low to high");
  /* Wide enough for either label. */
  wxSize fit = play_->GetBestSize();
  play_->SetLabel("Pause");
  play_->SetMinSize(wxSize(std::max(fit.x, play_->GetBestSize().x), fit.y));
  play_->SetLabel("Play");
  speed_ = text(ID_SPEED, slider_format(animation_->seconds), wxTE_RIGHT);
  speed_->SetMinSize(wxSize(48, -1));
  speed_->SetToolTip(wxString::Format("Seconds from low to high (%g to %g)", ANIMATION_MIN_SECONDS,
                                      ANIMATION_MAX_SECONDS));
  const wxString modes[] = {"Loop", "Bounce"};
  mode_ = new wxChoice(this, ID_MODE, wxDefaultPosition, wxDefaultSize, 2, modes, 0, wxDefaultValidator, "choice");
  mode_->SetSelection(animation_->mode == ANIMATION_BOUNCE ? 1 : 0);
  mode_->SetToolTip("Loop: jump back to low at the end; Bounce: run back and forth");
  wxBoxSizer *play = new wxBoxSizer(wxHORIZONTAL);
  play->Add(play_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  play->Add(speed_, 0, wxALIGN_CENTER_VERTICAL);
  play->Add(new wxStaticText(this, wxID_ANY, "s/sweep"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  play->AddStretchSpacer();
  play->Add(mode_, 0, wxALIGN_CENTER_VERTICAL);

  wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
  column->Add(names, 0, wxEXPAND);
  column->Add(error_, 0, wxEXPAND | wxLEFT, 5);
  column->Add(slider_, 0, wxEXPAND);
  column->Add(range, 0, wxEXPAND);
  column->Add(play, 0, wxEXPAND | wxTOP, 2);
  SetSizer(column);

  /* A loaded worksheet's slider comes with its name and range, set in that
     order as text changes: it binds and shows the variable's value, then
     the saved range stands and only the value field is clamped into it
     (binding may have widened the fields to the value first). */
  ShowItem();
}

void VarSliderPanel::ShowItem() {
  SliderItem *item = Item();
  if (!item) return;
  const double low = item->low, high = item->high;
  /* Shown again after an undo, it starts from the fields of a new panel. */
  name_->ChangeValue(wxEmptyString);
  value_->ChangeValue(wxEmptyString);
  low_->ChangeValue("0.0");
  high_->ChangeValue("1.0");
  slider_->SetValue(SLIDER_POSITIONS / 2);
  variable_.clear();
  bound_ = false;
  name_->SetForegroundColour(wxNullColour);
  speed_->ChangeValue(slider_format(animation_->seconds));
  mode_->SetSelection(animation_->mode == ANIMATION_BOUNCE ? 1 : 0);
  if (error_->SetMessage(std::string())) {
    GetSizer()->SetSizeHints(this);
    Layout();
    if (GetParent()) GetParent()->Layout();
  }
  if (!item->name.empty()) {
    name_->ChangeValue(wxString(item->name));
    BindVariable();
  }
  low_->SetValue(slider_range_text(low));
  high_->SetValue(slider_range_text(high));
}

SliderItem *VarSliderPanel::Item() { return worksheet_find(worksheet_->sliders, number_); }

bool VarSliderPanel::DoReadRange(double *low, double *high) const {
  return ParseField(low_, low) && ParseField(high_, high);
}

void VarSliderPanel::BindVariable() {
  variable_ = FieldText(name_);
  SliderItem scratch;
  SliderItem *item = Item() ? Item() : &scratch;
  bound_ = slider_item_bind(item, engine_, variable_) != nullptr;
  if (bound_) ShowVariableValue();
  name_->SetForegroundColour(bound_ ? *wxBLACK : *wxRED);
  name_->Refresh();
  if (error_->SetMessage(item->error)) {
    GetSizer()->SetSizeHints(this);
    Layout();
    if (GetParent()) GetParent()->Layout();
  }
}

wxString VarSliderPanel::GetErrorLine() const { return error_->IsShown() ? error_->GetLabel() : wxString(); }

void VarSliderPanel::ShowVariableValue() {
  if (!bound_) return;
  double value = slider_variable_value(engine_, variable_);
  value_->ChangeValue(slider_format(value));
  SetSliderValue(value);
}

void VarSliderPanel::SetSliderValue(double x) {
  double low, high;
  if (!DoReadRange(&low, &high)) return;
  int moved = slider_widen(x, &low, &high);
  /* Raising the range fields' events: the document follows them. */
  if (moved & 1) low_->SetValue(slider_format(low));
  if (moved & 2) high_->SetValue(slider_format(high));
  slider_->SetValue(slider_position(x, low, high));
}

void VarSliderPanel::ClampValue() {
  double value, low, high;
  if (!ParseField(value_, &value) || !DoReadRange(&low, &high)) return;
  double clamped = slider_clamp(value, low, high);
  if (clamped != value) value_->ChangeValue(slider_format(clamped));
  slider_->SetValue(slider_position(clamped, low, high));
}

void VarSliderPanel::AssignValue(double v) { slider_assign_value(engine_, variable_, v); }

/* The text handlers announce their edit before they make it: a range field
   they widen announces an edit of its own, and the step takes the name and
   the field of the first. */
void VarSliderPanel::OnNameChanged(wxCommandEvent &) {
  SendEdit(this, "Typing", EditKey(this, name_));
  BindVariable();
}

void VarSliderPanel::OnValueChanged(wxCommandEvent &) {
  SendEdit(this, "Typing", EditKey(this, value_));
  double v;
  if (!ParseField(value_, &v)) return;
  /* A value typed by hand stands: the next step would overwrite it. */
  Pause();
  SetSliderValue(v);
  if (!bound_) return;
  AssignValue(v);
  SendGraphUpdate(this, UPDATE_DEFINITIONS);
}

void VarSliderPanel::OnRangeChanged(wxCommandEvent &event) {
  SendEdit(this, "Typing", EditKey(this, event.GetEventObject()));
  /* A field that does not hold a number leaves the stored end alone. */
  if (SliderItem *item = Item()) {
    ParseField(low_, &item->low);
    ParseField(high_, &item->high);
  }
  ClampValue();
}

void VarSliderPanel::OnSliderMoved(wxScrollEvent &event) {
  /* A thumb drag is one step, however many values it passes; a release
     always ends it. Every other move is a step, or joins a burst. */
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_SCROLL_THUMBTRACK)
    SendDrag(this, DocEditEvent::kDragBegin, "Slider Change");
  else if (type == wxEVT_SCROLL_THUMBRELEASE)
    SendDrag(this, DocEditEvent::kDragEnd);
  else
    SendDrag(this, type == wxEVT_SCROLL_CHANGED ? DocEditEvent::kDragEnd : DocEditEvent::kNoDrag, "Slider Change",
             EditKey(this, slider_));
  double low, high;
  if (!bound_ || !DoReadRange(&low, &high)) return;
  /* Taking the thumb takes over from playing. */
  Pause();
  double value = slider_value_at(slider_->GetValue(), low, high);
  value_->ChangeValue(slider_format(value));
  AssignValue(value);
  SendGraphUpdate(this, UPDATE_DEFINITIONS);
}

/* What it played is a step of its own before the removal's. */
void VarSliderPanel::OnRemove(wxCommandEvent &) {
  Pause();
  SendItemRequest(this, EVT_ITEM_REMOVE_TYPE);
}

void VarSliderPanel::Play() {
  double low, high, value;
  if (playing_ || !bound_ || !DoReadRange(&low, &high)) return;
  if (!ParseField(value_, &value)) value = slider_value_at(slider_->GetValue(), low, high);
  animation_start(animation_, value, low, high);
  playing_ = true;
  play_->SetLabel("Pause");
  play_->SetToolTip("Stop the value where it is");
  if (player_) player_->PlayingChanged();
}

void VarSliderPanel::Pause() {
  if (!playing_) return;
  playing_ = false;
  play_->SetLabel("Play");
  play_->SetToolTip("Run the value from low to high");
  if (player_) player_->PlayingChanged();
}

bool VarSliderPanel::Advance(double dt) {
  double low, high;
  if (!playing_) return false;
  if (!bound_ || !DoReadRange(&low, &high)) {
    Pause();
    return false;
  }
  animation_advance(animation_, dt);
  double value = animation_value(*animation_, low, high);
  /* As a slider move: the field and the slider without events, then the
     variable. */
  value_->ChangeValue(slider_format(value));
  slider_->SetValue(slider_position(value, low, high));
  AssignValue(value);
  return true;
}

void VarSliderPanel::OnPlay(wxCommandEvent &) {
  if (playing_)
    Pause();
  else
    Play();
}

/* A sweep time outside the limits is taken as the nearest limit. */
void VarSliderPanel::OnSpeed(wxCommandEvent &) {
  double seconds;
  if (ParseField(speed_, &seconds)) animation_set_seconds(animation_, seconds);
}

void VarSliderPanel::OnMode(wxCommandEvent &event) {
  animation_set_mode(animation_, event.GetSelection() == 1 ? ANIMATION_BOUNCE : ANIMATION_LOOP);
}
