/* The application's own command events and the helpers that send them.

   Panels never call the frame: they announce changes with a
   GraphUpdateEvent that propagates up the window hierarchy to MainFrame;
   list items ask their list to remove or copy them; colour chips and
   equation editors tell their function panel. */
#ifndef VANTREL_UI_EVENTS_H
#define VANTREL_UI_EVENTS_H

#include <wx/event.h>
#include <wx/window.h>

/* Update kinds of a GraphUpdateEvent. ORDER UPDATE: the frame's
   dispatcher table has a row per kind, indexed by it. */
enum {
  UPDATE_REPAINT = 1,     /* repaint only */
  UPDATE_MODE = 2,        /* view mode changed: re-read the viewport */
  UPDATE_VIEW = 3,        /* view settings changed */
  UPDATE_VIEW_MOUSE = 4,  /* view changed by the mouse */
  UPDATE_DEFINITIONS = 5, /* definitions changed */
  UPDATE_FUNCTIONS = 6,   /* functions changed */
};

wxDECLARE_EVENT(EVT_GRAPH_UPDATE_TYPE, wxCommandEvent);
wxDECLARE_EVENT(EVT_ITEM_REMOVE_TYPE, wxCommandEvent);
wxDECLARE_EVENT(EVT_ITEM_COPY_TYPE, wxCommandEvent);
wxDECLARE_EVENT(EVT_COLOUR_CHANGED_TYPE, wxCommandEvent);
wxDECLARE_EVENT(EVT_EQUATION_CHANGED_TYPE, wxCommandEvent);

#define EVT_GRAPH_UPDATE_RANGE(id1, id2, fn) \
  wx__DECLARE_EVT2(EVT_GRAPH_UPDATE_TYPE, id1, id2, wxCommandEventHandler(fn))
#define EVT_ITEM_REMOVE(id, fn) wx__DECLARE_EVT1(EVT_ITEM_REMOVE_TYPE, id, wxCommandEventHandler(fn))
#define EVT_ITEM_COPY(id, fn) wx__DECLARE_EVT1(EVT_ITEM_COPY_TYPE, id, wxCommandEventHandler(fn))
#define EVT_CHIP_COLOUR_CHANGED(id, fn) wx__DECLARE_EVT1(EVT_COLOUR_CHANGED_TYPE, id, wxCommandEventHandler(fn))
#define EVT_EQUATION_CHANGED(id, fn) wx__DECLARE_EVT1(EVT_EQUATION_CHANGED_TYPE, id, wxCommandEventHandler(fn))

/* Sends a GraphUpdateEvent of the kind from sender (its id, itself as the
   event object) through sender's own handler, so it climbs to the frame. */
void SendGraphUpdate(wxWindow *sender, int kind);

/* Sends an item request (EVT_ITEM_REMOVE_TYPE or EVT_ITEM_COPY_TYPE) from
   item; it climbs to the list that holds the item. */
void SendItemRequest(wxWindow *item, wxEventType type);

#endif
