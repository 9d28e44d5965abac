/* BitmapPanel: the preview of a bitmap item, the image scaled to 80 pixels high.

   Without an image it shows an empty 80 x 80 frame. */
#ifndef VANTREL_UI_BITMAP_PANEL_H
#define VANTREL_UI_BITMAP_PANEL_H

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "graphlib/image.h"

class BitmapPanel : public wxPanel {
 public:
  explicit BitmapPanel(wxWindow *parent);
  /* Rebuilds the preview from image (borrowed only for the call; null:
     the empty frame). */
  void SetImage(const GraphImage *image);
  const wxBitmap &GetPreview() const { return preview_; }

 private:
  void OnPaint(wxPaintEvent &event);

  wxBitmap preview_;

  wxDECLARE_EVENT_TABLE();
};

#endif
