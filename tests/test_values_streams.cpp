/* Values and streams: type names and descriptions, value printing, the
   string pool and the text output streams with their sinks. */
#include "engine/calc.h"
#include "engine/engine_internal.h"
#include "engine/grow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Used both as inputs and, through C and C2, to build the texts the C library gives for them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The third argument of calc_type_make selects complex elements; rows and columns give the shape.
CalcType Real(unsigned rows, unsigned cols) { return calc_type_make(rows, cols, false); }
CalcType Complex(unsigned rows, unsigned cols) { return calc_type_make(rows, cols, true); }

// Formats one double with the C library, so expected texts for infinities and NaN follow the
// platform's own spelling rather than a fixed string.
std::string C(const char *format, double a) {
  char b[64];
  snprintf(b, sizeof b, format, a);
  return b;
}

std::string C2(const char *format, double a, double b) {
  char t[128];
  snprintf(t, sizeof t, format, a, b);
  return t;
}

/* A growable buffer stream that lives in place: its user pointer is the
   record itself, so the record is never copied. */
class BufferStream {
 public:
  // calc_stream_buffer_init makes the stream's user pointer the stream record itself (see
  // FreshStreamHoldsTheEmptyText); copying is deleted because a copy would still point at the
  // original record.
  BufferStream() { calc_stream_buffer_init(&stream_); }
  ~BufferStream() { calc_stream_buffer_free(&stream_); }
  BufferStream(const BufferStream &) = delete;
  BufferStream &operator=(const BufferStream &) = delete;
  CalcStream *get() { return &stream_; }
  // Copies up to the terminator; init always leaves text non-null, holding at least the empty
  // string.
  std::string text() const { return std::string(stream_.text); }

 private:
  CalcStream stream_;
};

// n & (n - 1) clears the lowest set bit, so it is zero only when one bit is set: 8 & 7 = 0, while
// 12 & 11 = 8. The leading test rules out 0.
bool IsPowerOfTwo(unsigned n) { return n && (n & (n - 1)) == 0; }

/* ======== Type names ======== */

struct TypeNameRow {
  CalcType type;
  const char *name; /* calc_type_name */
};

// Covers every shape class, both element kinds and the 32767 extremes; the last six rows set high
// bits that the expected names show win over any shape bits.
const TypeNameRow kTypeNames[] = {
    {CALC_REAL_SCALAR, "real scalar"},
    {Real(1, 3), "real 1x3 row vector"},
    {Real(3, 1), "real 3x1 column vector"},
    {Real(2, 3), "real 2x3 matrix"},
    {Real(3, 2), "real 3x2 matrix"},
    {Real(1, 32767), "real 1x32767 row vector"},
    {Real(32767, 32767), "real 32767x32767 matrix"},
    {CALC_COMPLEX_SCALAR, "complex scalar"},
    {Complex(1, 3), "complex 1x3 row vector"},
    {Complex(3, 1), "complex 3x1 column vector"},
    {Complex(2, 3), "complex 2x3 matrix"},
    {Complex(4, 4), "complex 4x4 matrix"},
    {0x80000000u, "function"},
    {0x80000000u | CALC_REAL_SCALAR, "function"}, /* the shape bits do not matter */
    {0x80000000u | Real(2, 3), "function"},
    {0xffffffffu, "undefined"},
    {0xc0000000u, "undefined"},
    {0xc0000000u | CALC_REAL_SCALAR, "undefined"},
};

// The buffer is filled with 'X' first, so a missing terminator makes STREQ fail instead of passing
// on stale zeros.
TEST(TypeName, LongNames) {
  for (size_t i = 0; i < sizeof kTypeNames / sizeof kTypeNames[0]; i++) {
    const TypeNameRow &row = kTypeNames[i];
    char buffer[128];
    memset(buffer, 'X', sizeof buffer);
    char *r = calc_type_name(row.type, buffer, sizeof buffer);
    EXPECT_EQ(r, buffer) << "row " << i;
    EXPECT_STREQ(buffer, row.name) << "row " << i << ", type 0x" << std::hex << row.type;
  }
}

// The size counts the terminator: size 8 keeps the 7 characters "complex", size 1 leaves only the
// terminator, and "complex 3x1 column vector" has 25 characters, so 26 fits it whole. Bytes from
// the size onward must still be 'X'.
TEST(TypeName, TruncatesToTheGivenSizeAndWritesNoFurther) {
  struct Row {
    CalcType type;
    size_t size;
    const char *expected;
  } rows[] = {
      {Complex(2, 3), 8, "complex"},
      {Real(1, 3), 5, "real"},
      {CALC_REAL_SCALAR, 1, ""},
      {0x80000000u, 4, "fun"},
      {0xffffffffu, 10, "undefined"},
      {Complex(3, 1), 26, "complex 3x1 column vector"}, /* exactly fits */
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    char buffer[64];
    memset(buffer, 'X', sizeof buffer);
    calc_type_name(rows[i].type, buffer, rows[i].size);
    EXPECT_STREQ(buffer, rows[i].expected) << "row " << i << " size " << rows[i].size;
    for (size_t k = rows[i].size; k < sizeof buffer; k++)
      ASSERT_EQ(buffer[k], 'X') << "row " << i << ": byte " << k << " written past the size";
  }
}

/* ======== Short descriptions ======== */

const TypeNameRow kTypeDescs[] = {
    {CALC_REAL_SCALAR, "scalar"},
    {CALC_COMPLEX_SCALAR, "complex scalar"},
    {Real(1, 3), "row vector (3)"},
    {Complex(1, 3), "row complex vector (3)"},
    {Real(3, 1), "column vector (3)"},
    {Complex(3, 1), "column complex vector (3)"},
    {Real(2, 3), "matrix (2x3)"},
    {Complex(2, 3), "complex matrix (2x3)"},
    {Real(3, 2), "matrix (3x2)"},
    {Real(1, 2), "row vector (2)"},
    {Real(32767, 1), "column vector (32767)"},
    {Complex(1, 32767), "row complex vector (32767)"},
    {Complex(32767, 32767), "complex matrix (32767x32767)"},
};

// calc_type_desc takes no size, so it must stay within CALC_TYPE_DESC_SIZE bytes; the longest row,
// "complex matrix (32767x32767)", is 28 characters plus the terminator, 29 bytes, and the 32 bytes
// of slack after the limit must stay 'X'.
TEST(TypeDesc, ShortDescriptions) {
  for (size_t i = 0; i < sizeof kTypeDescs / sizeof kTypeDescs[0]; i++) {
    const TypeNameRow &row = kTypeDescs[i];
    char buffer[CALC_TYPE_DESC_SIZE + 32];
    memset(buffer, 'X', sizeof buffer);
    char *r = calc_type_desc(row.type, buffer);
    EXPECT_EQ(r, buffer) << "row " << i;
    EXPECT_STREQ(buffer, row.name) << "row " << i << ", type 0x" << std::hex << row.type;
    for (size_t k = CALC_TYPE_DESC_SIZE; k < sizeof buffer; k++)
      ASSERT_EQ(buffer[k], 'X') << "row " << i << ": byte " << k << " written past 32 bytes";
  }
}

// Pins the size the bound check in ShortDescriptions relies on.
TEST(TypeDesc, BufferIsThirtyTwoBytes) { EXPECT_EQ(CALC_TYPE_DESC_SIZE, 32); }

/* ======== Printing values ======== */

struct PrintRow {
  const char *what;
  CalcType type;
  std::vector<CalcElem> elems;
  std::string expected;
};

// Expected texts show the layout rules: %g for each number, single spaces between columns, a
// newline between rows (none after the last), elements row-major, and a complex element printed as
// its real part alone when its imaginary part is 0 or -0, otherwise as real, signed imaginary and
// 'i'.
std::vector<PrintRow> PrintRows() {
  return {
      {"real scalar", CALC_REAL_SCALAR, {{2, 0}}, "2"},
      {"real fraction", CALC_REAL_SCALAR, {{0.1, 0}}, "0.1"},
      {"%g keeps six digits", CALC_REAL_SCALAR, {{3.14159265358979, 0}}, "3.14159"},
      {"large number in exponent form", CALC_REAL_SCALAR, {{1e20, 0}}, "1e+20"},
      {"small number in exponent form", CALC_REAL_SCALAR, {{1.5e-7, 0}}, "1.5e-07"},
      {"negative", CALC_REAL_SCALAR, {{-4.25, 0}}, "-4.25"},
      {"negative zero", CALC_REAL_SCALAR, {{-0.0, 0}}, "-0"},
      {"a real type ignores the imaginary field", CALC_REAL_SCALAR, {{5, 7}}, "5"},
      {"real row", Real(1, 3), {{1, 0}, {2, 0}, {3, 0}}, "1 2 3"},
      {"real column", Real(3, 1), {{1, 0}, {2, 0}, {3, 0}}, "1\n2\n3"},
      {"real 2x2", Real(2, 2), {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, "1 2\n3 4"},
      {"real 2x3 row-major", Real(2, 3), {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}},
       "1 2 3\n4 5 6"},
      {"real 3x2 row-major", Real(3, 2), {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}},
       "1 2\n3 4\n5 6"},
      {"complex 1-2i", CALC_COMPLEX_SCALAR, {{1, -2}}, "1-2i"},
      {"complex 0+2i", CALC_COMPLEX_SCALAR, {{0, 2}}, "0+2i"},
      {"complex 1+2i", CALC_COMPLEX_SCALAR, {{1, 2}}, "1+2i"},
      {"complex with fractions", CALC_COMPLEX_SCALAR, {{-1.5, 0.25}}, "-1.5+0.25i"},
      {"complex scalar with imaginary 0", CALC_COMPLEX_SCALAR, {{3, 0}}, "3"},
      {"complex with imaginary -0 counts as 0", CALC_COMPLEX_SCALAR, {{3, -0.0}}, "3"},
      {"complex row, all imaginary 0, prints like real", Complex(1, 3), {{1, 0}, {2, 0}, {3.5, 0}},
       "1 2 3.5"},
      {"complex 2x2, all imaginary 0, prints like real", Complex(2, 2),
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, "1 2\n3 4"},
      {"complex row mixing parts", Complex(1, 3), {{1, 0}, {0, 2}, {-1, -1}}, "1 0+2i -1-1i"},
      {"complex 2x2 mixing parts", Complex(2, 2), {{1, 1}, {2, 0}, {0, 0}, {4, -4}},
       "1+1i 2\n0 4-4i"},
      {"complex with exponent parts", CALC_COMPLEX_SCALAR, {{1e20, -1e-20}}, "1e+20-1e-20i"},
  };
}

TEST(PrintValue, Table) {
  for (const PrintRow &row : PrintRows()) {
    // The element vector must hold exactly calc_type_count elements, since calc_print_value reads
    // that many from the pointer it is given.
    ASSERT_EQ(row.elems.size(), calc_type_count(row.type)) << row.what;
    BufferStream out;
    calc_print_value(out.get(), row.elems.data(), row.type);
    EXPECT_EQ(out.text(), row.expected) << row.what;
    // A buffer stream's length counts the terminator, so it is one more than the text: "1 2 3"
    // gives 6.
    EXPECT_EQ(out.get()->length, row.expected.size() + 1) << row.what;
  }
}

/* NaN and infinities print as the C library prints them with %g. */
TEST(PrintValue, NaNAndInfinitiesAsTheCLibraryPrintsThem) {
  struct Row {
    const char *what;
    CalcType type;
    std::vector<CalcElem> elems;
    std::string expected;
  } rows[] = {
      {"+inf", CALC_REAL_SCALAR, {{kInf, 0}}, C("%g", kInf)},
      {"-inf", CALC_REAL_SCALAR, {{-kInf, 0}}, C("%g", -kInf)},
      {"nan", CALC_REAL_SCALAR, {{kNaN, 0}}, C("%g", kNaN)},
      {"-nan", CALC_REAL_SCALAR, {{-kNaN, 0}}, C("%g", -kNaN)},
      {"row with nan and inf", Real(1, 3), {{1, 0}, {kNaN, 0}, {-kInf, 0}},
       "1 " + C("%g", kNaN) + " " + C("%g", -kInf)},
      {"complex with infinite imaginary part", CALC_COMPLEX_SCALAR, {{1, kInf}},
       C2("%g%+gi", 1, kInf)},
      {"complex with -inf imaginary part", CALC_COMPLEX_SCALAR, {{1, -kInf}},
       C2("%g%+gi", 1, -kInf)},
      {"complex with NaN imaginary part (NaN is not 0)", CALC_COMPLEX_SCALAR, {{2, kNaN}},
       C2("%g%+gi", 2, kNaN)},
      {"complex with NaN real part", CALC_COMPLEX_SCALAR, {{kNaN, 1}}, C2("%g%+gi", kNaN, 1)},
  };
  // A NaN imaginary part does not count as zero, so those rows use the "%g%+gi" form, as C2 builds
  // it.
  for (const Row &row : rows) {
    BufferStream out;
    calc_print_value(out.get(), row.elems.data(), row.type);
    EXPECT_EQ(out.text(), row.expected) << row.what;
  }
  /* The texts are the library's, not home-made ones. */
  EXPECT_NE(C("%g", kInf).find("inf"), std::string::npos);
}

/* Stored number texts: "%g" when its six digits read back exactly (older
   worksheets re-save byte for byte), else the fewest digits that do. */
TEST(NumberText, ShortestTextThatReadsBack) {
  // 1000000.01 shows why %g is not always enough: its six digits give "1e+06", which reads back as
  // 1e6, so more digits are used; 0.1 + 0.2 needs all 17 to come back.
  struct Row {
    double value;
    std::string expected;
  } rows[] = {
      {0.5, "0.5"},
      {1e6, "1e+06"},
      {1000000.01, "1000000.01"},
      {1000001, "1000001"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5e-7, "-2.5e-07"},
      {123456789, "123456789"},
      {-0.0, "-0"},
      {1e-300, "1e-300"},
      {4.9406564584124654e-324, "4.94066e-324"}, /* the smallest denormal: six digits suffice */
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {kInf, C("%g", kInf)},
      {-kInf, C("%g", -kInf)},
      {kNaN, C("%g", kNaN)},
      {-kNaN, C("%g", -kNaN)},
  };
  for (const Row &r : rows) {
    char text[CALC_NUMBER_TEXT_SIZE];
    EXPECT_EQ(calc_number_text(r.value, text), std::string(r.expected)) << r.expected;
    // Only NaN compares unequal to itself, so NaN rows skip the round trip; memcmp compares bits,
    // so -0 must read back as -0, not +0.
    if (r.value == r.value) {
      double back = strtod(text, nullptr);
      EXPECT_EQ(memcmp(&back, &r.value, sizeof back), 0) << text << " reads back bit for bit";
    }
  }
}

// calc_print_value appends to the existing text and adds no newline of its own, so text printed
// before and after stays joined.
TEST(PrintValue, AppendsToWhatTheStreamHoldsWithoutALineEnd) {
  BufferStream out;
  calc_print(out.get(), "x=");
  CalcElem e[] = {{1, 0}, {2, 0}};
  calc_print_value(out.get(), e, Real(1, 2));
  calc_print(out.get(), "|");
  EXPECT_EQ(out.text(), "x=1 2|");
}

// 2000 values make the text far longer than the initial buffer; for example r = 3, c = 7 gives
// 3007.5, and the largest, 39049.5, still prints whole within %g's six digits.
TEST(PrintValue, LargeValueThroughTheGrowableBuffer) {
  const unsigned rows = 40, cols = 50;
  std::vector<CalcElem> elems(rows * cols);
  std::string expected;
  for (unsigned r = 0; r < rows; r++) {
    for (unsigned c = 0; c < cols; c++) {
      double v = r * 1000.0 + c + 0.5;
      elems[r * cols + c] = {v, 0};
      if (c) expected += " ";
      expected += C("%g", v);
    }
    if (r + 1 < rows) expected += "\n";
  }
  BufferStream out;
  calc_print_value(out.get(), elems.data(), Real(rows, cols));
  EXPECT_EQ(out.text(), expected);
  EXPECT_EQ(out.get()->length, expected.size() + 1);
}

/* ======== String pool ======== */

class StringPool : public ::testing::Test {
 protected:
  // Each test gets a fresh pool, so the counts checked below start from zero.
  void SetUp() override { pool_ = calc_string_pool_create(); }
  void TearDown() override { calc_string_pool_destroy(pool_); }
  // Passes the size explicitly so embedded NUL bytes are part of the key.
  CalcName Intern(const std::string &s) { return calc_intern(pool_, s.data(), s.size()); }
  CalcStringPool *pool_ = nullptr;
};

TEST_F(StringPool, SameTextSameHandle) {
  std::string a = "alpha";
  std::string b = "alpha"; /* a different buffer with the same text */
  CalcName h1 = Intern(a);
  CalcName h2 = Intern(b);
  EXPECT_EQ(h1, h2);
  EXPECT_STREQ(h1, "alpha");
  // The handle points at the pool's own copy, not at the caller's buffer.
  EXPECT_NE(h1, a.data()) << "the pool keeps its own copy";
  EXPECT_EQ(calc_string_pool_count(pool_), 1u);
}

TEST_F(StringPool, HandleIsAnOwnedTerminatedCopy) {
  char text[] = "delta";
  CalcName h = calc_intern(pool_, text, 5);
  // Changing the caller's buffer after interning must leave the handle's text unchanged.
  text[0] = 'X'; /* the caller's buffer changes; the handle does not */
  EXPECT_STREQ(h, "delta");
  EXPECT_EQ(calc_intern(pool_, "delta", 5), h);
}

// Only the given length is read: "abcdef" with length 3 is the key "abc", and with length 6 is a
// different key.
TEST_F(StringPool, TextNeedNotBeTerminated) {
  const char *text = "abcdef";
  CalcName h = calc_intern(pool_, text, 3);
  EXPECT_STREQ(h, "abc");
  EXPECT_EQ(h, calc_intern(pool_, "abc", 3));
  EXPECT_NE(h, calc_intern(pool_, text, 6));
  EXPECT_EQ(calc_intern(pool_, text + 3, 3), calc_intern(pool_, "def", 3));
}

// Each pair differs only in case, length, byte order, embedded NUL or high bytes; 0x7f and 0x80
// lie either side of the signed char limit, so they must stay distinct however char compares.
TEST_F(StringPool, DistinctTextsDistinctHandles) {
  struct Row {
    std::string a, b;
  } rows[] = {
      {"abc", "ABC"},          /* case */
      {"x", "X"},              /* case, one letter */
      {"pi", "pi "},           /* length */
      {"b", "aa"},             /* shorter but greater bytes */
      {"ab", "ba"},            /* same bytes, other order */
      {"a", std::string("a\0", 2)},
      {std::string("a\0b", 3), std::string("a\0c", 3)},
      {std::string("\0", 1), ""},
      {"\x7f", "\x80"},        /* bytes either side of the signed limit */
      {"\x01", "\xff"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    CalcName a = Intern(rows[i].a);
    CalcName b = Intern(rows[i].b);
    EXPECT_NE(a, b) << "row " << i;
    EXPECT_EQ(a, Intern(rows[i].a)) << "row " << i;
    EXPECT_EQ(b, Intern(rows[i].b)) << "row " << i;
  }
}

// The empty text is a valid key of its own, and with length 0 the pointer's contents are ignored.
TEST_F(StringPool, EmptyTextIsAValidKey) {
  CalcName e = calc_intern(pool_, "", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "");
  EXPECT_EQ(calc_intern(pool_, "", 0), e);
  /* Length 0 is the empty text whatever the pointer shows. */
  EXPECT_EQ(calc_intern(pool_, "xyz", 0), e);
  EXPECT_EQ(calc_string_pool_count(pool_), 1u);
}

// Keys are compared by length and bytes, not as C strings: "a\0b" reads as "a" through strcmp yet
// gets a different handle from "a", giving four distinct handles here.
TEST_F(StringPool, EmbeddedBytesComparedByLengthThenBytes) {
  const std::string t1("a\0b", 3), t2("a\0c", 3), t3("a\0b\0", 4);
  CalcName h1 = Intern(t1), h2 = Intern(t2), h3 = Intern(t3);
  EXPECT_NE(h1, h2);
  EXPECT_NE(h1, h3);
  EXPECT_EQ(memcmp(h1, t1.data(), 3), 0);
  EXPECT_EQ(h1[3], '\0') << "terminated after length bytes";
  EXPECT_EQ(memcmp(h3, t3.data(), 4), 0);
  EXPECT_EQ(h3[4], '\0');
  EXPECT_EQ(Intern(t1), h1);
  EXPECT_EQ(Intern(t2), h2);
  EXPECT_EQ(Intern(t3), h3);
  /* The handle used as a C string shows only "a". */
  EXPECT_STREQ(h1, "a");
  EXPECT_NE(h1, Intern("a"));
  EXPECT_EQ(calc_string_pool_count(pool_), 4u);
}

// Sort and unique remove overlaps between the generated sets; for example the one-byte "z" appears
// both in the run of 'z' texts and in the single-byte loop, and the length-0 'z' text is the empty
// text.
TEST_F(StringPool, ManyInsertsKeepEveryHandle) {
  /* Texts of many lengths and bytes (including NUL and bytes >= 128),
     inserted in random order. */
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; i++) texts.push_back("n" + std::to_string(i));
  for (int len = 0; len < 40; len++) texts.push_back(std::string((size_t)len, 'z'));
  for (int b = 0; b < 256; b++) texts.push_back(std::string(1, (char)b) + std::string(1, (char)(255 - b)));
  for (int b = 1; b < 256; b++) texts.push_back(std::string(1, (char)b));
  /* 1-byte "\0" differs from the empty text */
  texts.push_back(std::string(1, '\0'));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  // The fixed seed makes the random insertion order the same on every run.
  std::mt19937 rng(12345);
  std::shuffle(texts.begin(), texts.end(), rng);

  std::vector<CalcName> handles;
  for (const std::string &t : texts) {
    size_t before = calc_string_pool_count(pool_);
    handles.push_back(Intern(t));
    // The count must rise by exactly one for each new text, so no two distinct texts fall on one
    // entry.
    ASSERT_EQ(calc_string_pool_count(pool_), before + 1) << "new text " << handles.size() - 1;
  }
  std::vector<CalcName> sorted = handles;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, equal handles would sit side by side; adjacent_find finding none proves every
  // handle is distinct.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two texts share a handle";

  /* Every handle still holds its text after all insertions (handles never
     move), and finding again returns it without adding. */
  std::shuffle(texts.begin(), texts.end(), rng);
  for (size_t i = 0; i < texts.size(); i++) {
    const std::string &t = texts[i];
    // A fresh buffer each time, so a match cannot come from the pointer that was interned earlier.
    CalcName h = Intern(std::string(t)); /* a fresh buffer */
    auto it = std::find(handles.begin(), handles.end(), h);
    ASSERT_NE(it, handles.end()) << "text #" << i << " got a new handle";
    ASSERT_EQ(memcmp(h, t.data(), t.size()), 0) << "text #" << i;
    ASSERT_EQ(h[t.size()], '\0') << "text #" << i;
  }
  EXPECT_EQ(calc_string_pool_count(pool_), texts.size());
}

TEST_F(StringPool, EarlyHandlesSurviveGrowth) {
  CalcName first = Intern("first");
  CalcName shortest = Intern("s"); /* short texts must not live inside a movable record */
  // 20000 more texts force the pool to grow many times after the first two handles were taken;
  // those handles must still point at their text.
  for (int i = 0; i < 20000; i++) Intern("grow" + std::to_string(i));
  EXPECT_STREQ(first, "first");
  EXPECT_STREQ(shortest, "s");
  EXPECT_EQ(Intern("first"), first);
  EXPECT_EQ(Intern("s"), shortest);
}

/* ======== Growable buffer stream ======== */

TEST(BufferStreamTest, FreshStreamHoldsTheEmptyText) {
  CalcStream s;
  calc_stream_buffer_init(&s);
  // Init leaves capacity and length both 1: a one-byte buffer holding only the terminator.
  EXPECT_EQ(s.user, &s) << "the buffer sink's user data is the stream record itself";
  EXPECT_EQ(s.capacity, 1u);
  EXPECT_EQ(s.length, 1u);
  ASSERT_NE(s.text, nullptr);
  EXPECT_EQ(s.text[0], '\0');
  calc_stream_buffer_free(&s);
}

// The return value is the number of characters written, without the terminator; capacity may be
// any power of two of at least 5001, such as 8192.
TEST(BufferStreamTest, FiveThousandCharacters) {
  std::string big;
  for (int i = 0; i < 5000; i++) big += (char)('a' + i % 26);
  BufferStream b;
  int r = calc_print(b.get(), "%s", big.c_str());
  EXPECT_EQ(r, 5000) << "calc_print returns the last write's count";
  EXPECT_EQ(b.text(), big);
  EXPECT_EQ(b.get()->length, 5001u);
  EXPECT_GE(b.get()->capacity, 5001u);
  EXPECT_TRUE(IsPowerOfTwo(b.get()->capacity)) << b.get()->capacity;
}

TEST(BufferStreamTest, AbThenCd) {
  BufferStream b;
  // Reset drops this text, so only what is printed afterwards remains.
  calc_print(b.get(), "%s", "junk that reset drops");
  calc_stream_reset(b.get());
  EXPECT_EQ(calc_print(b.get(), "ab"), 2);
  EXPECT_EQ(calc_print(b.get(), "%s", "cd"), 2);
  EXPECT_EQ(b.text(), "abcd");
  EXPECT_EQ(b.get()->length, 5u);
}

TEST(BufferStreamTest, ResetKeepsCapacityAndEmptiesText) {
  BufferStream b;
  // "%0300d" pads 7 to 300 characters, so the buffer needs at least 301 bytes; reset must keep
  // that capacity and only empty the text.
  calc_print(b.get(), "%0300d", 7);
  unsigned capacity = b.get()->capacity;
  ASSERT_GE(capacity, 301u);
  calc_stream_reset(b.get());
  EXPECT_EQ(b.get()->capacity, capacity);
  EXPECT_EQ(b.get()->length, 1u);
  EXPECT_EQ(b.text(), "");
  calc_print(b.get(), "z%d", 1);
  EXPECT_EQ(b.text(), "z1");
  EXPECT_EQ(b.get()->length, 3u);
  EXPECT_EQ(b.get()->capacity, capacity);
}

TEST(BufferStreamTest, ResetOfAStreamWithoutStorageAllocatesOneByte) {
  // Built zeroed, then initialised and freed, so reset starts from a stream with no storage; it
  // must allocate a one-byte buffer holding the empty text.
  CalcStream s{nullptr, nullptr, nullptr, 0, 0};
  calc_stream_buffer_init(&s);
  calc_stream_buffer_free(&s); /* capacity back to 0 */
  calc_stream_reset(&s);
  EXPECT_EQ(s.capacity, 1u);
  EXPECT_EQ(s.length, 1u);
  ASSERT_NE(s.text, nullptr);
  EXPECT_EQ(s.text[0], '\0');
  calc_stream_buffer_free(&s);
}

/* Every text length around the doubling boundaries, as one write into a
   fresh buffer and as pieces appended one after another. */
TEST(BufferStreamTest, EveryLengthAroundTheBoundaries) {
  // Lengths 0 to 140 cross every doubling step from 1 to 256: n = 127 needs 128 bytes, while n =
  // 128 needs 129 and so 256.
  for (size_t n = 0; n <= 140; n++) {
    std::string t;
    for (size_t k = 0; k < n; k++) t += (char)('A' + k % 23);
    BufferStream b;
    int r = calc_print(b.get(), "%s", t.c_str());
    ASSERT_EQ(r, (int)n) << "length " << n;
    ASSERT_EQ(b.text(), t) << "length " << n;
    ASSERT_EQ(b.get()->length, n + 1) << "length " << n;
    ASSERT_TRUE(IsPowerOfTwo(b.get()->capacity)) << "length " << n;
    ASSERT_GE(b.get()->capacity, n + 1) << "length " << n;
  }
  // Pieces of 1 to 17 bytes appended 60 times each make growth happen in the middle of a run; the
  // earlier text must survive each growth.
  for (size_t piece = 1; piece <= 17; piece++) {
    BufferStream b;
    std::string expected;
    for (int k = 0; k < 60; k++) {
      std::string t(piece, (char)('a' + k % 26));
      calc_print(b.get(), "%s", t.c_str());
      expected += t;
      ASSERT_EQ(b.text(), expected) << "piece " << piece << " step " << k;
      ASSERT_EQ(b.get()->length, expected.size() + 1) << "piece " << piece << " step " << k;
      ASSERT_LE(b.get()->length, b.get()->capacity) << "piece " << piece << " step " << k;
    }
  }
}

TEST(BufferStreamTest, FormatsArgumentsAfterGrowing) {
  BufferStream b;
  std::string pad(100, '-');
  // The 100-byte pad outgrows the fresh buffer, so the write that needs more room is formatted
  // again, and every argument after the pad must come out the same.
  int r = calc_print(b.get(), "%s|%d|%.2f|%c|%s", pad.c_str(), -42, 2.5, 'q', "tail");
  std::string expected = pad + "|-42|2.50|q|tail";
  EXPECT_EQ(r, (int)expected.size());
  EXPECT_EQ(b.text(), expected);
}

TEST(BufferStreamTest, ManySmallPrints) {
  BufferStream b;
  std::string expected;
  for (int i = 0; i < 3000; i++) {
    calc_print(b.get(), "%d,", i);
    expected += std::to_string(i) + ",";
  }
  EXPECT_EQ(b.text(), expected);
  EXPECT_EQ(b.get()->length, expected.size() + 1);
  EXPECT_TRUE(IsPowerOfTwo(b.get()->capacity));
}

TEST(BufferStreamTest, EmptyPrintChangesNothing) {
  BufferStream b;
  calc_print(b.get(), "abc");
  // An empty write returns 0 and leaves text and length unchanged.
  EXPECT_EQ(calc_print(b.get(), "%s", ""), 0);
  EXPECT_EQ(b.text(), "abc");
  EXPECT_EQ(b.get()->length, 4u);
}

TEST(BufferStreamTest, PrintAfterFreeStartsAFreshText) {
  CalcStream s;
  calc_stream_buffer_init(&s);
  calc_print(&s, "dropped");
  // After free, printing starts a new text: "dropped" must not come back.
  calc_stream_buffer_free(&s);
  EXPECT_EQ(calc_print(&s, "%s", "bc"), 2);
  ASSERT_NE(s.text, nullptr);
  EXPECT_STREQ(s.text, "bc");
  EXPECT_EQ(s.length, 3u);
  calc_stream_buffer_free(&s);
}

/* ======== Growable arrays ======== */

/* Capacity doubles from 1 (or from what the array has) until the request
   fits; a fitting request changes nothing. */
TEST(Grow, CapacityDoublesUntilTheRequestFits) {
  // From {3, 7, 12}: 3 doubles to 6, then to 12, the first value of at least 7; from 0 doubling
  // starts at 1, so 1000 needs 1024, and {8, 0, 8} changes nothing.
  struct {
    int capacity; /* before */
    int needed;
    int expected; /* capacity after */
  } rows[] = {
      {0, 1, 1}, {0, 2, 2}, {0, 3, 4}, {0, 5, 8}, {0, 1000, 1024},
      {4, 4, 4}, {4, 3, 4}, {4, 5, 8}, {3, 7, 12}, {8, 0, 8},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE("capacity " + std::to_string(row.capacity) + " needed " + std::to_string(row.needed));
    int capacity = row.capacity;
    // Items are filled with i * 7 so the check after growing shows that old contents are kept.
    int *items = capacity ? static_cast<int *>(malloc(sizeof(int) * (size_t)capacity)) : nullptr;
    for (int i = 0; i < capacity; i++) items[i] = i * 7;
    // calc_grow updates the array pointer and the capacity variable in place and returns true on
    // success.
    EXPECT_TRUE(calc_grow(items, capacity, row.needed));
    EXPECT_EQ(capacity, row.expected);
    for (int i = 0; i < row.capacity; i++) EXPECT_EQ(items[i], i * 7) << "item " << i << " kept";
    free(items);
  }
}

/* A size that cannot be had is refused and the array stays as it was;
   doubling near the top of the count type must not wrap around (the
   second row doubles up to 2^63). */
TEST(Grow, ImpossibleSizesAreRefusedAndLeaveTheArray) {
  // Elements of 1 MiB make the third row's count times the element size overflow size_t even
  // though the count itself fits.
  struct Big {
    char bytes[1 << 20];
  };
  struct {
    size_t capacity;
    size_t needed;
  } rows[] = {
      {0, SIZE_MAX},
      {1, SIZE_MAX / 2 + 2},
      {16, SIZE_MAX / sizeof(Big) + 1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE("needed " + std::to_string(row.needed));
    Big *items = nullptr;
    size_t capacity = row.capacity;
    EXPECT_FALSE(calc_grow(items, capacity, row.needed));
    // On refusal neither the capacity nor the array pointer may change.
    EXPECT_EQ(capacity, row.capacity);
    EXPECT_EQ(items, nullptr);
  }
}

/* ======== calc_print and the retry contract ======== */

/* A sink that asks for the text again a set number of times and records
   what each call formatted. */
struct RetrySink {
  // again is the number of CALC_STREAM_AGAIN replies still to give; seen keeps the text of each
  // call.
  int again = 0;
  std::vector<std::string> seen;
  static int Write(void *user, const char *format, va_list args) {
    RetrySink *s = static_cast<RetrySink *>(user);
    char buffer[256];
    // Each call formats from the va_list it is given; the identical texts checked later require
    // calc_print to hand over usable arguments on every retry.
    int r = vsnprintf(buffer, sizeof buffer, format, args);
    s->seen.push_back(buffer);
    if (s->again > 0) {
      s->again--;
      return CALC_STREAM_AGAIN;
    }
    // After the retries the real character count is returned.
    return r;
  }
};

TEST(CalcPrint, FormatsAgainWithTheSameArgumentsWhileTheSinkAsks) {
  RetrySink sink;
  sink.again = 3;
  CalcStream s{RetrySink::Write, &sink, nullptr, 0, 0};
  // Three AGAIN replies then success make four calls; the result is the last call's count, 22
  // characters, and the long argument checks that arguments beyond int size survive retries.
  int r = calc_print(&s, "%d %s %g %ld", 7, "abc", 2.5, 123456789012L);
  ASSERT_EQ(sink.seen.size(), 4u);
  for (size_t i = 0; i < sink.seen.size(); i++)
    EXPECT_EQ(sink.seen[i], "7 abc 2.5 123456789012") << "call " << i;
  EXPECT_EQ(r, (int)strlen("7 abc 2.5 123456789012"));
}

TEST(CalcPrint, OtherNegativeResultsAreReturnedWithoutRetry) {
  struct Fail {
    int calls = 0;
    static int Write(void *user, const char *, va_list) {
      static_cast<Fail *>(user)->calls++;
      return -1;
    }
  } fail;
  CalcStream s{Fail::Write, &fail, nullptr, 0, 0};
  // A negative result other than CALC_STREAM_AGAIN is returned as is after a single call.
  EXPECT_EQ(calc_print(&s, "x"), -1);
  EXPECT_EQ(fail.calls, 1);
}

/* User text is an argument, never a format: '%' in it comes out as it is. */
TEST(CalcPrint, PercentInArgumentsIsLiteral) {
  const char *texts[] = {"100%", "%s%s%s%s", "%n", "%d %x %p", "50%% off", "%"};
  for (const char *t : texts) {
    BufferStream b;
    // The user text passes through "%s", so conversions such as %n or %s inside it are printed,
    // not acted on.
    int r = calc_print(b.get(), "[%s]", t);
    EXPECT_EQ(b.text(), std::string("[") + t + "]") << t;
    EXPECT_EQ(r, (int)strlen(t) + 2) << t;
  }
}

TEST(CalcPrint, ErrorMessagesPrintNamesLiterally) {
  BufferStream b;
  // calc_error returns the code it was given; the name is inserted into the not-found message as
  // plain text, and the syntax-error text is printed whole, each followed by a newline.
  int code = calc_error(b.get(), CALC_ERR_NOT_FOUND, "a%sb%n%d");
  EXPECT_EQ(code, CALC_ERR_NOT_FOUND);
  EXPECT_EQ(b.text(), "Symbol \"a%sb%n%d\" not found\n");
  calc_stream_reset(b.get());
  calc_error(b.get(), CALC_ERR_SYNTAX, "syntax error near %s%n");
  EXPECT_EQ(b.text(), "syntax error near %s%n\n");
}

/* ======== Null, file and debugger sinks ======== */

TEST(NullSink, WritesNothingAndReturnsZero) {
  CalcStream n = calc_stream_null();
  // The null sink discards the text and reports 0 characters.
  EXPECT_EQ(calc_print(&n, "%s %d", "text", 5), 0);
  EXPECT_EQ(calc_print(calc_null_stream(), "anything %s", "at all"), 0);
  // calc_null_stream returns the same stream every time it is called.
  EXPECT_EQ(calc_null_stream(), calc_null_stream()) << "one shared null stream";
}

TEST(FileSink, WritesToTheFileAndReturnsTheCount) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  CalcStream s = calc_stream_file(f);
  EXPECT_EQ(calc_print(&s, "x=%d\n", 42), 5);
  // The count is the characters written: "x=42\n" is 5 and "100% literal\n" is 13.
  EXPECT_EQ(calc_print(&s, "%s", "100% literal\n"), 13);
  std::string big(10000, 'w');
  EXPECT_EQ(calc_print(&s, "%s", big.c_str()), 10000);
  fflush(f);
  // The file is read back from the start in chunks, and 10000 bytes need several 4096-byte reads.
  rewind(f);
  std::string got;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) got.append(chunk, n);
  fclose(f);
  EXPECT_EQ(got, "x=42\n100% literal\n" + big);
}

TEST(FileSink, OutputErrorIsMinusOne) {
  char path[] = "/tmp/vantrel_filesink_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // The temporary file is opened read-only, so each write fails and the sink must report -1.
  FILE *f = fopen(path, "r"); /* writing to a read-only stream fails */
  ASSERT_NE(f, nullptr);
  CalcStream s = calc_stream_file(f);
  EXPECT_EQ(calc_print(&s, "%s", "cannot be written"), -1);
  fclose(f);
  unlink(path);
}

/* Captures what is written to file descriptor 2 while it is alive. */
class StderrCapture {
 public:
  StderrCapture() {
    // Flushing first sends text already buffered to the real stderr, not into the pipe.
    fflush(stderr);
    saved_ = dup(2);
    if (pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
    // The read end is made non-blocking so Finish's read loop ends when the pipe is empty instead
    // of waiting.
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    dup2(pipe_[1], 2);
    // After dup2, descriptor 2 is the only write end left, so once it is restored in Finish,
    // reading reaches the end of the pipe.
    close(pipe_[1]);
  }
  std::string Finish() {
    // Flushing before restoring descriptor 2 makes stdio's buffered text land in the pipe.
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::string got;
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipe_[0], chunk, sizeof chunk)) > 0) got.append(chunk, (size_t)n);
    close(pipe_[0]);
    return got;
  }

 private:
  int saved_ = -1;
  int pipe_[2] = {-1, -1};
};

class DebuggerSink : public ::testing::Test {
 protected:
  // The enable flag set through calc_debug_enable outlives a test, so each test turns it off again
  // here.
  void TearDown() override { calc_debug_enable(0); }
};

TEST_F(DebuggerSink, EnabledWritesTheTextToTheDebugLog) {
  calc_debug_enable(1);
  CalcStream d = calc_stream_debugger();
  StderrCapture cap;
  // With debugging on, the debugger sink's text appears on descriptor 2, where StderrCapture
  // collects it, with '%' in arguments printed literally.
  int r = calc_print(&d, "shader %d: %s\n", 3, "100% ok");
  std::string got = cap.Finish();
  EXPECT_EQ(r, (int)strlen("shader 3: 100% ok\n"));
  EXPECT_EQ(got, "shader 3: 100% ok\n");
}

TEST_F(DebuggerSink, CutsLongTextTo1023Characters) {
  calc_debug_enable(1);
  std::string big;
  for (int i = 0; i < 2000; i++) big += (char)('0' + i % 10);
  CalcStream d = calc_stream_debugger();
  StderrCapture cap;
  int r = calc_print(&d, "%s", big.c_str());
  std::string got = cap.Finish();
  // The text delivered is cut to its first 1023 characters, while the return value is still the
  // full formatted count, 2000.
  EXPECT_EQ(r, 2000) << "returns the formatting count, not the delivered length";
  EXPECT_EQ(got, big.substr(0, 1023));
}

TEST_F(DebuggerSink, ExactlyFittingTextIsWhole) {
  calc_debug_enable(1);
  std::string t(1023, 'k');
  CalcStream d = calc_stream_debugger();
  StderrCapture cap;
  // 1023 characters is the longest text delivered whole.
  EXPECT_EQ(calc_print(&d, "%s", t.c_str()), 1023);
  EXPECT_EQ(cap.Finish(), t);
}

TEST_F(DebuggerSink, DisabledWritesNothingButStillCounts) {
  calc_debug_enable(0);
  EXPECT_EQ(calc_debug_enabled(), 0);
  CalcStream d = calc_stream_debugger();
  StderrCapture cap;
  int r = calc_print(&d, "%s", "quiet");
  EXPECT_EQ(cap.Finish(), "");
  // With debugging off nothing is written, yet the formatted count, 5, is still returned.
  EXPECT_EQ(r, 5);
}

TEST_F(DebuggerSink, EnableSwitchesBothWays) {
  calc_debug_enable(1);
  EXPECT_NE(calc_debug_enabled(), 0);
  calc_debug_enable(0);
  EXPECT_EQ(calc_debug_enabled(), 0);
}

}  // namespace
