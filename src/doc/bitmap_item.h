/* Bitmap items: what one bitmap panel holds (table name, sampling choices,
   the loaded file's type and bytes, the decoded image and the look-up table
   id), and how the bytes become a look-up table bound to the name. */
#ifndef VANTREL_DOC_BITMAP_ITEM_H
#define VANTREL_DOC_BITMAP_ITEM_H

#include <cstdint>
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
  uint64_t table_serial = 0;            /* calc_lut_serial of the table when the item made it */
  std::string error;                    /* why the last file or data did not load (message_text);
                                           empty after a load that worked */
};

/* A fresh item: name "T%d", clamp, point, bitmap units, grid hidden, no image. */
void bitmap_item_init(BitmapItem *item, int number);

/* "T%d" with the number. */
std::string bitmap_default_name(int number);

/* uv_limits + filter + unit_size. */
unsigned bitmap_item_flags(const BitmapItem &item);

/* The pixels the tables of one document's bitmap items may hold together. Each texel
   costs four floats in the processor-side sampler, its bytes in the item's
   image and in the texture (about 24 bytes), so the limit keeps a
   worksheet's bitmaps near 3 GB: two 8192 x 8192 bitmaps fit, a third is
   refused as too large. Tables whose names were redefined since no longer
   count. */
static const long long BITMAP_TEXEL_BUDGET = 128LL * 1024 * 1024;

/* Where bitmap items' pixels are kept. */
enum BitmapPixels {
  BITMAP_PIXELS_KEPT,       /* in the item's image (for its preview) and in the table: the default */
  BITMAP_PIXELS_TABLE_ONLY, /* in the table only: the item's image has its size and format, no pixels */
  BITMAP_PIXELS_NONE        /* nowhere: every image is still decoded and checked, one row at a time,
                               and its table gets its size and format, so definitions check as they
                               would; for a program that only rewrites worksheets */
};

/* A table made by a bitmap item and the pixels it was given. */
struct BitmapBudgetEntry {
  int table;
  uint64_t serial; /* the table's calc_lut_serial when made */
  long long texels;
};

/* The bitmap items' share of one document: the tables they made, the limit
   on their pixels and where pixels are kept. Each worksheet owns one, so
   two documents open in one process neither count each other's tables nor
   see each other's settings. */
struct BitmapBudget {
  std::vector<BitmapBudgetEntry> tables; /* may hold released tables: pruned by serial */
  long long texel_budget = BITMAP_TEXEL_BUDGET;
  BitmapPixels pixels = BITMAP_PIXELS_KEPT;
};

/* The limit in force (BITMAP_TEXEL_BUDGET at start); setting it returns the
   previous one. For tests and embedders that need a smaller bound. */
long long bitmap_texel_budget(const BitmapBudget *budget);
long long bitmap_set_texel_budget(BitmapBudget *budget, long long texels);
/* Pixels held now by the live tables of the budget's bitmap items, which
   live in the registry of engine (calc_engine_luts). */
long long bitmap_texels_in_use(BitmapBudget *budget, const CalcEngine *engine);
void bitmap_items_set_pixels(BitmapBudget *budget, BitmapPixels where);

/* Decodes size bytes as type (png or jpg, graph_image_load). Data that does
   not decode, or would take the budget's bitmaps beyond its limit, prints a
   message to err saying why ("too large", "out of memory", or that the bytes
   do not decode), keeps it in item->error and returns false: the item keeps its previous image, bytes
   and table. Otherwise the item keeps the type (at
   most 3 characters), a copy of the bytes and the image; an empty name
   becomes the default; a new table is allocated and filled, the name is
   bound to it (the previous table of the item is released when the name
   still held it) and the flags are applied; item->error is cleared. */
bool bitmap_item_set_data(BitmapBudget *budget, BitmapItem *item, CalcEngine *engine, const char *type,
                          const void *bytes, size_t size, CalcStream *err);

/* Applies bitmap_item_flags to the table in engine's registry (nothing without one). */
void bitmap_item_apply_flags(const BitmapItem &item, const CalcEngine *engine);

/* Moves the binding to a new name: the old name's symbol loses its table
   (and is removed when it has no definition text), the new name is bound to
   the item's table (nothing for an empty name or without a table). The old
   name is left alone unless it holds this item's table: while the user
   types, the name may pass through a name bound to another bitmap. */
void bitmap_item_rename(BitmapItem *item, CalcEngine *engine, const std::string &name);

/* {====== Loading a file */

/* The type text a file name gives: its last three characters (png, jpg,
   and peg for a .jpeg name, which does not decode); the whole name when it
   is shorter. */
std::string bitmap_type_of_path(const std::string &path);

/* Reads the whole file into bytes. False when it cannot be opened or read
   (a missing file, a directory): bytes is then empty. */
bool bitmap_read_file(const char *path, std::vector<unsigned char> *bytes);

/* Loads the file at path into the item as the load button does: reads it
   (failure: "Failed to open file: " and the path, with the system's
   reason) and takes its bytes with bitmap_item_set_data, the type from the
   path (failure: "Failed to load file: " and the path, then the reason).
   Messages go to err and are kept in item->error; the item keeps its
   previous bitmap on failure. */
bool bitmap_item_load_file(BitmapBudget *budget, BitmapItem *item, CalcEngine *engine, const std::string &path,
                           CalcStream *err);

/* }====== */

/* {====== Preview */

/* The preview is BITMAP_PREVIEW_SIZE pixels high and as wide as keeps the
   image's aspect: floor(W * 80 / H + 0.5), but at least 1 pixel (a bitmap
   more than 160 times taller than wide would round to nothing and still
   shows its middle column) and at most BITMAP_PREVIEW_MAX_WIDTH (a very
   wide bitmap would need a window wider than the toolkit can make; its
   columns are then sampled across the whole width). */
enum { BITMAP_PREVIEW_SIZE = 80, BITMAP_PREVIEW_MAX_WIDTH = 4096 };

/* The preview width of a W x H image; 0 for an image without pixels. */
int bitmap_preview_width(int width, int height);

/* The source row or column of preview row or column i, out of
   preview_size, for an image side of source_size: floor((i + 0.5) *
   source_size / preview_size), within 0..source_size - 1. */
int bitmap_preview_source(int i, int source_size, int preview_size);

/* The preview's pixels, rows top first: RGB triples and alpha bytes
   (alpha 255 for 3-byte pixels). Without an image (or one without
   pixels) width and height are 0: the panel draws an empty frame. */
struct BitmapPreview {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;   /* width * height * 3 */
  std::vector<unsigned char> alpha; /* width * height */
};
BitmapPreview bitmap_preview(const GraphImage *image);

/* }====== */

/* The "lpnl" block. Reading sets the name (through bitmap_item_rename), the
   sound choices and the grid flag, forgets the table id, and recreates the
   table from the stored bytes when there are any (messages to err). Stored
   bytes that are refused (too large, damaged) stay in the item without an
   image, so writing the item again loses nothing. True when the block was
   present and sound, and any stored image decoded. The image block is
   written whenever the item holds file bytes. */
bool bitmap_item_write(WsWriter *writer, const BitmapItem &item);
bool bitmap_item_read(BitmapBudget *budget, WsReader *reader, BitmapItem *item, CalcEngine *engine, CalcStream *err);

#endif
