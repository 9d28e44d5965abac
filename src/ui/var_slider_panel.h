/* VarSliderPanel: one slider item, a slider that drives one engine variable.

   The variable moves over the range of its two text fields; the panel
   edits a document SliderItem. */
#ifndef VANTREL_UI_VAR_SLIDER_PANEL_H
#define VANTREL_UI_VAR_SLIDER_PANEL_H

#include "error_line.h"
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "doc/animation.h"
#include "doc/worksheet.h"
#include "engine/calc.h"

/* What a slider panel needs from its list to play: the one timer, and the
   play settings, which outlive the panel (the panels are made again after
   an undo). */
class SliderPlayer {
 public:
  virtual ~SliderPlayer() = default;
  /* The settings and phase of item number; lives as long as the player. */
  virtual Animation *PlaySettings(int number) = 0;
  /* A panel started or stopped playing: the timer runs while one plays. */
  virtual void PlayingChanged() = 0;
};

/* One slider: the name field binds a variable (a symbol without
   parameters; the name turns red when it binds none), the value field and
   the slider's 101 positions over the range of the low and high fields
   redefine it. The item (doc->sliders, numbered number) holds the name
   and the range; it is looked up whenever it is needed. */
class VarSliderPanel : public wxPanel {
 public:
  /* The child controls, for finding them (FindWindow). */
  enum {
    ID_NAME = wxID_HIGHEST + 1,
    ID_VALUE,
    ID_LOW,
    ID_HIGH,
    ID_SLIDER,
    ID_REMOVE,
    ID_PLAY,  /* Play, and Pause while playing */
    ID_SPEED, /* seconds per sweep from low to high */
    ID_MODE,  /* Loop or Bounce */
  };

  /* player: the list that runs the timer; null: the panel cannot play. */
  VarSliderPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet, int number, SliderPlayer *player = nullptr);

  bool IsBound() const { return bound_; }
  /* Shows the document's item as a new panel for it would. */
  void ShowItem();
  /* Why the name binds no variable, as the line under the slider shows
     it; empty while hidden. */
  wxString GetErrorLine() const;

  /* Binds the variable the name field names and shows its value. */
  void BindVariable();
  /* Value field and slider from the bound variable's current value. */
  void ShowVariableValue();
  /* Widens the range to contain x and places the slider. */
  void SetSliderValue(double x);
  /* Clamps the value field into the range and places the slider. */
  void ClampValue();
  /* Redefines the bound variable as the constant v. */
  void AssignValue(double v);

  /* Playing: the value runs over the range (as set by the speed and mode
     controls) from the value shown. Play does nothing while unbound or
     while a range field holds no number; Pause leaves the value as it is. */
  bool IsPlaying() const { return playing_; }
  void Play();
  void Pause();
  /* The timer's step: moves a playing slider on by dt seconds as a slider
     move does (value field, slider, variable) but sends no update: the
     caller sends one for all the sliders it moved. False when it did not
     move (then it no longer plays if it cannot). */
  bool Advance(double dt);

 private:
  SliderItem *Item();
  bool DoReadRange(double *low, double *high) const;

  void OnNameChanged(wxCommandEvent &event);
  void OnValueChanged(wxCommandEvent &event);
  void OnRangeChanged(wxCommandEvent &event);
  void OnSliderMoved(wxScrollEvent &event);
  void OnRemove(wxCommandEvent &event);
  void OnPlay(wxCommandEvent &event);
  void OnSpeed(wxCommandEvent &event);
  void OnMode(wxCommandEvent &event);

  CalcEngine *engine_;
  Worksheet *worksheet_;
  int number_;
  /* The variable is found by its name at each use: a symbol removed
     elsewhere must not leave a dangling pointer here. */
  bool bound_ = false;
  std::string variable_;
  wxTextCtrl *name_;
  wxTextCtrl *value_;
  wxSlider *slider_;
  wxTextCtrl *low_;
  wxTextCtrl *high_;
  ErrorLine *error_; /* hidden while the name binds a variable or is empty */
  wxButton *play_;
  wxTextCtrl *speed_; /* seconds per sweep; ignored while not a number */
  wxChoice *mode_;
  SliderPlayer *player_;     /* borrowed: the list; may be null */
  Animation own_animation_;  /* without a player */
  Animation *animation_;     /* the player's settings, or own_animation_ */
  bool playing_ = false;

  wxDECLARE_EVENT_TABLE();
};

#endif
