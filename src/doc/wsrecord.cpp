/* Worksheet records: writer and reader of tagged records. */
#include "doc/wsrecord.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the WsStructure value, so this array and the enum must keep the same order;
// ReadStructure turns a matching index back into its kind.
const char *const structure_tags[] = {"labl", "sect", "ends", "vers"}; /* ORDER WsStructure */

/* A header never uses more characters than this. */
const size_t kHeaderLimit = 63;
/* Longest "intg" or "data" payload accepted. */
const size_t kNumberLimit = 63;
/* The smallest record the header scan accepts: tag, one digit, separator
   ("intg0 "). A "data" count is checked against it. */
const uint64_t kSmallestRecord = 6;
/* Large payloads are read in pieces of this size, so memory follows the
   bytes that really arrive even when the source cannot tell its size. */
const size_t kReadPiece = 64 * 1024;

bool is_alnum(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is not a hex digit; both letter cases are accepted, although the
// writer emits lowercase.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* A "%d" text: optional '-' or '+', then at least one digit, nothing else,
   within the 32-bit range. */
bool parse_int(const char *text, size_t length, int *value) {
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // A lone sign or an empty text stops here: i equals length before any digit is read.
  if (i == length) return false;
  long long v = 0;
  for (; i < length; i++) {
    if (!is_digit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
    // 2147483648 is the magnitude of INT_MIN, so "-2147483648" passes and the range check below
    // refuses "2147483648". Checking after every digit keeps v from overflowing on a long run of
    // digits.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

} // namespace

const char *ws_structure_tag(WsStructure kind) {
  // There is no range check: kind must be one of the four enumerators.
  return structure_tags[static_cast<int>(kind)];
}

/* {====== Writer */

bool WsWriter::Put(const void *bytes, size_t size) {
  // Once a write fails, ok_ stays false and the sink is not called again.
  if (ok_ && !sink_->Write(bytes, size)) ok_ = false;
  return ok_;
}

bool WsWriter::Record(const char *tag, const void *payload, size_t size, bool line_feed) {
  if (!ok_) return false;
  char head[32];
  // Tag "intg" with size 2 gives "intg 2 ". %.4s caps the tag at four characters, and a 20-digit
  // size still fits in 32 bytes.
  int n = snprintf(head, sizeof head, "%.4s %zu ", tag, size);
  // An empty payload still gets its header; only "rawb" leaves out the line feed.
  return Put(head, static_cast<size_t>(n)) && Put(payload, size) && (!line_feed || Put("\n", 1));
}

bool WsWriter::WriteStructure(WsStructure kind, const char *name) {
  char padded[4] = {' ', ' ', ' ', ' '};
  // Copying stops at the name's NUL, so "ab" becomes "ab  ". The payload is always exactly the 4
  // bytes that ReadStructure requires.
  for (int i = 0; i < 4 && name && name[i]; i++) padded[i] = name[i];
  return Record(ws_structure_tag(kind), padded, 4, true);
}

bool WsWriter::WriteInt(int value) {
  char text[16];
  // The longest text, "-2147483648", has 11 characters, which fits in 16.
  int n = snprintf(text, sizeof text, "%d", value);
  return Record("intg", text, static_cast<size_t>(n), true);
}

/* The 16 hex digits of a double's bit pattern, most significant first. */
static void real_text(double value, char text[17]) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  // Two 8-digit halves keep the text at 16 digits even where unsigned long has 32 bits: 1.0 is
  // written as 3ff0000000000000.
  snprintf(text, 17, "%08lx%08lx", static_cast<unsigned long>(bits >> 32),
           static_cast<unsigned long>(bits & 0xffffffffu));
}

/* The double of 16 hex digits; false when one is not a hex digit. */
static bool real_value(const char *text, double *value) {
  uint64_t bits = 0;
  // Each digit shifts in 4 bits, most significant first, the reverse of real_text. The caller must
  // supply 16 readable chars.
  for (int i = 0; i < 16; i++) {
    int d = hex_value(text[i]);
    if (d < 0) return false;
    bits = bits << 4 | static_cast<uint64_t>(d);
  }
  memcpy(value, &bits, sizeof bits);
  return true;
}

bool WsWriter::WriteRealList(const char *tag, const double *values, int n) {
  if (n < 0) return false;
  std::string payload;
  char text[17];
  for (int i = 0; i < n; i++) {
    real_text(values[i], text);
    // The NUL is left out, so n doubles make 16*n bytes: 160 for the camera's ten.
    payload.append(text, 16);
  }
  return Record(tag, payload.data(), payload.size(), true);
}

WsRead WsReader::ReadRealList(const char *tag, double *values, int n) {
  WsHeader header;
  if (!ok() || !PeekHeader(&header)) return WsRead::kStopped;
  // The header was only peeked, so a record of another tag stays unread.
  if (memcmp(header.tag, tag, 4) != 0) return WsRead::kOther;
  ReadHeader(&header);
  // With n = 10 the count must be exactly 160. A record of the wrong size is stepped over by its
  // count: kDamaged if that works, kStopped if the skip stopped the reader.
  if (n < 0 || header.count != 16 * static_cast<uint64_t>(n)) {
    return SkipPayload(header.count) ? WsRead::kDamaged : WsRead::kStopped;
  }
  std::vector<unsigned char> payload;
  if (!ReadPayload(header.count, &payload)) return WsRead::kStopped;
  // Decoding goes into a temporary, so a bad digit partway through leaves values untouched.
  std::vector<double> read(static_cast<size_t>(n));
  for (int i = 0; i < n; i++)
    if (!real_value(reinterpret_cast<const char *>(payload.data()) + 16 * i, &read[static_cast<size_t>(i)]))
      return WsRead::kDamaged;
  for (int i = 0; i < n; i++) values[i] = read[static_cast<size_t>(i)];
  return WsRead::kRead;
}

bool WsWriter::WriteReal(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  char text[17];
  snprintf(text, sizeof text, "%08lx%08lx", static_cast<unsigned long>(bits >> 32),
           static_cast<unsigned long>(bits & 0xffffffffu));
  return Record("real", text, 16, true);
}

bool WsWriter::WriteString(const std::string &text) {
  return Record("strn", text.data(), text.size(), true);
}

bool WsWriter::WriteString(const char *text, size_t size) {
  return Record("strn", text, size, true);
}

bool WsWriter::WriteRaw(const void *bytes, size_t size) {
  return Record("rawb", bytes, size, false);
}

bool WsWriter::WriteIntArray(const int *values, int n) {
  if (n < 0) return false;
  char text[16];
  int length = snprintf(text, sizeof text, "%d", n);
  // The count record comes first, then one "intg" per element. A failed write ends the loop, and
  // ok_ then keeps the sink from getting anything more.
  if (!Record("data", text, static_cast<size_t>(length), true)) return false;
  for (int i = 0; i < n; i++)
    if (!WriteInt(values[i])) return false;
  return true;
}

/* }====== */

/* {====== Reader: payloads */

bool WsReader::Stop(WsStatus status) {
  // The first reason kept is final. Returning false lets callers write "return Stop(...)".
  if (status_ == WsStatus::kOk) status_ = status;
  return false;
}

/* The source's own failure wins over the cut it caused. */
static WsStatus short_read(ByteSource *source) {
  return source->Failed() ? WsStatus::kReadError : WsStatus::kTruncated;
}

bool WsReader::SkipPayload(uint64_t count) {
  // A negative Remaining means the size is unknown; then only the skip itself can find the data
  // too short.
  long long left = source_->Remaining();
  if (left >= 0 && count > static_cast<uint64_t>(left)) return Stop(WsStatus::kTruncated);
  // A count above SIZE_MAX cannot be passed to Skip where size_t is narrower than 64 bits.
  if (count > SIZE_MAX || !source_->Skip(static_cast<size_t>(count)))
    return Stop(short_read(source_));
  return true;
}

bool WsReader::ReadPayload(uint64_t count, std::vector<unsigned char> *out) {
  long long left = source_->Remaining();
  if (left >= 0 && count > static_cast<uint64_t>(left)) return Stop(WsStatus::kTruncated);
  if (count > SIZE_MAX / 2) return Stop(WsStatus::kTruncated);
  out->clear();
  size_t want = static_cast<size_t>(count);
  // Memory grows 64 KiB at a time. A claim of a gigabyte from a source of unknown size allocates
  // only what arrived plus one piece before the short read stops the reader.
  while (out->size() < want) {
    size_t have = out->size();
    size_t piece = want - have < kReadPiece ? want - have : kReadPiece;
    out->resize(have + piece);
    if (source_->Read(out->data() + have, piece) != piece) {
      // A short read empties out, so the caller never sees part of a payload.
      out->clear();
      return Stop(short_read(source_));
    }
  }
  return true;
}

/* A payload that must fit in capacity bytes; a longer one is skipped and
   refused (false, reader still ok). */
bool WsReader::ReadSmallPayload(uint64_t count, char *out, size_t capacity, size_t *length) {
  if (count > capacity) {
    // When the skip stops the reader the status says so; otherwise the reader stays ok and only
    // this value is refused.
    SkipPayload(count);
    return false;
  }
  size_t n = static_cast<size_t>(count);
  // n is at most capacity here, so out cannot overflow.
  if (source_->Read(out, n) != n) return Stop(short_read(source_));
  *length = n;
  return true;
}

/* }====== */

/* {====== Reader: headers */

bool WsReader::ReadHeader(WsHeader *header) {
  if (!ok()) return false;
  // scan_ collects every byte of this header so that PeekHeader can push them all back.
  scan_length_ = 0;
  int c;
  /* Tag: from the first letter or digit on, four characters. */
  do {
    // At most kHeaderLimit (63) bytes are scanned, within the 64 of scan_.
    if (scan_length_ == kHeaderLimit) return Stop(WsStatus::kBadHeader);
    c = source_->Get();
    // Data that ends before any tag byte is a plain end (kEnd), not a cut, unless the source
    // failed.
    if (c < 0) return Stop(source_->Failed() ? WsStatus::kReadError : WsStatus::kEnd);
    scan_[scan_length_++] = static_cast<unsigned char>(c);
  } while (!is_alnum(c));
  // The tag starts at the first letter or digit; the next three bytes are taken as they come,
  // whatever they are.
  size_t tag_start = scan_length_ - 1;
  for (int i = 1; i < 4; i++) {
    if (scan_length_ == kHeaderLimit) return Stop(WsStatus::kBadHeader);
    c = source_->Get();
    if (c < 0) return Stop(short_read(source_));
    scan_[scan_length_++] = static_cast<unsigned char>(c);
  }
  memcpy(header->tag, scan_ + tag_start, 4);
  header->tag[4] = '\0';
  /* Count: skip to the first digit; without one (the limit reached) it is
     0. The character after the digits is the separator. */
  header->count = 0;
  do {
    // If the limit is reached while looking for a digit, the header is accepted with count 0 and
    // no separator consumed.
    if (scan_length_ == kHeaderLimit) return true;
    c = source_->Get();
    if (c < 0) return Stop(short_read(source_));
    scan_[scan_length_++] = static_cast<unsigned char>(c);
  } while (!is_digit(c));
  while (is_digit(c)) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Saturating instead of wrapping keeps a huge claimed count above any remaining size, so it is
    // refused later.
    header->count = header->count > (UINT64_MAX - d) / 10 ? UINT64_MAX : header->count * 10 + d;
    // A run of digits that reaches the limit makes a bad header.
    if (scan_length_ == kHeaderLimit) return Stop(WsStatus::kBadHeader);
    c = source_->Get();
    if (c < 0) return Stop(short_read(source_));
    scan_[scan_length_++] = static_cast<unsigned char>(c);
  }
  // The loop has consumed the first non-digit: that is the one separator.
  return true;
}

bool WsReader::PeekHeader(WsHeader *header) {
  if (!ReadHeader(header)) return false;
  // Pushes back exactly the bytes ReadHeader took, so the next read sees the same header.
  source_->Unread(scan_, scan_length_); /* at most kHeaderLimit < kMaxUnread */
  return true;
}

bool WsReader::SkipRecord() {
  WsHeader header;
  return ReadHeader(&header) && SkipPayload(header.count);
}

bool WsReader::ReadTypedHeader(const char *tag, WsHeader *header) {
  if (!ReadHeader(header)) return false;
  if (memcmp(header->tag, tag, 4) == 0) return true;
  // A record of another tag is stepped over by its count; a failed skip has already stopped the
  // reader.
  SkipPayload(header->count);
  return false;
}

/* }====== */

/* {====== Reader: typed records */

bool WsReader::ReadStructure(WsStructure *kind, std::string *name) {
  WsHeader header;
  if (!ReadHeader(&header)) return false;
  for (int k = 0; k < 4; k++) {
    if (memcmp(header.tag, structure_tags[k], 4) != 0) continue;
    char text[4];
    size_t length = 0;
    // Only a 4-byte payload is read. With count 4 and capacity 4, ReadSmallPayload never skips;
    // any other count is skipped here.
    if (header.count != 4 || !ReadSmallPayload(header.count, text, 4, &length)) {
      if (header.count != 4) SkipPayload(header.count);
      return false;
    }
    *kind = static_cast<WsStructure>(k);
    name->assign(text, 4);
    // "sect" adds a level, "ends" removes one but never goes below 0, and "labl" resets the depth,
    // since sections do not nest.
    if (*kind == WsStructure::kSection) depth_++;
    if (*kind == WsStructure::kEnd && depth_ > 0) depth_--;
    if (*kind == WsStructure::kLabel) depth_ = 0;
    return true;
  }
  return false; /* another kind: its payload stays for the next scan */
}

bool WsReader::ReadInt(int *value) {
  WsHeader header;
  if (!ReadTypedHeader("intg", &header)) return false;
  // 63 bytes hold any valid "%d" text; a longer payload is skipped and refused.
  char text[kNumberLimit];
  size_t length;
  return ReadSmallPayload(header.count, text, sizeof text, &length) &&
         parse_int(text, length, value);
}

bool WsReader::ReadReal(double *value) {
  WsHeader header;
  if (!ReadTypedHeader("real", &header)) return false;
  char text[16];
  size_t length;
  // A count under 16 is read and then refused by the length check; a count over 16 is skipped.
  if (!ReadSmallPayload(header.count, text, sizeof text, &length) || length != 16) return false;
  uint64_t bits = 0;
  // All 16 bytes were read, since length is 16.
  for (char ch : text) {
    int d = hex_value(ch);
    if (d < 0) return false;
    bits = bits << 4 | static_cast<uint64_t>(d);
  }
  memcpy(value, &bits, sizeof bits);
  return true;
}

bool WsReader::ReadString(std::string *text) {
  WsHeader header;
  if (!ReadTypedHeader("strn", &header)) return false;
  std::vector<unsigned char> bytes;
  // The payload is checked against the remaining bytes before memory is allocated; a cut payload
  // stops the reader and leaves text unchanged.
  if (!ReadPayload(header.count, &bytes)) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

bool WsReader::ReadRaw(std::vector<unsigned char> *bytes) {
  WsHeader header;
  if (!ReadTypedHeader("rawb", &header)) return false;
  std::vector<unsigned char> read;
  if (!ReadPayload(header.count, &read)) return false;
  // Swapping from a local copy leaves bytes unchanged when the read fails.
  bytes->swap(read);
  return true;
}

bool WsReader::ReadIntArray(int *values, int capacity, int *declared) {
  WsHeader header;
  if (!ReadTypedHeader("data", &header)) return false;
  char text[kNumberLimit];
  size_t length;
  int n;
  // "%d" never writes "+", so a count with that sign is refused, as is a negative one.
  if (!ReadSmallPayload(header.count, text, sizeof text, &length) ||
      !parse_int(text, length, &n) || n < 0 || text[0] == '+')
    return false;
  // declared is set before the size check, so it holds the count even when the reader then stops.
  if (declared) *declared = n;
  long long left = source_->Remaining();
  // Each element needs at least 6 bytes ("intg0 "): 1000 claimed elements with 5000 bytes left
  // stop the reader before anything is allocated.
  if (left >= 0 && static_cast<uint64_t>(n) > static_cast<uint64_t>(left) / kSmallestRecord)
    return Stop(WsStatus::kTruncated);
  if (capacity < 0) capacity = 0;
  /* Elements go to a copy first: a record cut short changes nothing. */
  std::vector<int> kept(values, values + (n < capacity ? n : capacity));
  bool all = true;
  for (int i = 0; i < n; i++) {
    /* A list cut short must not swallow the structure record after it
       (often the next section's label): stop there, unread. */
    WsHeader next;
    if (!PeekHeader(&next)) {
      // Running out between elements happens inside the "data" record, so it counts as a cut, not
      // a clean end.
      if (status_ == WsStatus::kEnd) status_ = WsStatus::kTruncated;
      return false;
    }
    for (const char *tag : structure_tags)
      if (memcmp(next.tag, tag, 4) == 0) return false;
    int dropped = 0;
    // "&& all" comes after the call, so every element is still read after one has failed.
    all = ReadInt(i < static_cast<int>(kept.size()) ? &kept[i] : &dropped) && all;
    if (status_ == WsStatus::kEnd) status_ = WsStatus::kTruncated; /* inside the record */
    if (!ok()) return false;
  }
  // Reached only when no element stopped the reader, so values change all at once.
  std::copy(kept.begin(), kept.end(), values);
  return all;
}

bool WsReader::FindLabel() {
  // Data that ends after a whole record leaves the loop without stopping the reader.
  while (ok() && !source_->AtEnd()) {
    WsHeader header;
    if (!ReadHeader(&header)) return false;
    if (memcmp(header.tag, "labl", 4) == 0) {
      // The label is pushed back so that the section reader reads it itself.
      source_->Unread(scan_, scan_length_);
      return true;
    }
    if (!SkipPayload(header.count)) return false;
  }
  // A source that failed is reported as kReadError instead of just "no label".
  if (source_->Failed()) Stop(WsStatus::kReadError);
  return false;
}

/* }====== */
