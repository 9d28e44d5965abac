/* Crash recovery: while the document has unsaved changes, a copy of it is
   kept in the user's state directory ($XDG_STATE_HOME/vantrel/, else
   ~/.local/state/vantrel/), so that work survives a crash or a killed
   program; at start-up a copy left by a run that did not end cleanly is
   offered back.

   Each run owns two files there, named after a unique stem: STEM.lock,
   holding the run's process id and an advisory lock (flock) for as long as
   the run lives, and STEM.vtws, the copy: the document's worksheet bytes
   followed by a section "rcvr" naming the file the work belonged to (the
   loader passes over sections it does not know, so the copy is a
   worksheet). The system drops the lock of a run that dies, whatever the
   reason, so a lock that can be taken belongs to a dead run, even when a
   new process has its old pid; a run never takes a copy whose lock another
   live run holds, and two runs starting together cannot both take one. */
#ifndef VANTREL_DOC_RECOVERY_H
#define VANTREL_DOC_RECOVERY_H

#include <cstdint>
#include <ctime>
#include <string>

#include "doc/document.h"
#include "engine/calc.h"

struct Recovery {
  std::string dir;             /* the state directory */
  std::string stem;            /* this run's files: dir/stem.lock, dir/stem.vtws */
  int lock_fd = -1;            /* held while the run lives; -1: not started */
  int64_t interval_ms = 5000;  /* at most one copy this often */
  int64_t (*clock)() = nullptr; /* milliseconds; null: doc_clock_ms */
  DocStatePtr written;         /* what the copy holds; null: no copy */
  std::string written_path;    /* the file the copy says it belongs to */
  int64_t written_ms = 0;      /* when the copy was last written (or tried) */
  bool tried = false;          /* written_ms is set */
  bool failing = false;        /* the last write failed (said once) */
};

/* The state directory from the environment: $XDG_STATE_HOME/vantrel when
   that is an absolute path, else $HOME/.local/state/vantrel; empty when
   neither can be found. */
std::string recovery_directory();

/* Starts this run's recovery in dir (made, with its parents, when
   missing): creates and locks this run's lock file. False, with a message
   to err, when that cannot be done; the run then keeps no copies. */
bool recovery_start(Recovery *r, const std::string &dir, CalcStream *err);

/* Call often (every second, and right after a save): with unsaved changes
   that the copy does not hold yet, and at least interval_ms after the last
   copy was written, writes the copy atomically; without unsaved changes
   (saved, or undone back to the saved state) removes it at once. A failing
   write is said once to err, and tried again at the next interval. */
void recovery_tick(Recovery *r, const Document &doc, CalcStream *err);

/* A clean exit: removes the copy and the lock file. */
void recovery_stop(Recovery *r);

/* A copy larger than this is offered by name and size only: it is never
   read, and restoring it keeps it where it is. */
const int64_t RECOVERY_MAX_BYTES = (int64_t)256 << 20;

/* A copy left by a run that did not end cleanly, locked while it is
   offered. */
struct RecoveryOffer {
  std::string copy;       /* the copy's path */
  std::string lock;       /* its lock file */
  std::string belongs_to; /* the file the work belonged to; empty for none */
  time_t when = 0;        /* when the copy was last written */
  int64_t size = 0;       /* the copy's size in bytes */
  bool unreadable = false; /* over RECOVERY_MAX_BYTES or not a worksheet: not read */
  int lock_fd = -1;       /* the lock, held */
};

/* Looks in r's directory for copies of dead runs (never r's own) and takes
   the newest: true, with it locked in offer. Lock files of dead runs that
   left no copy are removed on the way. Older copies stay for a later
   start. Only a copy that starts as a worksheet and is at most
   RECOVERY_MAX_BYTES is read (for the file it belonged to). */
bool recovery_find(Recovery *r, RecoveryOffer *offer);

/* "Restore unsaved work from 14:32?", in local time; the date goes before
   the time when the copy is not from today (now's day). An unreadable
   copy is named with its size: "... 14:32 (/path/run.vtws, 3.0 GB)?" */
std::string recovery_prompt(const RecoveryOffer &offer, time_t now);

/* Yes: loads the copy into the document (document_recover: unsaved, with
   the file it belonged to), writes r's own copy at once, then removes the
   offered one. A copy that is no worksheet or cannot be read is removed
   (kNotWorksheet or kCannotRead, messages to err, document unchanged); one
   over RECOVERY_MAX_BYTES is kept where it is, unread (kCannotRead). */
DocOpen recovery_restore(Recovery *r, RecoveryOffer *offer, Document *doc, CalcStream *err);

/* No: removes the copy and its lock file. */
void recovery_discard(RecoveryOffer *offer);

/* Not now: unlocks it and leaves it for a later start. */
void recovery_keep(RecoveryOffer *offer);

#endif
