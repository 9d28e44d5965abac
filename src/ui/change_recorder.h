/* ChangeRecorder: learns of every edit the user makes in the main frame
   and has the frame record it as an undo step, with a label that names it.

   It watches the toolkit's events (an event filter) instead of every
   panel: after a text change, click, check box, property, colour, slider
   or mouse edit inside the frame has been handled, the frame records the
   document as it then is (a change that left it as it was makes no step). */
#ifndef VANTREL_UI_CHANGE_RECORDER_H
#define VANTREL_UI_CHANGE_RECORDER_H

#include <wx/eventfilter.h>

#include <string>

class MainFrame;
class wxEvent;
class wxWindow;

/* The undo label and burst key of an edit. An empty label: the event is
   no edit of the document. */
struct ChangeName {
  std::string label;
  std::string key;
};

/* What the event, sent by window (inside the frame), changes. */
ChangeName change_name(const wxEvent &event, wxWindow *window);

class ChangeRecorder : public wxEventFilter {
 public:
  explicit ChangeRecorder(MainFrame *frame);
  ~ChangeRecorder() override;

  int FilterEvent(wxEvent &event) override;

 private:
  MainFrame *frame_;
};

#endif
