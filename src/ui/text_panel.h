/* TextPanel: the right-aligned label before an equation, such as "y(x) = ". */
#ifndef VANTREL_UI_TEXT_PANEL_H
#define VANTREL_UI_TEXT_PANEL_H

#include <wx/panel.h>

/* Its width grows in whole steps of the width of "hj" in the normal font,
   so that labels of similar length line up; a panel narrower than its text
   draws the text from the left edge. */
class TextPanel : public wxPanel {
 public:
  TextPanel(wxWindow *parent, const wxString &text);
  /* Shows name followed by " = ". */
  void SetText(const wxString &name);
  const wxString &GetText() const { return text_; }

 private:
  void OnPaint(wxPaintEvent &event);

  wxString text_;
  int reference_width_;  /* width of "hj", measured once */
  int reference_height_; /* height of "hj" */

  wxDECLARE_EVENT_TABLE();
};

#endif
