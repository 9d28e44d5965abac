/* The application's own command events. */
#include "events.h"

#include <cstdio>

// Each wxDEFINE_EVENT gives one event type declared in events.h its value; EVT_DOC_EDIT_TYPE is
// typed with DocEditEvent, so its handlers receive the drag, label and key, while the others carry
// plain wxCommandEvents.
wxDEFINE_EVENT(EVT_GRAPH_UPDATE_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_ITEM_REMOVE_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_ITEM_COPY_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_COLOUR_CHANGED_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_EQUATION_CHANGED_TYPE, wxCommandEvent);
wxDEFINE_EVENT(EVT_DOC_EDIT_TYPE, DocEditEvent);

DocEditEvent::DocEditEvent(int id, Drag drag, const std::string &label, const std::string &key)
    : wxCommandEvent(EVT_DOC_EDIT_TYPE, id), drag_(drag), label_(label), key_(key) {}

// ProcessEvent handles the event before returning, and command events pass on to parent windows,
// so the kind, carried in the event's int, reaches the frame within this call.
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

void SendDrag(wxWindow *sender, DocEditEvent::Drag drag, const std::string &label, const std::string &key) {
  DocEditEvent event(sender->GetId(), drag, label, key);
  event.SetEventObject(sender);
  sender->GetEventHandler()->ProcessEvent(event);
}

void SendEdit(wxWindow *sender, const std::string &label, const std::string &key) {
  SendDrag(sender, DocEditEvent::kNoDrag, label, key);
}

// Two pointers printed as text: the same item and field always give the same key, so edits of one
// field join a burst, while another field of that item gives a different key.
std::string EditKey(const wxWindow *item, const void *field) {
  char key[64];
  snprintf(key, sizeof key, "%p %p", (const void *)item, field);
  return key;
}
