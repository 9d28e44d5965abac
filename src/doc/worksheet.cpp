/* The worksheet and its file. */
#include "doc/worksheet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "doc/symbols_section.h"
#include "doc/wsblock.h"
#include "graphlib/graph.h"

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

void write_sections(WsWriter *w, const Worksheet &ws, CalcEngine *engine) {
  w->WriteStructure(WsStructure::kLabel, "prop");
  ws_write_view_settings(w, &ws.view);
  w->WriteStructure(WsStructure::kLabel, "symb");
  symbols_section_write(w, engine);
  w->WriteStructure(WsStructure::kLabel, "look");
  write_list(w, ws.bitmaps, [](WsWriter *wr, int, const BitmapItem &item) { bitmap_item_write(wr, item); });
  w->WriteStructure(WsStructure::kLabel, "slid");
  write_list(w, ws.sliders, [](WsWriter *wr, int, const SliderItem &item) { slider_item_write(wr, item); });
  w->WriteStructure(WsStructure::kLabel, "func");
  write_list(w, ws.functions, [](WsWriter *wr, int, const FuncItem &item) { func_item_write(wr, item); });
}

/* Defines the equations of every function item in the engine, as the
   panels do when they are loaded. */
void define_functions(WorksheetList<FuncItem> *list, CalcEngine *engine, CalcStream *err) {
  Graph *graph = graph_create();
  if (!graph) return;
  for (WorksheetEntry<FuncItem> &e : list->entries) func_item_build_graph(&e.item, graph, nullptr, engine, err, err);
  graph_free(graph);
}

/* }====== */

}  // namespace

void worksheet_init(Worksheet *ws) {
  graph_view_defaults(&ws->view);
  ws->functions = WorksheetList<FuncItem>();
  ws->bitmaps = WorksheetList<BitmapItem>();
  ws->sliders = WorksheetList<SliderItem>();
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

bool worksheet_save(const Worksheet &ws, CalcEngine *engine, ByteSink *sink) {
  WsWriter w(sink);
  w.WriteStructure(WsStructure::kVersion, kVersion);
  if (w.ok()) write_sections(&w, ws, engine);
  return w.ok();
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

  bool functions_read = false;
  while (r.FindLabel()) {
    if (!r.ReadStructure(&kind, &name)) break;
    if (name == "prop") {
      GraphViewSettings view = ws->view;
      ws_read_view_settings(&r, &view);
      ws->view = view;
    } else if (name == "symb") {
      symbols_section_read(&r, engine, nullptr, err);
    } else if (name == "look") {
      read_list(
          &r, &ws->bitmaps, [](BitmapItem *item, int number) { bitmap_item_init(item, number); },
          [engine, err](WsReader *rd, BitmapItem *item) {
            if (!next_is(rd, "sect")) return false;
            bitmap_item_read(rd, item, engine, err);
            return true;
          });
    } else if (name == "slid") {
      read_list(
          &r, &ws->sliders, [](SliderItem *item, int) { *item = SliderItem(); },
          [](WsReader *rd, SliderItem *item) {
            if (!next_is(rd, "sect")) return false;
            slider_item_read(rd, item);
            return true;
          });
    } else if (name == "func") {
      functions_read = read_list(
                           &r, &ws->functions, [](FuncItem *item, int number) { func_item_init(item, number, 0); },
                           [](WsReader *rd, FuncItem *item) {
                             if (!next_is(rd, "strn")) return false;
                             func_item_read(rd, item);
                             return true;
                           }) ||
                       functions_read;
    }
  }
  if (functions_read) define_functions(&ws->functions, engine, err);

  switch (r.status()) {
    case WsStatus::kOk:
    case WsStatus::kEnd:
      return WorksheetLoad::kLoaded;
    case WsStatus::kReadError:
      calc_print(err, "The worksheet could not be read to its end\n");
      return WorksheetLoad::kReadError;
    default:
      calc_print(err, "The worksheet is damaged; what came before the damage was loaded\n");
      return WorksheetLoad::kDamaged;
  }
}
