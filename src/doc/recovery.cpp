/* Recovery copies: this run's lock and copy, and the copies of dead runs. */
#include "doc/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doc/bytestream.h"
#include "doc/file_save.h"
#include "doc/worksheet.h"
#include "doc/wsrecord.h"

static const char kLockSuffix[] = ".lock";
static const char kCopySuffix[] = ".vtws";
static const char kSection[] = "rcvr"; /* the section naming the file the work belonged to */

static bool ends_with(const std::string &text, const char *suffix) {
  size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// XDG_STATE_HOME is used only when it starts with '/'; a relative value falls through to HOME.
// When HOME is unset or empty, the password database entry for the real user id gives the home
// directory.
std::string recovery_directory() {
  const char *state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/vantrel";
  const char *home = getenv("HOME");
  if (!home || !*home) {
    struct passwd *pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !*home) return std::string();
  return std::string(home) + "/.local/state/vantrel";
}

/* mkdir -p, new directories private to the user. */
static bool make_directories(const std::string &dir) {
  // An existing path that is not a directory fails with errno ENOTDIR, so the caller's strerror
  // names the cause.
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // The recursion stops where file_directory returns its argument unchanged, so the root is never
  // made.
  std::string parent = file_directory(dir);
  if (parent != dir && !make_directories(parent)) return false;
  // EEXIST counts as success when another process makes the same directory between the stat and
  // the mkdir.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool recovery_start(Recovery *r, const std::string &dir, CalcStream *err) {
  if (dir.empty()) {
    calc_print(err, "No directory for recovery copies: unsaved work will not survive a crash\n");
    return false;
  }
  if (!make_directories(dir)) {
    calc_print(err, "Cannot make %s for recovery copies: %s\n", dir.c_str(), strerror(errno));
    return false;
  }
  std::string name = dir + "/run-XXXXXX" + kLockSuffix;
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  // The 5 keeps ".lock" after the random part. O_CLOEXEC keeps spawned programs from inheriting
  // the descriptor and with it the flock, so a child cannot keep the lock alive after this run
  // dies.
  int fd = mkostemps(path.data(), (int)strlen(kLockSuffix), O_CLOEXEC);
  if (fd < 0) {
    calc_print(err, "Cannot make a lock file in %s: %s\n", dir.c_str(), strerror(errno));
    return false;
  }
  /* Nobody else knows the name yet: the lock cannot be taken. */
  flock(fd, LOCK_EX | LOCK_NB);
  std::string pid = std::to_string((long)getpid()) + "\n";
  if (write(fd, pid.data(), pid.size()) != (ssize_t)pid.size()) {
    /* The pid only serves people and file systems without locks. */
  }
  name = path.data();
  r->dir = dir;
  // The stem is the file name without its directory and suffix: "/s/run-abc123.lock" gives
  // substr(3, 18 - 2 - 1 - 5) = "run-abc123".
  r->stem = name.substr(dir.size() + 1, name.size() - dir.size() - 1 - strlen(kLockSuffix));
  r->lock_fd = fd;
  r->written.reset();
  r->tried = false;
  r->failing = false;
  return true;
}

static std::string copy_path(const Recovery &r) { return r.dir + "/" + r.stem + kCopySuffix; }

static void remove_copy(Recovery *r) {
  // unlink is called only when a copy may exist; both marks are cleared so the next change starts
  // a new copy without waiting out the interval.
  if (r->written || r->tried) unlink(copy_path(*r).c_str());
  r->written.reset();
  r->tried = false;
}

void recovery_tick(Recovery *r, const Document &doc, CalcStream *err) {
  if (r->lock_fd < 0) return;
  // A document back at its saved state needs no copy, so any copy is removed at once rather than
  // left to be offered after a crash.
  if (!document_modified(doc) || !doc.history.current) {
    remove_copy(r);
    return;
  }
  const DocStatePtr &state = doc.history.current;
  // Nothing is written when the copy already holds this state under the same file name. A rename
  // alone still rewrites the copy, because the "rcvr" section would be stale.
  if (r->written && doc_state_same(*r->written, *state) && r->written_path == doc.path) return;
  int64_t now = r->clock ? r->clock() : doc_clock_ms();
  // This interval throttles every write after the first, successful or not. With interval_ms 5000
  // and the last try at 10000, a tick at 13000 returns and one at 15000 writes.
  if (r->tried && now - r->written_ms < r->interval_ms) return;

  // The copy is the state's worksheet bytes with a "rcvr" section holding doc.path appended after
  // them; belongs_to reads that section back.
  std::vector<unsigned char> bytes = doc_state_bytes(*state);
  MemorySink tail;
  WsWriter w(&tail);
  w.WriteStructure(WsStructure::kLabel, kSection);
  w.WriteString(doc.path);
  bytes.insert(bytes.end(), tail.bytes().begin(), tail.bytes().end());

  std::string reason, path = copy_path(*r);
  // tried and written_ms are set before the write, so a failing write is also retried only after
  // the interval.
  r->tried = true;
  r->written_ms = now;
  if (!file_save_atomic(path, bytes.data(), bytes.size(), &reason)) {
    // failing makes a run of failed writes print one message; it is cleared by the next success.
    if (!r->failing) calc_print(err, "Cannot write the recovery copy %s: %s\n", path.c_str(), reason.c_str());
    r->failing = true;
    return;
  }
  r->failing = false;
  r->written = state;
  r->written_path = doc.path;
}

void recovery_stop(Recovery *r) {
  if (r->lock_fd < 0) return;
  // The copy is removed while the lock is still held, so no other run can take it as a dead run's
  // copy. Closing the descriptor then drops the flock.
  unlink(copy_path(*r).c_str());
  unlink((r->dir + "/" + r->stem + kLockSuffix).c_str());
  close(r->lock_fd);
  r->lock_fd = -1;
  r->written.reset();
  r->tried = false;
}

/* {====== Copies of dead runs */

/* The file named in a copy's "rcvr" section; empty when it has none. */
static std::string belongs_to(const std::vector<unsigned char> &bytes) {
  MemorySource source(bytes.data(), bytes.size());
  WsReader reader(&source);
  std::string path;
  // Every label is scanned, so when several sections are named "rcvr" the last one read wins. A
  // structure that cannot be read ends the scan with whatever path was found so far.
  while (reader.FindLabel()) {
    WsStructure kind;
    std::string name;
    if (!reader.ReadStructure(&kind, &name)) break;
    if (name == kSection) reader.ReadString(&path);
  }
  return path;
}

/* Opens and locks the lock file of stem: its fd, or -1 when a live run
   holds it (or it cannot be had). */
static int lock_dead(const std::string &lock) {
  // O_CREAT makes a lock file for a stem seen only by its copy, so that copy can still be locked
  // while it is offered.
  int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // When flock succeeds, no live run holds the file. EWOULDBLOCK means a live run holds it, and
  // the descriptor is closed.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  int error = errno;
  if (error != EWOULDBLOCK) {
    /* No locks on this file system: the pid inside tells. */
    char text[32] = {0};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    long pid = n > 0 ? strtol(text, nullptr, 10) : 0;
    // The pid fallback treats the run as dead only when kill(pid, 0) reports ESRCH, meaning no
    // such process. EPERM means a process exists, so the run is treated as alive, and a missing or
    // zero pid gives -1.
    if (pid > 0 && pid != (long)getpid() && kill((pid_t)pid, 0) != 0 && errno == ESRCH) return fd;
  }
  close(fd);
  return -1;
}

static void release(RecoveryOffer *offer) {
  if (offer->lock_fd >= 0) close(offer->lock_fd);
  offer->lock_fd = -1;
}

/* Sets offer's size; false for a copy over the limit or one that does not
   start as a worksheet, which is never read whole. */
static bool readable(RecoveryOffer *offer) {
  // O_NONBLOCK keeps a FIFO placed under the copy's name from blocking the open.
  int fd = open(offer->copy.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true; /* reading it says why */
  struct stat st;
  unsigned char head[64];
  bool ok = fstat(fd, &st) == 0;
  if (ok) offer->size = (int64_t)st.st_size;
  ok = ok && S_ISREG(st.st_mode) && offer->size <= RECOVERY_MAX_BYTES;
  ssize_t n = ok ? pread(fd, head, sizeof head, 0) : 0;
  close(fd);
  // Only the first 64 bytes, or fewer for a shorter file, are passed to worksheet_starts. An empty
  // file is unreadable.
  return ok && n > 0 && worksheet_starts(head, (size_t)n);
}

/* "3.0 GB", "12 MB", "512 bytes". */
static std::string size_text(int64_t size) {
  char text[32];
  // Powers of 1024 are used, with GB to one decimal place and MB and kB rounded: 3221225472 gives
  // "3.0 GB", 5000000 gives "5 MB", 1500 gives "1 kB" and 512 gives "512 bytes".
  if (size >= ((int64_t)1 << 30)) snprintf(text, sizeof text, "%.1f GB", size / (double)((int64_t)1 << 30));
  else if (size >= ((int64_t)1 << 20)) snprintf(text, sizeof text, "%.0f MB", size / (double)((int64_t)1 << 20));
  else if (size >= 1024) snprintf(text, sizeof text, "%.0f kB", size / 1024.0);
  else snprintf(text, sizeof text, "%lld bytes", (long long)size);
  return text;
}

bool recovery_find(Recovery *r, RecoveryOffer *offer) {
  *offer = RecoveryOffer();
  DIR *dir = opendir(r->dir.c_str());
  if (!dir) return false;
  std::vector<std::string> stems;
  // A stem is collected from either a .lock or a .vtws name, so a run that left only one of the
  // two is still found.
  while (struct dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    if (ends_with(name, kLockSuffix)) stems.push_back(name.substr(0, name.size() - strlen(kLockSuffix)));
    else if (ends_with(name, kCopySuffix)) stems.push_back(name.substr(0, name.size() - strlen(kCopySuffix)));
  }
  closedir(dir);

  bool found = false;
  for (size_t i = 0; i < stems.size(); i++) {
    const std::string &stem = stems[i];
    // This run's own stem, empty stems and names starting with '.' are skipped.
    if (stem == r->stem || stem.empty() || stem[0] == '.') continue;
    bool seen = false;
    // A stem with both files appears twice in the list; only its first entry is handled.
    for (size_t j = 0; j < i; j++) seen = seen || stems[j] == stem;
    if (seen) continue;
    std::string lock = r->dir + "/" + stem + kLockSuffix, copy = r->dir + "/" + stem + kCopySuffix;
    int fd = lock_dead(lock);
    if (fd < 0) continue;
    struct stat st;
    if (stat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      unlink(lock.c_str()); /* a dead run that had nothing unsaved */
      close(fd);
      continue;
    }
    // Only a strictly newer copy replaces the current one, so on equal modification times the
    // first one found stays. A copy that loses has its lock closed and its files left for a later
    // start.
    if (found && st.st_mtime <= offer->when) {
      close(fd);
      continue;
    }
    // The previous choice's lock is dropped. On the first find, offer->lock_fd is still -1 from
    // the reset above, so nothing is closed.
    release(offer);
    offer->copy = copy;
    offer->lock = lock;
    offer->when = st.st_mtime;
    offer->lock_fd = fd;
    found = true;
  }
  if (found) {
    std::vector<unsigned char> bytes;
    std::string reason;
    // Only a copy that is small enough and starts as a worksheet is read whole, just to learn its
    // "rcvr" path.
    if (!readable(offer)) offer->unreadable = true;
    else if (file_read_all(offer->copy, &bytes, &reason)) offer->belongs_to = belongs_to(bytes);
  }
  return found;
}

std::string recovery_prompt(const RecoveryOffer &offer, time_t now) {
  struct tm when, today;
  localtime_r(&offer.when, &when);
  localtime_r(&now, &today);
  char text[64];
  // The date is left out only when both times fall on the same day of the same local year.
  if (when.tm_year == today.tm_year && when.tm_yday == today.tm_yday)
    strftime(text, sizeof text, "%H:%M", &when);
  else
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &when);
  std::string prompt = std::string("Restore unsaved work from ") + text;
  if (offer.unreadable) prompt += " (" + offer.copy + ", " + size_text(offer.size) + ")";
  return prompt + "?";
}

void recovery_discard(RecoveryOffer *offer) {
  // Files are removed only while this offer holds the lock, so a kept or already discarded offer
  // never deletes another run's copy.
  if (offer->lock_fd < 0) return;
  unlink(offer->copy.c_str());
  unlink(offer->lock.c_str());
  release(offer);
}

void recovery_keep(RecoveryOffer *offer) { release(offer); }

DocOpen recovery_restore(Recovery *r, RecoveryOffer *offer, Document *doc, CalcStream *err) {
  // A null err becomes a stream that discards messages, so the calc_print calls below need no
  // check.
  CalcStream quiet = calc_stream_null();
  if (!err) err = &quiet;
  std::vector<unsigned char> bytes;
  std::string reason;
  readable(offer); /* it may have grown since it was offered */
  // The size is checked again after the refresh, and a copy too large for reading stays on disk
  // for a later start.
  if (offer->size > RECOVERY_MAX_BYTES) {
    calc_print(err, "The recovery copy %s is too large to restore (%s; at most %s); it is left where it is\n",
               offer->copy.c_str(), size_text(offer->size).c_str(), size_text(RECOVERY_MAX_BYTES).c_str());
    recovery_keep(offer);
    return DocOpen::kCannotRead;
  }
  // A copy that cannot be read is removed along with its lock.
  if (!file_read_all(offer->copy, &bytes, &reason)) {
    calc_print(err, "Cannot read the recovery copy %s: %s\n", offer->copy.c_str(), reason.c_str());
    recovery_discard(offer);
    return DocOpen::kCannotRead;
  }
  DocOpen result = document_recover(doc, bytes, belongs_to(bytes), err);
  // A copy that is not a worksheet falls through to recovery_discard below and is removed.
  if (result == DocOpen::kNotWorksheet) {
    calc_print(err, "The recovery copy %s is not a worksheet\n", offer->copy.c_str());
  } else {
    /* The work is safe in this run's copy before the old one goes. */
    r->tried = false;
    recovery_tick(r, *doc, err);
    if (!r->written) {
      recovery_keep(offer); /* not written here: the old copy still holds it */
      return result;
    }
  }
  recovery_discard(offer);
  return result;
}

/* }====== */
