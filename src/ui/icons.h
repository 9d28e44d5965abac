/* The application's icons, RGBA PNG images held in memory.

   24 x 24 tools, 16 x 16 panel buttons, the 32 x 32 frame icon; made by
   scripts/make_icons. */
#ifndef VANTREL_UI_ICONS_H
#define VANTREL_UI_ICONS_H

#include <cstddef>

class wxBitmap;

struct IconData {
  const unsigned char *bytes;
  size_t size;
};

extern const IconData icon_open, icon_save, icon_default_view, icon_fit, icon_translate, icon_rotate, icon_zoom,
    icon_locked_zoom, icon_frame, icon_show_props, icon_hide_props, icon_copy, icon_remove, icon_open_small,
    icon_apply, icon_undo, icon_redo;

/* The icon as a bitmap (the PNG handler must be registered). */
wxBitmap IconBitmap(const IconData &icon);

#endif
