/* The worksheet: the whole saved state without widgets (the view settings,
   the three item lists with their item numbers and next numbers; the
   user's definitions live in the engine that goes with it), and the
   worksheet file: version record "0001", then the labelled sections
   "prop", "symb", "look", "slid", "func".

   Loading trusts nothing: a file may come from anyone. It never reads past
   the data nor allocates what a count merely claims; a list whose count
   claims more items than follow holds the items that follow; a damaged
   embedded image leaves its bitmap item without an image; whatever was
   sound before damage is kept. */
#ifndef VANTREL_DOC_WORKSHEET_H
#define VANTREL_DOC_WORKSHEET_H

#include <string>
#include <vector>

#include "doc/bitmap_item.h"
#include "doc/bytestream.h"
#include "doc/function_item.h"
#include "doc/slider_item.h"
#include "doc/view.h"
#include "doc/wsrecord.h"
#include "engine/calc.h"

/* One item of a list and its number (the item's identity in its list). */
template <class Item>
struct WorksheetEntry {
  int number = 0;
  Item item;
};

/* An item list: the items in display order and the number the next new
   item gets. Numbers are never reused: next_number only grows. */
template <class Item>
struct WorksheetList {
  std::vector<WorksheetEntry<Item>> entries;
  int next_number = 0;
};

struct Worksheet {
  GraphViewSettings view;
  WorksheetList<FuncItem> functions; /* section "func" */
  WorksheetList<BitmapItem> bitmaps; /* section "look" */
  WorksheetList<SliderItem> sliders; /* section "slid" */
  /* The definitions ("symb") are the engine's symbol table; of them, these
     belong to the function items and are neither listed nor saved. */
  FuncSymbolSet panel_symbols;
  BitmapBudget bitmap_budget; /* the bitmaps' tables and limits: kept by worksheet_init */
};

/* A fresh worksheet as the program starts: default view settings, and each
   list with one item numbered 0 (a function of kind 0, bitmap T0, a slider
   without name over 0 to 1) and next number 1; no panel symbols. */
void worksheet_init(Worksheet *ws);

/* Appends a fresh item. number -1 takes the list's next number (which then
   grows by one); an explicit number leaves the next number alone. Returns
   the new item. */
FuncItem *worksheet_add_function(Worksheet *ws, int number = -1, int kind = 0);
BitmapItem *worksheet_add_bitmap(Worksheet *ws, int number = -1);
SliderItem *worksheet_add_slider(Worksheet *ws, int number = -1);

/* The item numbered number, or null. */
template <class Item>
Item *worksheet_find(WorksheetList<Item> &list, int number) {
  for (WorksheetEntry<Item> &e : list.entries)
    if (e.number == number) return &e.item;
  return nullptr;
}

/* The items' numbers in list order. */
template <class Item>
std::vector<int> worksheet_numbers(const WorksheetList<Item> &list) {
  std::vector<int> numbers;
  for (const WorksheetEntry<Item> &e : list.entries) numbers.push_back(e.number);
  return numbers;
}

/* Removes the item numbered number, keeping the order of the others and the
   next number. False when the list has no such item. */
template <class Item>
bool worksheet_remove(WorksheetList<Item> &list, int number) {
  for (size_t i = 0; i < list.entries.size(); i++)
    if (list.entries[i].number == number) {
      list.entries.erase(list.entries.begin() + (long)i);
      return true;
    }
  return false;
}

/* Appends a copy of function item number, carried through its record as
   the list's copy command does, under the next number. Null when there is
   no such item. */
FuncItem *worksheet_copy_function(Worksheet *ws, int number);

/* Writes the whole file. False when the sink failed. */
bool worksheet_save(const Worksheet &ws, CalcEngine *engine, ByteSink *sink);

enum class WorksheetLoad {
  kLoaded,       /* read to the end */
  kDamaged,      /* the data ended early (inside a record or a block) or was
                    unreadable inside a record: what came before is loaded */
  kNotWorksheet, /* the first record is not the version "0001": nothing changed */
  kReadError,    /* the source failed: what came before is loaded */
};

/* Loads a file as the program opens one. The first record must name the
   version "0001", or nothing is loaded and ws is untouched. Sections may
   come in any order; sections of other names and records a section does
   not expect are skipped. A list or the view settings whose section is
   absent keep their contents; a list whose section is read is replaced by
   the file's items (in file order, numbers with gaps and the next number
   as saved; a repeated number keeps its first item only, and the next
   number is raised above every item's number; a function item with a
   negative number, whose symbols could not be named, takes a free number
   with a message, and the function list's next number is at least 0).
   Definitions run in the engine; bitmap items bind their tables; after
   all sections the function items' equations are defined in the engine
   (func_item_define: no graph is built). Engine messages, and a note on
   damage, go to err (may be null). */
/* Whether bytes (a file's first bytes: a few dozen are enough) start as a
   worksheet does. */
bool worksheet_starts(const unsigned char *bytes, size_t size);

WorksheetLoad worksheet_load(Worksheet *ws, CalcEngine *engine, ByteSource *source, CalcStream *err);

/* What a user is told about a load of path with that result, one line
   naming the file and what was loaded; empty for kLoaded. */
std::string worksheet_load_problem(const std::string &path, WorksheetLoad result);

#endif
