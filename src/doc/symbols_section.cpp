/* The user's definitions in a worksheet: selection, writing and reading. */
#include "doc/symbols_section.h"

#include <algorithm>
#include <cstring>

#include <string>

#include "doc/console.h"
#include "doc/definition_text.h"
#include "doc/wsblock.h"

std::vector<const CalcSymbol *> symbols_to_save(const CalcEngine *engine, const FuncSymbolSet &owned) {
  std::vector<const CalcSymbol *> list;
  const CalcSymbolTable &table = *calc_engine_symbols(engine);
  for (int i = 0; i < table.count; i++) {
    const CalcSymbol *s = table.entries[i];
    if (s->text && !owned.count(s->name)) list.push_back(s);
  }
  /* The table is ordered by handle address, which changes from run to run:
     save by name so that a saved worksheet reads back and saves the same. */
  std::sort(list.begin(), list.end(),
            [](const CalcSymbol *a, const CalcSymbol *b) { return strcmp(a->name, b->name) < 0; });
  return list;
}

bool symbols_section_write(WsWriter *w, const CalcEngine *engine, const FuncSymbolSet &owned) {
  /* A text that fails when it is run again is saved as the part of it
     that made the definition, or not at all. */
  struct Entry {
    const CalcSymbol *symbol;
    std::string text;
  };
  std::vector<Entry> entries;
  for (const CalcSymbol *s : symbols_to_save(engine, owned)) {
    std::string text = definition_clean_text(s);
    if (!text.empty()) entries.push_back(Entry{s, text});
  }
  w->WriteStructure(WsStructure::kSection, "symb");
  w->WriteInt(1);
  w->WriteInt((int)entries.size());
  for (const Entry &e : entries) {
    w->WriteString(e.symbol->name);
    w->WriteString(e.text);
    w->WriteInt(0);
  }
  return w->WriteStructure(WsStructure::kEnd, "symb");
}

int symbols_section_read(WsReader *r, CalcEngine *engine, FuncSymbolSet *owned, CalcStream *msg, CalcStream *err) {
  if (!ws_open_block(r, "symb")) return -1;
  int version, count = 0, defined = 0;
  ws_read_int(r, &version);
  if (ws_read_int(r, &count))
    for (int i = 0; i < count && !ws_at_structure(r); i++) {
      std::string name, text;
      int flag = 0;
      bool sound = ws_read_string(r, &name);
      sound = ws_read_string(r, &text) && sound;
      sound = ws_read_int(r, &flag) && sound;
      if (!sound) continue;
      /* A text of several lines would define more than the entry names. */
      std::string what = "Definition " + name.substr(0, name.find('\0'));
      const CalcSymbol *before = name.find('\0') == std::string::npos ? calc_symbol_lookup(engine, name.c_str()) : nullptr;
      bool visible_before = before && before->text && !owned->count(name);
      if (console_run_line(engine, text, what.c_str(), msg, err))
        defined++;
      else
        definitions_repair(engine, text); /* a worksheet written before texts were checked */
      if (name.find('\0') != std::string::npos) continue;
      CalcSymbol *symbol = calc_symbol_lookup(engine, name.c_str());
      if (!symbol) continue;
      /* Saving leaves out symbols flagged 1; hiding one that a fresh engine
         defines anyway (a standard definition) would bring it back on the
         next load, so a resave would not give the same file. */
      if (flag == 1 && visible_before) {
        calc_print(err, "%s: already defined, so it stays among the definitions instead of being hidden\n",
                   what.c_str());
        continue;
      }
      if (flag == 1)
        owned->insert(name);
      else
        owned->erase(name);
    }
  ws_close_block(r);
  return defined;
}
