/* Atomic file replacement through a temporary file, and whole-file reads. */
#include "doc/file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

std::string file_directory(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

static std::string base_name(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

static bool fail(std::string *reason, int error) {
  if (reason) *reason = strerror(error);
  return false;
}

/* The file path names after following symbolic links (a link to nothing
   gives the path it names). False, with errno set, on a loop. */
static bool follow_links(const std::string &path, std::string *target) {
  std::string at = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    std::vector<char> buffer((size_t)(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(at.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if ((size_t)n >= buffer.size()) {
      errno = ENAMETOOLONG; /* the link changed while it was read */
      return false;
    }
    std::string next(buffer.data(), (size_t)n);
    at = next[0] == '/' ? next : file_directory(at) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

static mode_t creation_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

FileSaveStream::~FileSaveStream() { file_save_abandon(this); }

bool file_save_begin(FileSaveStream *s, const std::string &path, std::string *reason, const FileSaveCalls *calls) {
  file_save_abandon(s);
  s->calls = calls;
  s->error = 0;
  std::string target;
  if (path.empty()) return fail(reason, ENOENT);
  if (!follow_links(path, &target)) return fail(reason, errno);

  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(reason, errno);
  if (exists && S_ISDIR(st.st_mode)) return fail(reason, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    if (reason) *reason = "not a regular file";
    return false;
  }
  /* Replacing goes through the directory: a file the user may not write
     stays refused, as writing it in place would be. */
  if (exists && access(target.c_str(), W_OK) != 0) return fail(reason, errno);

  std::string temporary = file_directory(target) + "/." + base_name(target) + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(reason, errno);
  s->fd = fd;
  s->target = target;
  s->temporary = name.data();

  int error = 0;
  /* mkstemp makes the file 0600: give it the mode the target has. */
  if (fchmod(fd, exists ? (st.st_mode & 07777) : creation_mode()) != 0) error = errno;
  if (!error && exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    /* Only a privileged process may keep another owner: then it should. */
    if (fchown(fd, st.st_uid, st.st_gid) == 0) fchmod(fd, st.st_mode & 07777);
  }
  if (error) {
    file_save_abandon(s);
    return fail(reason, error);
  }
  return true;
}

bool file_save_write(FileSaveStream *s, const void *data, size_t size) {
  if (s->fd < 0 && !s->error) s->error = EBADF;
  const char *p = static_cast<const char *>(data);
  size_t left = size;
  while (!s->error && left > 0) {
    ssize_t n = s->calls && s->calls->write ? s->calls->write(s->fd, p, left) : write(s->fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) s->error = errno;
    else if (n == 0) s->error = ENOSPC; /* no progress: treat as a full disk */
    else {
      p += n;
      left -= (size_t)n;
    }
  }
  return !s->error;
}

bool file_save_commit(FileSaveStream *s, std::string *reason) {
  if (s->fd < 0) return fail(reason, s->error ? s->error : EBADF);
  const FileSaveCalls *calls = s->calls;
  int error = s->error;
  if (!error && (calls && calls->sync ? calls->sync(s->fd) : fsync(s->fd)) != 0) error = errno;
  /* A network file system may report a failed write only here. */
  if (close(s->fd) != 0 && !error) error = errno;
  s->fd = -1;
  if (!error && (calls && calls->rename ? calls->rename(s->temporary.c_str(), s->target.c_str())
                                        : rename(s->temporary.c_str(), s->target.c_str())) != 0)
    error = errno;
  if (error) {
    s->error = error;
    file_save_abandon(s);
    return fail(reason, error);
  }
  s->temporary.clear();

  /* The rename itself reaches the disk with its directory. Some file
     systems cannot sync a directory; the file is in place either way. */
  int dir = open(file_directory(s->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void file_save_abandon(FileSaveStream *s) {
  if (s->fd >= 0) close(s->fd);
  s->fd = -1;
  if (!s->temporary.empty()) unlink(s->temporary.c_str());
  s->temporary.clear();
}

bool file_save_atomic(const std::string &path, const void *data, size_t size, std::string *reason,
                      const FileSaveCalls *calls) {
  FileSaveStream s;
  if (!file_save_begin(&s, path, reason, calls)) return false;
  file_save_write(&s, data, size);
  return file_save_commit(&s, reason);
}

bool file_same(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool file_read_all(const std::string &path, std::vector<unsigned char> *bytes, std::string *reason) {
  bytes->clear();
  /* Non-blocking: opening a pipe must not wait for a writer. */
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(reason, errno);
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  else if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (reason) *reason = "not a regular file";
    return false;
  }
  try {
    if (!error) bytes->reserve((size_t)st.st_size);
    char buffer[65536];
    while (!error) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      bytes->insert(bytes->end(), buffer, buffer + n);
    }
  } catch (const std::bad_alloc &) {
    error = ENOMEM;
  }
  close(fd);
  if (error) {
    std::vector<unsigned char>().swap(*bytes);
    return fail(reason, error);
  }
  return true;
}
