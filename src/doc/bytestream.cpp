/* Byte streams: in-memory and stdio sinks and sources. */
#include "doc/bytestream.h"

#include <climits>
#include <cstring>

/* {====== Sinks */

bool MemorySink::Write(const void *data, size_t size) {
  // An empty write succeeds without touching data or the buffer.
  if (size == 0) return true;
  const unsigned char *p = static_cast<const unsigned char *>(data);
  // Growing the vector can throw std::bad_alloc; apart from that, a write always succeeds.
  bytes_.insert(bytes_.end(), p, p + size);
  return true;
}

FileSink::~FileSink() {
  if (owned_ && file_) fclose(file_);
}

bool FileSink::Write(const void *data, size_t size) {
  // failed_ is never cleared, so after one failed write or flush every later call returns false
  // without touching the file.
  if (failed_ || !file_) return false;
  if (size == 0) return true;
  // A short fwrite marks the sink failed; whatever part was written stays in the file.
  if (fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool FileSink::Flush() {
  if (failed_ || !file_) return false;
  if (fflush(file_) != 0) failed_ = true;
  return !failed_;
}

/* }====== */

/* {====== Sources: taken-back bytes first */

size_t ByteSource::Read(void *out, size_t size) {
  unsigned char *o = static_cast<unsigned char *>(out);
  // Taken-back bytes sit at the tail of pending_, and the next one is at kMaxUnread -
  // pending_count_. With 3 pending (indexes 61..63), Read(out, 5) copies those 3 and asks DoRead
  // for the other 2.
  size_t from_pending = size < pending_count_ ? size : pending_count_;
  if (from_pending) {
    memcpy(o, pending_ + (kMaxUnread - pending_count_), from_pending);
    pending_count_ -= from_pending;
  }
  // DoRead is not called when pending bytes cover the request, which includes size 0.
  if (from_pending == size) return size;
  return from_pending + DoRead(o + from_pending, size - from_pending);
}

int ByteSource::Get() {
  unsigned char c;
  return Read(&c, 1) == 1 ? c : -1;
}

bool ByteSource::Skip(size_t size) {
  size_t from_pending = size < pending_count_ ? size : pending_count_;
  pending_count_ -= from_pending;
  size -= from_pending;
  return size == 0 || DoSkip(size);
}

bool ByteSource::Unread(const void *bytes, size_t size) {
  // Written this way so that neither side can overflow, because pending_count_ never exceeds
  // kMaxUnread. With 60 pending, taking back 5 fails because 5 > 4.
  if (size > kMaxUnread - pending_count_) return false;
  pending_count_ += size;
  // New bytes go just in front of the pending ones, so they are read first. With 2 pending at
  // 62..63, taking back 3 fills 59..61.
  memcpy(pending_ + (kMaxUnread - pending_count_), bytes, size);
  return true;
}

long long ByteSource::Remaining() {
  long long left = DoRemaining();
  // When the implementation cannot tell, pending bytes do not change the answer: it stays -1.
  return left < 0 ? -1 : left + static_cast<long long>(pending_count_);
}

bool ByteSource::AtEnd() {
  if (pending_count_) return false;
  long long left = DoRemaining();
  if (left >= 0) return left == 0;
  unsigned char c;
  // Pending is empty here, so the peeked byte always fits back in with Unread.
  if (DoRead(&c, 1) != 1) return true;
  Unread(&c, 1);
  return false;
}

/* }====== */

/* {====== Memory source */

size_t MemorySource::DoRead(void *out, size_t size) {
  size_t left = size_ - pos_;
  if (size > left) size = left;
  if (size) memcpy(out, data_ + pos_, size);
  pos_ += size;
  return size;
}

bool MemorySource::DoSkip(size_t size) {
  // A skip past the end stops at the end and reports failure.
  if (size > size_ - pos_) {
    pos_ = size_;
    return false;
  }
  pos_ += size;
  return true;
}

/* }====== */

/* {====== File source */

FileSource::FileSource(FILE *file, bool owned) : file_(file), owned_(owned) {
  if (!file_) {
    failed_ = true;
    return;
  }
  // The size is measured from the current position, so bytes before it are not counted.
  long start = ftell(file_);
  if (start < 0 || fseek(file_, 0, SEEK_END) != 0) {
    clearerr(file_);
    // seekable_ stays false, so Remaining gives -1 and Skip reads and discards bytes.
    return; /* unseekable: read as a pipe */
  }
  long end = ftell(file_);
  if (end < start || fseek(file_, start, SEEK_SET) != 0) {
    failed_ = true; /* moved but cannot come back: nothing sound to read */
    return;
  }
  seekable_ = true;
  size_ = end - start;
}

FileSource::~FileSource() {
  if (owned_ && file_) fclose(file_);
}

size_t FileSource::DoRead(void *out, size_t size) {
  // A failed source never reads again.
  if (failed_ || size == 0) return 0;
  size_t got = fread(out, 1, size, file_);
  // A short read with no error indicator set is the end of the file, not a failure.
  if (got < size && ferror(file_)) failed_ = true;
  pos_ += static_cast<long long>(got);
  return got;
}

bool FileSource::DoSkip(size_t size) {
  if (failed_) return false;
  if (seekable_) {
    // A skip beyond the measured size, or beyond what fseek's long can carry, returns false
    // without moving.
    if (static_cast<unsigned long long>(size) > static_cast<unsigned long long>(DoRemaining()) ||
        size > static_cast<size_t>(LONG_MAX))
      return false;
    if (fseek(file_, static_cast<long>(size), SEEK_CUR) != 0) {
      failed_ = true;
      return false;
    }
    pos_ += static_cast<long long>(size);
    return true;
  }
  unsigned char scratch[4096];
  while (size) {
    size_t chunk = size < sizeof scratch ? size : sizeof scratch;
    if (DoRead(scratch, chunk) != chunk) return false;
    size -= chunk;
  }
  return true;
}

long long FileSource::DoRemaining() {
  // A failed pipe reports 0 left, so AtEnd ends instead of trying to read.
  if (!seekable_) return failed_ ? 0 : -1;
  return pos_ < size_ ? size_ - pos_ : 0;
}

/* }====== */
