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

bool file_save_atomic(const std::string &path, const void *data, size_t size, std::string *reason,
                      const FileSaveCalls *calls) {
  static const FileSaveCalls none;
  if (!calls) calls = &none;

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
  temporary = name.data();

  int error = 0;
  /* mkstemp makes the file 0600: give it the mode the target has. */
  if (fchmod(fd, exists ? (st.st_mode & 07777) : creation_mode()) != 0) error = errno;
  if (!error && exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    /* Only a privileged process may keep another owner: then it should. */
    if (fchown(fd, st.st_uid, st.st_gid) == 0) fchmod(fd, st.st_mode & 07777);
  }

  const char *p = static_cast<const char *>(data);
  size_t left = size;
  while (!error && left > 0) {
    ssize_t n = calls->write ? calls->write(fd, p, left) : write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else if (n == 0) error = ENOSPC; /* no progress: treat as a full disk */
    else {
      p += n;
      left -= (size_t)n;
    }
  }
  if (!error && (calls->sync ? calls->sync(fd) : fsync(fd)) != 0) error = errno;
  /* A network file system may report a failed write only here. */
  if (close(fd) != 0 && !error) error = errno;
  if (!error && (calls->rename ? calls->rename(temporary.c_str(), target.c_str())
                               : rename(temporary.c_str(), target.c_str())) != 0)
    error = errno;
  if (error) {
    unlink(temporary.c_str());
    return fail(reason, error);
  }

  /* The rename itself reaches the disk with its directory. Some file
     systems cannot sync a directory; the file is in place either way. */
  int dir = open(file_directory(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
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
