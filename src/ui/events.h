/* The application's own command events and the helpers that send them.

   Panels never call the frame: they announce changes with a
   GraphUpdateEvent that propagates up the window hierarchy to MainFrame,
   and each edit of the document, where they make it, with a DocEditEvent
   that the frame turns into an undo step; list items ask their list to
   remove or copy them; colour chips and equation editors tell their
   function panel. */
#ifndef VANTREL_UI_EVENTS_H
#define VANTREL_UI_EVENTS_H

#include <wx/event.h>
#include <wx/window.h>

#include <string>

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

/* An edit of the document, sent by the window that makes it; it climbs to
   the frame, which records it as an undo step named label. Edits with the
   same burst key close together are one step (typing into one field, wheel
   turns); a drag's edits, from its begin to its end, are one step.

   Edits are recorded once the event that made them has been handled, in
   the order announced: the first names the step, and the later ones find
   nothing left to record. So a handler whose edit makes other windows
   announce theirs (a new slider fills in its range fields) announces its
   own before making it. */
class DocEditEvent : public wxCommandEvent {
 public:
  enum Drag {
    kNoDrag,    /* an edit: recorded once the event that made it is handled */
    kDragBegin, /* at once: what changes from now on is the drag's step */
    kDragEnd,   /* once the event that made it is handled: the step is made */
    kDragEnded, /* at once: the step is the document as it is now */
  };
  DocEditEvent(int id = 0, Drag drag = kNoDrag, const std::string &label = std::string(),
               const std::string &key = std::string());
  Drag GetDrag() const { return drag_; }
  /* The step's name. With a drag's end, that of a step of what changed
     outside the drag (if anything); empty: none. */
  const std::string &GetLabel() const { return label_; }
  /* Empty: never joins another edit. */
  const std::string &GetKey() const { return key_; }
  wxEvent *Clone() const override { return new DocEditEvent(*this); }

 private:
  Drag drag_;
  std::string label_;
  std::string key_;
};

wxDECLARE_EVENT(EVT_DOC_EDIT_TYPE, DocEditEvent);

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

/* Announces an edit of the document from sender (kNoDrag): label names the
   undo step, key the field for bursts (EditKey). */
void SendEdit(wxWindow *sender, const std::string &label, const std::string &key = std::string());
/* Announces the begin or the end of a drag from sender; see DocEditEvent. */
void SendDrag(wxWindow *sender, DocEditEvent::Drag drag, const std::string &label = std::string(),
              const std::string &key = std::string());
/* The burst key of one field (any object that stays while it is shown) of
   one item window. */
std::string EditKey(const wxWindow *item, const void *field);

#endif
