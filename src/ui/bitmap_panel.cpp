/* The bitmap preview: building it from an image and painting it. */
#include "bitmap_panel.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstring>

#include "doc/bitmap_item.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(BitmapPanel, wxPanel)
  EVT_PAINT(BitmapPanel::OnPaint)
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

BitmapPanel::BitmapPanel(wxWindow *parent)
    : wxPanel(parent, ID_BITMAP_PREVIEW, wxDefaultPosition, wxSize(BITMAP_PREVIEW_SIZE, BITMAP_PREVIEW_SIZE),
              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel") {
  // Building the empty frame at once makes preview_ valid and sets the minimum size before the
  // first paint.
  SetImage(nullptr);
}

void BitmapPanel::SetImage(const GraphImage *image) {
  BitmapPreview preview = bitmap_preview(image);
  // A zero width from bitmap_preview gets the empty frame, a rectangle drawn with the memory DC's
  // default pen and brush over a fresh bitmap of the preview size.
  if (preview.width == 0) {
    preview_ = wxBitmap(BITMAP_PREVIEW_SIZE, BITMAP_PREVIEW_SIZE);
    wxMemoryDC dc(preview_);
    dc.DrawRectangle(0, 0, BITMAP_PREVIEW_SIZE, BITMAP_PREVIEW_SIZE);
  } else {
    wxImage scaled(preview.width, preview.height, false);
    scaled.InitAlpha();
    // The preview's vectors are copied byte for byte into the image's own buffers, which hold
    // width x height x 3 RGB bytes and width x height alpha bytes, so the vectors must not be
    // longer than that.
    memcpy(scaled.GetData(), preview.rgb.data(), preview.rgb.size());
    memcpy(scaled.GetAlpha(), preview.alpha.data(), preview.alpha.size());
    preview_ = wxBitmap(scaled);
  }
  // The panel asks its sizer for the new preview's size, since the width follows the image while
  // the height stays fixed.
  SetMinSize(preview_.GetSize());
  Refresh();
}

void BitmapPanel::OnPaint(wxPaintEvent &) {
  wxPaintDC dc(this);
  // Passing true draws the bitmap transparently, so its see-through pixels show the panel behind
  // it.
  if (preview_.IsOk()) dc.DrawBitmap(preview_, 0, 0, true);
}
