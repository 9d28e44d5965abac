/* Document states (capture, compare, restore) and the undo history. */
#include "doc/doc_history.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "doc/bytestream.h"

/* {====== States */

namespace {

/* Collects the bytes of one save: small writes into text pieces, each large
   write into a piece of its own, taken from the previous state (or this
   one) when the same bytes are there already. */
class PieceSink : public ByteSink {
 public:
  PieceSink(DocState *state, const DocState *previous) : state_(state), previous_(previous) {}

  bool Write(const void *data, size_t size) override {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    if (size >= DOC_SHARED_PIECE) {
      Flush();
      state_->pieces.push_back(Share(p, size));
    } else {
      text_.insert(text_.end(), p, p + size);
    }
    state_->size += size;
    return true;
  }

  void Flush() {
    if (text_.empty()) return;
    state_->pieces.push_back(std::make_shared<const std::vector<unsigned char>>(std::move(text_)));
    text_.clear();
  }

 private:
  static const DocPiece *Find(const DocState *in, const unsigned char *p, size_t size) {
    if (!in) return nullptr;
    for (const DocPiece &piece : in->pieces)
      if (piece->size() == size && memcmp(piece->data(), p, size) == 0) return &piece;
    return nullptr;
  }

  DocPiece Share(const unsigned char *p, size_t size) {
    const DocPiece *same = Find(previous_, p, size);
    if (!same) same = Find(state_, p, size);
    if (same) return *same;
    return std::make_shared<const std::vector<unsigned char>>(p, p + size);
  }

  DocState *state_;
  const DocState *previous_;
  std::vector<unsigned char> text_;
};

}  // namespace

DocStatePtr doc_state_capture(const Worksheet &ws, CalcEngine *engine, const DocState *previous) {
  try {
    auto state = std::make_shared<DocState>();
    PieceSink sink(state.get(), previous);
    worksheet_save(ws, engine, &sink);
    sink.Flush();
    const CalcSymbolTable &table = *calc_engine_symbols(engine);
    for (int i = 0; i < table.count; i++) {
      const CalcSymbol *s = table.entries[i];
      if (s->text && ws.panel_symbols.count(s->name)) state->derived.emplace_back(s->name, s->text);
    }
    return state;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

std::vector<unsigned char> doc_state_bytes(const DocState &state) {
  std::vector<unsigned char> bytes;
  bytes.reserve(state.size);
  for (const DocPiece &piece : state.pieces) bytes.insert(bytes.end(), piece->begin(), piece->end());
  return bytes;
}

bool doc_state_same(const DocState &a, const DocState &b) {
  if (a.size != b.size) return false;
  /* Walks both piece lists as one byte stream each; a piece both share at
     the same place is passed over without reading it. */
  size_t ia = 0, ib = 0, oa = 0, ob = 0;
  while (ia < a.pieces.size() && ib < b.pieces.size()) {
    const std::vector<unsigned char> &pa = *a.pieces[ia], &pb = *b.pieces[ib];
    if (oa == 0 && ob == 0 && a.pieces[ia] == b.pieces[ib]) {
      ia++;
      ib++;
      continue;
    }
    size_t n = std::min(pa.size() - oa, pb.size() - ob);
    if (n && memcmp(pa.data() + oa, pb.data() + ob, n) != 0) return false;
    oa += n;
    ob += n;
    if (oa == pa.size()) ia++, oa = 0;
    if (ob == pb.size()) ib++, ob = 0;
  }
  return true;
}

/* A top-level section of a state's bytes: from its "labl" record to the
   next one (or the end). */
struct Section {
  std::string label;
  size_t begin, end;
};

/* The sections of bytes the writer made: every record exactly tag, blank,
   count, blank, payload and (but after "rawb") a line feed. False when the
   bytes are not so. */
static bool sections_of(const std::vector<unsigned char> &bytes, std::vector<Section> *out) {
  size_t p = 0;
  while (p < bytes.size()) {
    if (bytes.size() - p < 7 || bytes[p + 4] != ' ') return false;
    bool raw = memcmp(&bytes[p], "rawb", 4) == 0, label = memcmp(&bytes[p], "labl", 4) == 0;
    size_t q = p + 5, count = 0;
    while (q < bytes.size() && bytes[q] >= '0' && bytes[q] <= '9' && count < ((size_t)1 << 48))
      count = count * 10 + (size_t)(bytes[q++] - '0');
    if (q == p + 5 || q >= bytes.size() || bytes[q] != ' ' || bytes.size() - q - 1 < count) return false;
    size_t next = q + 1 + count + (raw ? 0 : 1);
    if (next > bytes.size() || (label && count != 4)) return false;
    if (label) {
      if (!out->empty()) out->back().end = p;
      out->push_back(Section{std::string(bytes.begin() + (long)q + 1, bytes.begin() + (long)q + 5), p, bytes.size()});
    }
    p = next;
  }
  return true;
}

static const Section *find_section(const std::vector<Section> &sections, const char *label) {
  for (const Section &s : sections)
    if (s.label == label) return &s;
  return nullptr;
}

/* The symbols that bind the bitmap items' own tables to their names. False
   when some item's name also has a definition: running the definitions
   again would release the table under it. */
static bool bitmap_bindings(Worksheet *ws, CalcEngine *engine, std::vector<const CalcSymbol *> *out) {
  for (const WorksheetEntry<BitmapItem> &e : ws->bitmaps.entries) {
    const BitmapItem &item = e.item;
    if (item.table < 0 || calc_lut_serial(calc_engine_luts(engine), item.table) != item.table_serial) continue;
    const CalcSymbol *s = calc_symbol_lookup(engine, item.name.c_str());
    if (!s || s->lut != item.table) continue;
    if (s->text) return false;
    out->push_back(s);
  }
  return true;
}

/* Removes every symbol but those in keep (releasing their tables). */
static void remove_symbols(CalcEngine *engine, const std::vector<const CalcSymbol *> &keep) {
  CalcSymbolTable *table = calc_engine_symbols(engine);
  for (int i = table->count - 1; i >= 0; i--) {
    CalcSymbol *s = table->entries[i];
    if (std::find(keep.begin(), keep.end(), s) == keep.end()) calc_symbol_remove(table, s);
  }
}

void doc_state_clear(Worksheet *ws, CalcEngine *engine) {
  /* Every table goes: those bound to names with their symbols, those of
     bitmap items whose names no longer hold them here. */
  std::vector<std::pair<int, uint64_t>> tables;
  for (const WorksheetEntry<BitmapItem> &e : ws->bitmaps.entries)
    if (e.item.table >= 0) tables.emplace_back(e.item.table, e.item.table_serial);
  remove_symbols(engine, {});
  ws->panel_symbols.clear();
  for (const auto &t : tables)
    if (calc_lut_serial(calc_engine_luts(engine), t.first) == t.second) calc_lut_release(calc_engine_luts(engine), t.first);
}

/* True when the bitmaps of live are those of state, byte for byte, and
   can stay (bindings receives their names' symbols); the bitmaps' section
   is then taken out of bytes, the bytes of state. */
static bool same_bitmaps(std::vector<unsigned char> *bytes, const DocState &live, Worksheet *ws,
                         CalcEngine *engine, std::vector<const CalcSymbol *> *bindings) {
  std::vector<Section> target, current;
  std::vector<unsigned char> now = doc_state_bytes(live);
  if (!sections_of(*bytes, &target) || !sections_of(now, &current)) return false;
  const Section *a = find_section(target, "look"), *b = find_section(current, "look");
  if (!a || !b || a->end - a->begin != b->end - b->begin) return false;
  if (memcmp(bytes->data() + a->begin, now.data() + b->begin, a->end - a->begin) != 0) return false;
  if (!bitmap_bindings(ws, engine, bindings)) return false;
  bytes->erase(bytes->begin() + (long)a->begin, bytes->begin() + (long)a->end);
  return true;
}

bool doc_state_restore(const DocState &state, const DocState *live, Worksheet *ws, CalcEngine *engine) {
  std::vector<unsigned char> bytes = doc_state_bytes(state);
  std::vector<const CalcSymbol *> bindings;
  if (live && same_bitmaps(&bytes, *live, ws, engine, &bindings)) {
    remove_symbols(engine, bindings);
    ws->panel_symbols.clear();
  } else {
    doc_state_clear(ws, engine);
  }

  CalcStream quiet = calc_stream_null();
  for (const auto &d : state.derived) {
    std::string line = d.second + "\n";
    calc_run_text(&quiet, engine, line.c_str(), &quiet);
    if (calc_symbol_lookup(engine, d.first.c_str())) ws->panel_symbols.insert(d.first);
  }
  MemorySource source(bytes.data(), bytes.size());
  return worksheet_load(ws, engine, &source, &quiet) == WorksheetLoad::kLoaded;
}

/* }====== */

/* {====== History */

static void update_modified(DocHistory *h) {
  h->modified = !h->saved || !h->current || !doc_state_same(*h->current, *h->saved);
}

size_t doc_history_bytes(const DocHistory &h) {
  std::unordered_set<const void *> seen;
  if (h.current)
    for (const DocPiece &piece : h.current->pieces) seen.insert(piece.get());
  std::unordered_set<const DocState *> states;
  size_t total = 0;
  auto count = [&](const DocStatePtr &s) {
    if (!s || s == h.current || !states.insert(s.get()).second) return;
    for (const DocPiece &piece : s->pieces)
      if (seen.insert(piece.get()).second) total += piece->size();
    for (const auto &d : s->derived) total += d.first.size() + d.second.size();
  };
  for (const DocStep &step : h.undo) count(step.state);
  for (const DocStep &step : h.redo) count(step.state);
  count(h.saved);
  return total;
}

/* Drops the oldest steps beyond the limits, keeping the newest. */
static void trim(DocHistory *h) {
  while (h->undo.size() > 1 &&
         (h->undo.size() > h->limits.max_steps || doc_history_bytes(*h) > h->limits.max_bytes))
    h->undo.pop_front();
}

bool doc_history_reset(DocHistory *h, const Worksheet &ws, CalcEngine *engine, bool saved) {
  DocStatePtr state = doc_state_capture(ws, engine, h->current.get());
  h->undo.clear();
  h->redo.clear();
  h->burst_key.clear();
  h->dragging = false;
  h->current = state;
  h->saved = saved ? state : nullptr;
  update_modified(h);
  return state != nullptr;
}

/* The state now as a new step labelled label, or nothing (false) when the
   document did not change. */
static bool add_step(DocHistory *h, DocStatePtr now, const std::string &label) {
  if (h->current && doc_state_same(*now, *h->current)) {
    h->current = now; /* the derived definitions may have changed */
    return false;
  }
  if (h->current) h->undo.push_back(DocStep{label, h->current});
  h->current = now;
  h->redo.clear();
  trim(h);
  update_modified(h);
  return true;
}

void doc_history_record(DocHistory *h, const Worksheet &ws, CalcEngine *engine, const std::string &label,
                        const std::string &key, int64_t now_ms) {
  if (h->dragging) return;
  DocStatePtr now = doc_state_capture(ws, engine, h->current.get());
  if (!now) return; /* out of memory: the change joins the next step */
  bool joins = !key.empty() && key == h->burst_key && !h->undo.empty() && now_ms >= h->burst_last_ms &&
               now_ms - h->burst_last_ms < h->limits.burst_gap_ms;
  if (joins) {
    h->current = now;
    h->burst_last_ms = now_ms;
    update_modified(h);
    return;
  }
  if (add_step(h, now, label)) {
    h->burst_key = key;
    h->burst_last_ms = now_ms;
  }
}

void doc_history_drag_begin(DocHistory *h, const std::string &label) {
  h->dragging = true;
  h->drag_label = label;
  h->burst_key.clear();
}

void doc_history_drag_end(DocHistory *h, const Worksheet &ws, CalcEngine *engine) {
  if (!h->dragging) return;
  h->dragging = false;
  DocStatePtr now = doc_state_capture(ws, engine, h->current.get());
  if (now) add_step(h, now, h->drag_label);
}

/* Restores state, compared with the document as it is now rather than
   with the current state: a change nobody recorded must not be kept. */
static void restore(DocHistory *h, const DocState &state, Worksheet *ws, CalcEngine *engine) {
  DocStatePtr live = doc_state_capture(*ws, engine, h->current.get());
  doc_state_restore(state, live.get(), ws, engine);
}

/* Moves the newest step of from back to the document, and the state it
   leaves onto to: undo and redo are the same move in opposite directions. */
static bool step_across(DocHistory *h, std::deque<DocStep> *from, std::deque<DocStep> *to, Worksheet *ws,
                        CalcEngine *engine) {
  doc_history_drag_end(h, *ws, engine);
  if (from->empty()) return false;
  DocStep step = std::move(from->back());
  from->pop_back();
  restore(h, *step.state, ws, engine);
  to->push_back(DocStep{step.label, h->current});
  h->current = step.state;
  h->burst_key.clear();
  update_modified(h);
  return true;
}

bool doc_history_undo(DocHistory *h, Worksheet *ws, CalcEngine *engine) {
  return step_across(h, &h->undo, &h->redo, ws, engine);
}

bool doc_history_redo(DocHistory *h, Worksheet *ws, CalcEngine *engine) {
  return step_across(h, &h->redo, &h->undo, ws, engine);
}

void doc_history_mark_saved(DocHistory *h, DocStatePtr state) {
  h->current = state;
  h->saved = state;
  h->burst_key.clear();
  update_modified(h);
}

/* }====== */
