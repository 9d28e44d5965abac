/* The open document: open, save, new, title, unsaved changes, undo and redo. */
#include "doc/document.h"

#include <chrono>

#include "doc/bytestream.h"
#include "doc/file_save.h"

int64_t doc_clock_ms() {
  using namespace std::chrono;
  // Only differences between two readings mean anything, since the steady clock's epoch is
  // unspecified; the history uses them to join quick edits of one field into a burst.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A clock set on the document replaces the steady one, so every burst gap is measured with it.
static int64_t now_ms(const Document &doc) { return doc.clock ? doc.clock() : doc_clock_ms(); }

void document_attach(Document *doc, Worksheet *ws, CalcEngine *engine) {
  doc->ws = ws;
  doc->engine = engine;
  doc->path.clear();
  doc->recovered_name.clear();
  doc_history_reset(&doc->history, *ws, engine, true);
}

void document_new(Document *doc) {
  // Symbols and their tables are released before the standard definitions run, so nothing of the
  // old document survives; the null stream discards their messages.
  doc_state_clear(doc->ws, doc->engine);
  CalcStream quiet = calc_stream_null();
  calc_run_text(&quiet, doc->engine, calc_standard_definitions, &quiet);
  worksheet_init(doc->ws);
  doc->path.clear();
  doc->recovered_name.clear();
  // Reset last, with saved true: the fresh worksheet and definitions become both the current and
  // the saved state, so the new document starts unmodified.
  doc_history_reset(&doc->history, *doc->ws, doc->engine, true);
}

/* {====== Open */

/* The load procedure on bytes read whole; the undo history starts anew
   unless nothing was loaded. */
static DocOpen load_bytes(Document *doc, const std::vector<unsigned char> &bytes, CalcStream *err) {
  MemorySource source(bytes.data(), bytes.size());
  /* The loader decides on the version record before it changes anything. */
  WorksheetLoad result = worksheet_load(doc->ws, doc->engine, &source, err);
  // Returning before the reset leaves the undo history, like the worksheet, untouched.
  if (result == WorksheetLoad::kNotWorksheet) return DocOpen::kNotWorksheet;
  bool sound = result == WorksheetLoad::kLoaded;
  // A damaged load resets with saved false, so the partly loaded document counts as modified and
  // its title carries the mark.
  doc_history_reset(&doc->history, *doc->ws, doc->engine, sound);
  return sound ? DocOpen::kOpened : DocOpen::kDamaged;
}

DocOpen document_open(Document *doc, const std::string &path, CalcStream *err) {
  CalcStream quiet = calc_stream_null();
  if (!err) err = &quiet;
  std::vector<unsigned char> bytes;
  std::string reason;
  if (!file_read_all(path, &bytes, &reason)) {
    calc_print(err, "Cannot open the worksheet %s: %s\n", path.c_str(), reason.c_str());
    return DocOpen::kCannotRead;
  }
  DocOpen result = load_bytes(doc, bytes, err);
  switch (result) {
    case DocOpen::kNotWorksheet:
      calc_print(err, "%s is not a worksheet\n", path.c_str());
      break;
    case DocOpen::kOpened:
      doc->path = path;
      doc->recovered_name.clear();
      break;
    default:
      /* Saving must not replace the damaged file without asking. */
      doc->path.clear();
      doc->recovered_name = document_name(path);
      break;
  }
  return result;
}

DocOpen document_recover(Document *doc, const std::vector<unsigned char> &bytes, const std::string &path,
                         CalcStream *err) {
  CalcStream quiet = calc_stream_null();
  // load_bytes has already reset the history; the second reset below marks even a wholly loaded
  // recovery copy as unsaved.
  DocOpen result = load_bytes(doc, bytes, err ? err : &quiet);
  if (result == DocOpen::kNotWorksheet) return result;
  // Unlike document_open, a damaged recovery copy still gets path here, which may be empty.
  doc->path = path;
  doc->recovered_name.clear();
  doc_history_reset(&doc->history, *doc->ws, doc->engine, false);
  return result;
}

/* }====== */

/* {====== Save */

static bool write_bytes(const std::vector<unsigned char> &bytes, const char *path, CalcStream *err) {
  std::string reason;
  if (file_save_atomic(path, bytes.data(), bytes.size(), &reason)) return true;
  calc_print(err, "Cannot write the worksheet %s: %s\n", path, reason.c_str());
  return false;
}

bool worksheet_save_file(const Worksheet &ws, CalcEngine *engine, const char *path, CalcStream *err) {
  CalcStream quiet = calc_stream_null();
  MemorySink sink;
  // The whole worksheet is built in memory first, so the file is replaced only with complete
  // bytes.
  worksheet_save(ws, engine, &sink);
  return write_bytes(sink.bytes(), path, err ? err : &quiet);
}

bool document_save(Document *doc, const std::string &path, CalcStream *err) {
  CalcStream quiet = calc_stream_null();
  if (!err) err = &quiet;
  // Capturing against the current state shares its unchanged pieces; this same state is written
  // and then marked saved, so the saved state is exactly what the file holds.
  DocStatePtr state = doc_state_capture(*doc->ws, doc->engine, doc->history.current.get());
  if (!state) {
    calc_print(err, "Cannot write the worksheet %s: out of memory\n", path.c_str());
    return false;
  }
  // On a failed write the path and history stay as they were.
  if (!write_bytes(doc_state_bytes(*state), path.c_str(), err)) return false;
  doc->path = path;
  doc->recovered_name.clear();
  doc_history_mark_saved(&doc->history, state);
  return true;
}

/* }====== */

/* {====== Title and changes */

std::string document_name(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  /* A leading dot starts a hidden file's name, not an extension. */
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string document_title(const Document &doc) {
  // A recovered name wins and shows no " *", since such a document is modified anyway.
  if (!doc.recovered_name.empty()) return "Vantrel - " + doc.recovered_name + " (recovered)";
  std::string mark = document_modified(doc) ? " *" : "";
  if (doc.path.empty()) return "Vantrel" + mark;
  return "Vantrel - " + document_name(doc.path) + mark;
}

bool document_modified(const Document &doc) { return doc.history.modified; }

void document_changed(Document *doc, const std::string &label, const std::string &key) {
  doc_history_record(&doc->history, *doc->ws, doc->engine, label, key, now_ms(*doc));
}

void document_drag_begin(Document *doc, const std::string &label) { doc_history_drag_begin(&doc->history, label); }

void document_drag_end(Document *doc) { doc_history_drag_end(&doc->history, *doc->ws, doc->engine); }

std::string document_undo_label(const Document &doc) {
  // undo is kept oldest first, so back() is the step the next undo restores; redo keeps its next
  // step last as well.
  return doc.history.undo.empty() ? std::string() : doc.history.undo.back().label;
}

std::string document_redo_label(const Document &doc) {
  return doc.history.redo.empty() ? std::string() : doc.history.redo.back().label;
}

bool document_undo(Document *doc) { return doc_history_undo(&doc->history, doc->ws, doc->engine); }

bool document_redo(Document *doc) { return doc_history_redo(&doc->history, doc->ws, doc->engine); }

/* }====== */
