/* The open document as the windows see it: the worksheet and the engine
   whose definitions go with it, the file it belongs to, the title that
   says so, whether it has unsaved changes, and its undo history. Opening,
   saving, starting anew, recording changes, undo and redo.

   Nothing a user makes is lost: opening a file that cannot be read or is
   no worksheet changes nothing; a damaged file is loaded as far as it is
   sound but belongs to no file, so that a save cannot overwrite it without
   asking; saving replaces the file atomically. */
#ifndef VANTREL_DOC_DOCUMENT_H
#define VANTREL_DOC_DOCUMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "doc/doc_history.h"
#include "doc/worksheet.h"
#include "engine/calc.h"

struct Document {
  Worksheet *ws = nullptr;      /* the caller's */
  CalcEngine *engine = nullptr; /* the caller's: the definitions */
  std::string path;             /* the current file; empty when none */
  std::string recovered_name;   /* the name of a damaged file that was partly
                                   loaded; empty otherwise */
  DocHistory history;
  int64_t (*clock)() = nullptr; /* milliseconds; null: a steady clock */
};

/* Milliseconds of a steady clock (for bursts and recovery intervals). */
int64_t doc_clock_ms();

/* Binds doc to ws and engine as they are now: no current file, nothing to
   undo, no unsaved changes. */
void document_attach(Document *doc, Worksheet *ws, CalcEngine *engine);

/* Starts a new document: the engine holds only the standard definitions,
   the worksheet is fresh, no current file, nothing to undo. */
void document_new(Document *doc);

enum class DocOpen {
  kOpened,       /* loaded; path is the current file */
  kCannotRead,   /* missing, a directory, no permission...: nothing changed */
  kNotWorksheet, /* the first record is not the version "0001": nothing changed */
  kDamaged,      /* loaded as far as sound; no current file, unsaved changes */
};

/* Opens path as a worksheet into the document (the load procedure: the
   file's definitions join the engine's, its sections replace the lists
   they hold). The whole file is read and judged before anything changes.
   Messages go to err: "Cannot open the worksheet PATH: REASON", "PATH is
   not a worksheet", and the loader's own. After kOpened and kDamaged the
   undo history starts anew. */
DocOpen document_open(Document *doc, const std::string &path, CalcStream *err);

/* Loads a recovery copy's bytes as document_open loads a file's, then
   gives the document the file it belonged to (path, may be empty) and
   marks it unsaved. kNotWorksheet changes nothing. */
DocOpen document_recover(Document *doc, const std::vector<unsigned char> &bytes, const std::string &path,
                         CalcStream *err);

/* Writes the document to path atomically (the caller has added ".vtws").
   On success path becomes the current file and the document has no
   unsaved changes. On failure "Cannot write the worksheet PATH: REASON"
   goes to err, the file and the document stay as they were: false. */
bool document_save(Document *doc, const std::string &path, CalcStream *err);

/* Writes ws with engine to path atomically, as document_save does, without
   a document; messages as there. */
bool worksheet_save_file(const Worksheet &ws, CalcEngine *engine, const char *path, CalcStream *err);

/* The name a title shows for path: without directory and extension. */
std::string document_name(const std::string &path);

/* "Vantrel" for a document of no file (with " *" when it has changes),
   "Vantrel - NAME", "Vantrel - NAME *" with unsaved changes, "Vantrel -
   NAME (recovered)" after a damaged file was partly loaded (such a
   document always has unsaved changes). */
std::string document_title(const Document &doc);

/* True when the document differs from what was last opened or saved (a
   new document: from how it started). The worksheet bytes of the state
   after the last recorded change are compared with those last saved:
   exact (undoing or typing back to the saved state clears it, where a
   change counter would not), and cheap, because the history captures
   those bytes anyway and images shared by both states are not read; the
   answer is kept until the next change. */
bool document_modified(const Document &doc);

/* Call after every change of the document, with the label the Edit menu
   shows ("Typing", "Remove Function", "Slider Change"...) and the key of
   the field changed ("func 3 eq 0"): quick changes of one field are one
   step. An empty key makes a step of its own. */
void document_changed(Document *doc, const std::string &label, const std::string &key);

/* Around a drag (slider thumb, view tools): its changes are one step. */
void document_drag_begin(Document *doc, const std::string &label);
void document_drag_end(Document *doc);

/* The labels of the next undo and redo step; empty when there is none. */
std::string document_undo_label(const Document &doc);
std::string document_redo_label(const Document &doc);

/* Goes one step back or forward. False when there is no step. Afterwards
   the worksheet and engine are as they were: the windows reload them as
   after an open. */
bool document_undo(Document *doc);
bool document_redo(Document *doc);

#endif
