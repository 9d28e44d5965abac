/* Atomic saves and whole-file reads: a save cut short at every byte of a
   real worksheet, failing flushes and renames, targets that cannot be
   written, permissions and symbolic links kept, and the reasons a file
   cannot be read. */

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "doc/file_save.h"
#include "doc_sample.h"

namespace {

// Fixture over DocSample that adds a sorted listing of the test directory and a call to
// file_save_atomic taking a string's bytes.
class DocFileSave : public DocSample {
 protected:
  /* The names in the test directory, sorted. */
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Sorted so that a listing compares equal to a vector literal whatever order the directory
    // yields its entries in.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The calls are handed to file_save_atomic unchanged; tests that omit them pass nullptr.
  bool Save(const std::string &path, const std::string &bytes, std::string *reason,
            const FileSaveCalls *calls = nullptr) {
    return file_save_atomic(path, bytes.data(), bytes.size(), reason, calls);
  }
};

/* A write that lets budget bytes through, at most chunk at a time, then
   fails as a full disk does. */
FileSaveCalls FailAfter(size_t *budget, size_t chunk) {
  // The budget is held by pointer, so each write spends the caller's count and the caller can see
  // it. Each call passes on at most min(size, budget, chunk) bytes, and a chunk of (size_t)-1 sets
  // no limit. With budget 10, chunk 7 and a 20-byte request, the first call writes 7 and leaves 3,
  // the next writes 3 and leaves 0, and the third returns -1 with ENOSPC.
  FileSaveCalls calls;
  calls.write = [budget, chunk](int fd, const void *data, size_t size) -> ssize_t {
    if (*budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    size_t n = std::min(std::min(size, *budget), chunk);
    ssize_t written = write(fd, data, n);
    // Only bytes that were really written reduce the budget. A failure from the real write is
    // returned with its own errno.
    if (written > 0) *budget -= (size_t)written;
    return written;
  };
  return calls;
}

/* {====== Cut short */

TEST_F(DocFileSave, AWriteFailingAtAnyByteLeavesTheOldFileAndNoTemporary) {
  MakeSample();
  // Saved() supplies the bytes of a real worksheet, so the cuts fall inside real record data.
  const std::string next = Saved();
  // A sample this long puts more than a thousand cut points through each case.
  ASSERT_GT(next.size(), 1000u);
  const std::string old = "vers 4 0001\nlabl 4 prop\n"; /* what the target held */
  struct Case {
    const char *name;
    bool exists; /* the target exists before the save */
    size_t chunk; /* the most one write takes */
  } cases[] = {
      {"replacing, whole writes", true, (size_t)-1},
      {"replacing, short writes", true, 7},
      {"creating, whole writes", false, (size_t)-1},
  };
  // The first two cases replace an existing file, with whole or 7-byte writes. The third creates
  // the target.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Path("sheet.vtws");
    // Every case starts with no target, and the old bytes are written only when the case has an
    // existing target.
    std::filesystem::remove(target);
    if (c.exists) WriteFileText(target, old);
    // Every budget from 0 up to one byte short of the whole sample must fail. The old file must
    // stay byte for byte, and the directory must hold nothing but the target, or nothing at all
    // when the save was creating it.
    for (size_t n = 0; n < next.size(); n++) {
      size_t budget = n;
      FileSaveCalls calls = FailAfter(&budget, c.chunk);
      std::string reason;
      ASSERT_FALSE(Save(target, next, &reason, &calls)) << "cut at " << n;
      ASSERT_EQ(reason, strerror(ENOSPC)) << "cut at " << n;
      if (c.exists) {
        ASSERT_EQ(ReadFileText(target), old) << "cut at " << n;
        ASSERT_EQ(Names(), std::vector<std::string>{"sheet.vtws"}) << "cut at " << n;
      } else {
        ASSERT_TRUE(Names().empty()) << "cut at " << n;
      }
    }
    // A budget of the full length must let the same save succeed. This shows the failures above
    // came only from the cut, and that a success leaves only the target behind.
    size_t budget = next.size();
    FileSaveCalls calls = FailAfter(&budget, c.chunk);
    std::string reason;
    EXPECT_TRUE(Save(target, next, &reason, &calls)) << reason;
    EXPECT_EQ(ReadFileText(target), next);
    EXPECT_EQ(Names(), std::vector<std::string>{"sheet.vtws"});
  }
}

TEST_F(DocFileSave, FailingFlushOrRenameLeavesTheOldFileAndNoTemporary) {
  // The calls are given in the order write, flush, rename. Each case replaces one of them and
  // leaves the others null.
  struct Case {
    const char *name;
    FileSaveCalls calls;
    int error;
  } cases[] = {
      {"flush", {nullptr, [](int) { return errno = EIO, -1; }, nullptr}, EIO},
      {"rename", {nullptr, nullptr, [](const char *, const char *) { return errno = EXDEV, -1; }}, EXDEV},
      {"no progress", {[](int, const void *, size_t) -> ssize_t { return 0; }, nullptr, nullptr}, ENOSPC},
  };
  const std::string target = Path("sheet.vtws");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(target, "old bytes");
    std::string reason;
    EXPECT_FALSE(Save(target, "new bytes", &reason, &c.calls));
    EXPECT_EQ(reason, strerror(c.error));
    EXPECT_EQ(ReadFileText(target), "old bytes");
    EXPECT_EQ(Names(), std::vector<std::string>{"sheet.vtws"});
  }
}

/* }====== */

/* {====== Targets */

TEST_F(DocFileSave, TargetsThatCannotBeWrittenAreRefusedWithTheReason) {
  // These are targets that cannot be saved to: a directory, a path under a plain file, a FIFO, two
  // symbolic links that point at each other, and the empty path.
  std::filesystem::create_directory(Path("folder.vtws"));
  WriteFileText(Path("plain"), "a file");
  ASSERT_EQ(mkfifo(Path("pipe.vtws").c_str(), 0600), 0);
  // Relative link targets resolve in the directory holding the link, so loop1 and loop2 name each
  // other.
  ASSERT_EQ(symlink("loop2", Path("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", Path("loop2").c_str()), 0);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {Path("missing/sheet.vtws"), strerror(ENOENT)},
      {Path("plain/sheet.vtws"), strerror(ENOTDIR)},
      {Path("folder.vtws"), strerror(EISDIR)},
      {Path("pipe.vtws"), "not a regular file"},
      {Path("loop1"), strerror(ELOOP)},
      {"", strerror(ENOENT)},
  };
  // The listing taken before the saves shows that a refused save neither creates nor removes any
  // name.
  std::vector<std::string> before = Names();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_FALSE(Save(c.path, "bytes", &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(Names(), before);
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder.vtws")));
  EXPECT_EQ(ReadFileText(Path("plain")), "a file");
}

TEST_F(DocFileSave, WhatTheUserMayNotWriteIsRefused) {
  // The superuser ignores these mode bits, so the saves would succeed and the test would prove
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  std::filesystem::create_directory(Path("locked"));
  WriteFileText(Path("locked/sheet.vtws"), "old");
  // Mode 0500 takes write permission away from the directory, so no new name can be made inside
  // it.
  chmod(Path("locked").c_str(), 0500);
  WriteFileText(Path("readonly.vtws"), "old");
  // The file is read-only while its directory stays writable. The test still expects the save to
  // be refused with EACCES.
  chmod(Path("readonly.vtws").c_str(), 0444);
  for (const char *name : {"locked/sheet.vtws", "readonly.vtws"}) {
    SCOPED_TRACE(name);
    std::string reason;
    EXPECT_FALSE(Save(Path(name), "new", &reason));
    EXPECT_EQ(reason, strerror(EACCES));
    EXPECT_EQ(ReadFileText(Path(name)), "old");
  }
  // Write permission returns to the directory so that its entries can be removed later.
  chmod(Path("locked").c_str(), 0700);
}

TEST_F(DocFileSave, PermissionsOfTheTargetAreKept) {
  // An existing target keeps its own mode whatever the umask, so 0664 stays 0664 under umask 077.
  // A new file gets 0666 masked by the umask: 022 gives 0644 and 077 gives 0600.
  struct Case {
    mode_t mode; /* the target's; 0: no target */
    mode_t umask_value;
    mode_t expected;
  } cases[] = {
      {0640, 022, 0640},
      {0600, 022, 0600},
      {0664, 077, 0664},
      {0755, 022, 0755},
      {0, 022, 0644},
      {0, 077, 0600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " umask " + std::to_string(c.umask_value));
    std::string target = Path("sheet.vtws");
    std::filesystem::remove(target);
    if (c.mode) {
      WriteFileText(target, "old");
      chmod(target.c_str(), c.mode);
    }
    // The umask is set only around the save and put back before any assertion, so a failing case
    // cannot leave the process umask changed.
    mode_t previous = umask(c.umask_value);
    std::string reason;
    bool saved = Save(target, "new", &reason);
    umask(previous);
    ASSERT_TRUE(saved) << reason;
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, c.expected);
  }
}

TEST_F(DocFileSave, SymbolicLinksStayLinksToTheSavedFile) {
  std::filesystem::create_directory(Path("real"));
  std::filesystem::create_directory(Path("links"));
  WriteFileText(Path("real/sheet.vtws"), "old");
  chmod(Path("real/sheet.vtws").c_str(), 0640);
  // The cases run in order. The chain link points at relative.vtws, which the case before it
  // created. The dangling link names a file that only its save creates.
  struct Case {
    const char *link;
    const char *points_to;
    const char *file; /* what ends up with the bytes */
  } cases[] = {
      {"links/absolute.vtws", nullptr, "real/sheet.vtws"}, /* nullptr: the absolute path of file */
      {"links/relative.vtws", "../real/sheet.vtws", "real/sheet.vtws"},
      {"links/chain.vtws", "relative.vtws", "real/sheet.vtws"},
      {"links/dangling.vtws", "../real/new.vtws", "real/new.vtws"},
  };
  // Each save gets distinct bytes, so a match proves that this save wrote the file.
  int round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link);
    std::string to = c.points_to ? c.points_to : Path(c.file);
    ASSERT_EQ(symlink(to.c_str(), Path(c.link).c_str()), 0);
    std::string bytes = "bytes " + std::to_string(round++), reason;
    ASSERT_TRUE(Save(Path(c.link), bytes, &reason)) << reason;
    // The link must still be a link and must not have been replaced by a regular file holding the
    // bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(Path(c.link)));
    EXPECT_EQ(ReadFileText(Path(c.file)), bytes);
    EXPECT_EQ(ReadFileText(Path(c.link)), bytes);
  }
  struct stat st;
  ASSERT_EQ(stat(Path("real/sheet.vtws").c_str(), &st), 0);
  // Three saves went through links to this file, and it still has the 0640 set before them.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(Path("real"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The real directory must hold only the two saved files: no temporary was left there.
  EXPECT_EQ(names, (std::vector<std::string>{"new.vtws", "sheet.vtws"}));
}

/* A file written piece by piece is replaced only at the commit: abandoned,
   or with a failed piece, the old file stays and no temporary is left. */
TEST_F(DocFileSave, AStreamReplacesTheFileOnlyWhenCommitted) {
  const std::string target = Path("picture.svg");
  struct Case {
    const char *what;
    bool fail_second_piece;
    bool commit;
    const char *after; /* the target's bytes */
  } cases[] = {
      {"committed", false, true, "one two "},
      {"abandoned", false, false, "old"},
      {"a piece fails", true, true, "old"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileText(target, "old");
    // A budget of 4 lets "one " through and fails on "two ". A budget of (size_t)-1 never runs
    // out.
    size_t budget = c.fail_second_piece ? 4 : (size_t)-1;
    FileSaveCalls calls = FailAfter(&budget, (size_t)-1);
    std::string reason;
    {
      FileSaveStream file;
      ASSERT_TRUE(file_save_begin(&file, target, &reason, &calls)) << reason;
      EXPECT_TRUE(file_save_write(&file, "one ", 4));
      EXPECT_EQ(file_save_write(&file, "two ", 4), !c.fail_second_piece);
      if (c.commit) {
        // After a failed piece the commit must also report failure.
        EXPECT_EQ(file_save_commit(&file, &reason), !c.fail_second_piece);
      }
    }
    if (c.fail_second_piece) {
      EXPECT_EQ(reason, strerror(ENOSPC));
    }
    EXPECT_EQ(ReadFileText(target), c.after);
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.svg"});
  }
}

/* Two names of one file are told apart from two files with the same bytes. */
TEST_F(DocFileSave, SameFileFollowsLinksAndNotContents) {
  WriteFileText(Path("sheet.vtws"), "bytes");
  WriteFileText(Path("copy.vtws"), "bytes");
  // The symbolic link is relative and the hard link is a second name for the same file. The copy
  // has equal bytes but is a different file.
  ASSERT_EQ(symlink("sheet.vtws", Path("soft.png").c_str()), 0);
  ASSERT_EQ(link(Path("sheet.vtws").c_str(), Path("hard.png").c_str()), 0);
  struct Case {
    const char *other;
    bool same;
  } cases[] = {
      {"sheet.vtws", true}, {"soft.png", true}, {"hard.png", true},
      {"copy.vtws", false}, {"missing.png", false}, {"./sheet.vtws", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.other);
    // A missing file counts as not the same, and "./sheet.vtws" is another spelling of the same
    // name.
    EXPECT_EQ(file_same(Path("sheet.vtws"), Path(c.other)), c.same);
  }
}

/* }====== */

/* {====== Reading */

TEST_F(DocFileSave, ReadingSaysWhyAFileCannotBeRead) {
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0); /* no writer: a blocking read would hang */
  WriteFileText(Path("empty"), "");
  std::string big(200000, 'x');
  // The NUL in the middle shows that the read goes to the end of the file and does not stop at a
  // zero byte.
  big[123456] = '\0';
  WriteFileText(Path("big"), big);
  struct Case {
    const char *name;
    bool ok;
    std::string reason;
    std::string bytes;
  } cases[] = {
      {"missing", false, strerror(ENOENT), ""},
      {"folder", false, strerror(EISDIR), ""},
      {"pipe", false, "not a regular file", ""},
      {"empty", true, "", ""},
      {"big", true, "", big},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The vector starts non-empty, so each case shows that the read replaces it: empty after a
    // failure or an empty file, the exact content otherwise.
    std::vector<unsigned char> bytes = {1, 2, 3};
    std::string reason;
    EXPECT_EQ(file_read_all(Path(c.name), &bytes, &reason), c.ok);
    // A successful read leaves the reason empty.
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
  }
}

/* }====== */

}  // namespace
