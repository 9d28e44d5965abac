/* The worksheet and its file. */
#include "doc/worksheet.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "doc/owned.h"
#include "doc/symbols_section.h"
#include "doc/wsblock.h"

namespace {

/* {====== Lists */

template <class Item>
Item *add_entry(WorksheetList<Item> *list, int number) {
  if (number == -1) {
    number = list->next_number;
    list->next_number++;
  }
  list->entries.emplace_back();
  list->entries.back().number = number;
  return &list->entries.back().item;
}

template <class Item>
bool has_number(const WorksheetList<Item> &list, int number) {
  for (const WorksheetEntry<Item> &e : list.entries)
    if (e.number == number) return true;
  return false;
}

/* The list block around the items: sect list, version 1, count, next
   number, then number and record of each item, ends list. */
template <class Item, class WriteItem>
bool write_list(WsWriter *w, const WorksheetList<Item> &list, WriteItem write_item) {
  w->WriteStructure(WsStructure::kSection, "list");
  w->WriteInt(1);
  w->WriteInt(static_cast<int>(list.entries.size()));
  w->WriteInt(list.next_number);
  for (const WorksheetEntry<Item> &e : list.entries) {
    w->WriteInt(e.number);
    write_item(w, e.number, e.item);
  }
  w->WriteStructure(WsStructure::kEnd, "list");
  return w->ok();
}

/* Reads a list block into a new list. Items are read while the count lasts
   and the next records are an item number and an item record; the claimed
   count allocates nothing. begin_item (item, number) prepares a fresh item;
   read_item (reader, item) reads its record and returns whether a record
   was there at all (an item cut short by damage still counts). False, and
   list untouched, when no list block is next. */
template <class Item, class BeginItem, class ReadItem>
bool read_list(WsReader *r, WorksheetList<Item> *out, BeginItem begin_item, ReadItem read_item) {
  if (!ws_open_block(r, "list")) return false;
  WorksheetList<Item> list;
  int version = 0, count = 0, next = 0;
  ws_read_int(r, &version);
  ws_read_int(r, &count);
  bool have_next = ws_read_int(r, &next);
  for (int i = 0; i < count && r->ok(); i++) {
    int number;
    if (!ws_read_int(r, &number)) break; /* no number: the items end here */
    WorksheetEntry<Item> entry;
    entry.number = number;
    begin_item(&entry.item, number);
    if (!read_item(r, &entry.item)) break;
    if (!has_number(list, number)) list.entries.push_back(std::move(entry));
  }
  ws_close_block(r);
  list.next_number = have_next ? next : 0;
  for (const WorksheetEntry<Item> &e : list.entries)
    if (e.number >= list.next_number && e.number < 0x7fffffff) list.next_number = e.number + 1;
  *out = std::move(list);
  return true;
}

/* True when the next record has the tag (nothing consumed). */
bool next_is(WsReader *r, const char *tag) {
  WsHeader header;
  return r->PeekHeader(&header) && memcmp(header.tag, tag, 4) == 0;
}

/* }====== */

/* {====== Sections */

const char kVersion[] = "0001";

/* The sections, in the order the file is written. ORDER WS_SECTION */
enum WsSection { WS_SECTION_PROP, WS_SECTION_SYMB, WS_SECTION_LOOK, WS_SECTION_SLID, WS_SECTION_FUNC, WS_SECTION_COUNT };

void write_prop(WsWriter *w, const Worksheet &ws, CalcEngine *) { ws_write_view_settings(w, &ws.view); }
void write_symb(WsWriter *w, const Worksheet &ws, CalcEngine *engine) {
  symbols_section_write(w, engine, ws.panel_symbols);
}
void write_look(WsWriter *w, const Worksheet &ws, CalcEngine *) {
  write_list(w, ws.bitmaps, [](WsWriter *wr, int, const BitmapItem &item) { bitmap_item_write(wr, item); });
}
void write_slid(WsWriter *w, const Worksheet &ws, CalcEngine *) {
  write_list(w, ws.sliders, [](WsWriter *wr, int, const SliderItem &item) { slider_item_write(wr, item); });
}
void write_func(WsWriter *w, const Worksheet &ws, CalcEngine *) {
  write_list(w, ws.functions, [](WsWriter *wr, int, const FuncItem &item) { func_item_write(wr, item); });
}

/* Each reader returns whether its section's content was there. */
bool read_prop(WsReader *r, Worksheet *ws, CalcEngine *, CalcStream *err) {
  GraphViewSettings view = ws->view;
  bool read = ws_read_view_settings(r, &view, err);
  ws->view = view;
  return read;
}
bool read_symb(WsReader *r, Worksheet *ws, CalcEngine *engine, CalcStream *err) {
  return symbols_section_read(r, engine, &ws->panel_symbols, nullptr, err) >= 0;
}
bool read_look(WsReader *r, Worksheet *ws, CalcEngine *engine, CalcStream *err) {
  return read_list(
      r, &ws->bitmaps, [](BitmapItem *item, int number) { bitmap_item_init(item, number); },
      [ws, engine, err](WsReader *rd, BitmapItem *item) {
        if (!next_is(rd, "sect")) return false;
        bitmap_item_read(&ws->bitmap_budget, rd, item, engine, err);
        return true;
      });
}
bool read_slid(WsReader *r, Worksheet *ws, CalcEngine *, CalcStream *) {
  return read_list(
      r, &ws->sliders, [](SliderItem *item, int) { *item = SliderItem(); },
      [](WsReader *rd, SliderItem *item) {
        if (!next_is(rd, "sect")) return false;
        slider_item_read(rd, item);
        return true;
      });
}
/* The first number from `from` up, then from 0 up, that no item has. */
int free_number(const WorksheetList<FuncItem> &list, int from) {
  for (int n = from; n >= 0; n = n < INT_MAX ? n + 1 : -1)
    if (!has_number(list, n)) return n;
  int n = 0;
  while (has_number(list, n)) n++; /* ends: the list holds fewer items than numbers */
  return n;
}

/* A function item's number names its symbols (functionpanel_N_y): a
   negative one gives names the engine cannot read, and the item's graph
   could never be built. Such items take free numbers, with a message. */
void renumber_functions(WorksheetList<FuncItem> *list, CalcStream *err) {
  if (list->next_number < 0) list->next_number = 0; /* new items would get negative numbers */
  for (WorksheetEntry<FuncItem> &e : list->entries) {
    if (e.number >= 0) continue;
    int number = free_number(*list, list->next_number);
    calc_print(err, "Function item %d (%s) is renumbered %d: item numbers cannot be negative\n", e.number,
               e.item.name.c_str(), number);
    e.number = number;
    e.item.number = number;
    if (number >= list->next_number && number < INT_MAX) list->next_number = number + 1;
  }
}

bool read_func(WsReader *r, Worksheet *ws, CalcEngine *, CalcStream *err) {
  bool read = read_list(
      r, &ws->functions, [](FuncItem *item, int number) { func_item_init(item, number, 0); },
      [err](WsReader *rd, FuncItem *item) {
        if (!next_is(rd, "strn")) return false;
        func_item_read(rd, item, err);
        return true;
      });
  if (read) renumber_functions(&ws->functions, err);
  return read;
}

struct SectionDef {
  const char *label;
  void (*write)(WsWriter *writer, const Worksheet &ws, CalcEngine *engine);
  bool (*read)(WsReader *reader, Worksheet *ws, CalcEngine *engine, CalcStream *err);
};

const SectionDef sections[] = {
    {"prop", write_prop, read_prop}, /* WS_SECTION_PROP */
    {"symb", write_symb, read_symb}, /* WS_SECTION_SYMB */
    {"look", write_look, read_look}, /* WS_SECTION_LOOK */
    {"slid", write_slid, read_slid}, /* WS_SECTION_SLID */
    {"func", write_func, read_func}, /* WS_SECTION_FUNC */
};
static_assert(sizeof sections / sizeof sections[0] == WS_SECTION_COUNT, "one row per section");

/* The section labelled name, or null for a name the program does not know. */
const SectionDef *find_section(const std::string &name) {
  for (const SectionDef &def : sections)
    if (name == def.label) return &def;
  return nullptr;
}

void write_sections(WsWriter *w, const Worksheet &ws, CalcEngine *engine) {
  for (const SectionDef &def : sections) {
    w->WriteStructure(WsStructure::kLabel, def.label);
    def.write(w, ws, engine);
  }
}

/* Defines the equations of every function item in the engine, as the
   panels do when they are loaded. */
void define_functions(Worksheet *ws, CalcEngine *engine, CalcStream *err) {
  for (WorksheetEntry<FuncItem> &e : ws->functions.entries)
    func_item_define(&e.item, engine, &ws->panel_symbols, err, err);
}

/* }====== */

}  // namespace

void worksheet_init(Worksheet *ws) {
  graph_view_defaults(&ws->view);
  ws->functions = WorksheetList<FuncItem>();
  ws->bitmaps = WorksheetList<BitmapItem>();
  ws->sliders = WorksheetList<SliderItem>();
  ws->panel_symbols.clear();
  worksheet_add_function(ws);
  worksheet_add_bitmap(ws);
  worksheet_add_slider(ws);
}

FuncItem *worksheet_add_function(Worksheet *ws, int number, int kind) {
  FuncItem *item = add_entry(&ws->functions, number);
  func_item_init(item, ws->functions.entries.back().number, kind);
  return item;
}

BitmapItem *worksheet_add_bitmap(Worksheet *ws, int number) {
  BitmapItem *item = add_entry(&ws->bitmaps, number);
  bitmap_item_init(item, ws->bitmaps.entries.back().number);
  return item;
}

SliderItem *worksheet_add_slider(Worksheet *ws, int number) {
  SliderItem *item = add_entry(&ws->sliders, number);
  *item = SliderItem();
  return item;
}

FuncItem *worksheet_copy_function(Worksheet *ws, int number) {
  const FuncItem *from = worksheet_find(ws->functions, number);
  if (!from) return nullptr;
  MemorySink sink;
  WsWriter w(&sink);
  func_item_write(&w, *from);
  FuncItem *to = worksheet_add_function(ws, -1, from->kind); /* from may move here */
  MemorySource source(sink.data(), sink.size());
  WsReader r(&source);
  func_item_read(&r, to);
  return to;
}

std::string worksheet_load_problem(const std::string &path, WorksheetLoad result) {
  switch (result) {
    case WorksheetLoad::kLoaded:
      return std::string();
    case WorksheetLoad::kNotWorksheet:
      return path + " is not a worksheet: nothing was loaded";
    case WorksheetLoad::kReadError:
      return "Reading the worksheet " + path + " failed: what came before was loaded";
    case WorksheetLoad::kDamaged:
      break;
  }
  return "The worksheet " + path + " is damaged or cut short: only what came before the damage was loaded";
}

bool worksheet_save(const Worksheet &ws, CalcEngine *engine, ByteSink *sink) {
  WsWriter w(sink);
  w.WriteStructure(WsStructure::kVersion, kVersion);
  if (w.ok()) write_sections(&w, ws, engine);
  return w.ok();
}

bool worksheet_starts(const unsigned char *bytes, size_t size) {
  MemorySource source(bytes, size);
  WsReader r(&source);
  WsStructure kind;
  std::string name;
  return r.ReadStructure(&kind, &name) && name == kVersion;
}

WorksheetLoad worksheet_load(Worksheet *ws, CalcEngine *engine, ByteSource *source, CalcStream *err) {
  CalcStream null_stream = calc_stream_null();
  if (!err) err = &null_stream;
  WsReader r(source);

  /* Only the version's name is checked, as the program does. */
  WsStructure kind;
  std::string name;
  if (!r.ReadStructure(&kind, &name) || name != kVersion) {
    if (source->Failed()) return WorksheetLoad::kReadError;
    return WorksheetLoad::kNotWorksheet;
  }

  bool read[WS_SECTION_COUNT] = {};
  while (r.FindLabel()) {
    if (!r.ReadStructure(&kind, &name)) break;
    const SectionDef *def = find_section(name);
    if (!def) {
      calc_print(err, "The worksheet's section \"%s\" is of a kind this version does not know: it is left out\n",
                 ws_printable(name).c_str());
      continue;
    }
    uint64_t skipped = r.Skipped();
    if (def->read(&r, ws, engine, err)) read[def - sections] = true;
    if (r.Skipped() > skipped)
      calc_print(err,
                 "The worksheet's section \"%s\" holds %llu records inside its blocks that this version does not "
                 "read: they are left out\n",
                 ws_printable(name).c_str(), (unsigned long long)(r.Skipped() - skipped));
    /* What the section's reader left before the next section is skipped. */
    WsHeader next;
    if (r.ok() && r.PeekHeader(&next) && memcmp(next.tag, "labl", 4) != 0)
      calc_print(err, "The worksheet's section \"%s\" holds a \"%s\" record this version does not read: it is left out\n",
                 ws_printable(name).c_str(), ws_printable(next.tag).c_str());
  }
  if (read[WS_SECTION_FUNC]) define_functions(ws, engine, err);

  switch (r.status()) {
    case WsStatus::kOk:
      return WorksheetLoad::kLoaded;
    case WsStatus::kEnd:
      if (!r.InsideBlock()) return WorksheetLoad::kLoaded;
      calc_print(err, "The worksheet ends inside a block: it was cut short; what came before was loaded\n");
      return WorksheetLoad::kDamaged;
    case WsStatus::kReadError:
      calc_print(err, "The worksheet could not be read to its end\n");
      return WorksheetLoad::kReadError;
    default:
      calc_print(err, "The worksheet is damaged; what came before the damage was loaded\n");
      return WorksheetLoad::kDamaged;
  }
}
