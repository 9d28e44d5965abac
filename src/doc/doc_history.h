/* Document states and the undo history: a state is the document as its
   saved worksheet bytes (plus the few definitions a worksheet does not
   save), and a step of the history is the state before one change.

   Why whole states and not one command per edit: saving and loading a
   worksheet are exact, so restoring a state through the load procedure
   restores every item and every definition that any kind of edit can touch,
   including edits made later by code that knows nothing of the history.
   Commands would need an inverse for each of the many edits the panels
   make, and one forgotten inverse corrupts the history. The cost is kept
   small by sharing: large payloads (embedded image files) are pieces of
   their own, shared by every state that holds the same bytes, so a step
   costs the worksheet's text (a few kilobytes per item) and only the
   images that the step changed. */
#ifndef VANTREL_DOC_DOC_HISTORY_H
#define VANTREL_DOC_DOC_HISTORY_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doc/worksheet.h"
#include "engine/calc.h"

typedef std::shared_ptr<const std::vector<unsigned char>> DocPiece;

struct DocState {
  std::vector<DocPiece> pieces; /* the worksheet bytes, in order */
  size_t size = 0;              /* their total */
  /* Definitions of the function items' equations (the worksheet's panel
     symbols), name and text: the worksheet re-creates those of the items'
     current kinds, these keep the rest too. */
  std::vector<std::pair<std::string, std::string>> derived;
};
typedef std::shared_ptr<const DocState> DocStatePtr;

/* Payloads of at least this many bytes are pieces of their own. */
enum { DOC_SHARED_PIECE = 4096 };

/* The state of ws and engine now. Pieces equal to one of previous's (when
   given) are shared with it. Null when memory is gone. */
DocStatePtr doc_state_capture(const Worksheet &ws, CalcEngine *engine, const DocState *previous);

/* The worksheet bytes of a state, in one piece. */
std::vector<unsigned char> doc_state_bytes(const DocState &state);

/* True when two states are the same worksheet file. */
bool doc_state_same(const DocState &a, const DocState &b);

/* Makes ws and engine what they were in state: every symbol of the engine
   is removed (the tables of names and bitmap items released), the derived
   definitions are run, and the worksheet bytes are loaded (doc_state_clear,
   then the load). When live, the state ws and engine are in now, holds the
   same bitmaps as state, the bitmap items, their tables and their names'
   bindings are kept instead and their section is not loaded: decoding the
   images again would be most of the work, and the graphs' textures stay.
   Engine messages are not shown again (the user saw them when the state
   was made). False when the bytes did not load to their end. */
bool doc_state_restore(const DocState &state, const DocState *live, Worksheet *ws, CalcEngine *engine);

/* Removes every symbol of the engine, releasing the tables bound to names
   and those the bitmap items of ws made; ws has no panel symbols then. */
void doc_state_clear(Worksheet *ws, CalcEngine *engine);

/* One step: what to show in the Edit menu and the state to go back to. */
struct DocStep {
  std::string label; /* "Typing", "Remove Function", "Slider Change" ... */
  DocStatePtr state; /* undo: the state before the change; redo: after */
};

struct DocHistoryLimits {
  size_t max_steps = 200;            /* undo steps kept */
  size_t max_bytes = 64u << 20;      /* memory the steps hold beyond the current state */
  int64_t burst_gap_ms = 2000;       /* edits of one field closer than this are one step */
};

struct DocHistory {
  DocHistoryLimits limits;
  std::deque<DocStep> undo; /* oldest first */
  std::deque<DocStep> redo; /* the next redo last */
  DocStatePtr current;      /* the document as of the last change recorded */
  DocStatePtr saved;        /* as last opened or saved; null when it is no file's */
  bool modified = false;    /* current differs from saved (kept with them) */
  std::string burst_key;    /* field of the open burst; empty: none */
  int64_t burst_last_ms = 0;
  bool dragging = false;
  std::string drag_label;
};

/* Forgets every step; the document as it is now becomes the current state,
   and the saved one when saved is true (else the document counts as
   changed). False when memory is gone. */
bool doc_history_reset(DocHistory *h, const Worksheet &ws, CalcEngine *engine, bool saved);

/* Call after each change of the document. A change to the same field key
   as the previous one, less than burst_gap_ms later, joins its step (an
   empty key never joins); a change during a drag waits for the drag's end;
   a call after which the document is the same as before records nothing.
   A new step clears the redo steps and drops the oldest steps beyond the
   limits (the newest step is always kept). */
void doc_history_record(DocHistory *h, const Worksheet &ws, CalcEngine *engine, const std::string &label,
                        const std::string &key, int64_t now_ms);

/* A drag (a slider, the view tools): every change between begin and end is
   one step labelled label. */
void doc_history_drag_begin(DocHistory *h, const std::string &label);
void doc_history_drag_end(DocHistory *h, const Worksheet &ws, CalcEngine *engine);

/* Goes one step back or forward, restoring the document. False when there
   is no such step. */
bool doc_history_undo(DocHistory *h, Worksheet *ws, CalcEngine *engine);
bool doc_history_redo(DocHistory *h, Worksheet *ws, CalcEngine *engine);

/* state, the document as it is now, was written to a file: it becomes the
   current and the saved state (the next change starts a new step). */
void doc_history_mark_saved(DocHistory *h, DocStatePtr state);

/* Memory the undo and redo steps hold beyond what the current state holds. */
size_t doc_history_bytes(const DocHistory &h);

#endif
