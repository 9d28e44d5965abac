/* The slider list: its document entries and item panels. */
#include "var_list_panel.h"

#include "events.h"
#include "ids.h"
#include "var_slider_panel.h"

// ----------------------------------------------------------------------------
// constants
// ----------------------------------------------------------------------------

static const int kPlayTimer = wxID_HIGHEST + 61;
static const int kStepMilliseconds = 25; /* 40 steps a second */
/* A longer pause (a modal dialog, a slow rebuild) moves on by this much
   at most, so the value does not leap. */
static const double kLongestStep = 0.5;

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

VarListPanel::VarListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet)
    : ListPanel(parent, ID_VAR_LIST, "New Variable Slider", "Add a new variable slider"), engine_(engine),
      worksheet_(worksheet), play_timer_(this, kPlayTimer) {
  Bind(wxEVT_TIMER, &VarListPanel::OnPlayTimer, this, kPlayTimer);
  Reload();
  FitToContent();
}

bool VarListPanel::MakesWindowsWhenSeen() const { return true; }

wxWindow *VarListPanel::CreateItem(wxWindow *parent, int number) { return new VarSliderPanel(parent, engine_, worksheet_, number, this); }

bool VarListPanel::ShowItemAgain(wxWindow *item, int) {
  static_cast<VarSliderPanel *>(item)->ShowItem();
  return true;
}

int VarListPanel::DocAppend(int number) {
  worksheet_add_slider(worksheet_, number);
  return worksheet_->sliders.entries.back().number;
}

void VarListPanel::DocRemove(int number) { worksheet_remove(worksheet_->sliders, number); }

std::vector<int> VarListPanel::DocNumbers() const { return worksheet_numbers(worksheet_->sliders); }

bool VarListPanel::IsPlaying() const {
  /* A slider whose window waits to be seen cannot be playing. */
  for (int i = 0; i < ItemCount(); i++)
    if (MadeWindow(i) && static_cast<VarSliderPanel *>(MadeWindow(i))->IsPlaying()) return true;
  return false;
}

bool VarListPanel::PauseAll() {
  bool played = IsPlaying();
  for (int i = 0; i < ItemCount(); i++)
    if (MadeWindow(i)) static_cast<VarSliderPanel *>(MadeWindow(i))->Pause();
  PlayingChanged();
  return played;
}

void VarListPanel::ForgetPlaySettings() {
  for (auto &entry : play_settings_) entry.second = Animation();
}

void VarListPanel::PlayingChanged() {
  bool playing = IsPlaying();
  if (playing == play_timer_.IsRunning()) return;
  if (playing) {
    last_step_ = std::chrono::steady_clock::now();
    play_timer_.Start(kStepMilliseconds);
  } else {
    play_timer_.Stop();
  }
  /* The stop makes the step at once: the handler that paused goes on to
     its own edit. It also records what was played after a thumb release
     ended the drag early. */
  SendDrag(this, playing ? DocEditEvent::kDragBegin : DocEditEvent::kDragEnded, "Slider Change");
}

/* Removed sliders and those of a worksheet replaced since are no items any
   more: only the items listed now move. */
void VarListPanel::OnPlayTimer(wxTimerEvent &) {
  auto now = std::chrono::steady_clock::now();
  double dt = std::chrono::duration<double>(now - last_step_).count();
  last_step_ = now;
  if (dt > kLongestStep) dt = kLongestStep;
  bool moved = false;
  for (int i = 0; i < ItemCount(); i++)
    if (MadeWindow(i) && static_cast<VarSliderPanel *>(MadeWindow(i))->Advance(dt)) moved = true;
  if (moved) SendGraphUpdate(this, UPDATE_DEFINITIONS);
  PlayingChanged(); /* stops the timer when none plays any more */
}
