/* Worksheet records: exact bytes written, reading back, skipping rules,
   FindLabel, round trips through memory, files and pipes, and broken input
   (cut at every byte, lying counts, huge records, empty data). Every
   reading case runs on all three kinds of source, which must agree. */
#include "doc/bytestream.h"
#include "doc/wsblock.h"
#include "doc/wsrecord.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

/* {====== Allocation watch: the largest single allocation while armed */

static bool g_watch = false;
// Largest size asked of operator new while g_watch is set. The test resets it to 0 before arming.
static size_t g_largest = 0;

/* Out of line, so that the compiler does not pair a visible free() with
   operator new. */
__attribute__((noinline)) static void release(void *p) { free(p); }

// Replaces the global operator new for the whole test binary so that allocation sizes can be
// recorded. A zero-byte request asks malloc for 1 byte so that it still gets its own block, and a
// failed malloc throws std::bad_alloc as operator new must.
void *operator new(size_t size) {
  if (g_watch && size > g_largest) g_largest = size;
  void *p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// Both forms of delete free through release, matching the malloc in operator new.
void operator delete(void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }

/* }====== */

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Makes bytes readable in failure messages. Line feeds print as \n and printable ASCII other than
// backslash prints as is. Every other byte prints as \xNN, the backslash included, so the output
// stays unambiguous. For example "a\0b" shows as a\x00b.
std::string Show(const std::string &bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[8];
    if (c == '\n')
      out += "\\n";
    else if (c >= 32 && c < 127 && c != '\\')
      out += static_cast<char>(c);
    else {
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// The exact 64 bits of a double as 16 lowercase hex digits. This lets -0.0 (8000000000000000) and
// NaN compare by bits, which == on doubles would not allow.
std::string RealBits(double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  char buf[24];
  snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
  return buf;
}

// Turns a status into a name so that failed comparisons print text. "?" covers a value outside the
// enum.
const char *StatusName(WsStatus s) {
  switch (s) {
    case WsStatus::kOk: return "ok";
    case WsStatus::kEnd: return "end";
    case WsStatus::kTruncated: return "truncated";
    case WsStatus::kBadHeader: return "bad header";
    case WsStatus::kReadError: return "read error";
  }
  return "?";
}

/* {====== Sources of three kinds over the same bytes */

enum SourceKind { kMemory, kFile, kPipe };
const SourceKind kAllSources[] = {kMemory, kFile, kPipe};
const char *SourceName(SourceKind k) {
  return k == kMemory ? "memory" : k == kFile ? "file" : "pipe";
}

/* Holds a source and what it reads from; a pipe is fed by a thread so that
   large inputs do not block. */
struct Opened {
  // Owned copy of the input. The memory source points into it and the pipe feeder reads from it,
  // so it must outlive both.
  std::string bytes;
  std::unique_ptr<ByteSource> source;
  std::thread feeder;
  ~Opened() {
    source.reset(); /* closes the read end: a stuck feeder gets EPIPE */
    // Joined only after the read end is closed, so a feeder still writing fails its write and ends
    // instead of waiting forever.
    if (feeder.joinable()) feeder.join();
  }
};

// Builds a source of the chosen kind over a copy of bytes. For a file, the bytes go to a tmpfile
// that is rewound. For a pipe, a thread writes the bytes and then closes the write end, which the
// reader sees as the end of the data.
std::unique_ptr<Opened> Open(SourceKind kind, const std::string &bytes) {
  std::unique_ptr<Opened> o(new Opened);
  o->bytes = bytes;
  if (kind == kMemory) {
    o->source.reset(new MemorySource(o->bytes.data(), o->bytes.size()));
  } else if (kind == kFile) {
    // The rewind below matters: FileSource reads from the file's current position, as
    // FileSourceStartsWhereTheFileIs shows.
    FILE *f = tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    rewind(f);
    o->source.reset(new FileSource(f, true));
  } else {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    int wfd = fds[1];
    // The thread gets a pointer to o->bytes, not a copy. The string lives inside the
    // heap-allocated Opened, which stays where it is when the unique_ptr is returned.
    const std::string *data = &o->bytes;
    o->feeder = std::thread([wfd, data] {
      size_t done = 0;
      while (done < data->size()) {
        ssize_t n = write(wfd, data->data() + done, data->size() - done);
        // A write error, such as the reader having closed the read end, ends the feed.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      // Closing the write end is what gives the reader its end of data.
      close(wfd);
    });
    o->source.reset(new FileSource(fdopen(fds[0], "rb"), true));
  }
  return o;
}

/* }====== */

/* {====== Values: one record (or a data record with its elements) */

enum Kind { kStructure, kInt, kReal, kString, kRaw, kArray };

// One expected record. Only the fields its kind uses matter. For every kind other than a
// structure, structure is kLabel and is ignored.
struct Value {
  Kind kind;
  WsStructure structure;
  std::string text; /* name, string or raw bytes */
  int i;
  double r;
  std::vector<int> array;
};

// S makes a structure record. The other one-letter helpers make intg, real, strn, rawb and data
// values in that order.
Value S(WsStructure k, const char *name) { return {kStructure, k, name, 0, 0, {}}; }
Value I(int v) { return {kInt, WsStructure::kLabel, "", v, 0, {}}; }
Value R(double v) { return {kReal, WsStructure::kLabel, "", 0, v, {}}; }
Value T(const std::string &v) { return {kString, WsStructure::kLabel, v, 0, 0, {}}; }
Value B(const std::string &v) { return {kRaw, WsStructure::kLabel, v, 0, 0, {}}; }
Value A(const std::vector<int> &v) { return {kArray, WsStructure::kLabel, "", 0, 0, v}; }

// Calls the writer method for the value's kind and returns its success. The final return false is
// reached only for a kind outside the enum.
bool Write(WsWriter &w, const Value &v) {
  switch (v.kind) {
    case kStructure: return w.WriteStructure(v.structure, v.text.c_str());
    case kInt: return w.WriteInt(v.i);
    case kReal: return w.WriteReal(v.r);
    case kString: return w.WriteString(v.text);
    case kRaw: return w.WriteRaw(v.text.data(), v.text.size());
    case kArray: return w.WriteIntArray(v.array.data(), static_cast<int>(v.array.size()));
  }
  return false;
}

// One comparable line per value, used both as a trace and as the equality test. Reals are compared
// by their bits, so NaN read back equals the NaN that was written.
std::string Describe(const Value &v) {
  switch (v.kind) {
    case kStructure: return std::string(ws_structure_tag(v.structure)) + ":" + Show(v.text);
    case kInt: return "intg " + std::to_string(v.i);
    case kReal: return "real " + RealBits(v.r);
    case kString: return "strn \"" + Show(v.text) + "\"";
    case kRaw: return "rawb \"" + Show(v.text) + "\"";
    case kArray: {
      std::string s = "data";
      for (int x : v.array) s += " " + std::to_string(x);
      return s;
    }
  }
  return "?";
}

/* Reads the record v describes with the matching reader; *got receives
   what was read. */
bool ReadLike(WsReader &r, const Value &v, Value *got) {
  *got = v;
  // got starts as a copy of v, and the field to be read is cleared first. Without that, a reader
  // that stored nothing would pass by leaving v's value in place.
  switch (v.kind) {
    case kStructure: got->text.clear(); return r.ReadStructure(&got->structure, &got->text);
    case kInt: got->i = 0; return r.ReadInt(&got->i);
    case kReal: got->r = 0; return r.ReadReal(&got->r);
    case kString: got->text.clear(); return r.ReadString(&got->text);
    case kRaw: {
      std::vector<unsigned char> raw;
      bool ok = r.ReadRaw(&raw);
      got->text.assign(raw.begin(), raw.end());
      return ok;
    }
    case kArray: {
      // The array is sized to v's length, so capacity equals the expected count. Success also
      // needs the count declared in the data record to match it.
      got->array.assign(v.array.size(), 0);
      int declared = -1;
      bool ok = r.ReadIntArray(got->array.data(), static_cast<int>(got->array.size()), &declared);
      return ok && declared == static_cast<int>(v.array.size());
    }
  }
  return false;
}

// Writes the values in order into memory and returns the bytes. Any write that fails is a test
// failure.
std::string WriteAll(const std::vector<Value> &values) {
  MemorySink sink;
  WsWriter w(&sink);
  for (const Value &v : values) EXPECT_TRUE(Write(w, v));
  return std::string(sink.data(), sink.data() + sink.size());
}

/* }====== */

/* {====== Exact bytes written, and the same bytes read back */

struct ByteCase {
  Value value;
  std::string bytes; /* exactly what the writer must produce */
};

// As these rows show, a record is a four-letter tag, a blank, the payload length in decimal, a
// blank, the payload, and then a line feed, except after rawb. intg payloads are decimal and real
// payloads are the 16 hex digits of the bits. A data record holds the element count and is
// followed by one intg record per element: A({3, 4}) gives "data 1 2", "intg 1 3", "intg 1 4".
const ByteCase byte_cases[] = {
    {S(WsStructure::kVersion, "0001"), "vers 4 0001\n"},
    {S(WsStructure::kLabel, "prop"), "labl 4 prop\n"},
    {S(WsStructure::kSection, "grap"), "sect 4 grap\n"},
    {S(WsStructure::kEnd, "grap"), "ends 4 grap\n"},
    {I(200), "intg 3 200\n"},
    {I(0), "intg 1 0\n"},
    {I(-1), "intg 2 -1\n"},
    {I(INT_MAX), "intg 10 2147483647\n"},
    {I(INT_MIN), "intg 11 -2147483648\n"},
    {R(1.0), "real 16 3ff0000000000000\n"},
    {R(0.1), "real 16 3fb999999999999a\n"},
    {R(-4.0), "real 16 c010000000000000\n"},
    {R(0.0), "real 16 0000000000000000\n"},
    {R(-0.0), "real 16 8000000000000000\n"},
    {R(kInf), "real 16 7ff0000000000000\n"},
    {R(-kInf), "real 16 fff0000000000000\n"},
    {R(DBL_MAX), "real 16 7fefffffffffffff\n"},
    {R(DBL_TRUE_MIN), "real 16 0000000000000001\n"},
    {R(kNaN), "real 16 7ff8000000000000\n"},
    {R(-1.0 / 3.0), "real 16 bfd5555555555555\n"},
    {T("abc"), "strn 3 abc\n"},
    {T(""), "strn 0 \n"},
    {T("FuncPanel"), "strn 9 FuncPanel\n"},
    {T("two\nlines"), "strn 9 two\nlines\n"},
    {T(std::string("a\0b", 3)), std::string("strn 3 a\0b\n", 11)},
    {T(std::string(100, 'x')), "strn 100 " + std::string(100, 'x') + "\n"},
    {B("\x89PNG"), "rawb 4 \x89PNG"},
    {B(""), "rawb 0 "},
    {B("\n\n"), "rawb 2 \n\n"},
    {A({3, 4}), "data 1 2\nintg 1 3\nintg 1 4\n"},
    {A({}), "data 1 0\n"},
    {A({-7, 0, 123456}), "data 1 3\nintg 2 -7\nintg 1 0\nintg 6 123456\n"},
};

TEST(DocRecords, WriterProducesExactBytes) {
  for (const ByteCase &c : byte_cases) {
    SCOPED_TRACE(Describe(c.value));
    EXPECT_EQ(Show(WriteAll({c.value})), Show(c.bytes));
  }
}

// Each case is read from each kind of source. After the single record the next read must fail with
// kEnd, so the reader neither leaves payload bytes unread nor consumes anything beyond the record.
TEST(DocRecords, ExactBytesReadBack) {
  for (SourceKind sk : kAllSources)
    for (const ByteCase &c : byte_cases) {
      SCOPED_TRACE(std::string(SourceName(sk)) + ": " + Show(c.bytes));
      std::unique_ptr<Opened> o = Open(sk, c.bytes);
      WsReader r(o->source.get());
      Value got;
      ASSERT_TRUE(ReadLike(r, c.value, &got));
      EXPECT_EQ(Describe(got), Describe(c.value));
      EXPECT_TRUE(r.ok());
      int after = 5;
      EXPECT_FALSE(r.ReadInt(&after)); /* nothing follows */
      EXPECT_EQ(r.status(), WsStatus::kEnd);
    }
}

// Structure names always take four bytes. A short name is padded with blanks and a long one is
// cut, so "toolong" becomes "tool".
TEST(DocRecords, ShortStructureNamesArePadded) {
  EXPECT_EQ(WriteAll({S(WsStructure::kLabel, "ab")}), "labl 4 ab  \n");
  EXPECT_EQ(WriteAll({S(WsStructure::kSection, "toolong")}), "sect 4 tool\n");
}

// A negative length is refused before anything is written, and unlike a sink failure it leaves the
// writer usable: ok() is still true.
TEST(DocRecords, NegativeArrayLengthWritesNothing) {
  MemorySink sink;
  WsWriter w(&sink);
  EXPECT_FALSE(w.WriteIntArray(nullptr, -1));
  EXPECT_EQ(sink.size(), 0u);
  EXPECT_TRUE(w.ok());
}

/* }====== */

/* {====== Reading scripts: input, then reads with their results */

enum Op {
  kOpInt,       /* ReadInt into a target starting at 777 */
  kOpReal,      /* ReadReal, target 7.5 */
  kOpString,    /* ReadString, target "old" */
  kOpRaw,       /* ReadRaw, target "old" */
  kOpArray,     /* ReadIntArray, capacity 3, target -9 -9 -9 */
  kOpStructure, /* ReadStructure */
  kOpFind,      /* FindLabel */
  kOpPeek,      /* PeekHeader */
  kOpHeader,    /* ReadHeader */
  kOpSkip,      /* SkipRecord */
};

// One read in a script, with its expected return value and how its target looks afterwards.
struct Step {
  Op op;
  bool result;
  const char *shows; /* the target afterwards; "" for none */
};

struct ReadCase {
  const char *why;
  std::string input;
  std::vector<Step> steps;
  WsStatus status; /* after the last step */
};

/* Runs one step; returns its result and describes the target. */
bool RunStep(WsReader &r, Op op, std::string *shows) {
  bool ok = false;
  switch (op) {
    // Every target starts at a known value (777, 7.5, "old", three -9s with declared -1), so the
    // expected text shows whether a failed read left the target alone.
    case kOpInt: {
      int v = 777;
      ok = r.ReadInt(&v);
      *shows = std::to_string(v);
      break;
    }
    case kOpReal: {
      double v = 7.5;
      ok = r.ReadReal(&v);
      *shows = RealBits(v);
      break;
    }
    case kOpString: {
      std::string v = "old";
      ok = r.ReadString(&v);
      *shows = Show(v);
      break;
    }
    case kOpRaw: {
      std::vector<unsigned char> v = {'o', 'l', 'd'};
      ok = r.ReadRaw(&v);
      *shows = Show(std::string(v.begin(), v.end()));
      break;
    }
    case kOpArray: {
      int v[3] = {-9, -9, -9};
      int declared = -1;
      ok = r.ReadIntArray(v, 3, &declared);
      *shows = std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) +
               "/" + std::to_string(declared);
      break;
    }
    case kOpStructure: {
      WsStructure k = WsStructure::kVersion;
      std::string name = "-";
      ok = r.ReadStructure(&k, &name);
      *shows = ok ? std::string(ws_structure_tag(k)) + ":" + name : name;
      break;
    }
    case kOpFind: ok = r.FindLabel(); shows->clear(); break;
    case kOpPeek:
    case kOpHeader: {
      WsHeader h = {"-", 0};
      // A failed peek or read shows nothing, so the starting "-" tag never appears in the expected
      // text.
      ok = op == kOpPeek ? r.PeekHeader(&h) : r.ReadHeader(&h);
      *shows = ok ? Show(h.tag) + ":" + std::to_string(h.count) : "";
      break;
    }
    case kOpSkip: ok = r.SkipRecord(); shows->clear(); break;
  }
  return ok;
}

// Runs each script on memory, file and pipe sources in turn. After the last step, status() must
// match and ok() must be true only for kOk.
void RunCases(const std::vector<ReadCase> &cases) {
  for (SourceKind sk : kAllSources)
    for (const ReadCase &c : cases) {
      SCOPED_TRACE(std::string(SourceName(sk)) + ": " + c.why + ": \"" + Show(c.input) + "\"");
      std::unique_ptr<Opened> o = Open(sk, c.input);
      WsReader r(o->source.get());
      for (size_t i = 0; i < c.steps.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i));
        std::string shows;
        bool result = RunStep(r, c.steps[i].op, &shows);
        EXPECT_EQ(result, c.steps[i].result);
        EXPECT_EQ(shows, c.steps[i].shows);
      }
      EXPECT_EQ(StatusName(r.status()), std::string(StatusName(c.status)));
      EXPECT_EQ(r.ok(), c.status == WsStatus::kOk);
    }
}

const std::string kOld = "old";
const char *const kIntKept = "777";
const char *const kRealKept = "401e000000000000"; /* 7.5 */

// A typed read that meets a record of another kind consumes that record by its count, fails, and
// keeps its target, and the next read starts at the following record. Bytes before a tag are
// passed over, and a tag is the four characters from the first letter or digit. A header, counted
// from any leading line feeds through the separator after the count, may be at most 63 characters:
// 56 line feeds plus "intg 1 " is read, and 57 line feeds are not.
TEST(DocRecords, SkippingRules) {
  // In the fifth script ReadStructure refuses the intg but leaves its ten payload bytes "sect 4
  // ab\n" unread. The next scan therefore finds a sect header with count 4 whose name is "ab" plus
  // the two line feeds. When the blanks after "intg" fill the header limit with no digit, the
  // count is 0 and nothing is consumed beyond the header.
  RunCases({
      {"ReadInt meets strn: skipped, next read starts at the following record",
       "strn 3 abc\nintg 1 5\n",
       {{kOpInt, false, kIntKept}, {kOpInt, true, "5"}},
       WsStatus::kOk},
      {"skipping by count, not by line: the payload holds a line feed and a record",
       "strn 11 x\nintg 1 9\nintg 1 5\n",
       {{kOpInt, false, kIntKept}, {kOpInt, true, "5"}},
       WsStatus::kOk},
      {"every typed reader skips every other kind",
       "intg 1 1\nreal 16 3ff0000000000000\nstrn 1 s\nrawb 1 rdata 1 0\nlabl 4 prop\n",
       {{kOpReal, false, kRealKept}, {kOpString, false, "old"}, {kOpRaw, false, "old"},
        {kOpArray, false, "-9,-9,-9/-1"}, {kOpInt, false, kIntKept}, {kOpStructure, true, "labl:prop"}},
       WsStatus::kOk},
      {"ReadStructure leaves another record's payload; the next scan passes its blanks",
       "strn 3 ---\nintg 1 5\n",
       {{kOpStructure, false, "-"}, {kOpInt, true, "5"}},
       WsStatus::kOk},
      {"ReadStructure on an unknown payload: its text becomes the next tag",
       "intg 10 sect 4 ab\n\n",
       {{kOpStructure, false, "-"}, {kOpStructure, true, "sect:ab\n\n"}},
       WsStatus::kOk},
      {"extra line feeds, blanks and other marks between records",
       "\n\n  \t vers 4 0001\n\n\n;;; intg 3 200\r\n  ##strn 0 \n\n",
       {{kOpStructure, true, "vers:0001"}, {kOpInt, true, "200"}, {kOpString, true, ""},
        {kOpInt, false, kIntKept}},
       WsStatus::kEnd},
      {"rawb has no line feed: the next record follows at once",
       "rawb 3 \x01\x02\x03intg 1 7\n",
       {{kOpRaw, true, "\\x01\\x02\\x03"}, {kOpInt, true, "7"}},
       WsStatus::kOk},
      {"separators: any character after the tag before the count, exactly one after it",
       "intg:::10_-500000000\nintg\t2\t42",
       {{kOpInt, true, "-500000000"}, {kOpInt, true, "42"}},
       WsStatus::kOk},
      {"leading zeros in the count",
       "strn 003 abc\n",
       {{kOpString, true, "abc"}},
       WsStatus::kOk},
      {"a tag is any four characters from the first letter or digit",
       "-x y 2 \n\nintg 1 5\n",
       {{kOpHeader, true, "x y :2"}, {kOpInt, true, "5"}},
       WsStatus::kOk},
      {"PeekHeader puts the header back, also after leading line feeds",
       "\n\nsect 4 bmap\nstrn 3 png\n",
       {{kOpPeek, true, "sect:4"}, {kOpPeek, true, "sect:4"}, {kOpStructure, true, "sect:bmap"},
        {kOpPeek, true, "strn:3"}, {kOpString, true, "png"}},
       WsStatus::kOk},
      {"SkipRecord steps over one whole record",
       "rawb 5 intg sect 4 ends\n",
       {{kOpSkip, true, ""}, {kOpStructure, true, "sect:ends"}},
       WsStatus::kOk},
      {"a header of 63 characters is read",
       std::string(56, '\n') + "intg 1 5",
       {{kOpInt, true, "5"}},
       WsStatus::kOk},
      {"a header needing a 64th character stops the reader",
       std::string(57, '\n') + "intg 1 5",
       {{kOpInt, false, kIntKept}, {kOpInt, false, kIntKept}},
       WsStatus::kBadHeader},
      {"no count digits within the header limit: count 0",
       "intg" + std::string(59, ' ') + "intg 1 5",
       {{kOpHeader, true, "intg:0"}, {kOpInt, true, "5"}},
       WsStatus::kOk},
  });
}

// Refused payloads are consumed, so each following read goes on from the next record.
TEST(DocRecords, PayloadsThatAreNotValues) {
  // The ten intg payloads, in order, are 12a, +5, -, empty, 2147483648, -2147483649, " 7", "7 ",
  // twenty nines, and 5. Only +5 and the final 5 are accepted, so a leading plus is allowed but
  // any blank or value outside 32 bits is refused. A real needs exactly 16 hex digits, and
  // uppercase is accepted. A data count with a sign is refused, declared stays -1, and the intg
  // after it is read as an ordinary record.
  RunCases({
      {"intg payloads that are not a 32-bit decimal are consumed and refused",
       "intg 3 12a\nintg 2 +5\nintg 1 -\nintg 0 \nintg 10 2147483648\nintg 11 -2147483649\n"
       "intg 2  7\nintg 2 7 \nintg 20 99999999999999999999\nintg 1 5\n",
       {{kOpInt, false, kIntKept}, {kOpInt, true, "5"}, {kOpInt, false, kIntKept},
        {kOpInt, false, kIntKept}, {kOpInt, false, kIntKept}, {kOpInt, false, kIntKept},
        {kOpInt, false, kIntKept}, {kOpInt, false, kIntKept}, {kOpInt, false, kIntKept},
        {kOpInt, true, "5"}},
       WsStatus::kOk},
      {"an intg payload of 63 characters is read, one of 64 refused",
       "intg 63 " + std::string(62, '0') + "7\nintg 64 " + std::string(63, '0') + "7\nintg 1 5\n",
       {{kOpInt, true, "7"}, {kOpInt, false, kIntKept}, {kOpInt, true, "5"}},
       WsStatus::kOk},
      {"real payloads that are not 16 hex digits are consumed and refused",
       "real 15 3ff000000000000\nreal 17 3ff00000000000000\nreal 16 3ff000000000000g\n"
       "real 16 -3ff00000000000\nreal 16 3FF0000000000000\n",
       {{kOpReal, false, kRealKept}, {kOpReal, false, kRealKept}, {kOpReal, false, kRealKept},
        {kOpReal, false, kRealKept}, {kOpReal, true, "3ff0000000000000"}},
       WsStatus::kOk},
      {"structure records whose count is not 4 are skipped",
       "labl 5 props\nlabl 3 pro\nlabl 4 prop\n",
       {{kOpStructure, false, "-"}, {kOpStructure, false, "-"}, {kOpStructure, true, "labl:prop"}},
       WsStatus::kOk},
      {"data counts that are not a count",
       "data 2 -1\ndata 2 +1\nintg 1 4\ndata 1 x\ndata 1 1\nintg 1 6\n",
       {{kOpArray, false, "-9,-9,-9/-1"}, {kOpArray, false, "-9,-9,-9/-1"}, {kOpInt, true, "4"},
        {kOpArray, false, "-9,-9,-9/-1"}, {kOpArray, true, "6,-9,-9/1"}},
       WsStatus::kOk},
  });
}

// Capacity is 3 in every script here. Once the count is read, declared holds it whatever the
// capacity.
TEST(DocRecords, DataRecords) {
  // Extra elements are read and dropped, and missing ones leave their slots as they were. A
  // wrong-kind or non-integer element fails the read, yet the other elements are still stored. A
  // label that ends the list early, or data that runs out, fails the read with nothing stored. The
  // label is left to be read next, while running out of data stops the reader with kTruncated.
  RunCases({
      {"exactly the capacity", "data 1 3\nintg 1 1\nintg 1 2\nintg 1 3\nintg 1 9\n",
       {{kOpArray, true, "1,2,3/3"}, {kOpInt, true, "9"}}, WsStatus::kOk},
      {"fewer elements than the capacity: the rest keep their values",
       "data 1 2\nintg 1 1\nintg 1 2\n", {{kOpArray, true, "1,2,-9/2"}}, WsStatus::kOk},
      {"more elements than the capacity: clamped, the rest read and dropped",
       "data 1 5\nintg 1 1\nintg 1 2\nintg 1 3\nintg 1 4\nintg 1 5\nintg 1 9\n",
       {{kOpArray, true, "1,2,3/5"}, {kOpInt, true, "9"}}, WsStatus::kOk},
      {"an element of another kind is skipped and its slot kept",
       "data 1 3\nintg 1 1\nstrn 1 x\nintg 1 3\n", {{kOpArray, false, "1,-9,3/3"}}, WsStatus::kOk},
      {"a list cut short stops at the label after it, which is still read",
       "data 1 3\nintg 1 1\nlabl 4 next\nintg 1 7\n",
       {{kOpArray, false, "-9,-9,-9/3"}, {kOpStructure, true, "labl:next"}, {kOpInt, true, "7"}},
       WsStatus::kOk},
      {"an element that is not an integer keeps its slot",
       "data 1 2\nintg 1 z\nintg 1 2\n", {{kOpArray, false, "-9,2,-9/2"}}, WsStatus::kOk},
      {"no elements", "data 1 0\nintg 1 4\n", {{kOpArray, true, "-9,-9,-9/0"}, {kOpInt, true, "4"}},
       WsStatus::kOk},
      {"fewer element records than counted: values unchanged, reader stopped",
       "data 1 3\nintg 1 1\nintg 1 2\n", {{kOpArray, false, "-9,-9,-9/3"}, {kOpInt, false, kIntKept}},
       WsStatus::kTruncated},
      {"a count far beyond the data",
       "data 10 2147483647\nintg 1 1\nintg 1 2\n", {{kOpArray, false, "-9,-9,-9/2147483647"}},
       WsStatus::kTruncated},
  });
}

// FindLabel skips records until a labl header and leaves that label unread. Called again, it
// returns true without moving, as the two calls in the first script show.
TEST(DocRecords, FindLabel) {
  // Payloads are skipped by their count, so label text inside strn or rawb is never taken for a
  // label. Data that ends right after a payload leaves the status kOk, while trailing line feeds
  // passed during a search end it with kEnd.
  RunCases({
      {"junk and records before the label are skipped; the label is left to read",
       "vers 4 0001\nintg 1 5\nstrn 2 ab\nlabl 4 prop\nintg 1 1\n",
       {{kOpStructure, true, "vers:0001"}, {kOpFind, true, ""}, {kOpFind, true, ""},
        {kOpStructure, true, "labl:prop"}, {kOpInt, true, "1"}},
       WsStatus::kOk},
      {"a label inside a strn or rawb payload is not a label",
       "strn 12 labl 4 fake\nrawb 11 labl 4 xxxxlabl 4 real\n",
       {{kOpFind, true, ""}, {kOpStructure, true, "labl:real"}},
       WsStatus::kOk},
      {"sections in turn, an unknown one skipped",
       "labl 4 prop\nintg 1 1\nlabl 4 xxxx\nsect 4 list\nrawb 2 \n\nends 4 list\nlabl 4 func\nintg 1 2\n",
       {{kOpFind, true, ""}, {kOpStructure, true, "labl:prop"}, {kOpInt, true, "1"},
        {kOpFind, true, ""}, {kOpStructure, true, "labl:xxxx"}, {kOpFind, true, ""},
        {kOpStructure, true, "labl:func"}, {kOpFind, false, ""}},
       WsStatus::kEnd},
      {"no label at all", "intg 1 1\nintg 1 2", {{kOpFind, false, ""}}, WsStatus::kOk},
      {"only trailing line feeds after the last record end reading",
       "intg 1 1\n\n\n", {{kOpFind, false, ""}}, WsStatus::kEnd},
      {"a skip past the end stops the search",
       "strn 40 abc\nlabl 4 prop\n", {{kOpFind, false, ""}, {kOpFind, false, ""}},
       WsStatus::kTruncated},
      {"a label header cut short", "intg 1 1\nlabl 4 pr",
       {{kOpFind, true, ""}, {kOpStructure, false, "-"}}, WsStatus::kTruncated},
  });
}

/* The rest of a block after its "sect": how it ended and what is left to read. */
TEST(DocRecords, BlockEnds) {
  // ws_open_block reads the opening sect header, and ws_skip_block reads on to the block's end. It
  // returns kClean when an ends record comes first, whatever its name, and kSkipped when records
  // or whole nested blocks were passed over first. It returns kCut when a label or the end of the
  // data comes first, and a label that cuts the block is left unread.
  struct {
    const char *why;
    const char *input; /* starts with the block's "sect" */
    WsBlockEnd end;
    const char *next;  /* tag of the next record, "" at the end of the data */
  } rows[] = {
      {"the end comes first", "sect 4 blok\nends 4 blok\nintg 1 5\n", WsBlockEnd::kClean, "intg"},
      {"an end of another name still closes", "sect 4 blok\nends 4 othr\nintg 1 5\n", WsBlockEnd::kClean,
       "intg"},
      {"records a newer file added", "sect 4 blok\nintg 1 1\nreal 16 3ff0000000000000\nends 4 blok\nintg 1 5\n",
       WsBlockEnd::kSkipped, "intg"},
      {"a nested block is skipped whole",
       "sect 4 blok\nsect 4 innr\nintg 1 1\nends 4 innr\nends 4 blok\nlabl 4 next\n", WsBlockEnd::kSkipped,
       "labl"},
      {"a label cuts the block and is left unread", "sect 4 blok\nintg 1 1\nlabl 4 next\n", WsBlockEnd::kCut,
       "labl"},
      {"a label inside a nested block cuts both", "sect 4 blok\nsect 4 innr\nends 4 innr\nlabl 4 next\n",
       WsBlockEnd::kCut, "labl"},
      {"the data ends inside the block", "sect 4 blok\nintg 1 1\n", WsBlockEnd::kCut, ""},
      {"a record longer than the data", "sect 4 blok\nstrn 40 abc\n", WsBlockEnd::kCut, ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.why);
    std::string input = row.input;
    MemorySource source(input.data(), input.size());
    WsReader r(&source);
    ASSERT_TRUE(ws_open_block(&r, "blok"));
    EXPECT_EQ(ws_skip_block(&r), row.end);
    WsHeader next;
    // PeekHeader leaves the next record in place, so this shows where skipping stopped. Only the
    // first four bytes of the tag are taken.
    std::string tag = r.PeekHeader(&next) ? std::string(next.tag, 4) : "";
    EXPECT_EQ(tag, row.next);
  }
}

// Once a read meets data it cannot finish, such as a count beyond the remaining bytes or a cut-off
// header, the status becomes kTruncated and later calls fail even on sound records. Text with no
// tag start within the header limit gives kBadHeader, and empty or blank-only input gives kEnd.
TEST(DocRecords, BrokenInput) {
  RunCases({
      {"empty input: every read fails, the end is reached", "",
       {{kOpFind, false, ""}, {kOpInt, false, kIntKept}, {kOpReal, false, kRealKept},
        {kOpString, false, "old"}, {kOpRaw, false, "old"}, {kOpArray, false, "-9,-9,-9/-1"},
        {kOpStructure, false, "-"}, {kOpHeader, false, ""}},
       WsStatus::kEnd},
      {"only blanks", "  \n\n \n", {{kOpInt, false, kIntKept}}, WsStatus::kEnd},
      {"a string claiming more bytes than remain", "strn 999999999 abc\n",
       {{kOpString, false, "old"}, {kOpInt, false, kIntKept}}, WsStatus::kTruncated},
      {"a count of 30 digits", "rawb 999999999999999999999999999999 abc",
       {{kOpRaw, false, "old"}}, WsStatus::kTruncated},
      {"skipping a record claiming more bytes than remain", "rawb 5000000 abc\nintg 1 1\n",
       {{kOpInt, false, kIntKept}, {kOpInt, false, kIntKept}}, WsStatus::kTruncated},
      {"a header without its count", "intg", {{kOpInt, false, kIntKept}}, WsStatus::kTruncated},
      {"a tag cut short", "\nin", {{kOpInt, false, kIntKept}}, WsStatus::kTruncated},
      {"count digits without a separator", "intg 12", {{kOpInt, false, kIntKept}},
       WsStatus::kTruncated},
      {"once stopped, even a sound record is not read", "strn 19 ab\nintg 1 5\n",
       {{kOpString, false, "old"}, {kOpInt, false, kIntKept}, {kOpFind, false, ""}},
       WsStatus::kTruncated},
      {"binary garbage", std::string("\xff\xfe\x00\x01\x80\x7f", 6) + std::string(70, '\x80'),
       {{kOpFind, false, ""}}, WsStatus::kBadHeader},
  });
}

/* }====== */

/* {====== Round trips of every record type */

std::vector<Value> EveryKind() {
  // all_bytes holds each byte value from 0 to 255 once. big is 200000 bytes of a pattern that
  // changes along its length, so an offset slip inside a long payload changes what is read.
  std::string all_bytes;
  for (int c = 0; c < 256; c++) all_bytes += static_cast<char>(c);
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7 + i / 300);
  // Each kind at its edges, a strn whose text looks like a label record, and ordinary records at
  // the end, so that a misread earlier shows up in the last records.
  return {
      S(WsStructure::kVersion, "0001"), S(WsStructure::kLabel, "prop"),
      S(WsStructure::kSection, "grap"), I(1), I(0), I(-1), I(INT_MAX), I(INT_MIN),
      R(0.1), R(-4.0), R(-0.0), R(kInf), R(-kInf), R(DBL_MIN), R(DBL_TRUE_MIN), R(DBL_MAX),
      R(-1.0 / 3.0), R(6.02214076e23), S(WsStructure::kEnd, "grap"),
      S(WsStructure::kLabel, "look"), T(""), T("Function 0"), T(all_bytes), T(big),
      T("labl 4 fake\n"), B(""), B(all_bytes), B(big), B("\n"), A({}), A({5}),
      A({INT_MIN, -1, 0, 1, INT_MAX}), T("after"), I(42),
  };
}

// Reads the values back in order from one reader. At the end FindLabel must find nothing and
// report kEnd, having passed only the last record's line feed.
void ExpectReadsBack(ByteSource *source, const std::vector<Value> &values) {
  WsReader r(source);
  for (size_t i = 0; i < values.size(); i++) {
    SCOPED_TRACE("record " + std::to_string(i) + ": " + Describe(values[i]).substr(0, 60));
    Value got;
    ASSERT_TRUE(ReadLike(r, values[i], &got));
    // Reals compare by bits, so -0.0, the infinities and the subnormal must come back exactly.
    // Other kinds compare inside EXPECT_TRUE, so a failure does not print the 200000-byte
    // payloads.
    if (values[i].kind == kReal)
      EXPECT_EQ(RealBits(got.r), RealBits(values[i].r));
    else
      EXPECT_TRUE(Describe(got) == Describe(values[i]));
  }
  EXPECT_FALSE(r.FindLabel());
  EXPECT_EQ(r.status(), WsStatus::kEnd); /* the last line feed, then nothing */
}

TEST(DocRecords, RoundTripEveryKindThroughEverySource) {
  std::vector<Value> values = EveryKind();
  std::string bytes = WriteAll(values);
  for (SourceKind sk : kAllSources) {
    SCOPED_TRACE(SourceName(sk));
    std::unique_ptr<Opened> o = Open(sk, bytes);
    ExpectReadsBack(o->source.get(), values);
  }
}

// The same records written through a FileSink must give the bytes that WriteAll produces in
// memory, and must read back through a FileSource on the same FILE.
TEST(DocRecords, FileSinkWritesWhatMemorySinkWrites) {
  std::vector<Value> values = EveryKind();
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  {
    FileSink sink(f);
    WsWriter w(&sink);
    for (const Value &v : values) ASSERT_TRUE(Write(w, v));
    // Flushed before the file is rewound and read, so no written bytes are still held back when
    // the file is read.
    ASSERT_TRUE(sink.Flush());
  }
  rewind(f);
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  EXPECT_TRUE(bytes == WriteAll(values));
  rewind(f);
  FileSource source(f, true);
  ExpectReadsBack(&source, values);
}

/* A file read from the middle counts only the bytes after its position. */
TEST(DocRecords, FileSourceStartsWhereTheFileIs) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("garbage intg 9 ", f);
  long start = ftell(f);
  fputs("strn 3 abc\n", f);
  fseek(f, start, SEEK_SET);
  FileSource source(f, true);
  // 11 is the length of "strn 3 abc\n". The 15 bytes of "garbage intg 9 " before the position are
  // not counted, and the fake intg header in them is never seen.
  EXPECT_EQ(source.Remaining(), 11);
  WsReader r(&source);
  std::string s;
  EXPECT_TRUE(r.ReadString(&s));
  EXPECT_EQ(s, "abc");
}

/* A sink that takes a budget of bytes, then fails. */
class BudgetSink : public ByteSink {
 public:
  explicit BudgetSink(size_t budget) : budget_(budget) {}
  // A write is accepted only if all of it fits in what is left. A larger write is refused whole,
  // so bytes holds only complete writes.
  bool Write(const void *data, size_t size) override {
    if (size > budget_) return false;
    budget_ -= size;
    bytes.append(static_cast<const char *>(data), size);
    return true;
  }
  std::string bytes;

 private:
  size_t budget_;
};

// Tries every budget from 0 to the full length, and only the full budget lets all values be
// written and ok() stay true. Each shorter budget must stop the writer for good and leave in the
// sink a prefix of the full output.
TEST(DocRecords, WriterStopsAtTheFirstSinkFailure) {
  std::vector<Value> values = {S(WsStructure::kVersion, "0001"), I(-12), R(0.5), T("text"),
                               B("raw"), A({1, 2}), I(3)};
  std::string full = WriteAll(values);
  for (size_t budget = 0; budget <= full.size(); budget++) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    BudgetSink sink(budget);
    WsWriter w(&sink);
    size_t written = 0;
    while (written < values.size() && Write(w, values[written])) written++;
    EXPECT_EQ(w.ok(), budget == full.size());
    EXPECT_EQ(written == values.size(), budget == full.size());
    if (budget < full.size()) { /* a failed writer writes nothing more */
      size_t before = sink.bytes.size();
      EXPECT_FALSE(w.WriteInt(1));
      EXPECT_EQ(sink.bytes.size(), before);
    }
    EXPECT_EQ(full.compare(0, sink.bytes.size(), sink.bytes), 0) << "not a prefix";
  }
}

/* }====== */

/* {====== Cut at every byte */

struct Placed {
  size_t start; /* offset where the record's bytes begin */
  size_t end;   /* offset after its payload (the line feed not counted) */
};

// Finds where each record lies in WriteAll's output by noting the sink size before and after each
// write. end leaves out the trailing line feed, except for rawb, which has none, so a cut that
// drops only that line feed still counts the record as whole.
std::vector<Placed> Place(const std::vector<Value> &values) {
  std::vector<Placed> out;
  MemorySink sink;
  WsWriter w(&sink);
  for (const Value &v : values) {
    size_t start = sink.size();
    Write(w, v);
    out.push_back({start, sink.size() - (v.kind == kRaw ? 0 : 1)});
  }
  return out;
}

// A short mix of every kind, including a rawb payload that holds CR and LF bytes, cut at each
// offset below.
const std::vector<Value> kCutValues = {
    S(WsStructure::kVersion, "0001"), S(WsStructure::kLabel, "prop"), I(200), R(0.1),
    T("Function 12"), T(""), B("\x89PNG\r\n"), A({3, -4, 1000}), S(WsStructure::kEnd, "grap"),
    S(WsStructure::kLabel, "func"), I(-7),
};

// The first record "vers 4 0001\n" starts at 0 and has end 11. A cut at 11 still reads it, and the
// next record, which starts at 12, then gives kEnd.
TEST(DocRecords, CutAtEveryByteKeepsWhatCameBefore) {
  std::string full = WriteAll(kCutValues);
  std::vector<Placed> placed = Place(kCutValues);
  for (SourceKind sk : kAllSources)
    for (size_t cut = 0; cut <= full.size(); cut++) {
      SCOPED_TRACE(std::string(SourceName(sk)) + ", cut at " + std::to_string(cut) + ": \"" +
                   Show(full.substr(0, cut)) + "\"");
      std::unique_ptr<Opened> o = Open(sk, full.substr(0, cut));
      WsReader r(o->source.get());
      size_t first_missing = kCutValues.size();
      for (size_t i = 0; i < kCutValues.size(); i++) {
        Value got;
        bool read = ReadLike(r, kCutValues[i], &got);
        // A record must read back exactly when its payload lies wholly before the cut, and every
        // later one must fail.
        bool whole = cut >= placed[i].end;
        ASSERT_EQ(read, whole) << "record " << i << ": " << Describe(kCutValues[i]);
        if (read)
          EXPECT_EQ(Describe(got), Describe(kCutValues[i]));
        else if (first_missing == kCutValues.size())
          first_missing = i;
      }
      // kOk when all were read. kEnd when the cut falls at or before the start of the first
      // missing record, so only whole records, perhaps without their last line feed, remain.
      // kTruncated when the cut falls inside that record.
      WsStatus expect = first_missing == kCutValues.size() ? WsStatus::kOk
                        : cut <= placed[first_missing].start ? WsStatus::kEnd
                                                             : WsStatus::kTruncated;
      EXPECT_EQ(StatusName(r.status()), std::string(StatusName(expect)));
    }
}

// expected lists, in order, each label whose record is whole before the cut, which for kCutValues
// means "prop" and then "func".
TEST(DocRecords, FindLabelAtEveryCutFindsOnlyWholeLabels) {
  std::string full = WriteAll(kCutValues);
  std::vector<Placed> placed = Place(kCutValues);
  for (SourceKind sk : kAllSources)
    for (size_t cut = 0; cut <= full.size(); cut++) {
      SCOPED_TRACE(std::string(SourceName(sk)) + ", cut at " + std::to_string(cut));
      std::string expected;
      for (size_t i = 0; i < kCutValues.size(); i++)
        if (kCutValues[i].kind == kStructure && kCutValues[i].structure == WsStructure::kLabel &&
            cut >= placed[i].end)
          expected += kCutValues[i].text + " ";
      std::unique_ptr<Opened> o = Open(sk, full.substr(0, cut));
      WsReader r(o->source.get());
      std::string found;
      int guard = 0;
      // guard caps the loop at 100 rounds, so a FindLabel that kept returning true without
      // progress would end the test instead of hanging it.
      while (r.FindLabel() && guard++ < 100) {
        WsStructure k;
        std::string name;
        if (!r.ReadStructure(&k, &name)) break;
        found += name + " ";
      }
      EXPECT_EQ(found, expected);
    }
}

/* }====== */

/* {====== Nothing is allocated because the data says so */

TEST(DocRecords, LyingCountsAllocateNothingLarge) {
  // Each input declares a payload or element count far larger than the bytes present. The matching
  // read must fail with kTruncated, and no single allocation may exceed 128 KiB (2 × 64 KiB). The
  // strn case holds 70000 real bytes, more than 64 KiB, and still must stay within that limit.
  const struct {
    std::string input;
    Op op; /* the reader that expects this kind */
  } cases[] = {
      {"strn 999999999 abc\n", kOpString},
      {"rawb 4000000000 abc", kOpRaw},
      {"rawb 18446744073709551615 abc", kOpRaw},
      {"rawb 99999999999999999999999999 abc", kOpRaw},
      {"data 10 2147483647\nintg 1 1\n", kOpArray},
      {"strn 5000000 " + std::string(70000, 'x'), kOpString},
      {"intg 4000000000 1", kOpInt},
      {"real 4000000000 1", kOpReal},
  };
  for (SourceKind sk : kAllSources)
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(SourceName(sk)) + ": " + Show(c.input.substr(0, 40)));
      std::unique_ptr<Opened> o = Open(sk, c.input);
      WsReader r(o->source.get());
      std::string shows;
      // Only allocations between arming and disarming are counted, so the gtest trace set up above
      // is not measured.
      g_largest = 0;
      g_watch = true;
      bool read = RunStep(r, c.op, &shows);
      g_watch = false;
      EXPECT_FALSE(read);
      EXPECT_EQ(StatusName(r.status()), std::string(StatusName(WsStatus::kTruncated)));
      EXPECT_LE(g_largest, 2u * 64 * 1024) << "largest allocation " << g_largest;
    }
}

/* A record that really is large reads back whole. */
TEST(DocRecords, LargeRecordsReadWhole) {
  // 3 MiB plus 17 bytes, well above the 128 KiB allocation limit used above. The line feed inside
  // checks that payload bytes are taken by count.
  std::string big(3 * 1024 * 1024 + 17, 'q');
  big[12345] = '\n';
  std::vector<int> many(20000);
  // The products, narrowed to int, give a mix of signs and magnitudes across the 20000 elements.
  for (size_t i = 0; i < many.size(); i++) many[i] = static_cast<int>(i * 2654435761u);
  std::vector<Value> values = {B(big), T(big), A(many), I(1)};
  std::string bytes = WriteAll(values);
  for (SourceKind sk : kAllSources) {
    SCOPED_TRACE(SourceName(sk));
    std::unique_ptr<Opened> o = Open(sk, bytes);
    ExpectReadsBack(o->source.get(), values);
  }
}

/* }====== */

} // namespace
