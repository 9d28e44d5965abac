/* The application's own command events. */
#include "events.h"

wxDEFINE_EVENT(EVT_GRAPH_UPDATE_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_ITEM_REMOVE_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_ITEM_COPY_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_COLOUR_CHANGED_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_EQUATION_CHANGED_TYPE, wxCommandEvent);

void SendGraphUpdate(wxWindow *sender, int kind) {
  wxCommandEvent event(EVT_GRAPH_UPDATE_TYPE, sender->GetId());
  event.SetEventObject(sender);
  event.SetInt(kind);
  sender->GetEventHandler()->ProcessEvent(event);
}

void SendItemRequest(wxWindow *item, wxEventType type) {
  wxCommandEvent event(type, item->GetId());
  event.SetEventObject(item);
  item->GetEventHandler()->ProcessEvent(event);
}
