/* Bitmap items: decoding, look-up tables, binding and the worksheet record. */
#include "doc/bitmap_item.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doc/log_text.h"
#include "doc/wsblock.h"

std::string bitmap_default_name(int number) {
  char text[32];
  // 32 bytes hold "T" and any int.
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
  // Only the id is forgotten here; no table is released.
  item->table = -1;
}

unsigned bitmap_item_flags(const BitmapItem &item) {
  // The choices occupy separate bits, so the sum acts as a bitwise OR: wrap, smooth and whole give
  // 1 + 2 + 32 = 35.
  return (unsigned)(item.uv_limits + item.filter + item.unit_size);
}

/* The item's table while it is the one the item made: redefining or
   removing the name by text releases it, and its id may then serve another
   table. */
static int own_table(CalcLutRegistry *luts, const BitmapItem &item) {
  // The serial recorded at creation tells the item's table from a later one that reuses the same
  // id.
  return item.table >= 0 && calc_lut_serial(luts, item.table) == item.table_serial ? item.table : -1;
}

void bitmap_item_apply_flags(const BitmapItem &item, const CalcEngine *engine) {
  CalcLutRegistry *luts = calc_engine_luts(engine);
  int table = own_table(luts, item);
  if (table != -1) calc_lut_set_flags(luts, table, bitmap_item_flags(item));
}

/* {====== Pixel budget */

long long bitmap_texel_budget(const BitmapBudget *budget) { return budget->texel_budget; }

// Lowering the limit does not evict tables already made; it only affects later loads, which
// compare against it.
long long bitmap_set_texel_budget(BitmapBudget *budget, long long texels) {
  long long old = budget->texel_budget;
  budget->texel_budget = texels;
  return old;
}

void bitmap_items_set_pixels(BitmapBudget *budget, BitmapPixels where) { budget->pixels = where; }

/* Forgets tables released since (their ids may serve other tables now). */
static void budget_prune(BitmapBudget *budget, CalcLutRegistry *luts) {
  // The list is compacted in place, and kept entries keep their order.
  size_t kept = 0;
  for (const BitmapBudgetEntry &e : budget->tables)
    if (calc_lut_serial(luts, e.table) == e.serial) budget->tables[kept++] = e;
  budget->tables.resize(kept);
}

/* Pixels held by live bitmap tables other than except (-1: none). */
static long long budget_used(BitmapBudget *budget, CalcLutRegistry *luts, int except) {
  // Pruning first means that tables released by redefinition stop counting.
  budget_prune(budget, luts);
  long long used = 0;
  for (const BitmapBudgetEntry &e : budget->tables)
    if (e.table != except) used += e.texels;
  return used;
}

long long bitmap_texels_in_use(BitmapBudget *budget, const CalcEngine *engine) {
  return budget_used(budget, calc_engine_luts(engine), -1);
}

/* }====== */

/* A new table holding the item's image, bound to its name. */
static void create_table(BitmapBudget *budget, BitmapItem *item, CalcEngine *engine) {
  if (item->name.empty()) item->name = bitmap_default_name(item->number);
  const GraphImage &image = *item->image;
  const GraphPixelFormat &format = graph_pixel_formats[image.format];
  CalcImageDesc desc{};
  // Every channel is a real scalar.
  for (int &t : desc.types) t = (int)CALC_REAL_SCALAR;
  desc.offsets[0] = format.r;
  desc.offsets[1] = format.g;
  desc.offsets[2] = format.b;
  // A format without alpha has a negative offset, which is replaced by 0.
  desc.offsets[3] = format.a < 0 ? 0 : format.a;
  desc.channels = image.bytes_per_pixel;
  desc.format = CALC_CHANNEL_U8;
  // Pixels are packed, so the stride is one pixel. Row padding is given separately as row_bytes.
  desc.stride = image.bytes_per_pixel;

  CalcLutRegistry *luts = calc_engine_luts(engine);
  // The old table must be taken before the next line overwrites item->table.
  int old = own_table(luts, *item);
  item->table = calc_lut_alloc(luts);
  item->table_serial = calc_lut_serial(luts, item->table);
  calc_lut_set(luts, item->table, image.width, image.height, (size_t)image.row_bytes, &desc, image.pixels);
  // The old table's entry stays in the list until a prune finds it released.
  budget->tables.push_back({item->table, item->table_serial, (long long)image.width * image.height});
  /* The old table goes only when the name still holds it: a redefinition of
     the name has released it already, and its id may serve another table. */
  CalcSymbol *symbol = calc_symbol_lookup(engine, item->name.c_str());
  if (old >= 0 && old != item->table && symbol && symbol->lut == old) calc_lut_release(luts, old);
  // The name is bound only after the old table is gone.
  calc_symbol_bind_lut(item->name.c_str(), engine, item->table);
}

/* Says why size bytes of type kind gave no image. */
static void print_refusal(const BitmapItem &item, const std::string &kind, size_t size, GraphImageStatus status,
                          CalcStream *err) {
  // Any status other than the two named ones is reported as data that does not decode.
  switch (status) {
    case GRAPH_IMAGE_TOO_LARGE:
      calc_print(err, "Bitmap \"%s\": the %s image is too large (at most %d pixels a side and %lld pixels)\n",
                 item.name.c_str(), kind.c_str(), (int)GRAPH_IMAGE_MAX_SIDE, GRAPH_IMAGE_MAX_PIXELS);
      break;
    case GRAPH_IMAGE_NO_MEMORY:
      calc_print(err, "Bitmap \"%s\": out of memory decoding %zu bytes of type \"%s\"\n", item.name.c_str(),
                 size, kind.c_str());
      break;
    default:
      calc_print(err,
                 "Bitmap \"%s\": %zu bytes of type \"%s\" do not decode (corrupt or truncated data, "
                 "or not an 8-bit RGB or RGBA PNG or a JPEG)\n",
                 item.name.c_str(), size, kind.c_str());
      break;
  }
}

static bool set_data(BitmapBudget *budget, BitmapItem *item, CalcEngine *engine, const char *type,
                     const void *bytes, size_t size, CalcStream *err);

bool bitmap_item_set_data(BitmapBudget *budget, BitmapItem *item, CalcEngine *engine, const char *type,
                          const void *bytes, size_t size, CalcStream *err) {
  std::string kept;
  MessageTee tee;
  // The tee sends messages to err and also collects them in kept, so the item can record why a
  // load failed.
  message_tee_init(&tee, err, &kept);
  bool ok = set_data(budget, item, engine, type, bytes, size, &tee.stream);
  // A success clears any earlier error.
  item->error = ok ? std::string() : message_text(kept);
  return ok;
}

static bool set_data(BitmapBudget *budget, BitmapItem *item, CalcEngine *engine, const char *type,
                     const void *bytes, size_t size, CalcStream *err) {
  // Only three characters are kept, so "jpeg" becomes "jpe". A null type gives an empty kind.
  std::string kind = type ? std::string(type).substr(0, 3) : std::string();
  /* The header first: a picture beyond the budget is refused before any pixel is decoded. */
  GraphImageStatus status;
  GraphImage *header = graph_image_decode(kind.c_str(), bytes, size, GRAPH_DECODE_HEADER, &status);
  if (!header) {
    print_refusal(*item, kind, size, status, err);
    return false;
  }
  // Multiplying in long long avoids int overflow for large sides such as 65536 x 65536.
  long long texels = (long long)header->width * header->height;
  CalcLutRegistry *luts = calc_engine_luts(engine);
  // The item's own live table is left out of the sum, so replacing its image counts only the new
  // size.
  long long used = budget_used(budget, luts, own_table(luts, *item));
  // The limit is 134,217,728 pixels. An 8192 x 8192 image is 67,108,864, so a second one reaches
  // the limit exactly and passes, and a third is refused.
  if (used + texels > budget->texel_budget) {
    calc_print(err,
               "Bitmap \"%s\": the %dx%d image is too large: bitmaps may hold %lld pixels together, "
               "%lld are in use\n",
               item->name.c_str(), header->width, header->height, budget->texel_budget, used);
    graph_image_free(header);
    return false;
  }
  // The header is freed on both paths before the full decode.
  graph_image_free(header);
  GraphImage *image =
      graph_image_decode(kind.c_str(), bytes, size,
                         budget->pixels == BITMAP_PIXELS_NONE ? GRAPH_DECODE_CHECK : GRAPH_DECODE_PIXELS, &status);
  if (!image) {
    print_refusal(*item, kind, size, status, err);
    return false;
  }
  // The item changes only after both decodes worked, so any refusal above leaves the previous
  // image, bytes and table in place.
  item->type = kind;
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  item->bytes.assign(b, b + size);
  // reset frees the previous image.
  item->image.reset(image);
  create_table(budget, item, engine);
  bitmap_item_apply_flags(*item, engine);
  // Afterwards the image keeps its size and format; bitmap_preview then returns an empty preview
  // because pixels is null.
  if (budget->pixels == BITMAP_PIXELS_TABLE_ONLY) {
    free(item->image->pixels); /* the table's listeners have their own copies now */
    item->image->pixels = nullptr;
  }
  return true;
}

void bitmap_item_rename(BitmapItem *item, CalcEngine *engine, const std::string &name) {
  // A table released by a redefinition counts as none from here on.
  item->table = own_table(calc_engine_luts(engine), *item);
  if (!item->name.empty() && item->table >= 0) {
    CalcSymbol *symbol = calc_symbol_lookup(engine, item->name.c_str());
    // The old name is unbound only while it still holds this item's table.
    if (symbol && symbol->lut == item->table) {
      symbol->lut = -1;
      // A symbol with definition text stays as that definition; one without text is removed.
      if (!symbol->text) calc_symbol_remove(calc_engine_symbols(engine), symbol);
    }
  }
  item->name = name;
  if (item->table >= 0) calc_symbol_bind_lut(item->name.c_str(), engine, item->table);
}

/* {====== Loading a file */

std::string bitmap_type_of_path(const std::string &path) {
  // "a.png" gives "png" and "a.jpeg" gives "peg". Case is kept, and a name of three characters or
  // fewer is returned whole.
  return path.size() <= 3 ? path : path.substr(path.size() - 3);
}

bool bitmap_read_file(const char *path, std::vector<unsigned char> *bytes) {
  bytes->clear();
  FILE *file = fopen(path, "rb");
  if (!file) return false;
  unsigned char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  bool ok = !ferror(file); /* a directory opens, but does not read */
  fclose(file);
  if (!ok) bytes->clear();
  return ok;
}

bool bitmap_item_load_file(BitmapBudget *budget, BitmapItem *item, CalcEngine *engine, const std::string &path,
                           CalcStream *err) {
  std::vector<unsigned char> bytes;
  // errno is cleared so that a stale value is not reported; a zero errno gives the message without
  // a reason.
  errno = 0;
  if (!bitmap_read_file(path.c_str(), &bytes)) {
    // errno is saved before the string work below can change it.
    int why = errno;
    std::string message = "Failed to open file: " + path;
    if (why) message += std::string(": ") + strerror(why);
    calc_print(err, "%s\n", message.c_str());
    item->error = message_text(message);
    return false;
  }
  std::string type = bitmap_type_of_path(path);
  std::string kept;
  MessageTee tee;
  // With a null err, the reason is only collected, so it can be printed after the "Failed to load"
  // line.
  message_tee_init(&tee, nullptr, &kept);
  if (bitmap_item_set_data(budget, item, engine, type.c_str(), bytes.data(), bytes.size(), &tee.stream))
    return true;
  std::string message = "Failed to load file: " + path;
  calc_print(err, "%s\n", message.c_str());
  calc_print(err, "%s", kept.c_str());
  // The item's error holds both lines.
  item->error = message_text(message + "\n" + kept);
  return false;
}

/* }====== */

/* {====== Preview */

int bitmap_preview_width(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // 640 x 480 gives 640 * 80 / 480 = 106.67; adding 0.5 and flooring gives 107.
  double p = std::floor((double)width * BITMAP_PREVIEW_SIZE / height + 0.5);
  // 1 x 200 gives 0.4 + 0.5, which floors to 0 and is raised to 1.
  if (p < 1) return 1;
  return p > BITMAP_PREVIEW_MAX_WIDTH ? BITMAP_PREVIEW_MAX_WIDTH : (int)p;
}

int bitmap_preview_source(int i, int source_size, int preview_size) {
  if (source_size <= 0 || preview_size <= 0) return 0;
  // The centre of each preview cell is sampled. For a 480 side into 80 rows, row 0 reads source
  // row 3 and row 79 reads row 477.
  double s = std::floor((i + 0.5) * source_size / preview_size);
  if (s < 0) return 0;
  return s >= source_size ? source_size - 1 : (int)s;
}

BitmapPreview bitmap_preview(const GraphImage *image) {
  BitmapPreview preview;
  // Items whose pixels were dropped (table only or none) get an empty preview.
  if (!image || !image->pixels) return preview;
  int width = bitmap_preview_width(image->width, image->height);
  if (width == 0) return preview;
  const GraphPixelFormat &format = graph_pixel_formats[image->format];
  preview.width = width;
  preview.height = BITMAP_PREVIEW_SIZE;
  preview.rgb.resize((size_t)width * BITMAP_PREVIEW_SIZE * 3);
  preview.alpha.resize((size_t)width * BITMAP_PREVIEW_SIZE);
  unsigned char *rgb = preview.rgb.data(), *alpha = preview.alpha.data();
  for (int y = 0; y < BITMAP_PREVIEW_SIZE; y++) {
    const unsigned char *row =
        image->pixels + (size_t)bitmap_preview_source(y, image->height, BITMAP_PREVIEW_SIZE) * image->row_bytes;
    for (int x = 0; x < width; x++) {
      const unsigned char *pixel =
          row + (size_t)bitmap_preview_source(x, image->width, width) * image->bytes_per_pixel;
      *rgb++ = pixel[format.r];
      *rgb++ = pixel[format.g];
      *rgb++ = pixel[format.b];
      *alpha++ = image->bytes_per_pixel == 4 && format.a >= 0 ? pixel[format.a] : 255;
    }
  }
  return preview;
}

/* }====== */

/* {====== Worksheet record */

bool bitmap_item_write(WsWriter *w, const BitmapItem &item) {
  // The fields are written in the order bitmap_item_read expects: version 1, name, the three
  // choices, then the grid flag.
  w->WriteStructure(WsStructure::kSection, "lpnl");
  w->WriteInt(1);
  w->WriteString(item.name);
  w->WriteInt(item.uv_limits);
  w->WriteInt(item.filter);
  w->WriteInt(item.unit_size);
  w->WriteInt(item.grid_shown ? 1 : 0);
  // Bytes that were refused at read time are still written, so they survive a save.
  if (item.image || !item.bytes.empty()) {
    w->WriteStructure(WsStructure::kSection, "bmap");
    w->WriteString(item.type);
    w->WriteRaw(item.bytes.data(), item.bytes.size());
    w->WriteStructure(WsStructure::kEnd, "bmap");
  }
  // Only the result of the final end marker is returned.
  return w->WriteStructure(WsStructure::kEnd, "lpnl");
}

/* Reads an int into *target when it is one of the two choices. */
static bool read_choice(WsReader *r, int *target, int a, int b) {
  int v;
  // The target changes only for a valid value.
  if (!ws_read_int(r, &v) || (v != a && v != b)) return false;
  *target = v;
  return true;
}

bool bitmap_item_read(BitmapBudget *budget, WsReader *r, BitmapItem *item, CalcEngine *engine, CalcStream *err) {
  if (!ws_open_block(r, "lpnl")) return false;
  int version;
  std::string name;
  // Each read sits before "&& ok", so every field is still read after an earlier failure.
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
      // The raw bytes must follow the type directly; another structure in their place makes the
      // block unsound.
      sound = !ws_at_structure(r) && r->ReadRaw(&bytes) && sound;
      have_bytes = sound;
      ok = ws_close_block(r) && sound && ok;
    } else {
      uint64_t before = r->Skipped();
      ws_close_block(r); /* a block of a newer kind: not ours to judge */
      // The skipped count is taken back because this message already reports the unknown block
      // with the item's name.
      r->ForgetSkipped(r->Skipped() - before); /* told here, with the item's name */
      // A null err suppresses the message.
      if (err)
        calc_print(err, "%s: its \"%s\" block is of a kind this version does not know: it is left out\n",
                   name.c_str(), ws_printable(block).c_str());
    }
  }
  ok = ws_close_block(r) && ok;

  // Without a name read, the item keeps its current name and binding.
  if (have_name) bitmap_item_rename(item, engine, name);
  // With table -1, set_data excludes no table from the budget, and create_table releases none.
  item->table = -1; /* the table is made again from the bytes */
  if (have_bytes && !bitmap_item_set_data(budget, item, engine, type.c_str(), bytes.data(), bytes.size(), err)) {
    ok = false;
    /* The file's bytes stay with the item, so saving it again loses nothing. */
    if (!item->image) {
      item->type = type;
      item->bytes.swap(bytes);
    }
  }
  return ok;
}

/* }====== */
