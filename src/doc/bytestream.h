/* Byte streams: the sinks and sources worksheet records are written to and
   read from, so files and in-memory copies of list items share one code path.

   A sink takes bytes; a source hands them out, can skip forward, can take
   back a few bytes it handed out (the header look-ahead of the record reader)
   and says how many bytes remain when it knows, so that a reader never
   allocates more than the data can hold. No exceptions: failures are return
   values. */
#ifndef VANTREL_DOC_BYTESTREAM_H
#define VANTREL_DOC_BYTESTREAM_H

#include <cstddef>
#include <cstdio>
#include <vector>

/* Where bytes go. Write delivers all size bytes or fails; after a failure
   the sink stays failed. */
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const void *data, size_t size) = 0;
};

/* A growable in-memory buffer. */
class MemorySink : public ByteSink {
 public:
  bool Write(const void *data, size_t size) override;
  const unsigned char *data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  const std::vector<unsigned char> &bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

/* A stdio file opened in binary mode. Closed by the destructor only when
   owned is true; otherwise it belongs to the caller. */
class FileSink : public ByteSink {
 public:
  explicit FileSink(FILE *file, bool owned = false) : file_(file), owned_(owned) {}
  ~FileSink() override;
  FileSink(const FileSink &) = delete;
  FileSink &operator=(const FileSink &) = delete;
  bool Write(const void *data, size_t size) override;
  bool Flush(); /* false when buffered bytes could not be written */

 private:
  FILE *file_;
  bool owned_;
  bool failed_ = false;
};

/* Where bytes come from. The public calls serve taken-back bytes first, then
   the implementation's. */
class ByteSource {
 public:
  enum { kMaxUnread = 64 }; /* bytes that can be taken back at once */

  virtual ~ByteSource() = default;

  /* Copies up to size bytes to out; fewer only at the end or on a read
     error. Returns the bytes copied. */
  size_t Read(void *out, size_t size);
  /* One byte (0-255), or -1 at the end or on a read error. */
  int Get();
  /* Moves size bytes forward. False when fewer bytes remain (or on a read
     error); the position is then unspecified. */
  bool Skip(size_t size);
  /* Takes back the last size bytes read (bytes holds them, oldest first) so
     that the next reads return them again. False, and nothing taken back,
     when more than kMaxUnread bytes would be pending. */
  bool Unread(const void *bytes, size_t size);
  /* Bytes left to read, or -1 when the source cannot tell (a pipe). */
  long long Remaining();
  /* True when no byte is left (may read one byte ahead and take it back). */
  bool AtEnd();
  /* True after a read error (not set by reaching the end). */
  virtual bool Failed() const { return false; }

 protected:
  virtual size_t DoRead(void *out, size_t size) = 0;
  virtual bool DoSkip(size_t size) = 0;
  virtual long long DoRemaining() = 0;

 private:
  unsigned char pending_[kMaxUnread]; /* taken-back bytes, next first */
  size_t pending_count_ = 0;
};

/* A span over bytes the caller keeps alive while the source is used. */
class MemorySource : public ByteSource {
 public:
  MemorySource(const void *data, size_t size)
      : data_(static_cast<const unsigned char *>(data)), size_(size) {}

 protected:
  size_t DoRead(void *out, size_t size) override;
  bool DoSkip(size_t size) override;
  long long DoRemaining() override { return static_cast<long long>(size_ - pos_); }

 private:
  const unsigned char *data_;
  size_t size_;
  size_t pos_ = 0;
};

/* A stdio file opened in binary mode. A seekable file's size is measured
   once at construction (Remaining counts from it and skips seek); a pipe or
   other unseekable stream gives Remaining -1 and skips by reading. Closed by
   the destructor only when owned is true. */
class FileSource : public ByteSource {
 public:
  explicit FileSource(FILE *file, bool owned = false);
  ~FileSource() override;
  FileSource(const FileSource &) = delete;
  FileSource &operator=(const FileSource &) = delete;
  bool Failed() const override { return failed_; }

 protected:
  size_t DoRead(void *out, size_t size) override;
  bool DoSkip(size_t size) override;
  long long DoRemaining() override;

 private:
  FILE *file_;
  bool owned_;
  bool seekable_ = false;
  bool failed_ = false;
  long long size_ = 0; /* seekable only: file size at construction */
  long long pos_ = 0;  /* seekable only: bytes consumed */
};

#endif
