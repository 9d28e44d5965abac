/* Icons as bitmaps. */
#include "icons.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

// The PNG is decoded from memory; a failed decode returns a null bitmap.
wxBitmap IconBitmap(const IconData &icon) {
  wxMemoryInputStream stream(icon.bytes, icon.size);
  wxImage image(stream, wxBITMAP_TYPE_PNG);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
