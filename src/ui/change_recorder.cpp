/* Turns the user's edits inside the main frame into undo steps. */
#include "change_recorder.h"

#include <wx/event.h>
#include <wx/propgrid/propgrid.h>
#include <wx/window.h>

#include <cstdio>

#include "cli_cal_win.h"
#include "events.h"
#include "func_list_panel.h"
#include "func_panel.h"
#include "graph_prop_panel.h"
#include "graph_window.h"
#include "ids.h"
#include "lut_list_panel.h"
#include "lut_panel.h"
#include "main_frame.h"
#include "symbol_win.h"
#include "var_list_panel.h"
#include "var_slider_panel.h"

namespace {

/* Where in the frame an edit happened: the panel of one item (a function,
   bitmap or slider), else the list or pane that holds the window. */
struct Place {
  const char *noun = nullptr; /* "Function", "Bitmap", "Slider", ... */
  wxWindow *item = nullptr;   /* the item's panel, or the pane */
};

Place place_of(wxWindow *window) {
  for (wxWindow *w = window; w; w = w->GetParent()) {
    if (dynamic_cast<FuncPanel *>(w) || dynamic_cast<FuncListPanel *>(w)) return {"Function", w};
    if (dynamic_cast<LutPanel *>(w) || dynamic_cast<LutListPanel *>(w)) return {"Bitmap", w};
    if (dynamic_cast<VarSliderPanel *>(w) || dynamic_cast<VarListPanel *>(w)) return {"Slider", w};
    if (dynamic_cast<SymbolWin *>(w)) return {"Symbol", w};
    if (dynamic_cast<CliCalWin *>(w)) return {"Console", w};
    if (dynamic_cast<GraphPropPanel *>(w)) return {"Graph", w};
    if (dynamic_cast<GraphWindow *>(w)) return {"View", w};
    if (w->IsTopLevel()) break;
  }
  return {};
}

/* The burst key of one field: typing into it again soon is the same step. */
std::string field_key(const Place &place, const wxWindow *field) {
  char key[96];
  snprintf(key, sizeof key, "%s %p %p", place.noun, (const void *)place.item, (const void *)field);
  return key;
}

bool is_scroll(wxEventType type) {
  return type == wxEVT_SCROLL_TOP || type == wxEVT_SCROLL_BOTTOM || type == wxEVT_SCROLL_LINEUP ||
         type == wxEVT_SCROLL_LINEDOWN || type == wxEVT_SCROLL_PAGEUP || type == wxEVT_SCROLL_PAGEDOWN ||
         type == wxEVT_SCROLL_CHANGED || type == wxEVT_SLIDER;
}

bool is_return(const wxEvent &event) {
  const wxKeyEvent *key = dynamic_cast<const wxKeyEvent *>(&event);
  return key && (key->GetKeyCode() == WXK_RETURN || key->GetKeyCode() == WXK_NUMPAD_ENTER);
}

/* The frame a window belongs to; null for other top-level windows. */
MainFrame *frame_of(wxWindow *window) {
  for (wxWindow *w = window; w; w = w->GetParent())
    if (w->IsTopLevel()) return dynamic_cast<MainFrame *>(w);
  return nullptr;
}

}  // namespace

ChangeName change_name(const wxEvent &event, wxWindow *window) {
  wxEventType type = event.GetEventType();
  int id = event.GetId();
  if (type == wxEVT_MENU && id == ID_SYMBOL_REMOVE) return {"Remove Symbol", ""};
  if (type == wxEVT_CHOICE && id == ID_MODE_CHOICE) return {"Switch 2D/3D", ""};
  if (type == wxEVT_TOOL && id == ID_DEFAULT_VIEW) return {"View Change", ""};
  if (type == wxEVT_TOOL && id == ID_FIT_TO_GRAPHS) return {"View Change", ""};
  Place place = place_of(window);
  if (!place.noun) return {};
  const std::string noun = place.noun;
  if (noun == "View") {
    if (type == wxEVT_LEFT_UP) return {"View Change", ""};
    if (type == wxEVT_MOUSEWHEEL) return {"View Change", field_key(place, window)};
    return {};
  }
  if (noun == "Console")
    return type == wxEVT_TEXT_ENTER || (type == wxEVT_KEY_DOWN && is_return(event)) ? ChangeName{"Console", ""}
                                                                                      : ChangeName{};
  if (noun == "Symbol") {
    if (type == wxEVT_TEXT_ENTER || type == wxEVT_BUTTON)
      return {"Define Symbol", ""};
    return {};
  }
  /* Play settings are not part of the document; what playing changes is
     recorded when playing starts and stops (FilterEvent). */
  if (dynamic_cast<VarSliderPanel *>(window->GetParent()) &&
      (id == VarSliderPanel::ID_SPEED || id == VarSliderPanel::ID_MODE || id == VarSliderPanel::ID_PLAY))
    return {};
  if (type == wxEVT_TEXT || type == wxEVT_TEXT_ENTER) return {"Typing", field_key(place, window)};
  if (type == wxEVT_CHECKBOX) return {"Show " + noun, ""};
  if (type == EVT_COLOUR_CHANGED_TYPE) return {"Colour Change", ""};
  if (type == wxEVT_PG_CHANGED) return {noun == "Graph" ? "Graph Properties" : noun + " Properties", ""};
  if (is_scroll(type)) return {noun + " Change", field_key(place, window)};
  if (type == EVT_ITEM_REMOVE_TYPE) return {"Remove " + noun, ""};
  if (type == EVT_ITEM_COPY_TYPE) return {"Copy " + noun, ""};
  if (type == wxEVT_BUTTON) {
    if (id == ID_LIST_ADD) return {"Add " + noun, ""};
    if (id == ID_LUT_OPEN) return {"Add Bitmap", ""};
    if (id == ID_FUNC_SHOW_PROPS || id == ID_FUNC_HIDE_PROPS || id == ID_LUT_SHOW_PROPS || id == ID_LUT_HIDE_PROPS)
      return {noun + " Change", ""};
    return {}; /* remove and copy: named by the item's request */
  }
  return {};
}

ChangeRecorder::ChangeRecorder(MainFrame *frame) : frame_(frame) { wxEvtHandler::AddFilter(this); }

ChangeRecorder::~ChangeRecorder() { wxEvtHandler::RemoveFilter(this); }

int ChangeRecorder::FilterEvent(wxEvent &event) {
  wxEventType type = event.GetEventType();
  /* Cheap test first: most events are paint, idle and motion. */
  if (type == wxEVT_PAINT || type == wxEVT_IDLE || type == wxEVT_MOTION || type == wxEVT_UPDATE_UI ||
      type == wxEVT_SIZE || !frame_->IsRecording())
    return Event_Skip;
  /* While sliders play, every change is one step, as a drag is; it ends
     when the last one stops. */
  MainFrame *frame = frame_;
  auto end_playing_step = [frame] {
    frame->EndDrag();
    frame->RecordChange("Slider Change", ""); /* a thumb release may have ended it early */
  };
  if (type == EVT_SLIDERS_PLAYING_TYPE) {
    if (static_cast<wxCommandEvent &>(event).GetInt())
      frame->BeginDrag("Slider Change");
    else
      end_playing_step();
    return Event_Skip;
  }
  /* Commands that replace the document stop the sliders first, so that
     what they played is a step (Undo undoes it); saving keeps them playing
     but makes that step too. */
  int id = event.GetId();
  bool replaces = (type == wxEVT_MENU && (id == wxID_UNDO || id == wxID_REDO || id == wxID_NEW || id == wxID_OPEN ||
                                          id == wxID_EXIT)) ||
                  (type == wxEVT_CLOSE_WINDOW && event.GetEventObject() == frame_);
  bool saves = type == wxEVT_MENU && (id == wxID_SAVE || id == wxID_SAVEAS);
  VarListPanel *sliders = frame_->GetSliderList();
  if ((replaces || saves) && sliders && sliders->IsPlaying()) {
    if (replaces) {
      sliders->PauseAll(); /* its stop event ends the step */
    } else {
      end_playing_step();
      frame->BeginDrag("Slider Change");
    }
  }
  /* Not wxDynamicCast: it casts before it checks, which is undefined for
     an event of the application itself. */
  wxWindow *window = dynamic_cast<wxWindow *>(event.GetEventObject());
  bool popup = type == wxEVT_MENU && id == ID_SYMBOL_REMOVE;
  if (!popup && (!window || frame_of(window) != frame_)) return Event_Skip;
  /* A slider thumb drag is one step, however many values it passes. */
  if (type == wxEVT_SCROLL_THUMBTRACK) {
    if (dynamic_cast<VarSliderPanel *>(window->GetParent())) frame_->BeginDrag("Slider Change");
    return Event_Skip;
  }
  /* Whatever ends a drag, it is never left open. */
  if (type == wxEVT_SCROLL_THUMBRELEASE || type == wxEVT_SCROLL_CHANGED) {
    frame->CallAfter([frame] { frame->EndDrag(); });
  }
  ChangeName name = change_name(event, window);
  if (name.label.empty()) return Event_Skip;
  /* Recorded once the event has done its work. */
  frame->CallAfter([frame, name] { frame->RecordChange(name.label, name.key); });
  return Event_Skip;
}
