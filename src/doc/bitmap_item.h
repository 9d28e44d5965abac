/* Bitmap items: what one bitmap panel holds (table name, sampling choices,
   the loaded file's type and bytes, the decoded image and the look-up table
   id), and how the bytes become a look-up table bound to the name. */
#ifndef VANTREL_DOC_BITMAP_ITEM_H
#define VANTREL_DOC_BITMAP_ITEM_H

#include <memory>
#include <string>
#include <vector>

#include "doc/wsrecord.h"
#include "engine/calc.h"
#include "graphlib/image.h"

/* Choice values of the editable properties; the table flags are their sum. */
enum {
  BITMAP_CLAMP = 0, BITMAP_WRAP = 1,           /* "UV Limits" */
  BITMAP_POINT = 0, BITMAP_SMOOTH = 2,         /* "Filter" */
  BITMAP_PIXEL = 16, BITMAP_WHOLE = 32         /* "Unit Size": "pixel", "bitmap" */
};

struct BitmapImageFree {
  void operator()(GraphImage *image) const { graph_image_free(image); }
};

struct BitmapItem {
  int number = 0;                       /* the list's item number: the default name */
  std::string name;                     /* the table's name, "T%d" at first */
  int uv_limits = BITMAP_CLAMP;
  int filter = BITMAP_POINT;
  int unit_size = BITMAP_WHOLE;
  bool grid_shown = false;              /* the property grid is visible */
  std::string type;                     /* at most 3 characters: what the bytes were decoded as */
  std::vector<unsigned char> bytes;     /* the loaded file, kept for saving */
  std::unique_ptr<GraphImage, BitmapImageFree> image; /* owned; null before a load */
  int table = -1;                       /* look-up table id, -1 for none */
};

/* A fresh item: name "T%d", clamp, point, bitmap units, grid hidden, no image. */
void bitmap_item_init(BitmapItem *item, int number);

/* "T%d" with the number. */
std::string bitmap_default_name(int number);

/* uv_limits + filter + unit_size. */
unsigned bitmap_item_flags(const BitmapItem &item);

/* "RGB" for 3-byte pixels, "RGBA" otherwise; "" without an image. */
const char *bitmap_item_pixel_format(const BitmapItem &item);

/* Decodes size bytes as type (png or jpg, graph_image_load). Data that does
   not decode prints a message to err and returns false: the item keeps its
   previous image, bytes and table. Otherwise the item keeps the type (at
   most 3 characters), a copy of the bytes and the image; an empty name
   becomes the default; a new table is allocated and filled, the name is
   bound to it (the previous table of the item is released when the name
   still held it) and the flags are applied. */
bool bitmap_item_set_data(BitmapItem *item, CalcEngine *engine, const char *type, const void *bytes,
                          size_t size, CalcStream *err);

/* Applies bitmap_item_flags to the table (nothing without one). */
void bitmap_item_apply_flags(const BitmapItem &item);

/* Moves the binding to a new name: the old name's symbol loses its table
   (and is removed when it has no definition text), the new name is bound to
   the item's table (nothing for an empty name or without a table). */
void bitmap_item_rename(BitmapItem *item, CalcEngine *engine, const std::string &name);

/* The "lpnl" block. Reading sets the name (through bitmap_item_rename), the
   sound choices and the grid flag, forgets the table id, and recreates the
   table from the stored bytes when there are any (messages to err). True
   when the block was present and sound, and any stored image decoded. */
bool bitmap_item_write(WsWriter *writer, const BitmapItem &item);
bool bitmap_item_read(WsReader *reader, BitmapItem *item, CalcEngine *engine, CalcStream *err);

#endif
