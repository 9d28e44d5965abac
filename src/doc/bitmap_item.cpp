/* Bitmap items: decoding, look-up tables, binding and the worksheet record. */
#include "doc/bitmap_item.h"

#include <cstdio>

#include "doc/wsblock.h"

std::string bitmap_default_name(int number) {
  char text[32];
  snprintf(text, sizeof text, "T%d", number);
  return text;
}

void bitmap_item_init(BitmapItem *item, int number) {
  item->number = number;
  item->name = bitmap_default_name(number);
  item->uv_limits = BITMAP_CLAMP;
  item->filter = BITMAP_POINT;
  item->unit_size = BITMAP_WHOLE;
  item->grid_shown = false;
  item->type.clear();
  item->bytes.clear();
  item->image.reset();
  item->table = -1;
}

unsigned bitmap_item_flags(const BitmapItem &item) {
  return (unsigned)(item.uv_limits + item.filter + item.unit_size);
}

const char *bitmap_item_pixel_format(const BitmapItem &item) {
  if (!item.image) return "";
  return item.image->bytes_per_pixel == 3 ? "RGB" : "RGBA";
}

void bitmap_item_apply_flags(const BitmapItem &item) {
  if (item.table != -1) calc_lut_set_flags(item.table, bitmap_item_flags(item));
}

/* A new table holding the item's image, bound to its name. */
static void create_table(BitmapItem *item, CalcEngine *engine) {
  if (item->name.empty()) item->name = bitmap_default_name(item->number);
  const GraphImage &image = *item->image;
  const GraphPixelFormat &format = graph_pixel_formats[image.format];
  CalcImageDesc desc{};
  for (int &t : desc.types) t = (int)CALC_REAL_SCALAR;
  desc.offsets[0] = format.r;
  desc.offsets[1] = format.g;
  desc.offsets[2] = format.b;
  desc.offsets[3] = format.a < 0 ? 0 : format.a;
  desc.channels = image.bytes_per_pixel;
  desc.format = CALC_CHANNEL_U8;
  desc.stride = image.bytes_per_pixel;

  int old = item->table;
  item->table = calc_lut_alloc();
  calc_lut_set(item->table, image.width, image.height, (size_t)image.row_bytes, &desc, image.pixels);
  /* The old table goes only when the name still holds it: a redefinition of
     the name has released it already, and its id may serve another table. */
  CalcSymbol *symbol = calc_symbol_lookup(engine, item->name.c_str());
  if (old >= 0 && old != item->table && symbol && symbol->lut == old) calc_lut_release(old);
  calc_symbol_bind_lut(item->name.c_str(), engine, item->table);
}

bool bitmap_item_set_data(BitmapItem *item, CalcEngine *engine, const char *type, const void *bytes,
                          size_t size, CalcStream *err) {
  std::string kind = type ? std::string(type).substr(0, 3) : std::string();
  GraphImage *image = graph_image_load(kind.c_str(), bytes, size);
  if (!image) {
    calc_print(err,
               "Bitmap \"%s\": %zu bytes of type \"%s\" do not decode (corrupt or truncated data, "
               "or not an 8-bit RGB or RGBA PNG or a JPEG)\n",
               item->name.c_str(), size, kind.c_str());
    return false;
  }
  item->type = kind;
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  item->bytes.assign(b, b + size);
  item->image.reset(image);
  create_table(item, engine);
  bitmap_item_apply_flags(*item);
  return true;
}

void bitmap_item_rename(BitmapItem *item, CalcEngine *engine, const std::string &name) {
  if (!item->name.empty()) {
    CalcSymbol *symbol = calc_symbol_lookup(engine, item->name.c_str());
    if (symbol) {
      symbol->lut = -1;
      if (!symbol->text) calc_symbol_remove(&engine->symbols, symbol);
    }
  }
  item->name = name;
  if (item->table >= 0) calc_symbol_bind_lut(item->name.c_str(), engine, item->table);
}

/* {====== Worksheet record */

bool bitmap_item_write(WsWriter *w, const BitmapItem &item) {
  w->WriteStructure(WsStructure::kSection, "lpnl");
  w->WriteInt(1);
  w->WriteString(item.name);
  w->WriteInt(item.uv_limits);
  w->WriteInt(item.filter);
  w->WriteInt(item.unit_size);
  w->WriteInt(item.grid_shown ? 1 : 0);
  if (item.image) {
    w->WriteStructure(WsStructure::kSection, "bmap");
    w->WriteString(item.type);
    w->WriteRaw(item.bytes.data(), item.bytes.size());
    w->WriteStructure(WsStructure::kEnd, "bmap");
  }
  return w->WriteStructure(WsStructure::kEnd, "lpnl");
}

/* Reads an int into *target when it is one of the two choices. */
static bool read_choice(WsReader *r, int *target, int a, int b) {
  int v;
  if (!ws_read_int(r, &v) || (v != a && v != b)) return false;
  *target = v;
  return true;
}

bool bitmap_item_read(WsReader *r, BitmapItem *item, CalcEngine *engine, CalcStream *err) {
  if (!ws_open_block(r, "lpnl")) return false;
  int version;
  std::string name;
  bool ok = ws_read_int(r, &version);
  bool have_name = ws_read_string(r, &name);
  ok = have_name && ok;
  ok = read_choice(r, &item->uv_limits, BITMAP_CLAMP, BITMAP_WRAP) && ok;
  ok = read_choice(r, &item->filter, BITMAP_POINT, BITMAP_SMOOTH) && ok;
  ok = read_choice(r, &item->unit_size, BITMAP_PIXEL, BITMAP_WHOLE) && ok;
  int grid;
  if (ws_read_int(r, &grid) && (grid == 0 || grid == 1))
    item->grid_shown = grid == 1;
  else
    ok = false;

  /* Optional nested blocks: "bmap" holds the image, others are stepped over. */
  bool have_bytes = false;
  std::string type;
  std::vector<unsigned char> bytes;
  std::string block;
  while (ws_read_structure_if(r, WsStructure::kSection, &block)) {
    if (block == "bmap") {
      bool sound = ws_read_string(r, &type);
      sound = !ws_at_structure(r) && r->ReadRaw(&bytes) && sound;
      have_bytes = sound;
      ok = ws_close_block(r) && sound && ok;
    } else {
      ws_close_block(r); /* a block of a newer kind: not ours to judge */
    }
  }
  ok = ws_close_block(r) && ok;

  if (have_name) bitmap_item_rename(item, engine, name);
  item->table = -1; /* the table is made again from the bytes */
  if (have_bytes) ok = bitmap_item_set_data(item, engine, type.c_str(), bytes.data(), bytes.size(), err) && ok;
  return ok;
}

/* }====== */
