/* Replacing a file atomically: the new bytes go to a temporary file beside
   the target, are flushed to the disk and then renamed over the target, so
   that a failure at any point leaves the old file as it was. Also reading a
   whole file with the reason when it cannot be read.

   Choices:
   - The target's permission bits (and, where the process may set them, its
     owner and group) are given to the new file; a new file gets 0666 less
     the umask, as fopen would give it.
   - A target that is a symbolic link is followed to the file it names,
     which is replaced in its own directory: the link stays a link and
     keeps pointing at the saved worksheet. A link to nothing creates the
     file it names.
   - A target that exists and is not a regular file (a directory, a device,
     a pipe), or that the user may not write, is refused.
   - The replaced file gets a new inode: other hard links to it keep the
     old contents. */
#ifndef VANTREL_DOC_FILE_SAVE_H
#define VANTREL_DOC_FILE_SAVE_H

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/* The system calls an atomic save makes, in the order it makes them; tests
   replace them to fail at any point. Unset members use the system's. */
struct FileSaveCalls {
  std::function<ssize_t(int fd, const void *data, size_t size)> write;
  std::function<int(int fd)> sync;
  std::function<int(const char *from, const char *to)> rename;
};

/* Writes size bytes to path as described above. False on any failure, with
   the reason (the system's error text) in *reason: the target is then
   untouched and no temporary file is left. */
bool file_save_atomic(const std::string &path, const void *data, size_t size, std::string *reason,
                      const FileSaveCalls *calls = nullptr);

/* The same replacement written piece by piece, for output too large to
   build in memory first: begin, write any number of times, then commit or
   abandon. Destroyed before commit, it abandons. Not copied. */
struct FileSaveStream {
  FileSaveStream() = default;
  FileSaveStream(const FileSaveStream &) = delete;
  FileSaveStream &operator=(const FileSaveStream &) = delete;
  ~FileSaveStream();

  const FileSaveCalls *calls = nullptr;
  std::string target;    /* the file replaced, links followed */
  std::string temporary; /* beside it; empty when none is open */
  int fd = -1;
  int error = 0; /* errno of the first failure; later writes do nothing */
};

/* Checks path as file_save_atomic does and opens the temporary file. False
   with the reason; nothing is then made. */
bool file_save_begin(FileSaveStream *s, const std::string &path, std::string *reason,
                     const FileSaveCalls *calls = nullptr);
/* Appends size bytes; false once any write has failed (the failure is
   reported by commit). */
bool file_save_write(FileSaveStream *s, const void *data, size_t size);
/* Flushes to the disk and renames over the target. False with the reason
   of the first failure: the target is then untouched and the temporary
   file removed. */
bool file_save_commit(FileSaveStream *s, std::string *reason);
/* Removes the temporary file; the target is untouched. */
void file_save_abandon(FileSaveStream *s);

/* True when both paths name one existing file (same device and inode, so
   also through symbolic and hard links). */
bool file_same(const std::string &a, const std::string &b);

/* Reads the whole of path into bytes. False with the reason when it cannot
   be opened or read (missing, a directory, not a regular file, no
   permission, out of memory): bytes is then empty. A pipe or device is
   refused without being opened for long, so that nothing waits on it. */
bool file_read_all(const std::string &path, std::vector<unsigned char> *bytes, std::string *reason);

/* The directory part of path ("." when it has none). */
std::string file_directory(const std::string &path);

#endif
