/* VarListPanel: the "Sliders" page, the list of variable slider panels.

   Its items are VarSliderPanels over the document's slider items. */
#ifndef VANTREL_UI_VAR_LIST_PANEL_H
#define VANTREL_UI_VAR_LIST_PANEL_H

#include <wx/timer.h>

#include <chrono>
#include <map>

#include "doc/animation.h"
#include "doc/worksheet.h"
#include "engine/calc.h"
#include "list_panel.h"
#include "var_slider_panel.h"

/* It also plays the sliders: one timer for all, running only while one
   plays; each step moves every playing slider and then asks for one
   rebuild (as a slider move does), so several play at once. */
class VarListPanel : public ListPanel, public SliderPlayer {
 public:
  VarListPanel(wxWindow *parent, CalcEngine *engine, Worksheet *worksheet);

  /* True while a slider plays. */
  bool IsPlaying() const;
  /* Pauses every playing slider; true when one played. */
  bool PauseAll();

  Animation *PlaySettings(int number) override { return &play_settings_[number]; }
  /* A worksheet replaced (New, Open): its sliders start with the default
     speed and mode, not those of the sliders that had their numbers. */
  void ForgetPlaySettings();
  /* Everything played from when the first slider starts until the last
     one stops is one undo step: it announces the two as a drag. */
  void PlayingChanged() override;

 protected:
  wxWindow *CreateItem(wxWindow *parent, int number) override;
  bool ShowItemAgain(wxWindow *item, int number) override;
  bool MakesWindowsWhenSeen() const override;
  const char *ItemNoun() const override { return "Slider"; }
  int DocAppend(int number) override;
  void DocRemove(int number) override;
  std::vector<int> DocNumbers() const override;

 private:
  void OnPlayTimer(wxTimerEvent &event);

  CalcEngine *engine_; /* borrowed: the application's */
  Worksheet *worksheet_; /* borrowed: the frame's worksheet */
  wxTimer play_timer_;
  std::chrono::steady_clock::time_point last_step_;
  /* By item number: the panels are made again after an undo, the settings
     stay. They are not saved with the worksheet. Panels keep pointers to
     their entries, so entries are reset, never erased. */
  std::map<int, Animation> play_settings_;
};

#endif
