/* The shader source translator: type names, storage and subscripts, the
   text of translated functions (type definitions, header, one declaration
   and one or more macro calls per operation), the emitters of every
   operation family and shape, constants, look-up tables and their sampler
   records, errors, the emitter table, and `vantrel --glsl`. Texts are
   compared exactly, line by line; every failure names its row. */
#include "test_luts.h"
#include <gtest/gtest.h>

#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/calc.h"
#include "engine/macros.h"
#include "engine/engine_internal.h"
#include "engine/translate.h"

extern char **environ;

namespace {

// Builds a real type of the given rows and columns. With Cx below, it lets each table row state
// its operand shapes as short calls, e.g. Re(2, 3) for a real 2 by 3 matrix.
CalcType Re(unsigned rows, unsigned cols) { return calc_type_make(rows, cols, false); }
// The complex counterpart of Re: the same rows and columns with the complex flag set, so Cx(1, 1)
// and Re(1, 1) differ only in that flag.
CalcType Cx(unsigned rows, unsigned cols) { return calc_type_make(rows, cols, true); }
// The real scalar, the argument type of most rows and of the example; further down it is combined
// with CALC_NOT_VALUE by a bitwise or.
const CalcType S = Re(1, 1);
// The complex scalar: the result type expected for the example and for every imaginary constant.
const CalcType Z = Cx(1, 1);

/* ======== Text helpers ======== */

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop ends when start reaches the end of the text, so a final line feed adds no empty last
  // line. "x\ny\n" and "x\ny" both give {"x", "y"}, while "x\n\ny" keeps its empty middle line,
  // and an empty text gives no lines at all. Because of this, SameLines checks the final line feed
  // on its own.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every line gets its line feed, the last one included, so JoinLines undoes SplitLines for any
// text that ends with one. Fragment relies on this to rebuild the expected standard output from
// lines.
std::string JoinLines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  return text;
}

std::string Replace(std::string text, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text, so a replacement that contains its own pattern is
  // never rescanned and the loop ends. For example, Replace("{img}_scl.z", "{img}", "s7") gives
  // "s7_scl.z".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

/* Exact comparison of a text with expected lines: every line ends with a
   line feed; the first differing line is named with both versions. */
::testing::AssertionResult SameLines(const std::string &row, const std::vector<std::string> &expected,
                                     const std::string &actual) {
  // The actual text is split the same way as it would be printed, so both sides are compared
  // without their line feeds.
  std::vector<std::string> got = SplitLines(actual);
  // Walking to the longer of the two lengths makes a missing or an extra line count as a
  // difference too; the absent side is shown as "(no line)".
  size_t n = std::max(expected.size(), got.size());
  for (size_t i = 0; i < n; i++) {
    const char *want = i < expected.size() ? expected[i].c_str() : "(no line)";
    const char *have = i < got.size() ? got[i].c_str() : "(no line)";
    if (i >= expected.size() || i >= got.size() || expected[i] != got[i]) {
      /* A short text is shown whole, a long one around the line. */
      std::string shown = actual;
      if (got.size() > 80) {
        shown.clear();
        for (size_t k = i < 3 ? 0 : i - 3; k < got.size() && k < i + 4; k++) shown += got[k] + "\n";
      }
      return ::testing::AssertionFailure() << "row \"" << row << "\": line " << (i + 1) << "\n  expected: " << want
                                           << "\n  actual:   " << have << "\n"
                                           << (got.size() > 80 ? "actual text around the line:\n" : "whole actual text:\n")
                                           << shown;
    }
  }
  // SplitLines drops the final line feed, so a text that lacks one would pass the line loop; this
  // check catches it. An empty text passes when no line is expected.
  if (!actual.empty() && actual.back() != '\n')
    return ::testing::AssertionFailure() << "row \"" << row << "\": the text does not end with a line feed:\n"
                                         << actual;
  return ::testing::AssertionSuccess();
}

// Markers that open and close the type definition block. The end marker includes the blank line
// after it, so the text that follows starts with the function header.
const char kTypesBegin[] = "// ---- Type definitions ----\n";
const char kTypesEnd[] = "// ---- End type definitions ----\n\n";

/* The text after the type definition block: header, braces and body. */
std::string FunctionPart(const std::string &text) {
  // Without the end marker the whole text is returned unchanged, so the empty text of a failed
  // translation stays empty.
  size_t at = text.find(kTypesEnd);
  return at == std::string::npos ? text : text.substr(at + strlen(kTypesEnd));
}

/* The names the type definition block defines, in order; checks that the
   block opens the text and that each definition has its four lines. */
::testing::AssertionResult DefinedTypes(const std::string &row, const std::string &text,
                                        std::vector<std::string> *names) {
  // The list is cleared first, so a failure never leaves names from an earlier call behind.
  names->clear();
  // compare(0, n, s) looks only at the first n characters, i.e. it checks that the text begins
  // with the opening marker.
  if (text.compare(0, strlen(kTypesBegin), kTypesBegin) != 0)
    return ::testing::AssertionFailure() << "row \"" << row << "\": the text does not open with the type block:\n"
                                         << text;
  size_t end = text.find(kTypesEnd);
  if (end == std::string::npos)
    return ::testing::AssertionFailure() << "row \"" << row << "\": no end of the type block:\n" << text;
  // Only the lines between the two markers are parsed; the markers themselves belong to no
  // definition.
  std::vector<std::string> lines = SplitLines(text.substr(strlen(kTypesBegin), end - strlen(kTypesBegin)));
  // Each definition is an #ifndef guard, a #define of the guard, the definition line and an
  // #endif. A line count that is no multiple of four therefore means a malformed block.
  if (lines.size() % 4 != 0)
    return ::testing::AssertionFailure() << "row \"" << row << "\": type definitions are not four lines each:\n"
                                         << text;
  for (size_t i = 0; i < lines.size(); i += 4) {
    const std::string prefix = "#ifndef __type_decl_";
    if (lines[i].compare(0, prefix.size(), prefix) != 0)
      return ::testing::AssertionFailure() << "row \"" << row << "\": unexpected line " << lines[i];
    std::string name = lines[i].substr(prefix.size());
    // A name starting with "complex" must be defined as a struct, any other name as a #define.
    // Only the start of the third line is checked: for real2x3_t it must begin "#define real2x3_t
    // " (8 + 9 + 1 characters). The storage after it is left to the whole-text comparisons.
    bool complex = name.compare(0, 7, "complex") == 0;
    if (lines[i + 1] != "#define __type_decl_" + name ||
        (complex ? lines[i + 2].compare(0, 7 + name.size() + 2, "struct " + name + "{ ") != 0
                 : lines[i + 2].compare(0, 8 + name.size() + 1, "#define " + name + " ") != 0) ||
        lines[i + 3] != "#endif /* __type_decl_" + name + " */")
      return ::testing::AssertionFailure() << "row \"" << row << "\": malformed definition of " << name << ":\n"
                                           << text;
    // Names are kept in the order of the block, so row expectations check the order of first
    // appearance as well as the set.
    names->push_back(name);
  }
  return ::testing::AssertionSuccess();
}

// Renders a list as "{a, b}", or "{}" when it is empty, so two lists compare as strings and a
// mismatch prints both readably.
std::string Joined(const std::vector<std::string> &v) {
  std::string s;
  for (const std::string &x : v) s += (s.empty() ? "" : ", ") + x;
  return "{" + s + "}";
}

/* A GLSL 1.20 floating-point literal (no suffix, no sign). */
bool IsGlslFloatLiteral(const std::string &text) {
  // Three forms are accepted: digits with a point and an optional exponent, a point followed by
  // digits with an optional exponent, or digits with a required exponent. So "1e-07" and ".5"
  // match, while a bare "2", a signed "-1.0" or a suffixed "1.0f" do not.
  static const std::regex literal("(([0-9]+\\.[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?|[0-9]+[eE][+-]?[0-9]+)");
  return std::regex_match(text, literal);
}

/* ======== Engine fixture ======== */

struct Translation {
  // -1 marks a translation that never ran because the symbol was not found; otherwise
  // calc_translate's own return code replaces it.
  int code = -1;
  std::string text;
  std::string err;
  // Receives the result type the translator computes; it stays 0 when no translation runs.
  CalcType result = 0;
  // Starts far from any count the tests expect, so a count the translator leaves unwritten shows
  // up as a mismatch.
  int count = 0x7fffffff;
  // The two extra records let the lookup-table tests see whether anything was written past
  // max_samplers.
  std::vector<CalcLutSampler> samplers; /* max_samplers records plus two guards */
};

/* Fills a sampler record with a byte pattern, to see what was written. */
CalcLutSampler Untouched() {
  // Every byte, padding included, is set to the same pattern, so IsUntouched can compare records
  // byte for byte.
  CalcLutSampler s;
  memset(&s, 0x5a, sizeof s);
  return s;
}

// True only if every byte of the record still holds the fill pattern; a record with any field
// written compares unequal.
bool IsUntouched(const CalcLutSampler &s) {
  CalcLutSampler u = Untouched();
  return memcmp(&s, &u, sizeof s) == 0;
}

/* An engine with the standard definitions; translations print into a
   growable buffer and errors into another (both stay members: a buffer
   stream points at itself). */
class TranslateText : public ::testing::Test {
 protected:
  // The shared table registry is cleared and a sampler registered before any engine exists, so
  // each test starts with no tables bound.
  void SetUp() override {
    calc_lut_clear_all(test_luts());
    ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
    // The buffers are initialised before Fresh runs, because Fresh hands err_ to the new engine's
    // translator.
    calc_stream_buffer_init(&out_);
    calc_stream_buffer_init(&err_);
    calc_stream_buffer_init(&run_out_);
    calc_stream_buffer_init(&run_err_);
    Fresh();
  }

  void TearDown() override {
    // The engine goes first: its translator was given &err_, so the buffers are freed only after
    // nothing refers to them any more.
    calc_destroy(engine_);
    engine_ = nullptr;
    calc_stream_buffer_free(&out_);
    calc_stream_buffer_free(&err_);
    calc_stream_buffer_free(&run_out_);
    calc_stream_buffer_free(&run_err_);
    // The registry is cleared again so tables allocated by one test do not reach the next.
    calc_lut_clear_all(test_luts());
  }

  void Fresh() {
    // Each call replaces the engine, dropping all earlier definitions and table bindings; the
    // row-driven tests call it to keep rows apart.
    if (engine_) calc_destroy(engine_);
    engine_ = calc_create(test_luts());
    // The standard definitions must load silently on every new engine, as Define requires of any
    // definition text.
    ASSERT_TRUE(Define(calc_standard_definitions));
    // The error stream belongs to the translator of this particular engine, so it is set again
    // whenever the engine is replaced.
    calc_translator_set_err(calc_engine_translator(engine_), &err_);
  }

  /* Runs definition lines; they must print nothing. */
  ::testing::AssertionResult Define(const std::string &text) {
    // Both run streams are reset, so only this call's output is judged.
    calc_stream_reset(&run_out_);
    calc_stream_reset(&run_err_);
    calc_run_text(&run_out_, engine_, text.c_str(), &run_err_);
    std::string out = run_out_.text ? run_out_.text : "", err = run_err_.text ? run_err_.text : "";
    // Definition lines print nothing, while an expression line prints its value and a bad line
    // prints an error. Any output at all therefore fails the call and shows what was printed.
    if (!out.empty() || !err.empty())
      return ::testing::AssertionFailure() << "defining " << text << " printed \"" << out << "\" and \"" << err << "\"";
    return ::testing::AssertionSuccess();
  }

  /* The message the console prints for an expression. */
  std::string ConsoleError(const std::string &expression) {
    calc_stream_reset(&run_out_);
    calc_stream_reset(&run_err_);
    // The line feed makes the expression a complete line. Only the error stream is returned; the
    // printed value is ignored.
    calc_run_text(&run_out_, engine_, (expression + "\n").c_str(), &run_err_);
    return run_err_.text ? run_err_.text : "";
  }

  Translation Translate(const char *name, const std::vector<CalcType> &args, int max_samplers = 4) {
    Translation t;
    // Allocates max_samplers records plus two guards, all filled with the pattern. Every record
    // the translator writes, and any write past the limit, can then be seen.
    t.samplers.assign((size_t)max_samplers + 2, Untouched());
    CalcSymbol *symbol = calc_symbol_lookup(engine_, name);
    // A missing name fails the test but still returns the record, with code -1 and empty texts, so
    // callers need no special case.
    EXPECT_NE(symbol, nullptr) << name;
    if (!symbol) return t;
    // Both streams are reset so the text and the error hold only this translation.
    calc_stream_reset(&out_);
    calc_stream_reset(&err_);
    // The translator receives the argument types, the result type and count to fill, the sampler
    // records with their maximum, and the output stream. Its messages go to err_, as set in Fresh.
    t.code = calc_translate(calc_engine_translator(engine_), symbol, (int)args.size(), args.data(), &t.result,
                            t.samplers.data(), max_samplers, &t.count, &out_);
    t.text = out_.text ? out_.text : "";
    t.err = err_.text ? err_.text : "";
    return t;
  }

  // Owned by the fixture: replaced by Fresh and destroyed in TearDown.
  CalcEngine *engine_ = nullptr;
  // out_ receives translations and err_ the translator's messages; run_out_ and run_err_ collect
  // what the console prints for definitions and expressions.
  CalcStream out_, err_, run_out_, run_err_;
};

/* ======== 1. The example ======== */

const std::vector<std::string> kExampleLines = {
    "// ---- Type definitions ----",
    "#ifndef __type_decl_complex_t",
    "#define __type_decl_complex_t",
    "struct complex_t{ float re,im; };",
    "#endif /* __type_decl_complex_t */",
    "// ---- End type definitions ----",
    "",
    "complex_t f ( float arg0 )",
    "{",
    "const complex_t tmp1 = complex_t(0.0,2.000000);",
    "complex_t tmp2;",
    "ADDCRC(tmp2.re,tmp2.im,arg0,tmp1.re,tmp1.im);",
    "return tmp2;",
    "}",
};

TEST_F(TranslateText, ExampleRealPlusImaginaryGivesTheFourteenLines) {
  ASSERT_TRUE(Define("f(x)=x+2i\n"));
  Translation t = Translate("f", {S});
  ASSERT_EQ(t.code, 0) << t.err;
  // The size pins the example at fourteen lines, so the shared example that later tests compare
  // against cannot change length without this failing.
  EXPECT_EQ(kExampleLines.size(), 14u);
  EXPECT_TRUE(SameLines("x+2i", kExampleLines, t.text));
  // A real argument plus an imaginary constant gives a complex scalar, which is why complex_t is
  // the one type defined in the block.
  EXPECT_EQ(t.result, Z);
  // No table is sampled, so the count of sampler records is zero.
  EXPECT_EQ(t.count, 0);
  // With no table, the first record is still written, with id -1, to end the list.
  EXPECT_EQ(t.samplers[0].id, -1);
  EXPECT_EQ(t.err, "");
}

/* ======== 2. Type names, storage and subscripts ======== */

struct TypeRow {
  // The type passed to the three calls of each row.
  CalcType type;
  const char *name;
  // The GLSL text that holds the values: a native real type is its own storage, other shapes an
  // array of rows*cols floats.
  const char *storage;
  // Whether the storage is a GLSL type of its own; for a complex type this follows the storage of
  // its members.
  bool native;
};

TEST(TranslateTypes, GlslNameStorageAndNativeness) {
  const std::vector<TypeRow> rows = {
      {Re(1, 1), "float", "float", true},
      {Re(1, 2), "vec2", "vec2", true},
      {Re(1, 3), "vec3", "vec3", true},
      {Re(1, 4), "vec4", "vec4", true},
      {Re(1, 5), "real5_t", "float[5]", false},
      {Re(1, 6), "real6_t", "float[6]", false},
      {Re(2, 2), "mat2", "mat2", true},
      {Re(3, 3), "mat3", "mat3", true},
      {Re(4, 4), "mat4", "mat4", true},
      {Re(5, 5), "real5x5_t", "float[25]", false},
      {Re(2, 1), "real2x1_t", "float[2]", false},
      {Re(3, 1), "real3x1_t", "float[3]", false},
      {Re(2, 3), "real2x3_t", "float[6]", false},
      {Re(3, 2), "real3x2_t", "float[6]", false},
      {Re(4, 2), "real4x2_t", "float[8]", false},
      {Cx(1, 1), "complex_t", "float", true},
      {Cx(1, 3), "complex3_t", "vec3", true},
      {Cx(1, 5), "complex5_t", "float[5]", false},
      {Cx(2, 2), "complex2x2_t", "mat2", true},
      {Cx(4, 4), "complex4x4_t", "mat4", true},
      {Cx(3, 1), "complex3x1_t", "float[3]", false},
      {Cx(2, 3), "complex2x3_t", "float[6]", false},
  };
  // Real rows of 1 to 4 columns and square matrices of 2 to 4 map to GLSL vec and mat types. Every
  // other shape, columns included, gets a generated name with float[rows*cols] storage, e.g. Re(2,
  // 3) is real2x3_t stored as float[6]. A complex type takes its name from the complex prefix and
  // keeps the storage of the real shape, and its nativeness follows that storage.
  for (const TypeRow &row : rows) {
    // Both buffers start as "?", so a call that writes nothing shows as a mismatch rather than as
    // a lucky empty match.
    char name[64] = "?", storage[64] = "?";
    EXPECT_STREQ(calc_type_glsl_name(row.type, name, sizeof name), row.name) << "type 0x" << std::hex << row.type;
    EXPECT_STREQ(calc_type_glsl_storage(row.type, storage, sizeof storage), row.storage) << row.name;
    EXPECT_EQ(calc_type_glsl_native(row.type), row.native) << row.name;
  }
}

struct SubscriptRow {
  CalcType type;
  // Element coordinates counted from 0.
  int row, col;
  const char *text;
};

TEST(TranslateTypes, ElementSubscriptsFollowTheStorage) {
  const std::vector<SubscriptRow> rows = {
      {Re(1, 1), 0, 0, ""},
      {Cx(1, 1), 0, 0, ""},
      {Re(1, 2), 0, 1, "[1]"},
      {Re(1, 3), 0, 2, "[2]"},
      {Re(1, 4), 0, 3, "[3]"},
      {Re(1, 5), 0, 4, "[4]"},
      {Re(1, 6), 0, 0, "[0]"},
      {Re(2, 2), 1, 0, "[1][0]"},
      {Re(2, 2), 0, 1, "[0][1]"},
      {Re(3, 3), 2, 1, "[2][1]"},
      {Re(4, 4), 3, 0, "[3][0]"},
      {Re(5, 5), 4, 4, "[24]"},
      {Re(5, 5), 1, 0, "[5]"},
      {Re(3, 1), 2, 0, "[2]"},
      {Re(2, 1), 1, 0, "[1]"},
      {Re(2, 3), 1, 2, "[5]"},
      {Re(2, 3), 1, 0, "[3]"},
      {Re(3, 2), 2, 1, "[5]"},
      {Re(3, 2), 1, 0, "[2]"},
      {Cx(1, 3), 0, 2, "[2]"},
      {Cx(2, 2), 1, 1, "[1][1]"},
      {Cx(2, 3), 0, 2, "[2]"},
      {Cx(3, 1), 1, 0, "[1]"},
  };
  // Native types are subscripted as GLSL indexes them: [c] for a row vector and [r][c] for a
  // matrix. Array storage is flat with index row*cols+col, so element (1, 2) of a 2x3 is [5] and
  // element (2, 1) of a 3x2 is 2*2+1 = [5]. A scalar, real or complex, takes no subscript at all.
  for (const SubscriptRow &r : rows) {
    char name[64], text[64] = "?";
    calc_type_glsl_name(r.type, name, sizeof name);
    EXPECT_STREQ(calc_glsl_subscript(r.type, r.row, r.col, text, sizeof text), r.text)
        << name << " element (" << r.row << ", " << r.col << ")";
  }
}

/* ======== 3. Functions of every emitter family and shape class ======== */

struct FnRow {
  const char *what;
  const char *defs; /* lines defining f (and what it uses) */
  // The argument types passed to calc_translate, one per parameter of f.
  std::vector<CalcType> args;
  // The first line of the function part. The word before its first space is the result type name,
  // which Check compares with the translator's result type.
  const char *header;
  std::vector<std::string> body;    /* statements, ending with the return line */
  std::vector<std::string> defined; /* non-native types, in order of first appearance */
};

class TranslateFunctions : public TranslateText {
 protected:
  void Check(const std::vector<FnRow> &rows) {
    for (const FnRow &row : rows) {
      // Each row gets a new engine, so a definition made for one row cannot change the next.
      Fresh();
      ASSERT_TRUE(Define(row.defs)) << row.what;
      Translation t = Translate("f", row.args);
      ASSERT_EQ(t.code, 0) << "row \"" << row.what << "\": " << t.err;
      EXPECT_EQ(t.err, "") << row.what;
      // The expected function part is the header, the opening brace, the row's body and the
      // closing brace. The type block is checked separately by DefinedTypes.
      std::vector<std::string> expected = {row.header, "{"};
      expected.insert(expected.end(), row.body.begin(), row.body.end());
      expected.push_back("}");
      EXPECT_TRUE(SameLines(row.what, expected, FunctionPart(t.text)));
      std::vector<std::string> names;
      EXPECT_TRUE(DefinedTypes(row.what, t.text, &names));
      EXPECT_EQ(Joined(names), Joined(row.defined)) << "row \"" << row.what << "\": defined types";
      /* The result type agrees with the header's type name. */
      char name[64];
      std::string header = row.header;
      // header.find(' ') ends the first word, e.g. "complex2_t" in "complex2_t f ( complex2_t arg0
      // )".
      EXPECT_EQ(std::string(calc_type_glsl_name(t.result, name, sizeof name)), header.substr(0, header.find(' ')))
          << "row \"" << row.what << "\": result type";
      // A computed result is a value, so its not-a-value bit must be clear.
      EXPECT_EQ(t.result & CALC_NOT_VALUE, 0u) << row.what;
    }
  }
};

// Temporaries are numbered after the parameters, so with one parameter (arg0) the first temporary
// is tmp1. Whether an operation is emitted whole or once per element depends on the family as well
// as the storage: negation works on a whole mat2, while abs, sqrt and log take it element by
// element. A complex operand is passed as its .re and .im members, with any subscript after the
// member. The defined types list the argument's type before the result's, e.g. complex2x3_t then
// real2x3_t for real(a).
TEST_F(TranslateFunctions, OneOperandFamilies) {
  Check({
      {"neg real scalar", "f(a)=-a\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "NEGR(tmp1,arg0);", "return tmp1;"}, {}},
      {"neg real vec3 whole", "f(a)=-a\n", {Re(1, 3)}, "vec3 f ( vec3 arg0 )",
       {"vec3 tmp1;", "NEGR(tmp1,arg0);", "return tmp1;"}, {}},
      {"neg real mat2 whole", "f(a)=-a\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "NEGR(tmp1,arg0);", "return tmp1;"}, {}},
      {"neg real 3x1 column per element", "f(a)=-a\n", {Re(3, 1)}, "real3x1_t f ( real3x1_t arg0 )",
       {"real3x1_t tmp1;", "NEGR(tmp1[0],arg0[0]);", "NEGR(tmp1[1],arg0[1]);", "NEGR(tmp1[2],arg0[2]);",
        "return tmp1;"},
       {"real3x1_t"}},
      {"neg real 1x5 row per element", "f(a)=-a\n", {Re(1, 5)}, "real5_t f ( real5_t arg0 )",
       {"real5_t tmp1;", "NEGR(tmp1[0],arg0[0]);", "NEGR(tmp1[1],arg0[1]);", "NEGR(tmp1[2],arg0[2]);",
        "NEGR(tmp1[3],arg0[3]);", "NEGR(tmp1[4],arg0[4]);", "return tmp1;"},
       {"real5_t"}},
      {"neg real 2x3 per element", "f(a)=neg(a)\n", {Re(2, 3)}, "real2x3_t f ( real2x3_t arg0 )",
       {"real2x3_t tmp1;", "NEGR(tmp1[0],arg0[0]);", "NEGR(tmp1[1],arg0[1]);", "NEGR(tmp1[2],arg0[2]);",
        "NEGR(tmp1[3],arg0[3]);", "NEGR(tmp1[4],arg0[4]);", "NEGR(tmp1[5],arg0[5]);", "return tmp1;"},
       {"real2x3_t"}},
      {"neg complex scalar", "f(a)=-a\n", {Z}, "complex_t f ( complex_t arg0 )",
       {"complex_t tmp1;", "NEGC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex_t"}},
      {"neg complex 1x2 whole", "f(a)=-a\n", {Cx(1, 2)}, "complex2_t f ( complex2_t arg0 )",
       {"complex2_t tmp1;", "NEGC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex2_t"}},
      {"neg complex mat2 whole", "f(a)=-a\n", {Cx(2, 2)}, "complex2x2_t f ( complex2x2_t arg0 )",
       {"complex2x2_t tmp1;", "NEGC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex2x2_t"}},
      {"neg complex 3x1 per element, subscript after the member", "f(a)=-a\n", {Cx(3, 1)},
       "complex3x1_t f ( complex3x1_t arg0 )",
       {"complex3x1_t tmp1;", "NEGC(tmp1.re[0],tmp1.im[0],arg0.re[0],arg0.im[0]);",
        "NEGC(tmp1.re[1],tmp1.im[1],arg0.re[1],arg0.im[1]);", "NEGC(tmp1.re[2],tmp1.im[2],arg0.re[2],arg0.im[2]);",
        "return tmp1;"},
       {"complex3x1_t"}},
      {"real of complex 2x3: six REALC", "f(a)=real(a)\n", {Cx(2, 3)}, "real2x3_t f ( complex2x3_t arg0 )",
       {"real2x3_t tmp1;", "REALC(tmp1[0],arg0.re[0],arg0.im[0]);", "REALC(tmp1[1],arg0.re[1],arg0.im[1]);",
        "REALC(tmp1[2],arg0.re[2],arg0.im[2]);", "REALC(tmp1[3],arg0.re[3],arg0.im[3]);",
        "REALC(tmp1[4],arg0.re[4],arg0.im[4]);", "REALC(tmp1[5],arg0.re[5],arg0.im[5]);", "return tmp1;"},
       {"complex2x3_t", "real2x3_t"}},
      {"real of complex scalar", "f(a)=real(a)\n", {Z}, "float f ( complex_t arg0 )",
       {"float tmp1;", "REALC(tmp1,arg0.re,arg0.im);", "return tmp1;"}, {"complex_t"}},
      {"real of complex mat3 whole", "f(a)=real(a)\n", {Cx(3, 3)}, "mat3 f ( complex3x3_t arg0 )",
       {"mat3 tmp1;", "REALC(tmp1,arg0.re,arg0.im);", "return tmp1;"}, {"complex3x3_t"}},
      {"real of real vec2", "f(a)=real(a)\n", {Re(1, 2)}, "vec2 f ( vec2 arg0 )",
       {"vec2 tmp1;", "REALR(tmp1,arg0);", "return tmp1;"}, {}},
      {"real of real 2x1 per element", "f(a)=real(a)\n", {Re(2, 1)}, "real2x1_t f ( real2x1_t arg0 )",
       {"real2x1_t tmp1;", "REALR(tmp1[0],arg0[0]);", "REALR(tmp1[1],arg0[1]);", "return tmp1;"}, {"real2x1_t"}},
      {"imag of real scalar", "f(a)=imag(a)\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "IMAGR(tmp1,arg0);", "return tmp1;"}, {}},
      {"imag of real vec3 whole", "f(a)=imag(a)\n", {Re(1, 3)}, "vec3 f ( vec3 arg0 )",
       {"vec3 tmp1;", "IMAGR(tmp1,arg0);", "return tmp1;"}, {}},
      {"imag of real mat2 whole", "f(a)=imag(a)\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "IMAGR(tmp1,arg0);", "return tmp1;"}, {}},
      {"imag of complex vec3 whole", "f(a)=imag(a)\n", {Cx(1, 3)}, "vec3 f ( complex3_t arg0 )",
       {"vec3 tmp1;", "IMAGC(tmp1,arg0.re,arg0.im);", "return tmp1;"}, {"complex3_t"}},
      {"imag of complex 1x5 per element", "f(a)=imag(a)\n", {Cx(1, 5)}, "real5_t f ( complex5_t arg0 )",
       {"real5_t tmp1;", "IMAGC(tmp1[0],arg0.re[0],arg0.im[0]);", "IMAGC(tmp1[1],arg0.re[1],arg0.im[1]);",
        "IMAGC(tmp1[2],arg0.re[2],arg0.im[2]);", "IMAGC(tmp1[3],arg0.re[3],arg0.im[3]);",
        "IMAGC(tmp1[4],arg0.re[4],arg0.im[4]);", "return tmp1;"},
       {"complex5_t", "real5_t"}},
      {"abs real scalar", "f(a)=|a|\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "ABSR(tmp1,arg0);", "return tmp1;"}, {}},
      {"abs real vec4 whole", "f(a)=abs(a)\n", {Re(1, 4)}, "vec4 f ( vec4 arg0 )",
       {"vec4 tmp1;", "ABSR(tmp1,arg0);", "return tmp1;"}, {}},
      {"abs real mat2 per element", "f(a)=|a|\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "ABSR(tmp1[0][0],arg0[0][0]);", "ABSR(tmp1[0][1],arg0[0][1]);", "ABSR(tmp1[1][0],arg0[1][0]);",
        "ABSR(tmp1[1][1],arg0[1][1]);", "return tmp1;"},
       {}},
      {"abs complex scalar", "f(a)=|a|\n", {Z}, "float f ( complex_t arg0 )",
       {"float tmp1;", "ABSC(tmp1,arg0.re,arg0.im);", "return tmp1;"}, {"complex_t"}},
      {"abs complex vec2 whole", "f(a)=|a|\n", {Cx(1, 2)}, "vec2 f ( complex2_t arg0 )",
       {"vec2 tmp1;", "ABSC(tmp1,arg0.re,arg0.im);", "return tmp1;"}, {"complex2_t"}},
      {"abs complex mat2 per element", "f(a)=|a|\n", {Cx(2, 2)}, "mat2 f ( complex2x2_t arg0 )",
       {"mat2 tmp1;", "ABSC(tmp1[0][0],arg0.re[0][0],arg0.im[0][0]);", "ABSC(tmp1[0][1],arg0.re[0][1],arg0.im[0][1]);",
        "ABSC(tmp1[1][0],arg0.re[1][0],arg0.im[1][0]);", "ABSC(tmp1[1][1],arg0.re[1][1],arg0.im[1][1]);",
        "return tmp1;"},
       {"complex2x2_t"}},
      {"abs complex 3x1 per element", "f(a)=|a|\n", {Cx(3, 1)}, "real3x1_t f ( complex3x1_t arg0 )",
       {"real3x1_t tmp1;", "ABSC(tmp1[0],arg0.re[0],arg0.im[0]);", "ABSC(tmp1[1],arg0.re[1],arg0.im[1]);",
        "ABSC(tmp1[2],arg0.re[2],arg0.im[2]);", "return tmp1;"},
       {"complex3x1_t", "real3x1_t"}},
      {"sqrt real vec3 whole", "f(a)=sqrt(a)\n", {Re(1, 3)}, "vec3 f ( vec3 arg0 )",
       {"vec3 tmp1;", "SQRTR(tmp1,arg0);", "return tmp1;"}, {}},
      {"sqrt real mat2 per element", "f(a)=sqrt(a)\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "SQRTR(tmp1[0][0],arg0[0][0]);", "SQRTR(tmp1[0][1],arg0[0][1]);",
        "SQRTR(tmp1[1][0],arg0[1][0]);", "SQRTR(tmp1[1][1],arg0[1][1]);", "return tmp1;"},
       {}},
      {"sqrt complex scalar", "f(a)=sqrt(a)\n", {Z}, "complex_t f ( complex_t arg0 )",
       {"complex_t tmp1;", "SQRTC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex_t"}},
      {"sqrt complex vec2 whole", "f(a)=sqrt(a)\n", {Cx(1, 2)}, "complex2_t f ( complex2_t arg0 )",
       {"complex2_t tmp1;", "SQRTC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex2_t"}},
      {"sqrt complex mat2 per element", "f(a)=sqrt(a)\n", {Cx(2, 2)}, "complex2x2_t f ( complex2x2_t arg0 )",
       {"complex2x2_t tmp1;", "SQRTC(tmp1.re[0][0],tmp1.im[0][0],arg0.re[0][0],arg0.im[0][0]);",
        "SQRTC(tmp1.re[0][1],tmp1.im[0][1],arg0.re[0][1],arg0.im[0][1]);",
        "SQRTC(tmp1.re[1][0],tmp1.im[1][0],arg0.re[1][0],arg0.im[1][0]);",
        "SQRTC(tmp1.re[1][1],tmp1.im[1][1],arg0.re[1][1],arg0.im[1][1]);", "return tmp1;"},
       {"complex2x2_t"}},
      {"log10 real scalar", "f(a)=log10(a)\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "LOG10(tmp1,arg0);", "return tmp1;"}, {}},
      {"log10 real vec4 whole", "f(a)=log10(a)\n", {Re(1, 4)}, "vec4 f ( vec4 arg0 )",
       {"vec4 tmp1;", "LOG10(tmp1,arg0);", "return tmp1;"}, {}},
      {"log10 real 3x1 per element", "f(a)=log10(a)\n", {Re(3, 1)}, "real3x1_t f ( real3x1_t arg0 )",
       {"real3x1_t tmp1;", "LOG10(tmp1[0],arg0[0]);", "LOG10(tmp1[1],arg0[1]);", "LOG10(tmp1[2],arg0[2]);",
        "return tmp1;"},
       {"real3x1_t"}},
      {"log real scalar", "f(a)=log(a)\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "LNR(tmp1,arg0);", "return tmp1;"}, {}},
      {"log real mat2 per element", "f(a)=log(a)\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "LNR(tmp1[0][0],arg0[0][0]);", "LNR(tmp1[0][1],arg0[0][1]);", "LNR(tmp1[1][0],arg0[1][0]);",
        "LNR(tmp1[1][1],arg0[1][1]);", "return tmp1;"},
       {}},
      {"log complex vec3 whole", "f(a)=log(a)\n", {Cx(1, 3)}, "complex3_t f ( complex3_t arg0 )",
       {"complex3_t tmp1;", "LNC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex3_t"}},
      {"log complex mat2 per element", "f(a)=log(a)\n", {Cx(2, 2)}, "complex2x2_t f ( complex2x2_t arg0 )",
       {"complex2x2_t tmp1;", "LNC(tmp1.re[0][0],tmp1.im[0][0],arg0.re[0][0],arg0.im[0][0]);",
        "LNC(tmp1.re[0][1],tmp1.im[0][1],arg0.re[0][1],arg0.im[0][1]);",
        "LNC(tmp1.re[1][0],tmp1.im[1][0],arg0.re[1][0],arg0.im[1][0]);",
        "LNC(tmp1.re[1][1],tmp1.im[1][1],arg0.re[1][1],arg0.im[1][1]);", "return tmp1;"},
       {"complex2x2_t"}},
      {"log complex 2x1 per element", "f(a)=log(a)\n", {Cx(2, 1)}, "complex2x1_t f ( complex2x1_t arg0 )",
       {"complex2x1_t tmp1;", "LNC(tmp1.re[0],tmp1.im[0],arg0.re[0],arg0.im[0]);",
        "LNC(tmp1.re[1],tmp1.im[1],arg0.re[1],arg0.im[1]);", "return tmp1;"},
       {"complex2x1_t"}},
  });
}

// The elementary functions have real variants only, and their macros carry no R or C suffix.
// Scalars and native vectors are emitted whole, while matrices and arrays go element by element,
// e.g. six SIN calls for a 2x3.
TEST_F(TranslateFunctions, ElementaryFunctions) {
  Check({
      {"sin real scalar", "f(a)=sin(a)\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "SIN(tmp1,arg0);", "return tmp1;"}, {}},
      {"sin real vec3 whole", "f(a)=sin(a)\n", {Re(1, 3)}, "vec3 f ( vec3 arg0 )",
       {"vec3 tmp1;", "SIN(tmp1,arg0);", "return tmp1;"}, {}},
      {"sin real mat2 per element", "f(a)=sin(a)\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "SIN(tmp1[0][0],arg0[0][0]);", "SIN(tmp1[0][1],arg0[0][1]);", "SIN(tmp1[1][0],arg0[1][0]);",
        "SIN(tmp1[1][1],arg0[1][1]);", "return tmp1;"},
       {}},
      {"sin real 2x3: six SIN [0] to [5]", "f(a)=sin(a)\n", {Re(2, 3)}, "real2x3_t f ( real2x3_t arg0 )",
       {"real2x3_t tmp1;", "SIN(tmp1[0],arg0[0]);", "SIN(tmp1[1],arg0[1]);", "SIN(tmp1[2],arg0[2]);",
        "SIN(tmp1[3],arg0[3]);", "SIN(tmp1[4],arg0[4]);", "SIN(tmp1[5],arg0[5]);", "return tmp1;"},
       {"real2x3_t"}},
      {"cos real vec2 whole", "f(a)=cos(a)\n", {Re(1, 2)}, "vec2 f ( vec2 arg0 )",
       {"vec2 tmp1;", "COS(tmp1,arg0);", "return tmp1;"}, {}},
      {"cos real mat3 per element", "f(a)=cos(a)\n", {Re(3, 3)}, "mat3 f ( mat3 arg0 )",
       {"mat3 tmp1;", "COS(tmp1[0][0],arg0[0][0]);", "COS(tmp1[0][1],arg0[0][1]);", "COS(tmp1[0][2],arg0[0][2]);",
        "COS(tmp1[1][0],arg0[1][0]);", "COS(tmp1[1][1],arg0[1][1]);", "COS(tmp1[1][2],arg0[1][2]);",
        "COS(tmp1[2][0],arg0[2][0]);", "COS(tmp1[2][1],arg0[2][1]);", "COS(tmp1[2][2],arg0[2][2]);", "return tmp1;"},
       {}},
      {"tan real 3x1 per element", "f(a)=tan(a)\n", {Re(3, 1)}, "real3x1_t f ( real3x1_t arg0 )",
       {"real3x1_t tmp1;", "TAN(tmp1[0],arg0[0]);", "TAN(tmp1[1],arg0[1]);", "TAN(tmp1[2],arg0[2]);", "return tmp1;"},
       {"real3x1_t"}},
      {"asin real mat2 per element", "f(a)=asin(a)\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "ASIN(tmp1[0][0],arg0[0][0]);", "ASIN(tmp1[0][1],arg0[0][1]);", "ASIN(tmp1[1][0],arg0[1][0]);",
        "ASIN(tmp1[1][1],arg0[1][1]);", "return tmp1;"},
       {}},
      {"acos real scalar", "f(a)=acos(a)\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "ACOS(tmp1,arg0);", "return tmp1;"}, {}},
      {"atan real 1x5 per element", "f(a)=atan(a)\n", {Re(1, 5)}, "real5_t f ( real5_t arg0 )",
       {"real5_t tmp1;", "ATAN(tmp1[0],arg0[0]);", "ATAN(tmp1[1],arg0[1]);", "ATAN(tmp1[2],arg0[2]);",
        "ATAN(tmp1[3],arg0[3]);", "ATAN(tmp1[4],arg0[4]);", "return tmp1;"},
       {"real5_t"}},
      {"sinh real vec4 whole", "f(a)=sinh(a)\n", {Re(1, 4)}, "vec4 f ( vec4 arg0 )",
       {"vec4 tmp1;", "SINH(tmp1,arg0);", "return tmp1;"}, {}},
      {"cosh real mat2 per element", "f(a)=cosh(a)\n", {Re(2, 2)}, "mat2 f ( mat2 arg0 )",
       {"mat2 tmp1;", "COSH(tmp1[0][0],arg0[0][0]);", "COSH(tmp1[0][1],arg0[0][1]);", "COSH(tmp1[1][0],arg0[1][0]);",
        "COSH(tmp1[1][1],arg0[1][1]);", "return tmp1;"},
       {}},
      {"tanh real 2x1 per element", "f(a)=tanh(a)\n", {Re(2, 1)}, "real2x1_t f ( real2x1_t arg0 )",
       {"real2x1_t tmp1;", "TANH(tmp1[0],arg0[0]);", "TANH(tmp1[1],arg0[1]);", "return tmp1;"}, {"real2x1_t"}},
  });
}

// A transposition that keeps the type, as for a scalar or a square matrix, is one whole call; one
// that changes the shape copies element by element. For 2x3 to 3x2, result element k = r*2+c comes
// from source index c*3+r, so tmp1[1], element (0, 1), reads arg0[3], element (1, 0).
TEST_F(TranslateFunctions, Transposition) {
  Check({
      {"trans real scalar whole", "f(a)=trans(a)\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "TRANSPOSER(tmp1,arg0);", "return tmp1;"}, {}},
      {"trans complex scalar whole", "f(a)=trans(a)\n", {Z}, "complex_t f ( complex_t arg0 )",
       {"complex_t tmp1;", "TRANSPOSEC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex_t"}},
      {"trans real mat3 whole", "f(a)=trans(a)\n", {Re(3, 3)}, "mat3 f ( mat3 arg0 )",
       {"mat3 tmp1;", "TRANSPOSER(tmp1,arg0);", "return tmp1;"}, {}},
      {"trans complex mat2 whole", "f(a)=trans(a)\n", {Cx(2, 2)}, "complex2x2_t f ( complex2x2_t arg0 )",
       {"complex2x2_t tmp1;", "TRANSPOSEC(tmp1.re,tmp1.im,arg0.re,arg0.im);", "return tmp1;"}, {"complex2x2_t"}},
      {"trans real 2x3 element by element", "f(a)=trans(a)\n", {Re(2, 3)}, "real3x2_t f ( real2x3_t arg0 )",
       {"real3x2_t tmp1;", "TRANSPOSER(tmp1[0],arg0[0]);", "TRANSPOSER(tmp1[1],arg0[3]);",
        "TRANSPOSER(tmp1[2],arg0[1]);", "TRANSPOSER(tmp1[3],arg0[4]);", "TRANSPOSER(tmp1[4],arg0[2]);",
        "TRANSPOSER(tmp1[5],arg0[5]);", "return tmp1;"},
       {"real2x3_t", "real3x2_t"}},
      {"trans real vec3 element by element", "f(a)=trans(a)\n", {Re(1, 3)}, "real3x1_t f ( vec3 arg0 )",
       {"real3x1_t tmp1;", "TRANSPOSER(tmp1[0],arg0[0]);", "TRANSPOSER(tmp1[1],arg0[1]);",
        "TRANSPOSER(tmp1[2],arg0[2]);", "return tmp1;"},
       {"real3x1_t"}},
      {"trans real 4x1 into vec4 element by element", "f(a)=trans(a)\n", {Re(4, 1)}, "vec4 f ( real4x1_t arg0 )",
       {"vec4 tmp1;", "TRANSPOSER(tmp1[0],arg0[0]);", "TRANSPOSER(tmp1[1],arg0[1]);", "TRANSPOSER(tmp1[2],arg0[2]);",
        "TRANSPOSER(tmp1[3],arg0[3]);", "return tmp1;"},
       {"real4x1_t"}},
      {"trans complex 1x2 element by element", "f(a)=trans(a)\n", {Cx(1, 2)}, "complex2x1_t f ( complex2_t arg0 )",
       {"complex2x1_t tmp1;", "TRANSPOSEC(tmp1.re[0],tmp1.im[0],arg0.re[0],arg0.im[0]);",
        "TRANSPOSEC(tmp1.re[1],tmp1.im[1],arg0.re[1],arg0.im[1]);", "return tmp1;"},
       {"complex2_t", "complex2x1_t"}},
  });
}

// With two parameters the first temporary is tmp2. The macro suffix names the operand kinds:
// ADDCRC takes a real then a complex operand, ADDCCR a complex then a real, ADDC two complex, and
// a scalar operand is never subscripted. A complex scalar added to a real vector is split per
// element, while a real scalar added to a complex vector stays whole. In the first row, the three
// nested negations produce tmp1 to tmp3 before the single add.
TEST_F(TranslateFunctions, AdditionAndSubtraction) {
  Check({
      {"add of two vec3: one ADDR(tmp4,arg0,tmp3)", "f(x)=x+-(-(-x))\n", {Re(1, 3)}, "vec3 f ( vec3 arg0 )",
       {"vec3 tmp1;", "NEGR(tmp1,arg0);", "vec3 tmp2;", "NEGR(tmp2,tmp1);", "vec3 tmp3;", "NEGR(tmp3,tmp2);",
        "vec3 tmp4;", "ADDR(tmp4,arg0,tmp3);", "return tmp4;"},
       {}},
      {"add real scalars", "f(a,b)=a+b\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "ADDR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"add scalar and vec3 whole", "f(a,b)=a+b\n", {S, Re(1, 3)}, "vec3 f ( float arg0 , vec3 arg1 )",
       {"vec3 tmp2;", "ADDR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"add scalar and mat2 whole", "f(a,b)=a+b\n", {S, Re(2, 2)}, "mat2 f ( float arg0 , mat2 arg1 )",
       {"mat2 tmp2;", "ADDR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"add scalar and 2x3 per element, scalar whole", "f(a,b)=a+b\n", {S, Re(2, 3)},
       "real2x3_t f ( float arg0 , real2x3_t arg1 )",
       {"real2x3_t tmp2;", "ADDR(tmp2[0],arg0,arg1[0]);", "ADDR(tmp2[1],arg0,arg1[1]);", "ADDR(tmp2[2],arg0,arg1[2]);",
        "ADDR(tmp2[3],arg0,arg1[3]);", "ADDR(tmp2[4],arg0,arg1[4]);", "ADDR(tmp2[5],arg0,arg1[5]);", "return tmp2;"},
       {"real2x3_t"}},
      {"add vec4 and scalar whole", "f(a,b)=a+b\n", {Re(1, 4), S}, "vec4 f ( vec4 arg0 , float arg1 )",
       {"vec4 tmp2;", "ADDR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"add 3x1 and scalar per element", "f(a,b)=a+b\n", {Re(3, 1), S}, "real3x1_t f ( real3x1_t arg0 , float arg1 )",
       {"real3x1_t tmp2;", "ADDR(tmp2[0],arg0[0],arg1);", "ADDR(tmp2[1],arg0[1],arg1);", "ADDR(tmp2[2],arg0[2],arg1);",
        "return tmp2;"},
       {"real3x1_t"}},
      {"add two 1x5 rows per element", "f(a,b)=a+b\n", {Re(1, 5), Re(1, 5)}, "real5_t f ( real5_t arg0 , real5_t arg1 )",
       {"real5_t tmp2;", "ADDR(tmp2[0],arg0[0],arg1[0]);", "ADDR(tmp2[1],arg0[1],arg1[1]);",
        "ADDR(tmp2[2],arg0[2],arg1[2]);", "ADDR(tmp2[3],arg0[3],arg1[3]);", "ADDR(tmp2[4],arg0[4],arg1[4]);",
        "return tmp2;"},
       {"real5_t"}},
      {"add two real 3x1 columns: [0] [1] [2]", "f(a,b)=a+b\n", {Re(3, 1), Re(3, 1)},
       "real3x1_t f ( real3x1_t arg0 , real3x1_t arg1 )",
       {"real3x1_t tmp2;", "ADDR(tmp2[0],arg0[0],arg1[0]);", "ADDR(tmp2[1],arg0[1],arg1[1]);",
        "ADDR(tmp2[2],arg0[2],arg1[2]);", "return tmp2;"},
       {"real3x1_t"}},
      {"add two mat3 whole", "f(a,b)=a+b\n", {Re(3, 3), Re(3, 3)}, "mat3 f ( mat3 arg0 , mat3 arg1 )",
       {"mat3 tmp2;", "ADDR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"add real 3x1 and complex scalar", "f(a,b)=a+b\n", {Re(3, 1), Z},
       "complex3x1_t f ( real3x1_t arg0 , complex_t arg1 )",
       {"complex3x1_t tmp2;", "ADDCRC(tmp2.re[0],tmp2.im[0],arg0[0],arg1.re,arg1.im);",
        "ADDCRC(tmp2.re[1],tmp2.im[1],arg0[1],arg1.re,arg1.im);",
        "ADDCRC(tmp2.re[2],tmp2.im[2],arg0[2],arg1.re,arg1.im);", "return tmp2;"},
       {"real3x1_t", "complex_t", "complex3x1_t"}},
      {"add real vec2 and complex scalar per element", "f(a,b)=a+b\n", {Re(1, 2), Z},
       "complex2_t f ( vec2 arg0 , complex_t arg1 )",
       {"complex2_t tmp2;", "ADDCRC(tmp2.re[0],tmp2.im[0],arg0[0],arg1.re,arg1.im);",
        "ADDCRC(tmp2.re[1],tmp2.im[1],arg0[1],arg1.re,arg1.im);", "return tmp2;"},
       {"complex_t", "complex2_t"}},
      {"add complex scalar and real mat2 per element [r][c]", "f(a,b)=a+b\n", {Z, Re(2, 2)},
       "complex2x2_t f ( complex_t arg0 , mat2 arg1 )",
       {"complex2x2_t tmp2;", "ADDCCR(tmp2.re[0][0],tmp2.im[0][0],arg0.re,arg0.im,arg1[0][0]);",
        "ADDCCR(tmp2.re[0][1],tmp2.im[0][1],arg0.re,arg0.im,arg1[0][1]);",
        "ADDCCR(tmp2.re[1][0],tmp2.im[1][0],arg0.re,arg0.im,arg1[1][0]);",
        "ADDCCR(tmp2.re[1][1],tmp2.im[1][1],arg0.re,arg0.im,arg1[1][1]);", "return tmp2;"},
       {"complex_t", "complex2x2_t"}},
      {"add complex vec3 and real scalar whole", "f(a,b)=a+b\n", {Cx(1, 3), S},
       "complex3_t f ( complex3_t arg0 , float arg1 )",
       {"complex3_t tmp2;", "ADDCCR(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex3_t"}},
      {"add real scalar and complex vec2 whole", "f(a,b)=a+b\n", {S, Cx(1, 2)},
       "complex2_t f ( float arg0 , complex2_t arg1 )",
       {"complex2_t tmp2;", "ADDCRC(tmp2.re,tmp2.im,arg0,arg1.re,arg1.im);", "return tmp2;"}, {"complex2_t"}},
      {"add complex scalars", "f(a,b)=a+b\n", {Z, Z}, "complex_t f ( complex_t arg0 , complex_t arg1 )",
       {"complex_t tmp2;", "ADDC(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1.re,arg1.im);", "return tmp2;"}, {"complex_t"}},
      {"add complex mat2 and real mat2 whole", "f(a,b)=a+b\n", {Cx(2, 2), Re(2, 2)},
       "complex2x2_t f ( complex2x2_t arg0 , mat2 arg1 )",
       {"complex2x2_t tmp2;", "ADDCCR(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex2x2_t"}},
      {"add two complex 2x3 per element", "f(a,b)=a+b\n", {Cx(2, 3), Cx(2, 3)},
       "complex2x3_t f ( complex2x3_t arg0 , complex2x3_t arg1 )",
       {"complex2x3_t tmp2;", "ADDC(tmp2.re[0],tmp2.im[0],arg0.re[0],arg0.im[0],arg1.re[0],arg1.im[0]);",
        "ADDC(tmp2.re[1],tmp2.im[1],arg0.re[1],arg0.im[1],arg1.re[1],arg1.im[1]);",
        "ADDC(tmp2.re[2],tmp2.im[2],arg0.re[2],arg0.im[2],arg1.re[2],arg1.im[2]);",
        "ADDC(tmp2.re[3],tmp2.im[3],arg0.re[3],arg0.im[3],arg1.re[3],arg1.im[3]);",
        "ADDC(tmp2.re[4],tmp2.im[4],arg0.re[4],arg0.im[4],arg1.re[4],arg1.im[4]);",
        "ADDC(tmp2.re[5],tmp2.im[5],arg0.re[5],arg0.im[5],arg1.re[5],arg1.im[5]);", "return tmp2;"},
       {"complex2x3_t"}},
      {"sub complex scalar minus real vec3 per element", "f(a,b)=a-b\n", {Z, Re(1, 3)},
       "complex3_t f ( complex_t arg0 , vec3 arg1 )",
       {"complex3_t tmp2;", "SUBCCR(tmp2.re[0],tmp2.im[0],arg0.re,arg0.im,arg1[0]);",
        "SUBCCR(tmp2.re[1],tmp2.im[1],arg0.re,arg0.im,arg1[1]);",
        "SUBCCR(tmp2.re[2],tmp2.im[2],arg0.re,arg0.im,arg1[2]);", "return tmp2;"},
       {"complex_t", "complex3_t"}},
      {"sub real mat2 minus complex scalar per element", "f(a,b)=a-b\n", {Re(2, 2), Z},
       "complex2x2_t f ( mat2 arg0 , complex_t arg1 )",
       {"complex2x2_t tmp2;", "SUBCRC(tmp2.re[0][0],tmp2.im[0][0],arg0[0][0],arg1.re,arg1.im);",
        "SUBCRC(tmp2.re[0][1],tmp2.im[0][1],arg0[0][1],arg1.re,arg1.im);",
        "SUBCRC(tmp2.re[1][0],tmp2.im[1][0],arg0[1][0],arg1.re,arg1.im);",
        "SUBCRC(tmp2.re[1][1],tmp2.im[1][1],arg0[1][1],arg1.re,arg1.im);", "return tmp2;"},
       {"complex_t", "complex2x2_t"}},
      {"sub real scalar minus complex mat2 whole", "f(a,b)=a-b\n", {S, Cx(2, 2)},
       "complex2x2_t f ( float arg0 , complex2x2_t arg1 )",
       {"complex2x2_t tmp2;", "SUBCRC(tmp2.re,tmp2.im,arg0,arg1.re,arg1.im);", "return tmp2;"}, {"complex2x2_t"}},
      {"sub real 1x5 minus scalar per element", "f(a,b)=sub(a,b)\n", {Re(1, 5), S},
       "real5_t f ( real5_t arg0 , float arg1 )",
       {"real5_t tmp2;", "SUBR(tmp2[0],arg0[0],arg1);", "SUBR(tmp2[1],arg0[1],arg1);", "SUBR(tmp2[2],arg0[2],arg1);",
        "SUBR(tmp2[3],arg0[3],arg1);", "SUBR(tmp2[4],arg0[4],arg1);", "return tmp2;"},
       {"real5_t"}},
      {"sub two vec2 whole", "f(a,b)=a-b\n", {Re(1, 2), Re(1, 2)}, "vec2 f ( vec2 arg0 , vec2 arg1 )",
       {"vec2 tmp2;", "SUBR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"sub two complex 3x1 per element", "f(a,b)=a-b\n", {Cx(3, 1), Cx(3, 1)},
       "complex3x1_t f ( complex3x1_t arg0 , complex3x1_t arg1 )",
       {"complex3x1_t tmp2;", "SUBC(tmp2.re[0],tmp2.im[0],arg0.re[0],arg0.im[0],arg1.re[0],arg1.im[0]);",
        "SUBC(tmp2.re[1],tmp2.im[1],arg0.re[1],arg0.im[1],arg1.re[1],arg1.im[1]);",
        "SUBC(tmp2.re[2],tmp2.im[2],arg0.re[2],arg0.im[2],arg1.re[2],arg1.im[2]);", "return tmp2;"},
       {"complex3x1_t"}},
  });
}

// Operands of equal shape, or a scalar with anything, multiply element by element rather than as a
// matrix product. In the per-element calls the scalar operand keeps no subscript, and a vec2 times
// a complex scalar stays one whole MULCRC.
TEST_F(TranslateFunctions, ElementWiseMultiplication) {
  Check({
      {"mul real scalars", "f(a,b)=a*b\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "MULR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"mul scalar and 2x3: six calls, scalar unsubscripted", "f(a,b)=a*b\n", {S, Re(2, 3)},
       "real2x3_t f ( float arg0 , real2x3_t arg1 )",
       {"real2x3_t tmp2;", "MULR(tmp2[0],arg0,arg1[0]);", "MULR(tmp2[1],arg0,arg1[1]);", "MULR(tmp2[2],arg0,arg1[2]);",
        "MULR(tmp2[3],arg0,arg1[3]);", "MULR(tmp2[4],arg0,arg1[4]);", "MULR(tmp2[5],arg0,arg1[5]);", "return tmp2;"},
       {"real2x3_t"}},
      {"mul two vec3 whole", "f(a,b)=a*b\n", {Re(1, 3), Re(1, 3)}, "vec3 f ( vec3 arg0 , vec3 arg1 )",
       {"vec3 tmp2;", "MULR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"mul two 1x5 rows per element", "f(a,b)=a*b\n", {Re(1, 5), Re(1, 5)}, "real5_t f ( real5_t arg0 , real5_t arg1 )",
       {"real5_t tmp2;", "MULR(tmp2[0],arg0[0],arg1[0]);", "MULR(tmp2[1],arg0[1],arg1[1]);",
        "MULR(tmp2[2],arg0[2],arg1[2]);", "MULR(tmp2[3],arg0[3],arg1[3]);", "MULR(tmp2[4],arg0[4],arg1[4]);",
        "return tmp2;"},
       {"real5_t"}},
      {"mul two real 3x1 columns: three MULR", "f(a,b)=a*b\n", {Re(3, 1), Re(3, 1)},
       "real3x1_t f ( real3x1_t arg0 , real3x1_t arg1 )",
       {"real3x1_t tmp2;", "MULR(tmp2[0],arg0[0],arg1[0]);", "MULR(tmp2[1],arg0[1],arg1[1]);",
        "MULR(tmp2[2],arg0[2],arg1[2]);", "return tmp2;"},
       {"real3x1_t"}},
      {"mul mat2 and scalar whole", "f(a,b)=a*b\n", {Re(2, 2), S}, "mat2 f ( mat2 arg0 , float arg1 )",
       {"mat2 tmp2;", "MULR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"mul complex scalar and real 3x1 per element", "f(a,b)=a*b\n", {Z, Re(3, 1)},
       "complex3x1_t f ( complex_t arg0 , real3x1_t arg1 )",
       {"complex3x1_t tmp2;", "MULCCR(tmp2.re[0],tmp2.im[0],arg0.re,arg0.im,arg1[0]);",
        "MULCCR(tmp2.re[1],tmp2.im[1],arg0.re,arg0.im,arg1[1]);",
        "MULCCR(tmp2.re[2],tmp2.im[2],arg0.re,arg0.im,arg1[2]);", "return tmp2;"},
       {"complex_t", "real3x1_t", "complex3x1_t"}},
      {"mul real vec2 and complex scalar whole", "f(a,b)=a*b\n", {Re(1, 2), Z},
       "complex2_t f ( vec2 arg0 , complex_t arg1 )",
       {"complex2_t tmp2;", "MULCRC(tmp2.re,tmp2.im,arg0,arg1.re,arg1.im);", "return tmp2;"},
       {"complex_t", "complex2_t"}},
      {"mul complex scalar and complex mat2 whole", "f(a,b)=a*b\n", {Z, Cx(2, 2)},
       "complex2x2_t f ( complex_t arg0 , complex2x2_t arg1 )",
       {"complex2x2_t tmp2;", "MULC(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1.re,arg1.im);", "return tmp2;"},
       {"complex_t", "complex2x2_t"}},
  });
}

// A product of two native square matrices is one call with arg1 passed before arg0; for a real and
// a complex operand the macro follows that order, e.g. mat2 times complex mat2 gives MULCCR with
// arg1's members first. Every other product zeroes each result element and adds one MADD term per
// inner index. For 2x3 times 3x2, element (i, j) sums arg0[i*3+k] times arg1[k*2+j], so element
// (1, 0) uses arg0[3], arg0[4], arg0[5] with arg1[0], arg1[2], arg1[4].
TEST_F(TranslateFunctions, MatrixProducts) {
  Check({
      {"mul mat2 by mat2: operands swapped", "f(a,b)=a*b\n", {Re(2, 2), Re(2, 2)}, "mat2 f ( mat2 arg0 , mat2 arg1 )",
       {"mat2 tmp2;", "MULR(tmp2,arg1,arg0);", "return tmp2;"}, {}},
      {"mul mat4 by mat4: operands swapped", "f(a,b)=a*b\n", {Re(4, 4), Re(4, 4)}, "mat4 f ( mat4 arg0 , mat4 arg1 )",
       {"mat4 tmp2;", "MULR(tmp2,arg1,arg0);", "return tmp2;"}, {}},
      {"mul real mat2 by complex mat2: mirrored MULCCR", "f(a,b)=a*b\n", {Re(2, 2), Cx(2, 2)},
       "complex2x2_t f ( mat2 arg0 , complex2x2_t arg1 )",
       {"complex2x2_t tmp2;", "MULCCR(tmp2.re,tmp2.im,arg1.re,arg1.im,arg0);", "return tmp2;"}, {"complex2x2_t"}},
      {"mul complex mat3 by real mat3: mirrored MULCRC", "f(a,b)=a*b\n", {Cx(3, 3), Re(3, 3)},
       "complex3x3_t f ( complex3x3_t arg0 , mat3 arg1 )",
       {"complex3x3_t tmp2;", "MULCRC(tmp2.re,tmp2.im,arg1,arg0.re,arg0.im);", "return tmp2;"}, {"complex3x3_t"}},
      {"mul complex mat2 by complex mat2: swapped MULC", "f(a,b)=a*b\n", {Cx(2, 2), Cx(2, 2)},
       "complex2x2_t f ( complex2x2_t arg0 , complex2x2_t arg1 )",
       {"complex2x2_t tmp2;", "MULC(tmp2.re,tmp2.im,arg1.re,arg1.im,arg0.re,arg0.im);", "return tmp2;"},
       {"complex2x2_t"}},
      {"mul 1x3 row by mat3", "f(a,b)=a*b\n", {Re(1, 3), Re(3, 3)}, "vec3 f ( vec3 arg0 , mat3 arg1 )",
       {"vec3 tmp2;",
        "tmp2[0] = 0.0;", "MADDR(tmp2[0],arg0[0],arg1[0][0]);", "MADDR(tmp2[0],arg0[1],arg1[1][0]);",
        "MADDR(tmp2[0],arg0[2],arg1[2][0]);",
        "tmp2[1] = 0.0;", "MADDR(tmp2[1],arg0[0],arg1[0][1]);", "MADDR(tmp2[1],arg0[1],arg1[1][1]);",
        "MADDR(tmp2[1],arg0[2],arg1[2][1]);",
        "tmp2[2] = 0.0;", "MADDR(tmp2[2],arg0[0],arg1[0][2]);", "MADDR(tmp2[2],arg0[1],arg1[1][2]);",
        "MADDR(tmp2[2],arg0[2],arg1[2][2]);",
        "return tmp2;"},
       {}},
      {"mul 1x3 row by 3x1 column: float result", "f(a,b)=a*b\n", {Re(1, 3), Re(3, 1)},
       "float f ( vec3 arg0 , real3x1_t arg1 )",
       {"float tmp2;", "tmp2 = 0.0;", "MADDR(tmp2,arg0[0],arg1[0]);", "MADDR(tmp2,arg0[1],arg1[1]);",
        "MADDR(tmp2,arg0[2],arg1[2]);", "return tmp2;"},
       {"real3x1_t"}},
      {"mul 2x3 by 3x2: flat operands, [i][j] result", "f(a,b)=a*b\n", {Re(2, 3), Re(3, 2)},
       "mat2 f ( real2x3_t arg0 , real3x2_t arg1 )",
       {"mat2 tmp2;",
        "tmp2[0][0] = 0.0;", "MADDR(tmp2[0][0],arg0[0],arg1[0]);", "MADDR(tmp2[0][0],arg0[1],arg1[2]);",
        "MADDR(tmp2[0][0],arg0[2],arg1[4]);",
        "tmp2[0][1] = 0.0;", "MADDR(tmp2[0][1],arg0[0],arg1[1]);", "MADDR(tmp2[0][1],arg0[1],arg1[3]);",
        "MADDR(tmp2[0][1],arg0[2],arg1[5]);",
        "tmp2[1][0] = 0.0;", "MADDR(tmp2[1][0],arg0[3],arg1[0]);", "MADDR(tmp2[1][0],arg0[4],arg1[2]);",
        "MADDR(tmp2[1][0],arg0[5],arg1[4]);",
        "tmp2[1][1] = 0.0;", "MADDR(tmp2[1][1],arg0[3],arg1[1]);", "MADDR(tmp2[1][1],arg0[4],arg1[3]);",
        "MADDR(tmp2[1][1],arg0[5],arg1[5]);",
        "return tmp2;"},
       {"real2x3_t", "real3x2_t"}},
      {"mul 3x1 column by 1x2 row: outer product", "f(a,b)=a*b\n", {Re(3, 1), Re(1, 2)},
       "real3x2_t f ( real3x1_t arg0 , vec2 arg1 )",
       {"real3x2_t tmp2;",
        "tmp2[0] = 0.0;", "MADDR(tmp2[0],arg0[0],arg1[0]);",
        "tmp2[1] = 0.0;", "MADDR(tmp2[1],arg0[0],arg1[1]);",
        "tmp2[2] = 0.0;", "MADDR(tmp2[2],arg0[1],arg1[0]);",
        "tmp2[3] = 0.0;", "MADDR(tmp2[3],arg0[1],arg1[1]);",
        "tmp2[4] = 0.0;", "MADDR(tmp2[4],arg0[2],arg1[0]);",
        "tmp2[5] = 0.0;", "MADDR(tmp2[5],arg0[2],arg1[1]);",
        "return tmp2;"},
       {"real3x1_t", "real3x2_t"}},
      {"mul mat3 by 3x1 column", "f(a,b)=a*b\n", {Re(3, 3), Re(3, 1)}, "real3x1_t f ( mat3 arg0 , real3x1_t arg1 )",
       {"real3x1_t tmp2;",
        "tmp2[0] = 0.0;", "MADDR(tmp2[0],arg0[0][0],arg1[0]);", "MADDR(tmp2[0],arg0[0][1],arg1[1]);",
        "MADDR(tmp2[0],arg0[0][2],arg1[2]);",
        "tmp2[1] = 0.0;", "MADDR(tmp2[1],arg0[1][0],arg1[0]);", "MADDR(tmp2[1],arg0[1][1],arg1[1]);",
        "MADDR(tmp2[1],arg0[1][2],arg1[2]);",
        "tmp2[2] = 0.0;", "MADDR(tmp2[2],arg0[2][0],arg1[0]);", "MADDR(tmp2[2],arg0[2][1],arg1[1]);",
        "MADDR(tmp2[2],arg0[2][2],arg1[2]);",
        "return tmp2;"},
       {"real3x1_t"}},
      {"mul mat2 by 2x3: native and flat operands", "f(a,b)=a*b\n", {Re(2, 2), Re(2, 3)},
       "real2x3_t f ( mat2 arg0 , real2x3_t arg1 )",
       {"real2x3_t tmp2;",
        "tmp2[0] = 0.0;", "MADDR(tmp2[0],arg0[0][0],arg1[0]);", "MADDR(tmp2[0],arg0[0][1],arg1[3]);",
        "tmp2[1] = 0.0;", "MADDR(tmp2[1],arg0[0][0],arg1[1]);", "MADDR(tmp2[1],arg0[0][1],arg1[4]);",
        "tmp2[2] = 0.0;", "MADDR(tmp2[2],arg0[0][0],arg1[2]);", "MADDR(tmp2[2],arg0[0][1],arg1[5]);",
        "tmp2[3] = 0.0;", "MADDR(tmp2[3],arg0[1][0],arg1[0]);", "MADDR(tmp2[3],arg0[1][1],arg1[3]);",
        "tmp2[4] = 0.0;", "MADDR(tmp2[4],arg0[1][0],arg1[1]);", "MADDR(tmp2[4],arg0[1][1],arg1[4]);",
        "tmp2[5] = 0.0;", "MADDR(tmp2[5],arg0[1][0],arg1[2]);", "MADDR(tmp2[5],arg0[1][1],arg1[5]);",
        "return tmp2;"},
       {"real2x3_t"}},
      {"mul complex 1x2 row by complex mat2", "f(a,b)=a*b\n", {Cx(1, 2), Cx(2, 2)},
       "complex2_t f ( complex2_t arg0 , complex2x2_t arg1 )",
       {"complex2_t tmp2;",
        "tmp2.re[0] = 0.0;", "tmp2.im[0] = 0.0;",
        "MADDC(tmp2.re[0],tmp2.im[0],arg0.re[0],arg0.im[0],arg1.re[0][0],arg1.im[0][0]);",
        "MADDC(tmp2.re[0],tmp2.im[0],arg0.re[1],arg0.im[1],arg1.re[1][0],arg1.im[1][0]);",
        "tmp2.re[1] = 0.0;", "tmp2.im[1] = 0.0;",
        "MADDC(tmp2.re[1],tmp2.im[1],arg0.re[0],arg0.im[0],arg1.re[0][1],arg1.im[0][1]);",
        "MADDC(tmp2.re[1],tmp2.im[1],arg0.re[1],arg0.im[1],arg1.re[1][1],arg1.im[1][1]);",
        "return tmp2;"},
       {"complex2_t", "complex2x2_t"}},
      {"mul real 1x2 row by complex mat2", "f(a,b)=a*b\n", {Re(1, 2), Cx(2, 2)},
       "complex2_t f ( vec2 arg0 , complex2x2_t arg1 )",
       {"complex2_t tmp2;",
        "tmp2.re[0] = 0.0;", "tmp2.im[0] = 0.0;",
        "MADDCRC(tmp2.re[0],tmp2.im[0],arg0[0],arg1.re[0][0],arg1.im[0][0]);",
        "MADDCRC(tmp2.re[0],tmp2.im[0],arg0[1],arg1.re[1][0],arg1.im[1][0]);",
        "tmp2.re[1] = 0.0;", "tmp2.im[1] = 0.0;",
        "MADDCRC(tmp2.re[1],tmp2.im[1],arg0[0],arg1.re[0][1],arg1.im[0][1]);",
        "MADDCRC(tmp2.re[1],tmp2.im[1],arg0[1],arg1.re[1][1],arg1.im[1][1]);",
        "return tmp2;"},
       {"complex2x2_t", "complex2_t"}},
      {"mul complex 2x1 column by real 1x2 row", "f(a,b)=a*b\n", {Cx(2, 1), Re(1, 2)},
       "complex2x2_t f ( complex2x1_t arg0 , vec2 arg1 )",
       {"complex2x2_t tmp2;",
        "tmp2.re[0][0] = 0.0;", "tmp2.im[0][0] = 0.0;",
        "MADDCCR(tmp2.re[0][0],tmp2.im[0][0],arg0.re[0],arg0.im[0],arg1[0]);",
        "tmp2.re[0][1] = 0.0;", "tmp2.im[0][1] = 0.0;",
        "MADDCCR(tmp2.re[0][1],tmp2.im[0][1],arg0.re[0],arg0.im[0],arg1[1]);",
        "tmp2.re[1][0] = 0.0;", "tmp2.im[1][0] = 0.0;",
        "MADDCCR(tmp2.re[1][0],tmp2.im[1][0],arg0.re[1],arg0.im[1],arg1[0]);",
        "tmp2.re[1][1] = 0.0;", "tmp2.im[1][1] = 0.0;",
        "MADDCCR(tmp2.re[1][1],tmp2.im[1][1],arg0.re[1],arg0.im[1],arg1[1]);",
        "return tmp2;"},
       {"complex2x1_t", "complex2x2_t"}},
  });
}

// Whether division is whole or per element depends on the operand pair. Complex vec2 by complex
// vec2 is one DIVC, but complex mat2 by complex mat2 is four. A real scalar divisor keeps a
// complex matrix whole, while a complex scalar dividend over a real mat2 is split.
TEST_F(TranslateFunctions, Division) {
  Check({
      {"div real scalars", "f(a,b)=a/b\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "DIVR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"div real mat2 by real mat2 whole", "f(a,b)=a/b\n", {Re(2, 2), Re(2, 2)}, "mat2 f ( mat2 arg0 , mat2 arg1 )",
       {"mat2 tmp2;", "DIVR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"div real 3x1 by scalar per element", "f(a,b)=a/b\n", {Re(3, 1), S}, "real3x1_t f ( real3x1_t arg0 , float arg1 )",
       {"real3x1_t tmp2;", "DIVR(tmp2[0],arg0[0],arg1);", "DIVR(tmp2[1],arg0[1],arg1);", "DIVR(tmp2[2],arg0[2],arg1);",
        "return tmp2;"},
       {"real3x1_t"}},
      {"div complex vec2 by complex vec2 whole", "f(a,b)=a/b\n", {Cx(1, 2), Cx(1, 2)},
       "complex2_t f ( complex2_t arg0 , complex2_t arg1 )",
       {"complex2_t tmp2;", "DIVC(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1.re,arg1.im);", "return tmp2;"},
       {"complex2_t"}},
      {"div complex mat2 by complex mat2 per element", "f(a,b)=a/b\n", {Cx(2, 2), Cx(2, 2)},
       "complex2x2_t f ( complex2x2_t arg0 , complex2x2_t arg1 )",
       {"complex2x2_t tmp2;",
        "DIVC(tmp2.re[0][0],tmp2.im[0][0],arg0.re[0][0],arg0.im[0][0],arg1.re[0][0],arg1.im[0][0]);",
        "DIVC(tmp2.re[0][1],tmp2.im[0][1],arg0.re[0][1],arg0.im[0][1],arg1.re[0][1],arg1.im[0][1]);",
        "DIVC(tmp2.re[1][0],tmp2.im[1][0],arg0.re[1][0],arg0.im[1][0],arg1.re[1][0],arg1.im[1][0]);",
        "DIVC(tmp2.re[1][1],tmp2.im[1][1],arg0.re[1][1],arg0.im[1][1],arg1.re[1][1],arg1.im[1][1]);",
        "return tmp2;"},
       {"complex2x2_t"}},
      {"div complex scalar by real mat2 per element", "f(a,b)=a/b\n", {Z, Re(2, 2)},
       "complex2x2_t f ( complex_t arg0 , mat2 arg1 )",
       {"complex2x2_t tmp2;", "DIVCCR(tmp2.re[0][0],tmp2.im[0][0],arg0.re,arg0.im,arg1[0][0]);",
        "DIVCCR(tmp2.re[0][1],tmp2.im[0][1],arg0.re,arg0.im,arg1[0][1]);",
        "DIVCCR(tmp2.re[1][0],tmp2.im[1][0],arg0.re,arg0.im,arg1[1][0]);",
        "DIVCCR(tmp2.re[1][1],tmp2.im[1][1],arg0.re,arg0.im,arg1[1][1]);", "return tmp2;"},
       {"complex_t", "complex2x2_t"}},
      {"div real scalar by complex mat2 per element", "f(a,b)=a/b\n", {S, Cx(2, 2)},
       "complex2x2_t f ( float arg0 , complex2x2_t arg1 )",
       {"complex2x2_t tmp2;", "DIVCRC(tmp2.re[0][0],tmp2.im[0][0],arg0,arg1.re[0][0],arg1.im[0][0]);",
        "DIVCRC(tmp2.re[0][1],tmp2.im[0][1],arg0,arg1.re[0][1],arg1.im[0][1]);",
        "DIVCRC(tmp2.re[1][0],tmp2.im[1][0],arg0,arg1.re[1][0],arg1.im[1][0]);",
        "DIVCRC(tmp2.re[1][1],tmp2.im[1][1],arg0,arg1.re[1][1],arg1.im[1][1]);", "return tmp2;"},
       {"complex2x2_t"}},
      {"div complex mat2 by real scalar whole", "f(a,b)=a/b\n", {Cx(2, 2), S},
       "complex2x2_t f ( complex2x2_t arg0 , float arg1 )",
       {"complex2x2_t tmp2;", "DIVCCR(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex2x2_t"}},
      {"div real mat2 by complex scalar whole", "f(a,b)=a/b\n", {Re(2, 2), Z},
       "complex2x2_t f ( mat2 arg0 , complex_t arg1 )",
       {"complex2x2_t tmp2;", "DIVCRC(tmp2.re,tmp2.im,arg0,arg1.re,arg1.im);", "return tmp2;"},
       {"complex_t", "complex2x2_t"}},
      {"div complex vec3 by real scalar whole", "f(a,b)=a/b\n", {Cx(1, 3), S},
       "complex3_t f ( complex3_t arg0 , float arg1 )",
       {"complex3_t tmp2;", "DIVCCR(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex3_t"}},
      {"div complex 1x5 by complex scalar per element", "f(a,b)=a/b\n", {Cx(1, 5), Z},
       "complex5_t f ( complex5_t arg0 , complex_t arg1 )",
       {"complex5_t tmp2;", "DIVC(tmp2.re[0],tmp2.im[0],arg0.re[0],arg0.im[0],arg1.re,arg1.im);",
        "DIVC(tmp2.re[1],tmp2.im[1],arg0.re[1],arg0.im[1],arg1.re,arg1.im);",
        "DIVC(tmp2.re[2],tmp2.im[2],arg0.re[2],arg0.im[2],arg1.re,arg1.im);",
        "DIVC(tmp2.re[3],tmp2.im[3],arg0.re[3],arg0.im[3],arg1.re,arg1.im);",
        "DIVC(tmp2.re[4],tmp2.im[4],arg0.re[4],arg0.im[4],arg1.re,arg1.im);", "return tmp2;"},
       {"complex5_t", "complex_t"}},
  });
}

// A real vector raised to a real scalar first copies the scalar into a vec2 temporary (tmp2), then
// calls POW on the two vectors into tmp3. A complex base with a real exponent uses POWCCR, which
// is split per element for a mat2 just as the real POW is.
TEST_F(TranslateFunctions, PowersAndArcTangents) {
  Check({
      {"pow real scalars", "f(a,b)=a^b\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "POW(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"pow two vec3 whole", "f(a,b)=pow(a,b)\n", {Re(1, 3), Re(1, 3)}, "vec3 f ( vec3 arg0 , vec3 arg1 )",
       {"vec3 tmp2;", "POW(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"pow two mat2 per element", "f(a,b)=a^b\n", {Re(2, 2), Re(2, 2)}, "mat2 f ( mat2 arg0 , mat2 arg1 )",
       {"mat2 tmp2;", "POW(tmp2[0][0],arg0[0][0],arg1[0][0]);", "POW(tmp2[0][1],arg0[0][1],arg1[0][1]);",
        "POW(tmp2[1][0],arg0[1][0],arg1[1][0]);", "POW(tmp2[1][1],arg0[1][1],arg1[1][1]);", "return tmp2;"},
       {}},
      {"pow two 3x1 per element", "f(a,b)=a^b\n", {Re(3, 1), Re(3, 1)}, "real3x1_t f ( real3x1_t arg0 , real3x1_t arg1 )",
       {"real3x1_t tmp2;", "POW(tmp2[0],arg0[0],arg1[0]);", "POW(tmp2[1],arg0[1],arg1[1]);",
        "POW(tmp2[2],arg0[2],arg1[2]);", "return tmp2;"},
       {"real3x1_t"}},
      {"pow vec2 by scalar: the scalar is expanded first", "f(a,b)=a^b\n", {Re(1, 2), S},
       "vec2 f ( vec2 arg0 , float arg1 )",
       {"vec2 tmp2;", "tmp2[0] = arg1;", "tmp2[1] = arg1;", "vec2 tmp3;", "POW(tmp3,arg0,tmp2);", "return tmp3;"}, {}},
      {"pow complex scalar by real scalar", "f(a,b)=a^b\n", {Z, S}, "complex_t f ( complex_t arg0 , float arg1 )",
       {"complex_t tmp2;", "POWCCR(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex_t"}},
      {"pow complex vec2 by real vec2 whole", "f(a,b)=a^b\n", {Cx(1, 2), Re(1, 2)},
       "complex2_t f ( complex2_t arg0 , vec2 arg1 )",
       {"complex2_t tmp2;", "POWCCR(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex2_t"}},
      {"pow complex mat2 by real mat2 per element", "f(a,b)=a^b\n", {Cx(2, 2), Re(2, 2)},
       "complex2x2_t f ( complex2x2_t arg0 , mat2 arg1 )",
       {"complex2x2_t tmp2;", "POWCCR(tmp2.re[0][0],tmp2.im[0][0],arg0.re[0][0],arg0.im[0][0],arg1[0][0]);",
        "POWCCR(tmp2.re[0][1],tmp2.im[0][1],arg0.re[0][1],arg0.im[0][1],arg1[0][1]);",
        "POWCCR(tmp2.re[1][0],tmp2.im[1][0],arg0.re[1][0],arg0.im[1][0],arg1[1][0]);",
        "POWCCR(tmp2.re[1][1],tmp2.im[1][1],arg0.re[1][1],arg0.im[1][1],arg1[1][1]);", "return tmp2;"},
       {"complex2x2_t"}},
      {"atan2 real scalars", "f(a,b)=atan2(a,b)\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "ATAN2(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"atan2 two vec4 whole", "f(a,b)=atan2(a,b)\n", {Re(1, 4), Re(1, 4)}, "vec4 f ( vec4 arg0 , vec4 arg1 )",
       {"vec4 tmp2;", "ATAN2(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"atan2 two mat2 per element", "f(a,b)=atan2(a,b)\n", {Re(2, 2), Re(2, 2)}, "mat2 f ( mat2 arg0 , mat2 arg1 )",
       {"mat2 tmp2;", "ATAN2(tmp2[0][0],arg0[0][0],arg1[0][0]);", "ATAN2(tmp2[0][1],arg0[0][1],arg1[0][1]);",
        "ATAN2(tmp2[1][0],arg0[1][0],arg1[1][0]);", "ATAN2(tmp2[1][1],arg0[1][1],arg1[1][1]);", "return tmp2;"},
       {}},
      {"atan2 two 1x5 per element", "f(a,b)=atan2(a,b)\n", {Re(1, 5), Re(1, 5)},
       "real5_t f ( real5_t arg0 , real5_t arg1 )",
       {"real5_t tmp2;", "ATAN2(tmp2[0],arg0[0],arg1[0]);", "ATAN2(tmp2[1],arg0[1],arg1[1]);",
        "ATAN2(tmp2[2],arg0[2],arg1[2]);", "ATAN2(tmp2[3],arg0[3],arg1[3]);", "ATAN2(tmp2[4],arg0[4],arg1[4]);",
        "return tmp2;"},
       {"real5_t"}},
  });
}

// Real min and max take even a native vec2 element by element. A complex scalar paired with a real
// vector is first copied into a complex vector and then combined with MINCCR per element. A real
// scalar paired with a complex vector becomes a complex vector with zero imaginary parts, so the
// all-complex MAXC is used.
TEST_F(TranslateFunctions, MinimumAndMaximum) {
  Check({
      {"min real scalars", "f(a,b)=min(a,b)\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "MINR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"min two vec2 per element", "f(a,b)=min(a,b)\n", {Re(1, 2), Re(1, 2)}, "vec2 f ( vec2 arg0 , vec2 arg1 )",
       {"vec2 tmp2;", "MINR(tmp2[0],arg0[0],arg1[0]);", "MINR(tmp2[1],arg0[1],arg1[1]);", "return tmp2;"}, {}},
      {"max two mat2 per element", "f(a,b)=max(a,b)\n", {Re(2, 2), Re(2, 2)}, "mat2 f ( mat2 arg0 , mat2 arg1 )",
       {"mat2 tmp2;", "MAXR(tmp2[0][0],arg0[0][0],arg1[0][0]);", "MAXR(tmp2[0][1],arg0[0][1],arg1[0][1]);",
        "MAXR(tmp2[1][0],arg0[1][0],arg1[1][0]);", "MAXR(tmp2[1][1],arg0[1][1],arg1[1][1]);", "return tmp2;"},
       {}},
      {"max two 3x1 per element", "f(a,b)=max(a,b)\n", {Re(3, 1), Re(3, 1)},
       "real3x1_t f ( real3x1_t arg0 , real3x1_t arg1 )",
       {"real3x1_t tmp2;", "MAXR(tmp2[0],arg0[0],arg1[0]);", "MAXR(tmp2[1],arg0[1],arg1[1]);",
        "MAXR(tmp2[2],arg0[2],arg1[2]);", "return tmp2;"},
       {"real3x1_t"}},
      {"max complex scalars", "f(a,b)=max(a,b)\n", {Z, Z}, "complex_t f ( complex_t arg0 , complex_t arg1 )",
       {"complex_t tmp2;", "MAXC(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1.re,arg1.im);", "return tmp2;"}, {"complex_t"}},
      {"max complex and real scalars", "f(a,b)=max(a,b)\n", {Z, S}, "complex_t f ( complex_t arg0 , float arg1 )",
       {"complex_t tmp2;", "MAXCCR(tmp2.re,tmp2.im,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex_t"}},
      {"min real and complex scalars", "f(a,b)=min(a,b)\n", {S, Z}, "complex_t f ( float arg0 , complex_t arg1 )",
       {"complex_t tmp2;", "MINCRC(tmp2.re,tmp2.im,arg0,arg1.re,arg1.im);", "return tmp2;"}, {"complex_t"}},
      {"min two complex vec2 per element", "f(a,b)=min(a,b)\n", {Cx(1, 2), Cx(1, 2)},
       "complex2_t f ( complex2_t arg0 , complex2_t arg1 )",
       {"complex2_t tmp2;", "MINC(tmp2.re[0],tmp2.im[0],arg0.re[0],arg0.im[0],arg1.re[0],arg1.im[0]);",
        "MINC(tmp2.re[1],tmp2.im[1],arg0.re[1],arg0.im[1],arg1.re[1],arg1.im[1]);", "return tmp2;"},
       {"complex2_t"}},
      {"min complex scalar and real vec2: complex copies", "f(a,b)=min(a,b)\n", {Z, Re(1, 2)},
       "complex2_t f ( complex_t arg0 , vec2 arg1 )",
       {"complex2_t tmp2;", "tmp2.re[0] = arg0.re;", "tmp2.im[0] = arg0.im;", "tmp2.re[1] = arg0.re;",
        "tmp2.im[1] = arg0.im;", "complex2_t tmp3;", "MINCCR(tmp3.re[0],tmp3.im[0],tmp2.re[0],tmp2.im[0],arg1[0]);",
        "MINCCR(tmp3.re[1],tmp3.im[1],tmp2.re[1],tmp2.im[1],arg1[1]);", "return tmp3;"},
       {"complex_t", "complex2_t"}},
      {"max real scalar and complex vec2: real into complex copies", "f(a,b)=max(a,b)\n", {S, Cx(1, 2)},
       "complex2_t f ( float arg0 , complex2_t arg1 )",
       {"complex2_t tmp2;", "tmp2.re[0] = arg0;", "tmp2.im[0] = 0;", "tmp2.re[1] = arg0;", "tmp2.im[1] = 0;",
        "complex2_t tmp3;", "MAXC(tmp3.re[0],tmp3.im[0],tmp2.re[0],tmp2.im[0],arg1.re[0],arg1.im[0]);",
        "MAXC(tmp3.re[1],tmp3.im[1],tmp2.re[1],tmp2.im[1],arg1.re[1],arg1.im[1]);", "return tmp3;"},
       {"complex2_t"}},
  });
}

// Greater-than is emitted as LT and less-or-equal as GE, both with the operands swapped, so two
// families cover four operators. Comparisons give a real result even for complex operands, and a
// scalar compared with a vector is first expanded into a vector temporary.
TEST_F(TranslateFunctions, Comparisons) {
  Check({
      {"eq real scalars", "f(a,b)=eq(a,b)\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "EQR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"lt of two vec2 per element", "f(a,b)=a<b\n", {Re(1, 2), Re(1, 2)}, "vec2 f ( vec2 arg0 , vec2 arg1 )",
       {"vec2 tmp2;", "LTR(tmp2[0],arg0[0],arg1[0]);", "LTR(tmp2[1],arg0[1],arg1[1]);", "return tmp2;"}, {}},
      {"eq of two vec4 per element", "f(a,b)=eq(a,b)\n", {Re(1, 4), Re(1, 4)}, "vec4 f ( vec4 arg0 , vec4 arg1 )",
       {"vec4 tmp2;", "EQR(tmp2[0],arg0[0],arg1[0]);", "EQR(tmp2[1],arg0[1],arg1[1]);",
        "EQR(tmp2[2],arg0[2],arg1[2]);", "EQR(tmp2[3],arg0[3],arg1[3]);", "return tmp2;"},
       {}},
      {"greater than is lt with the operands swapped", "f(a,b)=a>b\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "LTR(tmp2,arg1,arg0);", "return tmp2;"}, {}},
      {"less or equal is ge with the operands swapped", "f(a,b)=a<=b\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2;", "GER(tmp2,arg1,arg0);", "return tmp2;"}, {}},
      {"ge of two mat2 per element", "f(a,b)=a>=b\n", {Re(2, 2), Re(2, 2)}, "mat2 f ( mat2 arg0 , mat2 arg1 )",
       {"mat2 tmp2;", "GER(tmp2[0][0],arg0[0][0],arg1[0][0]);", "GER(tmp2[0][1],arg0[0][1],arg1[0][1]);",
        "GER(tmp2[1][0],arg0[1][0],arg1[1][0]);", "GER(tmp2[1][1],arg0[1][1],arg1[1][1]);", "return tmp2;"},
       {}},
      {"ge of two 3x1 per element", "f(a,b)=ge(a,b)\n", {Re(3, 1), Re(3, 1)},
       "real3x1_t f ( real3x1_t arg0 , real3x1_t arg1 )",
       {"real3x1_t tmp2;", "GER(tmp2[0],arg0[0],arg1[0]);", "GER(tmp2[1],arg0[1],arg1[1]);",
        "GER(tmp2[2],arg0[2],arg1[2]);", "return tmp2;"},
       {"real3x1_t"}},
      {"eq complex scalars: real result", "f(a,b)=eq(a,b)\n", {Z, Z}, "float f ( complex_t arg0 , complex_t arg1 )",
       {"float tmp2;", "EQC(tmp2,arg0.re,arg0.im,arg1.re,arg1.im);", "return tmp2;"}, {"complex_t"}},
      {"lt real and complex scalars", "f(a,b)=a<b\n", {S, Z}, "float f ( float arg0 , complex_t arg1 )",
       {"float tmp2;", "LTCRC(tmp2,arg0,arg1.re,arg1.im);", "return tmp2;"}, {"complex_t"}},
      {"ge complex and real scalars", "f(a,b)=ge(a,b)\n", {Z, S}, "float f ( complex_t arg0 , float arg1 )",
       {"float tmp2;", "GECCR(tmp2,arg0.re,arg0.im,arg1);", "return tmp2;"}, {"complex_t"}},
      {"eq two complex vec2 per element: real vec2 result", "f(a,b)=eq(a,b)\n", {Cx(1, 2), Cx(1, 2)},
       "vec2 f ( complex2_t arg0 , complex2_t arg1 )",
       {"vec2 tmp2;", "EQC(tmp2[0],arg0.re[0],arg0.im[0],arg1.re[0],arg1.im[0]);",
        "EQC(tmp2[1],arg0.re[1],arg0.im[1],arg1.re[1],arg1.im[1]);", "return tmp2;"},
       {"complex2_t"}},
      {"lt scalar and vec2: expansion then per element", "f(a,b)=a<b\n", {S, Re(1, 2)},
       "vec2 f ( float arg0 , vec2 arg1 )",
       {"vec2 tmp2;", "tmp2[0] = arg0;", "tmp2[1] = arg0;", "vec2 tmp3;", "LTR(tmp3[0],tmp2[0],arg1[0]);",
        "LTR(tmp3[1],tmp2[1],arg1[1]);", "return tmp3;"},
       {}},
  });
}

// Only two real native vectors give a single DOTR. Arrays and any complex operand instead zero the
// result and add one MADD term per element, zeroing both members when the result is complex. The
// result type is defined after the argument types, e.g. complex_t after complex3_t.
TEST_F(TranslateFunctions, DotProducts) {
  Check({
      {"dot two real vec3: one DOTR", "f(a,b)=dot(a,b)\n", {Re(1, 3), Re(1, 3)}, "float f ( vec3 arg0 , vec3 arg1 )",
       {"float tmp2;", "DOTR(tmp2,arg0,arg1);", "return tmp2;"}, {}},
      {"dot two real 1x5 arrays: zero and MADDR", "f(a,b)=dot(a,b)\n", {Re(1, 5), Re(1, 5)},
       "float f ( real5_t arg0 , real5_t arg1 )",
       {"float tmp2;", "tmp2 = 0.0;", "MADDR(tmp2,arg0[0],arg1[0]);", "MADDR(tmp2,arg0[1],arg1[1]);",
        "MADDR(tmp2,arg0[2],arg1[2]);", "MADDR(tmp2,arg0[3],arg1[3]);", "MADDR(tmp2,arg0[4],arg1[4]);",
        "return tmp2;"},
       {"real5_t"}},
      {"dot two complex 1x3: zeroes and three MADDC", "f(a,b)=dot(a,b)\n", {Cx(1, 3), Cx(1, 3)},
       "complex_t f ( complex3_t arg0 , complex3_t arg1 )",
       {"complex_t tmp2;", "tmp2.re = 0.0;", "tmp2.im = 0.0;",
        "MADDC(tmp2.re,tmp2.im,arg0.re[0],arg0.im[0],arg1.re[0],arg1.im[0]);",
        "MADDC(tmp2.re,tmp2.im,arg0.re[1],arg0.im[1],arg1.re[1],arg1.im[1]);",
        "MADDC(tmp2.re,tmp2.im,arg0.re[2],arg0.im[2],arg1.re[2],arg1.im[2]);", "return tmp2;"},
       {"complex3_t", "complex_t"}},
      {"dot real and complex 1x2", "f(a,b)=dot(a,b)\n", {Re(1, 2), Cx(1, 2)},
       "complex_t f ( vec2 arg0 , complex2_t arg1 )",
       {"complex_t tmp2;", "tmp2.re = 0.0;", "tmp2.im = 0.0;", "MADDCRC(tmp2.re,tmp2.im,arg0[0],arg1.re[0],arg1.im[0]);",
        "MADDCRC(tmp2.re,tmp2.im,arg0[1],arg1.re[1],arg1.im[1]);", "return tmp2;"},
       {"complex2_t", "complex_t"}},
      {"dot complex and real 1x5", "f(a,b)=dot(a,b)\n", {Cx(1, 5), Re(1, 5)},
       "complex_t f ( complex5_t arg0 , real5_t arg1 )",
       {"complex_t tmp2;", "tmp2.re = 0.0;", "tmp2.im = 0.0;",
        "MADDCCR(tmp2.re,tmp2.im,arg0.re[0],arg0.im[0],arg1[0]);",
        "MADDCCR(tmp2.re,tmp2.im,arg0.re[1],arg0.im[1],arg1[1]);",
        "MADDCCR(tmp2.re,tmp2.im,arg0.re[2],arg0.im[2],arg1[2]);",
        "MADDCCR(tmp2.re,tmp2.im,arg0.re[3],arg0.im[3],arg1[3]);",
        "MADDCCR(tmp2.re,tmp2.im,arg0.re[4],arg0.im[4],arg1[4]);", "return tmp2;"},
       {"complex5_t", "real5_t", "complex_t"}},
  });
}

/* Literals, indexing, variables and calls: the walker's own values. */
TEST_F(TranslateFunctions, LiteralsIndexingAndCalls) {
  // Constants become const temporaries printed with six decimals, and literal elements are copied
  // one by one, a real element into a complex one with a zero imaginary part. Indices count from 1
  // with the column first: m[3;2] on a 2x3 is row 1, column 2 counted from 0, i.e. arg0[1*3+2] =
  // arg0[5], and m[;1] copies the first row. Variables are folded in as constants, and user and
  // standard functions are expanded inline.
  Check({
      {"a single parameter: only the return line", "f(x)=x\n", {S}, "float f ( float arg0 )", {"return arg0;"}, {}},
      {"a single matrix parameter", "f(m)=m\n", {Re(2, 3)}, "real2x3_t f ( real2x3_t arg0 )", {"return arg0;"},
       {"real2x3_t"}},
      {"real matrix literal", "f(x)={x,1;2,x}\n", {S}, "mat2 f ( float arg0 )",
       {"const float tmp1 = 1.000000;", "const float tmp2 = 2.000000;", "mat2 tmp3;", "tmp3[0][0] = arg0;",
        "tmp3[0][1] = tmp1;", "tmp3[1][0] = tmp2;", "tmp3[1][1] = arg0;", "return tmp3;"},
       {}},
      {"complex row literal: real and complex elements", "f(x)={x,2i}\n", {S}, "complex2_t f ( float arg0 )",
       {"const complex_t tmp1 = complex_t(0.0,2.000000);", "complex2_t tmp2;", "tmp2.re[0] = arg0;", "tmp2.im[0] = 0;",
        "tmp2.re[1] = tmp1.re;", "tmp2.im[1] = tmp1.im;", "return tmp2;"},
       {"complex_t", "complex2_t"}},
      {"column literal", "f(x)={x;x;x}\n", {S}, "real3x1_t f ( float arg0 )",
       {"real3x1_t tmp1;", "tmp1[0] = arg0;", "tmp1[1] = arg0;", "tmp1[2] = arg0;", "return tmp1;"}, {"real3x1_t"}},
      {"index of a vec3", "f(v)=v[2]\n", {Re(1, 3)}, "float f ( vec3 arg0 )",
       {"float tmp1;", "tmp1 = arg0[1];", "return tmp1;"}, {}},
      {"index of a 2x3 matrix", "f(m)=m[3;2]\n", {Re(2, 3)}, "float f ( real2x3_t arg0 )",
       {"float tmp1;", "tmp1 = arg0[5];", "return tmp1;"}, {"real2x3_t"}},
      {"first row of a mat3", "f(m)=m[;1]\n", {Re(3, 3)}, "vec3 f ( mat3 arg0 )",
       {"vec3 tmp1;", "tmp1[0] = arg0[0][0];", "tmp1[1] = arg0[0][1];", "tmp1[2] = arg0[0][2];", "return tmp1;"}, {}},
      {"index of a complex vec3", "f(v)=v[1]\n", {Cx(1, 3)}, "complex_t f ( complex3_t arg0 )",
       {"complex_t tmp1;", "tmp1.re = arg0.re[0];", "tmp1.im = arg0.im[0];", "return tmp1;"},
       {"complex3_t", "complex_t"}},
      {"a variable is expanded where it is used", "k=3\nf(x)=x*k\n", {S}, "float f ( float arg0 )",
       {"const float tmp1 = 3.000000;", "float tmp2;", "MULR(tmp2,arg0,tmp1);", "return tmp2;"}, {}},
      {"a user function is called inline", "sq(t)=t*t\nf(x)=sq(x)+1\n", {S}, "float f ( float arg0 )",
       {"float tmp1;", "MULR(tmp1,arg0,arg0);", "const float tmp2 = 1.000000;", "float tmp3;", "ADDR(tmp3,tmp1,tmp2);",
        "return tmp3;"},
       {}},
      {"a standard definition with constant arguments", "f(x)=lerp(1,2,x)\n", {S}, "float f ( float arg0 )",
       {"const float tmp1 = 1.000000;", "const float tmp2 = 2.000000;", "const float tmp3 = 1.000000;",
        "float tmp4;", "SUBR(tmp4,tmp3,arg0);", "float tmp5;", "MULR(tmp5,tmp1,tmp4);", "float tmp6;",
        "MULR(tmp6,tmp2,arg0);", "float tmp7;", "ADDR(tmp7,tmp5,tmp6);", "return tmp7;"},
       {}},
      {"a function passed by name", "f(x)=deriv(sin,x)\n", {S}, "float f ( float arg0 )",
       {"const float tmp1 = 0.001000;", "float tmp2;", "ADDR(tmp2,arg0,tmp1);", "float tmp3;", "SIN(tmp3,tmp2);",
        "const float tmp4 = 0.001000;", "float tmp5;", "SUBR(tmp5,arg0,tmp4);", "float tmp6;", "SIN(tmp6,tmp5);",
        "float tmp7;", "SUBR(tmp7,tmp3,tmp6);", "const float tmp8 = 2.000000;", "const float tmp9 = 0.001000;",
        "float tmp10;", "MULR(tmp10,tmp8,tmp9);", "float tmp11;", "DIVR(tmp11,tmp7,tmp10);", "return tmp11;"},
       {}},
      {"three parameters of mixed kinds", "f(a,b,c)=a\n", {Z, Re(1, 6), Re(4, 4)},
       "complex_t f ( complex_t arg0 , real6_t arg1 , mat4 arg2 )", {"return arg0;"}, {"complex_t", "real6_t"}},
  });
}

/* ======== 4. Whole texts and the edges of the translation ======== */

TEST_F(TranslateText, FunctionWithoutParameters) {
  // With no parameters the temporaries start at tmp0, and the type block is printed even though it
  // is empty.
  ASSERT_TRUE(Define("f=2.5\n"));
  Translation t = Translate("f", {});
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_TRUE(SameLines("no parameters",
                        {"// ---- Type definitions ----", "// ---- End type definitions ----", "", "float f ( )", "{",
                         "const float tmp0 = 2.500000;", "return tmp0;", "}"},
                        t.text));
  // The constant 2.5 alone makes the result a real scalar.
  EXPECT_EQ(t.result, S);
}

TEST_F(TranslateText, TypeBlockIsPrintedWhenEveryTypeIsNative) {
  // x+1 uses only float, so the block holds its two marker lines and the blank line with nothing
  // between them.
  ASSERT_TRUE(Define("f(x)=x+1\n"));
  Translation t = Translate("f", {S});
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_TRUE(SameLines("all native",
                        {"// ---- Type definitions ----", "// ---- End type definitions ----", "",
                         "float f ( float arg0 )", "{", "const float tmp1 = 1.000000;", "float tmp2;",
                         "ADDR(tmp2,arg0,tmp1);", "return tmp2;", "}"},
                        t.text));
}

TEST_F(TranslateText, SingleParameterHasOnlyTheReturnLine) {
  // No temporary is declared when the result is the parameter itself; the body is the return line
  // alone.
  ASSERT_TRUE(Define("f(x)=x\n"));
  Translation t = Translate("f", {S});
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_TRUE(SameLines("single parameter",
                        {"// ---- Type definitions ----", "// ---- End type definitions ----", "",
                         "float f ( float arg0 )", "{", "return arg0;", "}"},
                        t.text));
}

/* Each non-native type is defined once, in order of first appearance: a
   real type as a #define of its storage, a complex one as a struct. */
TEST_F(TranslateText, TypeDefinitionsInOrderOfFirstAppearance) {
  // a*b is a real 2x3 times a complex 3x1, a product that gives a complex 2x1 through MADDCRC;
  // adding the complex 2x1 argument then goes per element. Argument types are defined in parameter
  // order, and the result type complex2x1_t appears only once because arg2 already defined it.
  // Three parameters put the first temporary at tmp3.
  ASSERT_TRUE(Define("f(a,b,c)=a*b+c\n"));
  Translation t = Translate("f", {Re(2, 3), Cx(3, 1), Cx(2, 1)});
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_TRUE(SameLines(
      "2x3 times complex 3x1 plus complex 2x1",
      {"// ---- Type definitions ----",
       "#ifndef __type_decl_real2x3_t", "#define __type_decl_real2x3_t", "#define real2x3_t float[6]",
       "#endif /* __type_decl_real2x3_t */",
       "#ifndef __type_decl_complex3x1_t", "#define __type_decl_complex3x1_t",
       "struct complex3x1_t{ float[3] re,im; };", "#endif /* __type_decl_complex3x1_t */",
       "#ifndef __type_decl_complex2x1_t", "#define __type_decl_complex2x1_t",
       "struct complex2x1_t{ float[2] re,im; };", "#endif /* __type_decl_complex2x1_t */",
       "// ---- End type definitions ----",
       "",
       "complex2x1_t f ( real2x3_t arg0 , complex3x1_t arg1 , complex2x1_t arg2 )",
       "{",
       "complex2x1_t tmp3;",
       "tmp3.re[0] = 0.0;", "tmp3.im[0] = 0.0;",
       "MADDCRC(tmp3.re[0],tmp3.im[0],arg0[0],arg1.re[0],arg1.im[0]);",
       "MADDCRC(tmp3.re[0],tmp3.im[0],arg0[1],arg1.re[1],arg1.im[1]);",
       "MADDCRC(tmp3.re[0],tmp3.im[0],arg0[2],arg1.re[2],arg1.im[2]);",
       "tmp3.re[1] = 0.0;", "tmp3.im[1] = 0.0;",
       "MADDCRC(tmp3.re[1],tmp3.im[1],arg0[3],arg1.re[0],arg1.im[0]);",
       "MADDCRC(tmp3.re[1],tmp3.im[1],arg0[4],arg1.re[1],arg1.im[1]);",
       "MADDCRC(tmp3.re[1],tmp3.im[1],arg0[5],arg1.re[2],arg1.im[2]);",
       "complex2x1_t tmp4;",
       "ADDC(tmp4.re[0],tmp4.im[0],tmp3.re[0],tmp3.im[0],arg2.re[0],arg2.im[0]);",
       "ADDC(tmp4.re[1],tmp4.im[1],tmp3.re[1],tmp3.im[1],arg2.re[1],arg2.im[1]);",
       "return tmp4;",
       "}"},
      t.text));
  EXPECT_EQ(t.result, Cx(2, 1));
}

TEST_F(TranslateText, NativeComplexShapesAreStructsOfNativeMembers) {
  // Complex shapes whose real storage is native become structs with mat2 or vec3 members, while a
  // real 5x5 is a #define of float[25].
  ASSERT_TRUE(Define("f(a,b,c)=a\n"));
  Translation t = Translate("f", {Cx(2, 2), Cx(1, 3), Re(5, 5)});
  ASSERT_EQ(t.code, 0) << t.err;
  // The block is cut from the start through the end marker and its blank line, so the function
  // part is left out of this comparison.
  std::string block = t.text.substr(0, t.text.find(kTypesEnd) + strlen(kTypesEnd));
  EXPECT_TRUE(SameLines("complex mat2, complex vec3, real 5x5",
                        {"// ---- Type definitions ----",
                         "#ifndef __type_decl_complex2x2_t", "#define __type_decl_complex2x2_t",
                         "struct complex2x2_t{ mat2 re,im; };", "#endif /* __type_decl_complex2x2_t */",
                         "#ifndef __type_decl_complex3_t", "#define __type_decl_complex3_t",
                         "struct complex3_t{ vec3 re,im; };", "#endif /* __type_decl_complex3_t */",
                         "#ifndef __type_decl_real5x5_t", "#define __type_decl_real5x5_t",
                         "#define real5x5_t float[25]", "#endif /* __type_decl_real5x5_t */",
                         "// ---- End type definitions ----", ""},
                        block));
}

/* Argument types: rows, columns and the complex flag are kept; the
   not-a-value bit is not part of a declared type. */
TEST_F(TranslateText, ArgumentTypesDropTheNotAValueBit) {
  ASSERT_TRUE(Define("f(x)=x\n"));
  // The argument carries the not-a-value bit, yet the header and the result type must be those of
  // the plain real scalar.
  Translation t = Translate("f", {S | CALC_NOT_VALUE});
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_EQ(FunctionPart(t.text), "float f ( float arg0 )\n{\nreturn arg0;\n}\n");
  EXPECT_EQ(t.result, S);
}

struct ConstRow {
  const char *text;
  const char *printed; /* nullptr: the rule decides (see below) */
};

/* A constant is printed with "%f" when that keeps its float value;
   otherwise as a float literal that keeps it (never 0.000000 for 1e-7). */
TEST_F(TranslateText, RealAndImaginaryConstants) {
  const std::vector<ConstRow> rows = {
      {"2", "2.000000"},      {"2.5", "2.500000"},    {"0.1", "0.100000"},
      {"0.001", "0.001000"},  {"1e-6", "0.000001"},   {"123456", "123456.000000"},
      {"1e20", "100000000000000000000.000000"},       {"16777217", "16777217.000000"},
      {"1e-7", nullptr},      {"5e-8", nullptr},      {"1e-30", nullptr},
      {"3.14159265358979", nullptr}, {"1.234567891", nullptr}, {"0.3333333333", nullptr},
      {"2.5e-5", nullptr},    {"123456.789", nullptr},
      /* Past what a float holds, or near its ends: never an integer
         literal; a finite constant that rounds to infinity as a float is
         written as infinity (GLSL 1.20 has no literal for it). */
      {"1e100", "(1.0/0.0)"}, {"1e300", "(1.0/0.0)"}, {"1e63", "(1.0/0.0)"}, {"3.5e38", "(1.0/0.0)"},
      {"3.4e38", nullptr},    {"3.4028235e38", nullptr}, /* the largest float */
      {"1e38", nullptr},      {"123456789012345678901234567890.0", nullptr},
      {"1e-300", nullptr},    {"1e-40", nullptr}, /* a float denormal */
  };
  // Each constant is checked as a real value and as an imaginary one, and the same number text
  // must appear in both forms.
  for (const ConstRow &row : rows) {
    for (bool imaginary : {false, true}) {
      std::string what = std::string(row.text) + (imaginary ? "i" : "");
      // Every pass redefines f on the same engine, so the loop needs no Fresh.
      ASSERT_TRUE(Define("f=" + what + "\n")) << what;
      Translation t = Translate("f", {});
      ASSERT_EQ(t.code, 0) << what << ": " << t.err;
      std::vector<std::string> lines = SplitLines(FunctionPart(t.text));
      // The function part has five lines: the header, the opening brace, the constant, the return
      // and the closing brace.
      ASSERT_EQ(lines.size(), 5u) << what << ":\n" << t.text;
      const std::string prefix = imaginary ? "const complex_t tmp0 = complex_t(0.0," : "const float tmp0 = ";
      const std::string suffix = imaginary ? ");" : ";";
      const std::string &line = lines[2];
      // The shape of the line is checked before the number is cut out, so the substr below never
      // runs past the line.
      ASSERT_TRUE(line.size() > prefix.size() + suffix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
                  line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
          << what << ": " << line;
      std::string number = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
      double value = atof(row.text);
      char fixed[512];
      // fixed is what "%f" makes of the double, e.g. "0.100000" for 0.1 and "0.000000" for 1e-7.
      // The buffer is large because "%f" of 1e300 prints every integer digit.
      snprintf(fixed, sizeof fixed, "%f", value);
      if (row.printed) {
        EXPECT_EQ(number, row.printed) << what;
      } else if ((float)strtod(fixed, nullptr) == (float)value) {
        EXPECT_EQ(number, fixed) << what << ": %f keeps the float value";
      } else {
        EXPECT_NE(number, fixed) << what << ": %f loses the float value";
        EXPECT_TRUE(IsGlslFloatLiteral(number)) << what << ": \"" << number << "\" is no GLSL float literal";
        EXPECT_EQ((float)strtod(number.c_str(), nullptr), (float)value)
            << what << ": \"" << number << "\" does not keep the float value";
      }
      // The return line and the result type finish each check: real for a plain constant, complex
      // for an imaginary one.
      EXPECT_EQ(lines[3], "return tmp0;") << what;
      EXPECT_EQ(t.result, imaginary ? Z : S) << what;
    }
  }
}

/* The literal of a tiny constant: the example form of the decision. */
TEST_F(TranslateText, TinyConstantPrintsItsShortExactForm) {
  // 1e-7 falls in the second branch of the rule above, and this pins the exact form printed for
  // it, "1e-07".
  ASSERT_TRUE(Define("f=1e-7\n"));
  Translation t = Translate("f", {});
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_EQ(FunctionPart(t.text), "float f ( )\n{\nconst float tmp0 = 1e-07;\nreturn tmp0;\n}\n");
}

/* The translator's back-end operations called directly: the record opens
   with its eight operations, and after a translation the output stream is
   still the caller's. */
TEST_F(TranslateText, BackEndOperationsPrintTheirStatements) {
  ASSERT_TRUE(Define("f(x)=x+2i\n"));
  // After this translation, id 0 is the real arg0 and ids 1 and 2 are the complex temporaries, so
  // the direct calls below continue the numbering at 3.
  ASSERT_EQ(Translate("f", {S}).code, 0); /* arg0 real, tmp1 and tmp2 complex scalars */
  const CalcBackend *be = reinterpret_cast<const CalcBackend *>(calc_engine_translator(engine_));
  // st is the state that every back-end operation takes as its first argument.
  void *st = be->state;
  const CalcVariantKey *keys = calc_variant_keys();
  // Finds a key's position in the variant key list, which is the index op1 and op2 take; gives -1
  // when the key is absent.
  auto variant = [&](CalcVariantKey key) {
    for (int i = 0; i < CALC_VARIANT_COUNT; i++)
      if (keys[i] == key) return i;
    return -1;
  };
  // Only the direct calls' output is compared, so the stream is emptied after the translation.
  calc_stream_reset(&out_);
  // copy_elem takes the source id, row and column, then the destination id, row and column. Here
  // arg0 receives the real part of tmp2.
  be->copy_elem(st, 2, 0, 0, 0, 0, 0); /* real from complex: the real part */
  // alloc_temp prints the declaration and returns the next id, 3. Parameters and temporaries share
  // this numbering, as alloc_arg returning 6 shows below, and a name is "arg" or "tmp" followed by
  // the id.
  EXPECT_EQ(be->alloc_temp(st, Re(1, 3)), 3);
  be->copy_elem(st, 2, 0, 0, 3, 0, 1);
  EXPECT_EQ(be->alloc_temp(st, Cx(2, 2)), 4);
  // Copying a real into a complex element writes two lines: the real part and a zero imaginary
  // part.
  be->copy_elem(st, 0, 0, 0, 4, 1, 0); /* complex from real */
  be->copy_elem(st, 4, 1, 0, 3, 0, 2); /* real from complex, both subscripted */
  EXPECT_EQ(be->alloc_temp(st, Cx(2, 3)), 5);
  // Destination element (1, 2) of the 2x3 array is flat index 1*3+2 = 5; source element (0, 1) of
  // the native mat2 is [0][1].
  be->copy_elem(st, 4, 0, 1, 5, 1, 2); /* complex from complex */
  // alloc_arg prints nothing; it only takes the next id.
  EXPECT_EQ(be->alloc_arg(st, S), 6);
  be->copy_elem(st, 6, 0, 0, 3, 0, 0);
  // Only the leading number of the text is used, so "2.5xyz" prints as 2.500000.
  EXPECT_EQ(be->real_const(st, "2.5xyz"), 7);
  EXPECT_EQ(be->imag_const(st, "3i"), 8);
  // The real scalar add of arg6 and tmp7 prints its declaration first, then ADDR into tmp9.
  EXPECT_EQ(be->op2(st, variant(calc_variant_key(CALC_OP_ADD, 0, 0, 0, 0)), 6, 7, S), 9);
  // The negation key built with 1 in its first flag selects the complex variant, as NEGC on the
  // members of tmp8 shows.
  EXPECT_EQ(be->op1(st, variant(calc_variant_key(CALC_OP_NEG, 1, 0, 0, 0)), 8, Z), 10);
  EXPECT_TRUE(SameLines("back-end operations",
                        {"arg0 = tmp2.re;", "vec3 tmp3;", "tmp3[1] = tmp2.re;", "complex2x2_t tmp4;",
                         "tmp4.re[1][0] = arg0;", "tmp4.im[1][0] = 0;", "tmp3[2] = tmp4.re[1][0];",
                         "complex2x3_t tmp5;", "tmp5.re[5] = tmp4.re[0][1];", "tmp5.im[5] = tmp4.im[0][1];",
                         "tmp3[0] = arg6;", "const float tmp7 = 2.500000;",
                         "const complex_t tmp8 = complex_t(0.0,3.000000);", "float tmp9;", "ADDR(tmp9,arg6,tmp7);",
                         "complex_t tmp10;", "NEGC(tmp10.re,tmp10.im,tmp8.re,tmp8.im);"},
                        out_.text ? out_.text : ""));
}

/* Both passes start from empty lists: a translation never depends on the
   one before it. */
TEST_F(TranslateText, RepeatedTranslationsAreIndependent) {
  ASSERT_TRUE(Define("f(x)=x+2i\ng(a,b)=a*b\n"));
  Translation first = Translate("f", {S});
  // g is translated between the two translations of f, with a different number and shape of
  // arguments.
  Translation other = Translate("g", {Re(2, 3), Re(3, 2)});
  Translation again = Translate("f", {S});
  ASSERT_EQ(first.code, 0);
  ASSERT_EQ(other.code, 0);
  ASSERT_EQ(again.code, 0);
  EXPECT_TRUE(SameLines("f after g", kExampleLines, again.text));
  // The second text of f equals the first, so no list or counter carried over from g.
  EXPECT_EQ(first.text, again.text);
  Translation small = Translate("g", {S, S});
  // g with two parameters starts at tmp2 again: the numbering restarts with each translation.
  EXPECT_EQ(FunctionPart(small.text), "float g ( float arg0 , float arg1 )\n{\nfloat tmp2;\nMULR(tmp2,arg0,arg1);\nreturn tmp2;\n}\n");
}

struct ErrorRow {
  const char *what;
  const char *defs;
  const char *name;
  std::vector<CalcType> args;
  // The code calc_translate must return for the row.
  int code;
  // The exact text expected on the translator's error stream, line feed included.
  const char *message;
};

/* Errors: the code is returned, the message is on the error stream and
   nothing reaches the output. */
TEST_F(TranslateText, ErrorsLeaveTheOutputEmpty) {
  const std::vector<ErrorRow> rows = {
      {"one parameter, two arguments", "f(x)=x\n", "f", {S, S}, 42,
       "Translating f: incorrect number of args. Expected 1, got 2\n"},
      {"one parameter, no argument", "f(x)=x\n", "f", {}, 42,
       "Translating f: incorrect number of args. Expected 1, got 0\n"},
      {"a variable given an argument", "c=1\n", "c", {S}, 42,
       "Translating c: incorrect number of args. Expected 0, got 1\n"},
      {"two parameters, one argument", "g(x,y)=x+y\n", "g", {S}, 42,
       "Translating g: incorrect number of args. Expected 2, got 1\n"},
      {"unknown symbol", "f(x)=x+q\n", "f", {S}, 5, "Symbol \"q\" not found\n"},
      {"cyclical definition", "c=c+1\n", "c", {}, 36, "Cyclical definition of \"c\"\n"},
      {"sin of a complex argument", "f(x)=sin(x)\n", "f", {Z}, 34, "sin(complex scalar): arg type not supported \n"},
      {"add of rows of different lengths", "f(a,b)=a+b\n", "f", {Re(1, 3), Re(1, 2)}, 35,
       "add(row vector (3),row vector (2)): arg type or combination not supported \n"},
      {"a value called as a function", "f(x)=x(1)\n", "f", {S}, 21, "Arg is not a function\n"},
      {"index out of range", "f(v)=v[4]\n", "f", {Re(1, 3)}, 12, "Column index \"4\" is not in range (1-3)\n"},
      {"a function as the result", "f(x)=sin\n", "f", {S}, 3, "Function supplied with no arguments\n"},
      {"a user function given too few arguments", "g(t,u)=t\nf(x)=g(x)\n", "f", {S}, 18,
       "Incorrect number of args to function g. Expected 2, got 1.\n"},
  };
  // Each row uses a new engine. Besides the code and the message, the output must stay empty and
  // the first sampler record untouched: a failed translation writes not even an end record.
  for (const ErrorRow &row : rows) {
    Fresh();
    ASSERT_TRUE(Define(row.defs)) << row.what;
    Translation t = Translate(row.name, row.args);
    EXPECT_EQ(t.code, row.code) << "row \"" << row.what << "\"";
    EXPECT_EQ(t.err, row.message) << "row \"" << row.what << "\"";
    EXPECT_EQ(t.text, "") << "row \"" << row.what << "\"";
    EXPECT_TRUE(IsUntouched(t.samplers[0])) << "row \"" << row.what << "\": sampler records written";
  }
}

/* Definitions that call the one below twice double the text at every
   level: translation stops at the size limit with one message, and the
   level below still translates, not far under the limit. */
std::string DoublingDefinitions(int levels) {
  // g_k calls g_{k-1} twice and calls are expanded inline, so each level roughly doubles the text.
  // DoublingDefinitions(2) gives "g0(x)=x\ng1(x)=g0(x)*g0(x+1)\ng2(x)=g1(x)*g1(x+1)\n".
  std::string text = "g0(x)=x\n";
  for (int k = 1; k <= levels; k++) {
    std::string below = "g" + std::to_string(k - 1);
    text += "g" + std::to_string(k) + "(x)=" + below + "(x)*" + below + "(x+1)\n";
  }
  return text;
}

TEST_F(TranslateText, DoublingDefinitionsStopAtTheSizeLimit) {
  ASSERT_TRUE(Define(DoublingDefinitions(21)));
  size_t last_size = 0;
  int level = 0;
  // Levels are translated upward until the first one fails; last_size keeps the size of the last
  // text that fitted.
  for (; level <= 21; level++) {
    std::string name = "g" + std::to_string(level);
    Translation t = Translate(name.c_str(), {S});
    if (t.code != 0) {
      // The failure must be the size limit, with its single message and an empty output.
      EXPECT_EQ(t.code, CALC_ERR_SHADER_TOO_LARGE) << name;
      EXPECT_EQ(t.err, "Translating " + name + ": function too large for a shader\n") << name;
      EXPECT_EQ(t.text, "") << name;
      EXPECT_TRUE(IsUntouched(t.samplers[0])) << name << ": sampler records written";
      break;
    }
    EXPECT_EQ(t.err, "") << name;
    last_size = t.text.size();
  }
  // Some level below 21 must fail; otherwise g21 translated and the limit was never reached.
  ASSERT_LT(level, 21) << "g21 translated";
  // The last text that fitted must be at most the limit and more than a quarter of it. Since the
  // size roughly doubles per level, a last fit under a quarter of the limit fails this check.
  EXPECT_LE(last_size, (size_t)CALC_GLSL_TEXT_LIMIT) << "g" << level - 1;
  EXPECT_GT(last_size, (size_t)CALC_GLSL_TEXT_LIMIT / 4) << "g" << level - 1 << " is far under the limit";
  /* The deepest level fails the same way, and the translator stays usable. */
  Translation deepest = Translate("g21", {S});
  EXPECT_EQ(deepest.code, CALC_ERR_SHADER_TOO_LARGE);
  EXPECT_EQ(deepest.err, "Translating g21: function too large for a shader\n");
  // g1, translated after the failed g21, must come out normally with a return line.
  Translation small = Translate("g1", {S});
  EXPECT_EQ(small.code, 0);
  EXPECT_EQ(small.err, "");
  EXPECT_NE(small.text.find("return tmp"), std::string::npos);
}

/* A type error is reported with the message the console gives. */
TEST_F(TranslateText, TypeErrorHasTheConsoleMessage) {
  // The console's message for a 2x2 times 1x3 product is taken at run time, so the translator is
  // held to whatever text the console gives rather than to a fixed string.
  std::string console = ConsoleError("{1,2;3,4}*{1,2,3}");
  ASSERT_NE(console, "");
  ASSERT_TRUE(Define("f(a,b)=a*b\n"));
  // The same shapes given as parameters must produce the same message on the translator's error
  // stream.
  Translation t = Translate("f", {Re(2, 2), Re(1, 3)});
  EXPECT_NE(t.code, 0);
  EXPECT_EQ(t.err, console);
  EXPECT_EQ(t.text, "");
}

/* ======== Look-up tables ======== */

class TranslateLut : public TranslateText {
 protected:
  void SetUp() override {
    // The base setup runs first, because it creates the engine the tables are bound to.
    TranslateText::SetUp();
    // g1 to g4 have 1 to 4 components. tables_[0] stays -1, so index d matches the component
    // count.
    for (int d = 1; d <= 4; d++) tables_[d] = Table("g" + std::to_string(d), d);
    // img and pic both have three components, so they differ only in their ids and sampler names.
    img_ = Table("img", 3);
    pic_ = Table("pic", 3);
  }

  /* A 2 x 2 table of dim components bound to name. */
  int Table(const std::string &name, int dim) {
    static const unsigned char pixels[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    // Zero-initialised, so every field not set below is zero.
    CalcImageDesc desc{};
    desc.channels = dim;
    desc.format = CALC_CHANNEL_U8;
    // Pixels are packed: the stride equals the component count, and component c sits at offset c.
    desc.stride = dim;
    for (int c = 0; c < 4; c++) desc.offsets[c] = c;
    int id = calc_lut_alloc(test_luts());
    // A 2 by 2 table with rows of 2*dim bytes. The 16-byte pattern covers the largest case, 2*2*4.
    calc_lut_set(test_luts(), id, 2, 2, (size_t)(2 * dim), &desc, pixels);
    // The name is bound in the current engine only, so calling Fresh would drop the binding.
    calc_symbol_bind_lut(name.c_str(), engine_, id);
    return id;
  }

  // The sampler name the translator prints for a table id, also the stem of its _scl uniform;
  // IsRecord expects the same names.
  static std::string S_(int id) { return "s" + std::to_string(id); }

  /* Table ids are looked up in the registry at translation time: the
     engine is kept (no Fresh) so the bindings stay. */
  void CheckRows(const std::vector<FnRow> &rows) {
    for (const FnRow &row : rows) {
      // The table bindings belong to this engine, so rows redefine f on it rather than calling
      // Fresh.
      ASSERT_TRUE(Define(row.defs)) << row.what;
      Translation t = Translate("f", row.args);
      ASSERT_EQ(t.code, 0) << "row \"" << row.what << "\": " << t.err;
      std::vector<std::string> expected = {row.header, "{"};
      for (const std::string &line : row.body) {
        std::string l = line;
        // Sampler names depend on the ids allocated in SetUp, so rows write {g1} to {g4}, {img}
        // and {pic}, and the real names are put in here.
        for (int d = 1; d <= 4; d++) l = Replace(l, "{g" + std::to_string(d) + "}", S_(tables_[d]));
        l = Replace(Replace(l, "{img}", S_(img_)), "{pic}", S_(pic_));
        expected.push_back(l);
      }
      expected.push_back("}");
      EXPECT_TRUE(SameLines(row.what, expected, FunctionPart(t.text)));
      std::vector<std::string> names;
      EXPECT_TRUE(DefinedTypes(row.what, t.text, &names));
      EXPECT_EQ(Joined(names), Joined(row.defined)) << "row \"" << row.what << "\": defined types";
    }
  }

  int tables_[5] = {-1, -1, -1, -1, -1};
  int img_ = -1, pic_ = -1;
};

// Each form yields one vec2 of texture coordinates: two real scalars, or the .re and .im of a
// complex scalar, or the two elements of a real 1x2. Each coordinate is mapped with the z or w
// part of the table's _scl and scaled by its xy. A lone real scalar samples at v = 0.0, scaled by
// .x alone. Arguments with more than one row contribute only their first row: a 3x1 acts as one
// scalar, a mat2 or 3x2 as its first two elements.
TEST_F(TranslateLut, TheFourArgumentFormsAndMultiRowArguments) {
  CheckRows({
      {"two real scalars", "f(x,y)=img(x,y)\n", {S, S}, "vec3 f ( float arg0 , float arg1 )",
       {"vec3 tmp2 = texture2D({img},vec2(calc_lut_coord(arg0,{img}_scl.z),calc_lut_coord(arg1,{img}_scl.w))*{img}_scl.xy).xyz;", "return tmp2;"}, {}},
      {"one complex scalar", "f(z)=img(z)\n", {Z}, "vec3 f ( complex_t arg0 )",
       {"vec3 tmp1 = texture2D({img},vec2(calc_lut_coord(arg0.re,{img}_scl.z),calc_lut_coord(arg0.im,{img}_scl.w))*{img}_scl.xy).xyz;", "return tmp1;"}, {"complex_t"}},
      {"one real 1x2 row vector", "f(v)=img(v)\n", {Re(1, 2)}, "vec3 f ( vec2 arg0 )",
       {"vec3 tmp1 = texture2D({img},vec2(calc_lut_coord(arg0[0],{img}_scl.z),calc_lut_coord(arg0[1],{img}_scl.w))*{img}_scl.xy).xyz;", "return tmp1;"}, {}},
      {"one real scalar: the row at v = 0", "f(x)=img(x)\n", {S}, "vec3 f ( float arg0 )",
       {"vec3 tmp1 = texture2D({img},vec2(calc_lut_coord(arg0,{img}_scl.z)*{img}_scl.x,0.0)).xyz;", "return tmp1;"}, {}},
      {"a computed coordinate", "f(x)=img(x*2)\n", {S}, "vec3 f ( float arg0 )",
       {"const float tmp1 = 2.000000;", "float tmp2;", "MULR(tmp2,arg0,tmp1);",
        "vec3 tmp3 = texture2D({img},vec2(calc_lut_coord(tmp2,{img}_scl.z)*{img}_scl.x,0.0)).xyz;", "return tmp3;"},
       {}},
      {"a 3x1 column: its first row", "f(c)=img(c)\n", {Re(3, 1)}, "vec3 f ( real3x1_t arg0 )",
       {"vec3 tmp1 = texture2D({img},vec2(calc_lut_coord(arg0[0],{img}_scl.z)*{img}_scl.x,0.0)).xyz;", "return tmp1;"}, {"real3x1_t"}},
      {"a mat2: its first row", "f(m)=img(m)\n", {Re(2, 2)}, "vec3 f ( mat2 arg0 )",
       {"vec3 tmp1 = texture2D({img},vec2(calc_lut_coord(arg0[0][0],{img}_scl.z),calc_lut_coord(arg0[0][1],{img}_scl.w))*{img}_scl.xy).xyz;", "return tmp1;"}, {}},
      {"a 3x2 matrix: its first row", "f(m)=img(m)\n", {Re(3, 2)}, "vec3 f ( real3x2_t arg0 )",
       {"vec3 tmp1 = texture2D({img},vec2(calc_lut_coord(arg0[0],{img}_scl.z),calc_lut_coord(arg0[1],{img}_scl.w))*{img}_scl.xy).xyz;", "return tmp1;"}, {"real3x2_t"}},
      {"a complex 2x1 column: its first row", "f(z)=img(z)\n", {Cx(2, 1)}, "vec3 f ( complex2x1_t arg0 )",
       {"vec3 tmp1 = texture2D({img},vec2(calc_lut_coord(arg0.re[0],{img}_scl.z),calc_lut_coord(arg0.im[0],{img}_scl.w))*{img}_scl.xy).xyz;", "return tmp1;"},
       {"complex2x1_t"}},
  });
}

// The table's component count sets both the result type, float to vec4, and the swizzle applied to
// texture2D, .x to .xyzw.
TEST_F(TranslateLut, ComponentCountGivesTypeAndSwizzle) {
  CheckRows({
      {"one component", "f(x,y)=g1(x,y)\n", {S, S}, "float f ( float arg0 , float arg1 )",
       {"float tmp2 = texture2D({g1},vec2(calc_lut_coord(arg0,{g1}_scl.z),calc_lut_coord(arg1,{g1}_scl.w))*{g1}_scl.xy).x;", "return tmp2;"}, {}},
      {"two components", "f(x,y)=g2(x,y)\n", {S, S}, "vec2 f ( float arg0 , float arg1 )",
       {"vec2 tmp2 = texture2D({g2},vec2(calc_lut_coord(arg0,{g2}_scl.z),calc_lut_coord(arg1,{g2}_scl.w))*{g2}_scl.xy).xy;", "return tmp2;"}, {}},
      {"three components", "f(x,y)=g3(x,y)\n", {S, S}, "vec3 f ( float arg0 , float arg1 )",
       {"vec3 tmp2 = texture2D({g3},vec2(calc_lut_coord(arg0,{g3}_scl.z),calc_lut_coord(arg1,{g3}_scl.w))*{g3}_scl.xy).xyz;", "return tmp2;"}, {}},
      {"four components", "f(x,y)=g4(x,y)\n", {S, S}, "vec4 f ( float arg0 , float arg1 )",
       {"vec4 tmp2 = texture2D({g4},vec2(calc_lut_coord(arg0,{g4}_scl.z),calc_lut_coord(arg1,{g4}_scl.w))*{g4}_scl.xy).xyzw;", "return tmp2;"}, {}},
      {"one component, one real scalar", "f(x)=g1(x)\n", {S}, "float f ( float arg0 )",
       {"float tmp1 = texture2D({g1},vec2(calc_lut_coord(arg0,{g1}_scl.z)*{g1}_scl.x,0.0)).x;", "return tmp1;"}, {}},
      {"four components, complex scalar", "f(z)=g4(z)\n", {Z}, "vec4 f ( complex_t arg0 )",
       {"vec4 tmp1 = texture2D({g4},vec2(calc_lut_coord(arg0.re,{g4}_scl.z),calc_lut_coord(arg0.im,{g4}_scl.w))*{g4}_scl.xy).xyzw;", "return tmp1;"}, {"complex_t"}},
  });
}

::testing::AssertionResult IsRecord(const CalcLutSampler &s, int id) {
  // The records hold fixed-size name fields, so they are compared with strncmp up to the field
  // size and printed with strnlen, which stays inside a field that lacks a terminator.
  std::string sampler = "s" + std::to_string(id), scale = sampler + "_scl";
  if (s.id != id || strncmp(s.sampler, sampler.c_str(), sizeof s.sampler) != 0 ||
      strncmp(s.scale, scale.c_str(), sizeof s.scale) != 0)
    return ::testing::AssertionFailure() << "record {" << std::string(s.sampler, strnlen(s.sampler, sizeof s.sampler))
                                         << ", " << std::string(s.scale, strnlen(s.scale, sizeof s.scale)) << ", "
                                         << s.id << "}, expected {" << sampler << ", " << scale << ", " << id << "}";
  return ::testing::AssertionSuccess();
}

TEST_F(TranslateLut, OneTableUsedTwiceGivesOneRecord) {
  ASSERT_TRUE(Define("f(x)=img(x)+img(x*2)\n"));
  // Three records are allowed, and the one table is used twice.
  Translation t = Translate("f", {S}, 3);
  ASSERT_EQ(t.code, 0) << t.err;
  // One table gives one record however often it is sampled. The next record ends the list with id
  // -1, and the one after that keeps its pattern.
  EXPECT_EQ(t.count, 1);
  EXPECT_TRUE(IsRecord(t.samplers[0], img_));
  EXPECT_EQ(t.samplers[1].id, -1);
  EXPECT_TRUE(IsUntouched(t.samplers[2]));
}

TEST_F(TranslateLut, RecordsFollowTheOrderOfFirstUse) {
  // pic is used first, then img, then pic again with two coordinates; the second use of pic adds
  // no record.
  ASSERT_TRUE(Define("f(x)=pic(x)+img(x)+pic(x,x)\n"));
  Translation t = Translate("f", {S}, 3);
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_EQ(t.count, 2);
  EXPECT_TRUE(IsRecord(t.samplers[0], pic_));
  EXPECT_TRUE(IsRecord(t.samplers[1], img_));
  EXPECT_EQ(t.samplers[2].id, -1);
  EXPECT_TRUE(IsUntouched(t.samplers[3]));
}

TEST_F(TranslateLut, ExactlyMaxSamplersWritesNoEndRecord) {
  ASSERT_TRUE(Define("f(x)=img(x)+pic(x)\n"));
  // Two tables fill both allowed records, so no end record is written and samplers[2], the first
  // guard, keeps its pattern.
  Translation t = Translate("f", {S}, 2);
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_EQ(t.count, 2);
  EXPECT_TRUE(IsRecord(t.samplers[0], img_));
  EXPECT_TRUE(IsRecord(t.samplers[1], pic_));
  EXPECT_TRUE(IsUntouched(t.samplers[2])) << "a record past max_samplers was written";
}

TEST_F(TranslateLut, MoreTablesThanRecordsGiveMinusTheCount) {
  struct Row {
    const char *what;
    const char *defs;
    // The number of records the translation may write.
    int max;
    // The count expected back.
    int count;
  };
  // When the distinct tables outnumber the allowed records, the count is minus their number and no
  // record is written at all, not even within the limit.
  const std::vector<Row> rows = {
      {"two tables, one record", "f(x)=img(x)+pic(x)\n", 1, -2},
      {"two tables, no record", "f(x)=img(x)+pic(x)\n", 0, -2},
      {"three tables, two records", "f(x)=img(x)+pic(x)+g3(x)\n", 2, -3},
      {"one table used twice, no record", "f(x)=img(x)+img(x)\n", 0, -1},
  };
  for (const Row &row : rows) {
    ASSERT_TRUE(Define(row.defs)) << row.what;
    Translation t = Translate("f", {S}, row.max);
    // Too many tables is not an error: the code is 0 and the text is still printed.
    EXPECT_EQ(t.code, 0) << "row \"" << row.what << "\": " << t.err;
    EXPECT_EQ(t.count, row.count) << "row \"" << row.what << "\"";
    for (size_t i = 0; i < t.samplers.size(); i++)
      EXPECT_TRUE(IsUntouched(t.samplers[i])) << "row \"" << row.what << "\": record " << i << " written";
    EXPECT_NE(t.text, "") << "row \"" << row.what << "\": the translation is still printed";
  }
}

TEST_F(TranslateLut, NoTablesGiveACountOfZero) {
  ASSERT_TRUE(Define("f(x)=x*2\n"));
  Translation t = Translate("f", {S}, 2);
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_EQ(t.count, 0);
  // With no table the count is 0, and the end record is the first one.
  EXPECT_EQ(t.samplers[0].id, -1);
  EXPECT_TRUE(IsUntouched(t.samplers[1]));

  /* No array at all is fine when nothing is to be written. */
  CalcSymbol *f = calc_symbol_lookup(engine_, "f");
  ASSERT_NE(f, nullptr);
  CalcType result = 0;
  int count = 99;
  calc_stream_reset(&out_);
  // A null record array with a maximum of 0 is accepted when there is nothing to write.
  EXPECT_EQ(calc_translate(calc_engine_translator(engine_), f, 1, &S, &result, nullptr, 0, &count, &out_), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(TranslateLut, SamplerListIsEmptiedBetweenTranslations) {
  ASSERT_TRUE(Define("f(x)=img(x)+pic(x)\ng(x)=x\nh(x)=pic(x)\n"));
  // f fills two records; g and h, translated afterwards, must start from an empty list.
  ASSERT_EQ(Translate("f", {S}).count, 2);
  Translation g = Translate("g", {S});
  EXPECT_EQ(g.count, 0);
  EXPECT_EQ(g.samplers[0].id, -1);
  Translation h = Translate("h", {S});
  EXPECT_EQ(h.count, 1);
  EXPECT_TRUE(IsRecord(h.samplers[0], pic_));
}

TEST_F(TranslateLut, LookUpArgumentErrors) {
  // Every wrong argument form gets the same message, prefixed with the table's name and listing
  // the four accepted forms.
  const std::vector<ErrorRow> rows = {
      {"three arguments", "f(x)=img(x,x,x)\n", "f", {S}, 33,
       "img: expected one of: 1 real scalar, 2 real scalars, 1 complex scalar or a real 2 component row vector\n"},
      {"a 1x3 row", "f(v)=img(v)\n", "f", {Re(1, 3)}, 33,
       "img: expected one of: 1 real scalar, 2 real scalars, 1 complex scalar or a real 2 component row vector\n"},
      {"a complex 1x2 row", "f(v)=img(v)\n", "f", {Cx(1, 2)}, 33,
       "img: expected one of: 1 real scalar, 2 real scalars, 1 complex scalar or a real 2 component row vector\n"},
      {"a vector among two arguments", "f(x,v)=img(x,v)\n", "f", {S, Re(1, 2)}, 33,
       "img: expected one of: 1 real scalar, 2 real scalars, 1 complex scalar or a real 2 component row vector\n"},
  };
  for (const ErrorRow &row : rows) {
    // Rows redefine f on the same engine, so the table bindings stay in place.
    ASSERT_TRUE(Define(row.defs)) << row.what;
    Translation t = Translate(row.name, row.args);
    EXPECT_EQ(t.code, row.code) << "row \"" << row.what << "\"";
    EXPECT_EQ(t.err, row.message) << "row \"" << row.what << "\"";
    EXPECT_EQ(t.text, "") << "row \"" << row.what << "\"";
    EXPECT_TRUE(IsUntouched(t.samplers[0])) << "row \"" << row.what << "\"";
  }
}

/* ======== 5. The emitter table ======== */

/* ======== Variables read from uniforms ======== */

/* The translator with uniforms on: the text, and the variables it read
   from uniforms as "name:type:uniform" entries. */
struct UniformTranslation {
  // The translation made with uniforms on.
  Translation t;
  // Entries read back from the translator after that translation, formatted by TranslateOn.
  std::vector<std::string> variables;
};

class TranslateUniforms : public TranslateLut {
 protected:
  UniformTranslation TranslateOn(const char *name, const std::vector<CalcType> &args) {
    CalcTranslator *tr = calc_engine_translator(engine_);
    // Uniforms are switched on for this one translation and off again straight after, so later
    // plain Translate calls in a test fold values in as before.
    calc_translator_set_uniforms(tr, true);
    UniformTranslation u;
    u.t = Translate(name, args);
    calc_translator_set_uniforms(tr, false);
    const CalcUniformVariable *list = nullptr;
    // The list is read after uniforms are switched off; it still describes the translation just
    // made.
    int n = calc_translator_variables(tr, &list);
    for (int i = 0; i < n; i++)
      u.variables.push_back(std::string(list[i].symbol) + (list[i].type == Z ? ":complex:" : list[i].type == S ? ":real:" : ":other:") +
                            list[i].uniform);
    return u;
  }
};

struct UniformRow {
  const char *what;
  bool complex; /* the result type */
  const char *defs;
  std::vector<std::string> body;      /* with uniforms on, between "{" and "}" */
  std::vector<std::string> variables; /* name:type:uniform */
};

/* A real variable reads its uniform into a temporary, a complex one
   builds its complex_t from the vec2; a variable used twice is one
   uniform; a variable defined from others is read whole. */
TEST_F(TranslateUniforms, ScalarVariablesReadTheirUniforms) {
  // Each variable is read from a uniform named v_ plus its name; when a function already holds
  // that name, v1_a is used instead. A variable used twice is read into a new temporary each time
  // but listed once. b, defined from a, is read from its own uniform v_b, so a is not listed.
  const std::vector<UniformRow> rows = {
      {"real", false, "a=2\nf(x)=x*a\n", {"float tmp1 = v_a;", "float tmp2;", "MULR(tmp2,arg0,tmp1);", "return tmp2;"}, {"a:real:v_a"}},
      {"complex", true, "c=1+2i\nf(x)=x*c\n",
       {"complex_t tmp1 = complex_t(v_c.x,v_c.y);", "complex_t tmp2;", "MULCRC(tmp2.re,tmp2.im,arg0,tmp1.re,tmp1.im);",
        "return tmp2;"},
       {"c:complex:v_c"}},
      {"used twice", false, "a=2\nf(x)=a*x+a\n",
       {"float tmp1 = v_a;", "float tmp2;", "MULR(tmp2,tmp1,arg0);", "float tmp3 = v_a;", "float tmp4;",
        "ADDR(tmp4,tmp2,tmp3);", "return tmp4;"},
       {"a:real:v_a"}},
      {"two variables in order of use", true, "a=2\nc=3i\nf(x)=c+a\n",
       {"complex_t tmp1 = complex_t(v_c.x,v_c.y);", "float tmp2 = v_a;", "complex_t tmp3;",
        "ADDCCR(tmp3.re,tmp3.im,tmp1.re,tmp1.im,tmp2);", "return tmp3;"},
       {"c:complex:v_c", "a:real:v_a"}},
      {"defined from another", false, "a=2\nb=a*3\nf(x)=x+b\n",
       {"float tmp1 = v_b;", "float tmp2;", "ADDR(tmp2,arg0,tmp1);", "return tmp2;"}, {"b:real:v_b"}},
      {"through a called function", false, "a=2\ng(y)=y-a\nf(x)=g(x)\n",
       {"float tmp1 = v_a;", "float tmp2;", "SUBR(tmp2,arg0,tmp1);", "return tmp2;"}, {"a:real:v_a"}},
      {"name taken by a function", false, "a=2\nv_a(y)=y\nf(x)=x*a\n",
       {"float tmp1 = v1_a;", "float tmp2;", "MULR(tmp2,arg0,tmp1);", "return tmp2;"}, {"a:real:v1_a"}},
  };
  for (const UniformRow &row : rows) {
    // A new engine per row, so variables from an earlier row are never listed.
    Fresh();
    ASSERT_TRUE(Define(row.defs)) << row.what;
    UniformTranslation u = TranslateOn("f", {S});
    ASSERT_EQ(u.t.code, 0) << row.what << ": " << u.t.err;
    // Every f takes one real scalar; the result is complex_t when the variable is complex.
    std::vector<std::string> expected = {std::string(row.complex ? "complex_t" : "float") + " f ( float arg0 )", "{"};
    expected.insert(expected.end(), row.body.begin(), row.body.end());
    expected.push_back("}");
    EXPECT_TRUE(SameLines(row.what, expected, FunctionPart(u.t.text)));
    EXPECT_EQ(Joined(u.variables), Joined(row.variables)) << row.what;
  }
}

/* With uniforms on, the text is the same for every value of a variable,
   and changes with its type; with uniforms off, each value is folded in
   as before, and switching uniforms on and off again leaves that text
   unchanged. */
TEST_F(TranslateUniforms, TextFollowsTypesNotValues) {
  ASSERT_TRUE(Define("a=2\nf(x)=sin(x)*a+a\n"));
  // The text with uniforms on for a = 2 is the reference for every later value.
  UniformTranslation first = TranslateOn("f", {S});
  ASSERT_EQ(first.t.code, 0) << first.t.err;
  Translation off_before = Translate("f", {S});
  // With uniforms off, the value 2 is folded into the text as a constant.
  EXPECT_NE(off_before.text.find("const float tmp2 = 2.000000;"), std::string::npos) << off_before.text;
  // Negative, tiny, huge and computed values all leave the text unchanged, since only the type of
  // a is part of it.
  for (const char *value : {"-0.5", "1e-7", "3.25", "1e30", "2*1"}) {
    ASSERT_TRUE(Define(std::string("a=") + value + "\n")) << value;
    UniformTranslation u = TranslateOn("f", {S});
    ASSERT_EQ(u.t.code, 0) << value;
    EXPECT_EQ(u.t.text, first.t.text) << value;
  }
  ASSERT_TRUE(Define("a=2\n"));
  // Once a is set back to 2, the text with uniforms off equals the earlier one, so switching
  // uniforms on and off left no trace.
  EXPECT_EQ(Translate("f", {S}).text, off_before.text);
  ASSERT_TRUE(Define("a=2i\n"));
  UniformTranslation complex_a = TranslateOn("f", {S});
  ASSERT_EQ(complex_a.t.code, 0) << complex_a.t.err;
  // A complex a changes the text and is listed as complex.
  EXPECT_NE(complex_a.t.text, first.t.text);
  EXPECT_EQ(complex_a.variables, std::vector<std::string>{"a:complex:v_a"});
}

/* What cannot live in a float or vec2 uniform is written in place, as
   with uniforms off: matrices and vectors, values that sample a table,
   and errors keep their messages. */
TEST_F(TranslateUniforms, OtherVariablesAreWrittenInPlace) {
  struct Row {
    const char *what;
    const char *defs;
  };
  // A row vector, a complex matrix, a value sampled from a table, and an f with no variable at
  // all.
  const std::vector<Row> rows = {
      {"row vector", "m={1,2}\nf(x)=m*x\n"},
      {"complex matrix", "m={1,2i;3,4}\nf(x)=m*x\n"},
      {"table sample", "t=g1(0.5,0.5)\nf(x)=t*x\n"},
      {"no variable", "f(x)=x*2\n"},
  };
  for (const Row &row : rows) {
    ASSERT_TRUE(Define(row.defs)) << row.what;
    Translation off = Translate("f", {S});
    UniformTranslation on = TranslateOn("f", {S});
    ASSERT_EQ(off.code, 0) << row.what << ": " << off.err;
    EXPECT_EQ(on.t.code, 0) << row.what;
    // Such variables are folded in exactly as with uniforms off, and nothing is listed.
    EXPECT_EQ(on.t.text, off.text) << row.what;
    EXPECT_TRUE(on.variables.empty()) << row.what;
  }
  struct ErrorCase {
    const char *what;
    const char *defs;
  };
  for (const ErrorCase &row : std::vector<ErrorCase>{{"undefined name", "u=nothere+1\nf(x)=x*u\n"},
                                                     {"cycle", "p=q\nq=p\nf(x)=x*p\n"}}) {
    // These definitions go through calc_run_text directly rather than Define, so nothing about
    // their output is checked.
    calc_run_text(nullptr, engine_, row.defs, nullptr);
    Translation off = Translate("f", {S});
    UniformTranslation on = TranslateOn("f", {S});
    EXPECT_NE(off.code, 0) << row.what;
    // The failure must be the same with uniforms on: the same code, the same message and no text.
    EXPECT_EQ(on.t.code, off.code) << row.what;
    EXPECT_EQ(on.t.err, off.err) << row.what;
    EXPECT_EQ(on.t.text, "") << row.what;
  }
}

TEST(TranslateEmitterTable, HasTheVariantKeysInOrder) {
  // The emitter table runs parallel to the variant key list: row i holds key i and an emitter.
  const CalcEmitterEntry *table = calc_emitters();
  const CalcVariantKey *keys = calc_variant_keys();
  ASSERT_NE(table, nullptr);
  // The number of variants is pinned, so adding or dropping one fails here first.
  EXPECT_EQ((int)CALC_VARIANT_COUNT, 357);
  for (int i = 0; i < CALC_VARIANT_COUNT; i++) {
    EXPECT_EQ(table[i].key, keys[i]) << "row " << i;
    EXPECT_NE(table[i].emit, nullptr) << "row " << i;
  }
  /* Each operation's rows start at its first variant (add: 0x40000 ...). */
  for (int op = 0; op < CALC_OP_COUNT; op++) {
    // Each builtin's rows form one block starting at first_variant, and every key in that block
    // carries the builtin's operation.
    const CalcBuiltin &b = calc_builtins[op];
    for (int k = 0; k < b.variant_count; k++)
      EXPECT_EQ(calc_key_op(table[b.first_variant + k].key), (unsigned)op) << b.name << " row " << k;
  }
  // The 28 add keys, expected in this order from row 24, where the add block starts, to row 51.
  const CalcVariantKey add[28] = {0x40000, 0x40001, 0x40002, 0x40010, 0x40011, 0x40020, 0x40022,
                                  0x40100, 0x40101, 0x40102, 0x40110, 0x40111, 0x40120, 0x40122,
                                  0x41000, 0x41001, 0x41002, 0x41010, 0x41011, 0x41020, 0x41022,
                                  0x41100, 0x41101, 0x41102, 0x41110, 0x41111, 0x41120, 0x41122};
  for (int k = 0; k < 28; k++) EXPECT_EQ(table[24 + k].key, add[k]) << "add row " << k;
}

/* Every row prints its own family's macro with the operand kinds of its
   key. Operands by shape class: 0 a scalar, 1 a 1x2 row (native), 2 a
   2x1 column (an array). */
TEST(TranslateEmitterTable, EveryRowPrintsItsFamilyMacro) {
  // Indexed by operation number, so the order follows the numbering the keys carry. SIN to TANH
  // are contiguous, which the real_only test below relies on.
  static const char *const families[CALC_OP_COUNT] = {
      "REAL", "IMAG", "ABS",  "NEG",  "ADD",  "SUB",   "MUL",  "DIV",  "SQRT",      "LOG10",
      "LN",   "POW",  "SIN",  "COS",  "TAN",  "ASIN",  "ACOS", "ATAN", "ATAN2",     "SINH",
      "COSH", "TANH", "TRANSPOSE", "DOT", "MIN", "MAX", "EQ",   "LT",   "GE"};
  auto shape = [](unsigned cls, bool complex) {
    return cls == 0 ? calc_type_make(1, 1, complex) : cls == 1 ? calc_type_make(1, 2, complex) : calc_type_make(2, 1, complex);
  };
  const CalcEmitterEntry *table = calc_emitters();
  for (int i = 0; i < CALC_VARIANT_COUNT; i++) {
    CalcVariantKey key = table[i].key;
    unsigned op = calc_key_op(key);
    bool c1 = calc_key_complex1(key), c2 = calc_key_complex2(key);
    unsigned s1 = calc_key_shape1(key), s2 = calc_key_shape2(key);
    bool two = calc_builtins[op].arg_count == 2;
    // One-operand operations get 0 as the second type, and their emitter gets a null name for it.
    CalcType a = shape(s1, c1), b = two ? shape(s2, c2) : 0;
    bool comparison = op == CALC_OP_EQ || op == CALC_OP_LT || op == CALC_OP_GE;
    // Comparisons, real, imag and abs give a real result whatever the operands; any other
    // operation is complex when either operand is.
    bool real_result = comparison || op == CALC_OP_REAL || op == CALC_OP_IMAG || op == CALC_OP_ABS;
    bool rc = !real_result && (c1 || c2);
    // Among these shapes, only a 1x2 row times a 2x1 column, or the reverse, is a true matrix
    // product: 1x2 times 2x1 gives a 1x1, and 2x1 times 1x2 a 2x2.
    bool product = op == CALC_OP_MUL && ((s1 == 1 && s2 == 2) || (s1 == 2 && s2 == 1));
    CalcType r;
    // The expected result: swapped rows and columns for transpose, a scalar for dot, rows of a by
    // columns of b for a product, the larger rows and columns of the two for other two-operand
    // operations, and the operand's own shape otherwise.
    if (op == CALC_OP_TRANS)
      r = calc_type_make(calc_type_cols(a), calc_type_rows(a), c1);
    else if (op == CALC_OP_DOT)
      r = calc_type_make(1, 1, rc);
    else if (product)
      r = calc_type_make(calc_type_rows(a), calc_type_cols(b), rc);
    else if (two)
      r = calc_type_make(std::max(calc_type_rows(a), calc_type_rows(b)), std::max(calc_type_cols(a), calc_type_cols(b)), rc);
    else
      r = calc_type_make(calc_type_rows(a), calc_type_cols(a), rc);

    /* The macro and its argument count. */
    std::string fam = families[op], macro;
    // Products and complex dot products accumulate with the MADD family instead of their own.
    bool madd = product || (op == CALC_OP_DOT && (c1 || c2));
    if (madd) fam = "MADD";
    // LOG10 and the elementary functions have one real form, so their macro is the family name
    // alone.
    bool real_only = op == CALC_OP_LOG10 || (op >= CALC_OP_SIN && op <= CALC_OP_TANH);
    // The suffix names the operand kinds: C for all complex, CCR for complex then real, CRC for
    // real then complex, R for all real; adding a complex scalar and a real row gives ADDCCR. A
    // real dot is DOTR, and pow is POW or, for a complex base, POWCCR.
    if (op == CALC_OP_DOT && !c1 && !c2)
      macro = "DOTR";
    else if (op == CALC_OP_POW)
      macro = c1 ? "POWCCR" : "POW";
    else if (real_only)
      macro = fam;
    else if (!two)
      macro = fam + (c1 ? "C" : "R");
    else
      macro = fam + (c1 && c2 ? "C" : c1 ? "CCR" : c2 ? "CRC" : "R");
    // One macro argument per real destination or operand, two for each complex one: MADDCRC for a
    // real row times a complex column takes 2 + 1 + 2 = 5.
    int arity = (rc ? 2 : 1) + (c1 ? 2 : 1) + (two ? (c2 ? 2 : 1) : 0);

    /* How many calls and zeroing lines. */
    int calls, zeros = 0;
    bool any_array = s1 == 2 || (two && s2 == 2);
    bool any_vector = s1 == 1 || (two && s2 == 1);
    // A real dot product is one DOTR; a complex one zeroes both members and adds two element
    // terms.
    if (op == CALC_OP_DOT) {
      calls = (c1 || c2) ? 2 : 1;
      zeros = (c1 || c2) ? 2 : 0;
    } else if (product) {
      int elements = (int)(calc_type_rows(r) * calc_type_cols(r));
      calls = elements * (int)calc_type_cols(a);
      zeros = elements * (rc ? 2 : 1);
    } else if (!two) {
      // One operand: a scalar is one call, and the native 1x2 row is one whole call. A
      // transposition of a row or column changes the shape and goes element by element, as does
      // the 2x1 array.
      calls = s1 == 0 ? 1 : (op == CALC_OP_TRANS ? 2 : (s1 == 2 ? 2 : 1));
    } else if (any_array) {
      // Any array operand splits a two-operand operation into its two elements.
      calls = 2;
    } else if (any_vector) {
      // Without arrays, comparisons, min and max still split native rows per element, and so do
      // add and sub when the only complex operand is a scalar.
      bool compares = comparison || op == CALC_OP_MIN || op == CALC_OP_MAX;
      bool lone_complex_scalar = (op == CALC_OP_ADD || op == CALC_OP_SUB) && c1 != c2 &&
                                 ((c1 && s1 == 0) || (c2 && s2 == 0));
      calls = (compares || lone_complex_scalar) ? 2 : 1;
    } else {
      calls = 1;
    }

    // A fresh buffer per row, so each emitter's text is judged on its own.
    CalcStream out;
    calc_stream_buffer_init(&out);
    // The emitter is called directly with the plain names r, a and b, so the printed operands
    // contain no commas of their own.
    table[i].emit(&out, "r", r, "a", a, two ? "b" : nullptr, b);
    std::string text = out.text ? out.text : "";
    calc_stream_buffer_free(&out);

    char where[96];
    snprintf(where, sizeof where, "row %d (%s, key 0x%x)", i, calc_builtins[op].name, key);
    int got_calls = 0, got_zeros = 0;
    for (const std::string &line : SplitLines(text)) {
      // Zero lines are told apart by their " = 0.0;" ending; every other line must be a call of
      // the expected macro.
      if (line.size() > 7 && line.compare(line.size() - 7, 7, " = 0.0;") == 0) {
        got_zeros++;
        continue;
      }
      got_calls++;
      size_t open = line.find('(');
      EXPECT_EQ(line.substr(0, open), macro) << where << ": " << line;
      EXPECT_EQ(line.substr(line.size() < 2 ? 0 : line.size() - 2), ");") << where << ": " << line;
      // With comma-free operand texts, the number of commas plus one is the macro's argument
      // count.
      EXPECT_EQ((int)std::count(line.begin(), line.end(), ',') + 1, arity) << where << ": " << line;
    }
    EXPECT_EQ(got_calls, calls) << where << ":\n" << text;
    EXPECT_EQ(got_zeros, zeros) << where << ":\n" << text;
  }
}

/* ======== 6. vantrel --glsl ======== */

using Outcome = ProgramOutcome;

class TranslateCli : public ProgramTest {};

std::string Fragment(const std::vector<std::string> &translation) {
  // The expected standard output: the guard define, the macro library text, and the translation
  // lines, each with its line feed.
  return std::string("#define CALC_MACROS_GLSL\n") + calc_macros_text + JoinLines(translation);
}

struct CliRow {
  const char *what;
  const char *input;
  const char *name;
  // The expected translation: the part of standard output after the macro library.
  std::vector<std::string> translation;
};

TEST_F(TranslateCli, PrintsTheMacroLibraryThenTheTranslation) {
  // An expression line before the definition must not reach standard output, and input without a
  // final line feed translates as usual.
  const std::vector<CliRow> rows = {
      {"the example", "f(x)=x+2i\n", "f", kExampleLines},
      {"two parameters", "g(x,y)=x*y\n", "g",
       {"// ---- Type definitions ----", "// ---- End type definitions ----", "", "float g ( float arg0 , float arg1 )",
        "{", "float tmp2;", "MULR(tmp2,arg0,arg1);", "return tmp2;", "}"}},
      {"a variable", "c=2.5\n", "c",
       {"// ---- Type definitions ----", "// ---- End type definitions ----", "", "float c ( )", "{",
        "const float tmp0 = 2.500000;", "return tmp0;", "}"}},
      {"a standard definition", "", "mag2",
       {"// ---- Type definitions ----", "// ---- End type definitions ----", "",
        "float mag2 ( float arg0 , float arg1 )", "{", "float tmp2;", "MULR(tmp2,arg0,arg0);", "float tmp3;",
        "MULR(tmp3,arg1,arg1);", "float tmp4;", "ADDR(tmp4,tmp2,tmp3);", "float tmp5;", "SQRTR(tmp5,tmp4);",
        "return tmp5;", "}"}},
      {"text without a final line feed", "f(x)=x+2i", "f", kExampleLines},
      {"an expression line before the definition", "1+1\nf(x)=x+2i\n", "f", kExampleLines},
  };
  for (const CliRow &row : rows) {
    // The input is written to a file, and the same text is given three ways: as a file argument,
    // on standard input, and as "-" with standard input.
    std::string file = Input("input.txt", row.input);
    std::string expected = Fragment(row.translation);
    Outcome named = Run({"--glsl", row.name, file});
    EXPECT_EQ(named.status, 0) << "row \"" << row.what << "\": " << named.err;
    EXPECT_EQ(named.err, "") << "row \"" << row.what << "\"";
    // The first 25 characters are exactly the guard line: 24 characters and its line feed.
    EXPECT_TRUE(named.out.compare(0, 25, "#define CALC_MACROS_GLSL\n") == 0)
        << "row \"" << row.what << "\": standard output starts with " << named.out.substr(0, 40);
    EXPECT_TRUE(SameLines(std::string(row.what) + " (FILE)", SplitLines(expected), named.out));

    // The same file on standard input, with no file argument.
    Outcome piped = Run({"--glsl", row.name}, file);
    EXPECT_EQ(piped.status, 0) << "row \"" << row.what << "\" (standard input): " << piped.err;
    EXPECT_EQ(piped.err, "") << "row \"" << row.what << "\" (standard input)";
    EXPECT_TRUE(SameLines(std::string(row.what) + " (standard input)", SplitLines(expected), piped.out));

    // "-" names standard input explicitly.
    Outcome dash = Run({"--glsl", row.name, "-"}, file);
    EXPECT_EQ(dash.status, 0) << "row \"" << row.what << "\" (-): " << dash.err;
    EXPECT_TRUE(SameLines(std::string(row.what) + " (-)", SplitLines(expected), dash.out));
  }
}

TEST_F(TranslateCli, FailuresExitOneWithTheEngineMessage) {
  /* The engine's own message for the same type error. */
  CalcStream out, err;
  calc_stream_buffer_init(&out);
  calc_stream_buffer_init(&err);
  CalcEngine *engine = calc_create(test_luts());
  // The standard definitions run first, and the error stream is reset after them, so only the
  // expression's message is captured.
  calc_run_text(&out, engine, calc_standard_definitions, &err);
  calc_stream_reset(&err);
  calc_run_text(&out, engine, "{1,2,3}+{1,2}\n", &err);
  std::string type_message = err.text ? err.text : "";
  calc_destroy(engine);
  calc_stream_buffer_free(&out);
  calc_stream_buffer_free(&err);
  // The captured text is also pinned, so the rows compare against a known message.
  ASSERT_EQ(type_message, "add(row vector (3),row vector (2)): arg type or combination not supported \n");

  struct Row {
    const char *what;
    const char *input;
    const char *name;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"unknown name", "f(x)=x\n", "nope", "Symbol \"nope\" not found\n"},
      {"unknown name in an empty file", "", "f", "Symbol \"f\" not found\n"},
      {"a type error", "f(x)={1,2,3}+{1,2}\n", "f", type_message},
      {"an unknown symbol in the body", "f(x)=x+q\n", "f", "Symbol \"q\" not found\n"},
      {"a cyclical definition", "c=c+1\n", "c", "Cyclical definition of \"c\"\n"},
  };
  for (const Row &row : rows) {
    std::string file = Input("input.txt", row.input);
    Outcome named = Run({"--glsl", row.name, file});
    // Every failure exits with status 1, with the engine's message alone on standard error and
    // nothing on standard output.
    EXPECT_EQ(named.status, 1) << "row \"" << row.what << "\"";
    EXPECT_EQ(named.err, row.message) << "row \"" << row.what << "\"";
    EXPECT_EQ(named.out, "") << "row \"" << row.what << "\"";
    Outcome piped = Run({"--glsl", row.name}, file);
    EXPECT_EQ(piped.status, 1) << "row \"" << row.what << "\" (standard input)";
    EXPECT_EQ(piped.err, row.message) << "row \"" << row.what << "\" (standard input)";
    EXPECT_EQ(piped.out, "") << "row \"" << row.what << "\" (standard input)";
  }
}

TEST_F(TranslateCli, TooLargeAFunctionExitsOneWithTheMessage) {
  // The same doubling definitions as in the translator test; g21 is past the size limit.
  std::string file = Input("doubling.txt", DoublingDefinitions(21));
  Outcome o = Run({"--glsl", "g21", file});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Translating g21: function too large for a shader\n");
  EXPECT_EQ(o.out, "");
}

/* The glslangValidator program, or empty when it is not installed. */
std::string GlslValidator() {
  const char *path = getenv("PATH");
  // PATH is searched entry by entry; a default list is used when it is unset.
  std::string dirs = path ? path : "/usr/bin:/bin";
  // start may equal the length, so a PATH ending in ':' yields a last empty entry, tried as
  // "/glslangValidator".
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/glslangValidator";
    // The first executable candidate wins; access with X_OK checks for execute permission.
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

/* Whatever a function is called and whatever constants it holds, the
   printed fragment compiles: here in a minimal fragment shader that calls
   the function by the name the translation gives it. */
TEST_F(TranslateCli, PrintedFragmentsCompile) {
  std::string validator = GlslValidator();
  // Without the validator the test is skipped rather than failed.
  if (validator.empty()) GTEST_SKIP() << "glslangValidator (package glslang-tools) is not installed";
  struct Row {
    const char *name;
    const char *body;
  };
  // The names are GLSL keywords and built-ins, names with a leading or double underscore, library
  // macro names, and names the translator uses itself. The bodies hold constants beyond what a
  // float holds or near its ends.
  const std::vector<Row> rows = {
      {"main", "x+1"},          {"float", "x*2"},        {"vec2", "x"},
      {"texture2D", "x"},       {"gl_Position", "x"},    {"a__b", "x"},
      {"_a", "x"},              {"sin", "x*3"},          {"discard", "x"},
      {"ADDR", "x"},            {"MULR", "x"},           {"complex_t", "x"},
      {"real2x3_t", "x"},       {"calc_lut_coord", "x"}, {"tmp0", "x"},
      {"arg0", "x"},            {"s0", "x"},             {"fn_main", "x"},
      {"big", "min(x,1e100)"},  {"huge", "1e300*x"},     {"neg", "x-1e300"},
      {"tiny", "x+1e-300"},     {"top", "x+3.4e38"},     {"tenth", "x+0.1"},
      {"e38", "x*1e38"},        {"long", "x+123456789012345678901234567890.0"},
  };
  for (const Row &row : rows) {
    // The function is named after the row and takes one real parameter, x.
    std::string input = std::string(row.name) + "(x)=" + row.body + "\n";
    Outcome o = Run({"--glsl", row.name, Input("input.txt", input)});
    ASSERT_EQ(o.status, 0) << input << o.err;
    // A minimal GLSL 1.20 fragment shader: the printed fragment, then a main that calls the
    // function by the name calc_glsl_function_name gives, which may differ from the row's name.
    std::string shader = "#version 120\n" + o.out + "void main() { gl_FragColor = vec4(" +
                         calc_glsl_function_name(row.name) + "(0.5)); }\n";
    std::string frag = Input("shader.frag", shader);
    // The fixture's program is switched to the validator for one run and back to vantrel, so the
    // next row's translation runs the right program.
    program_ = validator;
    Outcome v = Run({frag});
    program_ = VANTREL_BINARY;
    EXPECT_EQ(v.status, 0) << input << v.out << v.err;
    // A nonzero exit status and any ERROR text in the validator's output both count as failure.
    EXPECT_EQ(v.out.find("ERROR"), std::string::npos) << input << v.out;
  }
}

/* Names GLSL does not reserve keep their text; renamed ones stay apart
   from each other and from every name kept. */
TEST(TranslateNames, RenamedNamesStayDistinct) {
  // Plain names are kept as they are.
  EXPECT_EQ(calc_glsl_function_name("f"), "f");
  EXPECT_EQ(calc_glsl_function_name("x_1"), "x_1");
  // The list mixes names GLSL reserves with names a renaming could produce, e.g. fn_main beside
  // main, so a collision between a renamed name and a kept one would show.
  const char *names[] = {"main", "fn_main", "fn_xmain", "a__b", "ax_x_b", "fn_ax_x_b", "_a", "x_a", "float", "gl_x"};
  std::vector<std::string> seen;
  for (const char *n : names) {
    std::string g = calc_glsl_function_name(n);
    // GLSL reserves identifiers that contain two consecutive underscores, so no result may contain
    // "__".
    EXPECT_EQ(g.find("__"), std::string::npos) << n << " -> " << g;
    // Every result must differ from all the earlier ones.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), g), seen.end()) << n << " -> " << g;
    seen.push_back(g);
  }
}

TEST_F(TranslateCli, UnreadableFileExitsTwo) {
  Outcome o = Run({"--glsl", "f", dir_ + "/missing.txt"});
  // An unreadable file exits with status 2, unlike the status 1 of a failed translation, with a
  // message on standard error and nothing on standard output.
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err, "");
}

}  // namespace
