/* Translated functions on a real driver (Mesa llvmpipe through EGL, no
   display): every operation variant compiles and links under GLSL 1.20 and
   passes glslangValidator, and the card computes what the console computes
   for every operation family and for look-up tables in every sampling mode.

   One machinery serves all tests: user functions are defined in an engine,
   translated with calc_translate, pasted after "#define CALC_MACROS_GLSL" and
   the macro library, and called from a dispatcher vt_pack(in0) that returns
   four real numbers of one function's result: in0.x and in0.y are the
   arguments, in0.z the function and in0.w which group of four numbers
   (complex elements give their real then imaginary part, elements in
   row-major order). The console's numbers come from the evaluator on a
   definition that calls the function with the very floats the card gets. */
#include "test_luts.h"
#include <gtest/gtest.h>

#include "gl_harness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/builtin.h"
#include "engine/check.h"
#include "engine/engine_internal.h"
#include "engine/errors.h"
#include "engine/eval.h"
#include "engine/kernel.h"
#include "engine/lut.h"
#include "engine/macros.h"
#include "engine/symbol.h"
#include "engine/translate.h"

namespace {

using Vec4 = std::array<float, 4>;

const char kVertex[] = "#version 120\nvoid main(){ gl_Position = gl_Vertex; }\n";

/* ====== Engine access ====== */

/* A growable text stream; it must stay where it was made. */
class Buffer {
public:
  Buffer() { calc_stream_buffer_init(&stream_); }
  ~Buffer() { calc_stream_buffer_free(&stream_); }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  CalcStream *stream() { return &stream_; }
  std::string text() const { return stream_.text ? stream_.text : ""; }
  void clear() { calc_stream_reset(&stream_); }

private:
  CalcStream stream_;
};

class Engine {
public:
  Engine() : engine_(calc_create(test_luts())) { calc_translator_set_err(calc_engine_translator(engine_), err_.stream()); }
  ~Engine() { calc_destroy(engine_); }
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  CalcEngine *get() { return engine_; }

  /* Runs one line of definitions; on failure the messages it printed. */
  bool run(const std::string &line, std::string *error) {
    err_.clear();
    std::string text = line + "\n";
    bool ok = calc_run_text(nullptr, engine_, text.c_str(), err_.stream());
    if (!ok && error) *error = "'" + line + "': " + err_.text();
    return ok;
  }

  const CalcSymbol *symbol(const std::string &name) { return calc_symbol_lookup(engine_, name.c_str()); }

  std::string errors() const { return err_.text(); }
  void clear_errors() { err_.clear(); }

private:
  CalcEngine *engine_;
  Buffer err_;
};

/* A double that reads back exactly, as the language's decimal text (a
   leading minus is the language's negation, which is exact). */
std::string exact_text(double v) {
  /* The language has no literal for these; 1e309 reads as infinity. */
  if (v != v) return "(1e309-1e309)";
  if (std::isinf(v)) return v < 0 ? "-1e309" : "1e309";
  char b[64];
  snprintf(b, sizeof b, "%.17g", v);
  return b;
}

std::string shape_text(CalcType t) {
  char b[96];
  snprintf(b, sizeof b, "%s %ux%u", calc_type_complex(t) ? "complex" : "real", calc_type_rows(t), calc_type_cols(t));
  return b;
}

/* The real numbers of a value: per element in row-major order, the real
   part, then for complex values the imaginary part. */
std::vector<double> flatten(const CalcElem *elems, CalcType t) {
  std::vector<double> out;
  for (size_t k = 0; k < calc_type_count(t); k++) {
    out.push_back(elems[k].re);
    if (calc_type_complex(t)) out.push_back(elems[k].im);
  }
  return out;
}

/* What the console computes for name(args...): the evaluator on a
   definition calling the function with the exact argument values. */
bool console_value(Engine &engine, const std::string &name, int argc, const float *args, std::vector<double> *values,
                   CalcType *type, std::string *error) {
  std::string call = "vt_probe=" + name + "(";
  for (int i = 0; i < argc; i++) call += (i ? "," : "") + exact_text(args[i]);
  call += ")";
  if (!engine.run(call, error)) return false;
  const CalcSymbol *probe = engine.symbol("vt_probe");
  if (!probe || !probe->tree) {
    *error = "no probe definition for " + call;
    return false;
  }
  const CalcElem *elems = nullptr;
  Buffer err;
  int code = calc_eval(engine.get()->evaluator, probe->tree, &elems, type, err.stream());
  if (code) {
    *error = call + ": evaluator error " + std::to_string(code) + " " + err.text();
    return false;
  }
  *values = flatten(elems, *type);
  return true;
}

/* The variants the checker chooses, in order, when it walks a function of
   real scalars: a back end that only counts slots and records variants. */
struct VariantSpy {
  int slots = 0;
  std::vector<int> variants;
};

int walked_variants(Engine &engine, const CalcSymbol *symbol, int argc, std::vector<int> *variants,
                    std::string *error) {
  VariantSpy spy;
  CalcBackend backend{};
  backend.alloc_arg = [](void *s, CalcType) { return static_cast<VariantSpy *>(s)->slots++; };
  backend.real_const = [](void *s, CalcName) { return static_cast<VariantSpy *>(s)->slots++; };
  backend.imag_const = [](void *s, CalcName) { return static_cast<VariantSpy *>(s)->slots++; };
  backend.alloc_temp = [](void *s, CalcType) { return static_cast<VariantSpy *>(s)->slots++; };
  backend.copy_elem = [](void *, int, int, int, int, int, int) {};
  backend.op1 = [](void *s, int variant, int, CalcType) {
    VariantSpy *spy = static_cast<VariantSpy *>(s);
    spy->variants.push_back(variant);
    return spy->slots++;
  };
  backend.op2 = [](void *s, int variant, int, int, CalcType) {
    VariantSpy *spy = static_cast<VariantSpy *>(s);
    spy->variants.push_back(variant);
    return spy->slots++;
  };
  backend.lut = [](void *s, int, int, const int *) { return static_cast<VariantSpy *>(s)->slots++; };
  backend.state = &spy;
  CalcChecker checker;
  calc_checker_init(&checker, &backend, &engine.get()->symbols);
  calc_checker_reset(&checker);
  for (int i = 0; i < argc; i++) {
    calc_push_value(&checker, backend.alloc_arg(&spy, CALC_REAL_SCALAR), CALC_REAL_SCALAR);
    checker.arg_count++;
  }
  Buffer err;
  int slot;
  CalcType type;
  int code = calc_check(err.stream(), &checker, symbol->tree, &slot, &type);
  calc_checker_free(&checker);
  if (code) *error = "checker error " + std::to_string(code) + ": " + err.text();
  *variants = spy.variants;
  return code;
}

/* ====== Functions on the card ====== */

/* One function as the shader gets it. */
struct CardFunction {
  std::string label;  /* names the case in failures */
  std::string name;
  std::string glsl;   /* type definitions and the function */
  CalcType result = 0;
  int argc = 0;
  std::vector<CalcLutSampler> samplers;
};

/* Translates a defined function of argc real scalars. */
::testing::AssertionResult translate(Engine &engine, const std::string &name, int argc, CardFunction *fn) {
  const CalcSymbol *symbol = engine.symbol(name);
  if (!symbol) return ::testing::AssertionFailure() << "no symbol " << name;
  std::vector<CalcType> args((size_t)argc, CALC_REAL_SCALAR);
  CalcLutSampler samplers[8];
  int sampler_count = 0;
  Buffer out;
  engine.clear_errors();
  CalcType result = 0;
  int code = calc_translate(calc_engine_translator(engine.get()), symbol, argc, args.data(), &result, samplers, 8, &sampler_count,
                            out.stream());
  if (code)
    return ::testing::AssertionFailure() << "translating " << name << ": error " << code << " " << engine.errors();
  if (sampler_count < 0) return ::testing::AssertionFailure() << name << " uses more than 8 tables";
  fn->name = name;
  fn->glsl = out.text();
  fn->result = result;
  fn->argc = argc;
  fn->samplers.assign(samplers, samplers + sampler_count);
  return ::testing::AssertionSuccess();
}

/* GLSL expressions of the real numbers of a value, in flatten() order. */
std::vector<std::string> component_exprs(const std::string &value, CalcType t) {
  std::vector<std::string> out;
  char sub[64];
  for (unsigned r = 0; r < calc_type_rows(t); r++)
    for (unsigned c = 0; c < calc_type_cols(t); c++) {
      calc_glsl_subscript(t, (int)r, (int)c, sub, sizeof sub);
      if (calc_type_complex(t)) {
        out.push_back(value + ".re" + sub);
        out.push_back(value + ".im" + sub);
      } else {
        out.push_back(value + sub);
      }
    }
  return out;
}

size_t group_count(CalcType t) { return (calc_type_count(t) * (calc_type_complex(t) ? 2 : 1) + 3) / 4; }

/* The macro library, the functions, their samplers and the dispatcher. */
std::string card_prelude(const std::vector<CardFunction> &fns) {
  /* Only the helpers the functions reach, as the shader builder does: every
     operation drawn here then shows that its helpers are selected. */
  std::vector<const char *> texts;
  for (const CardFunction &fn : fns) texts.push_back(fn.glsl.c_str());
  CalcStream select;
  calc_stream_buffer_init(&select);
  EXPECT_EQ(calc_macros_select(texts.data(), (int)texts.size(), &select, nullptr), 0);
  std::string text = select.text ? select.text : "";
  calc_stream_buffer_free(&select);
  text += "\n";
  std::set<int> tables;
  for (const CardFunction &fn : fns)
    for (const CalcLutSampler &s : fn.samplers)
      if (tables.insert(s.id).second)
        text += std::string("uniform sampler2D ") + s.sampler + ";\nuniform vec4 " + s.scale + ";\n";
  for (const CardFunction &fn : fns) text += fn.glsl + "\n";
  /* Flat ifs without early returns: returns inside ifs become nested
     branches, and llvmpipe silently miscomputes beyond some 80 levels. */
  text += "vec4 vt_pack(vec4 in0)\n{\nint f = int(in0.z);\nint c = int(in0.w);\nvec4 out0 = vec4(0.0);\n";
  char type[64];
  for (size_t i = 0; i < fns.size(); i++) {
    const CardFunction &fn = fns[i];
    std::string call = fn.name + "(";
    for (int a = 0; a < fn.argc; a++) call += a == 0 ? "in0.x" : a == 1 ? ", in0.y" : ", 0.0";
    call += ")";
    text += "if (f == " + std::to_string(i) + ") {\n" + calc_type_glsl_name(fn.result, type, sizeof type) + " r = " +
            call + ";\n";
    std::vector<std::string> parts = component_exprs("r", fn.result);
    for (size_t g = 0; g * 4 < parts.size(); g++) {
      text += "if (c == " + std::to_string(g) + ") out0 = vec4(";
      for (size_t k = 0; k < 4; k++) text += (k ? ", " : "") + (g * 4 + k < parts.size() ? parts[g * 4 + k] : "0.0");
      text += ");\n";
    }
    text += "}\n";
  }
  text += "return out0;\n}\n";
  return text;
}

std::string fragment_source(const std::string &prelude) {
  return "#version 120\n" + prelude + "void main(){ gl_FragColor = vt_pack(gl_FragCoord); }\n";
}

/* One function at one argument pair. */
struct CardInput {
  size_t fn;
  float x, y;
};

/* Runs the functions on the card: per input, the result's real numbers. */
::testing::AssertionResult run_on_card(const std::vector<CardFunction> &fns, const std::vector<CardInput> &inputs,
                                       std::vector<std::vector<float>> *results,
                                       const std::function<void(GLuint)> &before_draw = nullptr) {
  std::vector<Vec4> packed;
  std::vector<size_t> first;
  for (const CardInput &in : inputs) {
    first.push_back(packed.size());
    for (size_t g = 0; g < group_count(fns[in.fn].result); g++)
      packed.push_back(Vec4{in.x, in.y, (float)in.fn, (float)g});
  }
  std::vector<Vec4> out;
  std::string log;
  bool ok = before_draw ? gltest_eval(card_prelude(fns), "vt_pack(in0)", packed, &out, &log, before_draw)
                        : gltest_eval(card_prelude(fns), "vt_pack(in0)", packed, &out, &log);
  if (!ok) return ::testing::AssertionFailure() << "card evaluation failed: " << log;
  results->clear();
  for (size_t i = 0; i < inputs.size(); i++) {
    const CardFunction &fn = fns[inputs[i].fn];
    size_t count = calc_type_count(fn.result) * (calc_type_complex(fn.result) ? 2 : 1);
    std::vector<float> values;
    for (size_t k = 0; k < count; k++) values.push_back(out[first[i] + k / 4][k % 4]);
    results->push_back(values);
  }
  return ::testing::AssertionSuccess();
}

/* ====== Agreement ====== */

struct Tolerance {
  double rel, abs;
  const char *kind; /* groups the measured disagreements */
};
const Tolerance kSingle = {1e-5, 1e-6, "single precision"};

/* The worst disagreements of one kind of comparison. */
struct Worst {
  double rel = 0; /* |card - console| / scale where the scale is at least 1e-3 */
  double abs = 0; /* |card - console| where the scale is at most 1 */
  std::string rel_where, abs_where;
  size_t compared = 0;
};

/* Per test, by kind; reported when the test ends. */
std::map<std::string, Worst> &worst() {
  static std::map<std::string, Worst> w;
  return w;
}

/* A complex element is compared on the scale of its magnitude: float
   errors in its angle move both parts by the magnitude times the error. */
bool agree(double console, float card, double scale, Tolerance tol) {
  if (std::isnan(console)) return std::isnan(card);
  if (std::isinf(console)) return card == console;
  if (!std::isfinite(card)) return false;
  return std::fabs(card - console) <= tol.abs + tol.rel * scale;
}

void note(double console, float card, double scale, const char *kind, const std::string &where) {
  if (!std::isfinite(console) || !std::isfinite(card)) return;
  Worst &w = worst()[kind];
  w.compared++;
  double d = std::fabs(card - console);
  if (scale >= 1e-3 && d / scale > w.rel) {
    w.rel = d / scale;
    w.rel_where = where;
  }
  if (scale <= 1 && d > w.abs) {
    w.abs = d;
    w.abs_where = where;
  }
}

std::string numbers_text(const std::vector<double> &v) {
  std::ostringstream s;
  s.precision(9);
  for (size_t i = 0; i < v.size(); i++) s << (i ? " " : "") << v[i];
  return s.str();
}

std::string numbers_text(const std::vector<float> &v) {
  return numbers_text(std::vector<double>(v.begin(), v.end()));
}

/* The numbers of a value of type t, console against card. */
::testing::AssertionResult same_numbers(const std::string &label, CalcType t, const std::vector<double> &console,
                                        const std::vector<float> &card, Tolerance tol) {
  if (console.size() != card.size())
    return ::testing::AssertionFailure() << label << ": console gives " << console.size() << " numbers, card "
                                         << card.size();
  bool complex = calc_type_complex(t);
  for (size_t k = 0; k < console.size(); k++) {
    double scale = std::fabs(console[k]);
    if (complex) {
      double m = std::hypot(console[k & ~(size_t)1], console[k | 1]);
      if (std::isfinite(m)) scale = m;
    }
    note(console[k], card[k], scale, tol.kind, label);
    if (!agree(console[k], card[k], scale, tol))
      return ::testing::AssertionFailure() << label << ": number " << k << " is " << card[k] << " on the card, "
                                           << console[k] << " in the console\n  card:    " << numbers_text(card)
                                           << "\n  console: " << numbers_text(console);
  }
  return ::testing::AssertionSuccess();
}

class GlTranslate : public ::testing::Test {
protected:
  void SetUp() override {
    worst().clear();
    std::string error;
    ASSERT_TRUE(gltest_context_create(&error)) << error;
  }
  /* The measured disagreements, as test properties and on standard output. */
  void TearDown() override {
    for (const auto &k : worst()) {
      const Worst &w = k.second;
      char text[1024];
      snprintf(text, sizeof text,
               "%.3g relative (%s); %.3g absolute up to magnitude 1 (%s); %zu numbers compared", w.rel,
               w.rel_where.empty() ? "-" : w.rel_where.c_str(), w.abs, w.abs_where.empty() ? "-" : w.abs_where.c_str(),
               w.compared);
      RecordProperty("worst disagreement, " + k.first, text);
      std::printf("worst disagreement, %s: %s\n", k.first.c_str(), text);
    }
  }
};

/* ====== The variant sweep: every key of every operation ====== */

struct Shape {
  unsigned rows, cols;
};

CalcType type_of(Shape s, bool complex) { return calc_type_make(s.rows, s.cols, complex); }

/* Representative shapes: native and array row vectors; a column, native
   square matrices and a non-square (array) matrix. */
const Shape kScalar = {1, 1};
const Shape kRowShapes[] = {{1, 2}, {1, 3}, {1, 4}, {1, 6}};
const Shape kOtherShapes[] = {{3, 1}, {2, 2}, {3, 3}, {4, 4}, {2, 3}};

/* Matrix products by shape pair: row times matrix or column (12), column
   times row (21), matrix times matrix or column (22): native squares (one
   whole-value call), arrays giving native results and the reverse, mixed
   storage, and two equal columns (element by element). */
const std::pair<Shape, Shape> kProducts12[] = {{{1, 3}, {3, 1}}, {{1, 3}, {3, 3}}, {{1, 2}, {2, 3}},
                                               {{1, 4}, {4, 4}}, {{1, 6}, {6, 1}}, {{1, 2}, {2, 2}}};
const std::pair<Shape, Shape> kProducts21[] = {{{3, 1}, {1, 3}}, {{2, 1}, {1, 6}}, {{4, 1}, {1, 2}}};
const std::pair<Shape, Shape> kProducts22[] = {{{2, 2}, {2, 2}}, {{3, 3}, {3, 3}}, {{4, 4}, {4, 4}}, {{2, 3}, {3, 2}},
                                               {{3, 2}, {2, 3}}, {{2, 3}, {3, 3}}, {{2, 2}, {2, 3}}, {{3, 3}, {3, 1}},
                                               {{3, 1}, {3, 1}}, {{2, 3}, {3, 1}}};

std::vector<Shape> shapes_of_class(unsigned cls) {
  if (cls == 0) return {kScalar};
  if (cls == 1) return std::vector<Shape>(std::begin(kRowShapes), std::end(kRowShapes));
  return std::vector<Shape>(std::begin(kOtherShapes), std::end(kOtherShapes));
}

/* The operand shapes that stand for one key's shape pair. */
std::vector<std::pair<Shape, Shape>> shape_pairs(unsigned op, unsigned s1, unsigned s2) {
  std::vector<std::pair<Shape, Shape>> out;
  if (calc_builtins[op].arg_count == 1) {
    for (Shape a : shapes_of_class(s1)) out.push_back({a, Shape{0, 0}});
    return out;
  }
  if (op == CALC_OP_MUL && s1 + s2 >= 3) {
    if (s1 == 1 && s2 == 2) out.assign(std::begin(kProducts12), std::end(kProducts12));
    if (s1 == 2 && s2 == 1) out.assign(std::begin(kProducts21), std::end(kProducts21));
    if (s1 == 2 && s2 == 2) out.assign(std::begin(kProducts22), std::end(kProducts22));
    return out;
  }
  if (s1 == s2) {
    for (Shape a : shapes_of_class(s1)) out.push_back({a, a});
  } else if (s1 == 0) {
    for (Shape b : shapes_of_class(s2)) out.push_back({kScalar, b});
  } else {
    for (Shape a : shapes_of_class(s1)) out.push_back({a, kScalar});
  }
  return out;
}

/* Element texts of the sweep's operands: the parameter in element 0 (x for
   the first operand, 1-x for the second), fixed numbers in (0.1, 0.9)
   elsewhere, so that every operation's domain holds. */
std::string sweep_number(unsigned k, unsigned salt) {
  double f = (k + 1) * 0.6180339887498949 + salt * 0.2763932022500210;
  char b[32];
  snprintf(b, sizeof b, "%.3f", 0.1 + 0.8 * (f - std::floor(f)));
  return b;
}

struct SweepOperand {
  CalcType type = 0;
  std::string literal;             /* in the language */
  std::vector<std::string> re, im; /* per element: GLSL of the parts ("" for no part) */
  unsigned salt = 0;

  std::vector<CalcElem> values(double x) const {
    std::vector<CalcElem> out;
    for (size_t k = 0; k < re.size(); k++) {
      double r = k ? atof(re[k].c_str()) : salt ? 1 - x : x;
      out.push_back(CalcElem{r, im[k].empty() ? 0 : atof(im[k].c_str())});
    }
    return out;
  }
};

SweepOperand sweep_operand(Shape s, bool complex, unsigned salt) {
  SweepOperand o;
  o.type = type_of(s, complex);
  o.salt = salt;
  std::string rows;
  for (unsigned r = 0; r < s.rows; r++) {
    std::string row;
    for (unsigned c = 0; c < s.cols; c++) {
      unsigned k = r * s.cols + c;
      std::string re = k ? sweep_number(k, salt) : salt ? "(1-x)" : "x";
      std::string im = complex ? sweep_number(k, salt + 2) : "";
      o.re.push_back(k ? re : salt ? "1.0 - arg0" : "arg0");
      o.im.push_back(im);
      row += (c ? "," : "") + (complex ? "(" + re + "+" + im + "i)" : re);
    }
    rows += (r ? ";" : "") + row;
  }
  o.literal = s.rows * s.cols == 1 ? rows : "{" + rows + "}";
  return o;
}

/* A guarded type block as the translator prints them. */
std::string type_block(CalcType t) {
  if (!calc_type_complex(t) && calc_type_glsl_native(t)) return "";
  char n[64], s[64];
  calc_type_glsl_name(t, n, sizeof n);
  calc_type_glsl_storage(t, s, sizeof s);
  std::string text = std::string("#ifndef __type_decl_") + n + "\n#define __type_decl_" + n + "\n";
  text += calc_type_complex(t) ? std::string("struct ") + n + "{ " + s + " re,im; };\n"
                               : std::string("#define ") + n + " " + s + "\n";
  return text + "#endif\n";
}

/* GLSL that declares and fills an operand named name from arg0. */
std::string operand_glsl(const SweepOperand &o, const char *name) {
  char n[64], sub[64];
  std::string text = std::string(calc_type_glsl_name(o.type, n, sizeof n)) + " " + name + ";\n";
  unsigned cols = calc_type_cols(o.type);
  for (size_t k = 0; k < o.re.size(); k++) {
    calc_glsl_subscript(o.type, (int)(k / cols), (int)(k % cols), sub, sizeof sub);
    if (calc_type_complex(o.type)) {
      text += std::string(name) + ".re" + sub + " = " + o.re[k] + ";\n";
      text += std::string(name) + ".im" + sub + " = " + o.im[k] + ";\n";
    } else {
      text += std::string(name) + sub + " = " + o.re[k] + ";\n";
    }
  }
  return text;
}

struct SweepCase {
  int variant = -1;
  std::string label;
  SweepOperand a, b;  /* b.type 0 for one-argument operations */
  bool walker = true; /* the checker reaches the variant from a user function */
  CalcType result = 0;
  CardFunction fn;
};

/* The argument of the sweep's functions. */
const double kSweepPoints[] = {0.37, 0.73};

struct Sweep {
  Engine engine;
  std::vector<SweepCase> cases;
  std::vector<std::string> problems; /* failures found while building */
  std::set<int> covered;             /* variants with at least one case */
  std::set<int> through_walker;      /* variants reached from user functions */
};

std::string key_text(CalcVariantKey key) {
  char b[16];
  snprintf(b, sizeof b, "0x%05x", key);
  return b;
}

void build_case(Sweep &sw, int variant, Shape sa, Shape sb) {
  CalcVariantKey key = calc_variant_keys()[variant];
  unsigned op = calc_key_op(key);
  const CalcBuiltin &bi = calc_builtins[op];
  bool two = bi.arg_count == 2;
  SweepCase c;
  c.variant = variant;
  c.a = sweep_operand(sa, calc_key_complex1(key), 0);
  if (two) c.b = sweep_operand(sb, calc_key_complex2(key), 1);
  c.label = std::string(bi.name) + " " + key_text(key) + " (" + shape_text(c.a.type) +
            (two ? ", " + shape_text(c.b.type) : "") + ")";
  /* Dispatch on these operand types gives this variant and the result type
     the translation must have. */
  int chosen = -1;
  Buffer err;
  if (calc_builtin_variant((int)op, c.a.type, two ? &c.b.type : nullptr, &chosen, &c.result, err.stream()) ||
      chosen != variant) {
    sw.problems.push_back(c.label + ": dispatch gives variant " + std::to_string(chosen) + " " + err.text());
    return;
  }
  c.walker = !(two && (bi.check_rule & CALC_CHK_EXPAND) && calc_key_shape1(key) != calc_key_shape2(key));
  std::string name = "vt" + std::to_string(sw.cases.size());
  std::string def = name + "(x)=" + bi.name + "(" + c.a.literal + (two ? "," + c.b.literal : "") + ")";
  std::string error;
  if (!sw.engine.run(def, &error)) {
    sw.problems.push_back(c.label + ": " + error);
    return;
  }
  std::vector<int> walked;
  int code = walked_variants(sw.engine, sw.engine.symbol(name), 1, &walked, &error);
  int last = code || walked.empty() ? -1 : walked.back();
  if (c.walker) {
    if (last != variant) {
      sw.problems.push_back(c.label + ": " + def + " reaches variant " + std::to_string(last) + " " + error);
      return;
    }
    ::testing::AssertionResult t = translate(sw.engine, name, 1, &c.fn);
    if (!t) {
      sw.problems.push_back(c.label + ": " + t.message());
      return;
    }
    if (c.fn.result != c.result) {
      sw.problems.push_back(c.label + ": translated result " + shape_text(c.fn.result) + ", expected " +
                            shape_text(c.result));
      return;
    }
    sw.through_walker.insert(variant);
  } else {
    /* The checker widens both operands to one shape first: the user
       function reaches the same-shape variant, and this one is printed by
       its emitter directly, into a function of its own. */
    bool first_big = calc_type_count(c.a.type) > 1;
    unsigned cls = calc_type_shape(first_big ? c.a.type : c.b.type);
    /* The widened scalar takes the common complex flag. */
    unsigned common = calc_key_complex1(key) | calc_key_complex2(key);
    CalcVariantKey expanded = calc_variant_key(op, first_big ? calc_key_complex1(key) : common,
                                               first_big ? common : calc_key_complex2(key), cls, cls);
    const CalcVariantKey *keys = calc_variant_keys();
    bool exists = std::count(keys + bi.first_variant, keys + bi.first_variant + bi.variant_count, expanded) > 0;
    if (exists ? last < 0 || keys[last] != expanded : code != CALC_ERR_ARG_COMBINATION) {
      sw.problems.push_back(c.label + ": " + def + " reaches variant " + std::to_string(last) +
                            ", expected " + (exists ? "the widened key " + key_text(expanded) : "error 35") + " " +
                            error);
      return;
    }
    c.fn.name = name;
    c.fn.result = c.result;
    c.fn.argc = 1;
    char rn[64];
    Buffer emitted;
    calc_emitters()[variant].emit(emitted.stream(), "r", c.result, "a", c.a.type, "b", c.b.type);
    c.fn.glsl = type_block(c.a.type) + type_block(c.b.type) + type_block(c.result) +
                calc_type_glsl_name(c.result, rn, sizeof rn) + " " + name + " ( float arg0 )\n{\n" +
                operand_glsl(c.a, "a") + operand_glsl(c.b, "b") + rn + " r;\n" + emitted.text() + "return r;\n}\n";
  }
  c.fn.label = c.label;
  sw.covered.insert(variant);
  sw.cases.push_back(c);
}

/* Built once per process, on first use. */
Sweep &sweep() {
  static Sweep sw;
  static bool built = false;
  if (!built) {
    built = true;
    for (int v = 0; v < CALC_VARIANT_COUNT; v++) {
      CalcVariantKey key = calc_variant_keys()[v];
      for (const auto &pair : shape_pairs(calc_key_op(key), calc_key_shape1(key), calc_key_shape2(key)))
        build_case(sw, v, pair.first, pair.second);
    }
  }
  return sw;
}

/* The sweep's functions in shaders of a few dozen functions each. */
const size_t kBatch = 24;

std::vector<CardFunction> batch_functions(const Sweep &sw, size_t first) {
  std::vector<CardFunction> fns;
  for (size_t i = first; i < sw.cases.size() && i < first + kBatch; i++) fns.push_back(sw.cases[i].fn);
  return fns;
}

} // namespace

TEST(GlTranslateSweep, EveryVariantIsReachedAsIntended) {
  Sweep &sw = sweep();
  for (const std::string &p : sw.problems) ADD_FAILURE() << p;
  EXPECT_EQ(sw.covered.size(), (size_t)CALC_VARIANT_COUNT) << "variants without a case";
  for (int v = 0; v < CALC_VARIANT_COUNT; v++) {
    CalcVariantKey key = calc_variant_keys()[v];
    const CalcBuiltin &b = calc_builtins[calc_key_op(key)];
    /* Only the widening operations keep keys that no user function reaches. */
    bool widened = b.arg_count == 2 && (b.check_rule & CALC_CHK_EXPAND) && calc_key_shape1(key) != calc_key_shape2(key);
    EXPECT_EQ(sw.through_walker.count(v) == 0, widened) << b.name << " " << key_text(key);
  }
  /* Class 2 stands for columns, native and array matrices wherever the
     operation takes them: a column times a row (mul 21) takes columns only. */
  for (int v = 0; v < CALC_VARIANT_COUNT; v++) {
    CalcVariantKey key = calc_variant_keys()[v];
    if (calc_key_shape1(key) != 2 && calc_key_shape2(key) != 2) continue;
    if (calc_key_op(key) == CALC_OP_MUL && calc_key_shape1(key) == 2 && calc_key_shape2(key) == 1) continue;
    bool column = false, native = false, array = false;
    for (const SweepCase &c : sw.cases) {
      if (c.variant != v) continue;
      for (CalcType t : {c.a.type, c.b.type}) {
        if (calc_type_shape(t) != 2) continue;
        column = column || calc_type_cols(t) == 1;
        native = native || (calc_type_rows(t) == calc_type_cols(t) && calc_type_glsl_native(t));
        array = array || (calc_type_cols(t) > 1 && !calc_type_glsl_native(t));
      }
    }
    EXPECT_TRUE(column && native && array) << calc_builtins[calc_key_op(key)].name << " " << key_text(key);
  }
  std::printf("variant sweep: %zu functions over %zu variants, %zu through user functions\n", sw.cases.size(),
              sw.covered.size(), sw.through_walker.size());
}

TEST_F(GlTranslate, EveryVariantCompilesAndLinksOnTheDriver) {
  Sweep &sw = sweep();
  ASSERT_FALSE(sw.cases.empty());
  for (size_t first = 0; first < sw.cases.size(); first += kBatch) {
    std::string fragment = fragment_source(card_prelude(batch_functions(sw, first)));
    std::string log;
    GLuint program = gltest_program_build(kVertex, fragment, &log);
    EXPECT_NE(program, 0u) << "functions " << first << " to " << first + kBatch - 1 << " (" << sw.cases[first].label
                           << " ...):\n"
                           << log;
    if (program) glDeleteProgram(program);
  }
}

TEST(GlTranslateGlslang, EveryVariantPassesGlslangValidator) {
  if (!gltest_glslang_available()) GTEST_SKIP() << "glslangValidator not found";
  Sweep &sw = sweep();
  ASSERT_FALSE(sw.cases.empty());
  for (size_t first = 0; first < sw.cases.size(); first += kBatch) {
    std::string fragment = fragment_source(card_prelude(batch_functions(sw, first)));
    std::string log;
    EXPECT_TRUE(gltest_glslang_validate(fragment, "frag", &log))
        << "functions " << first << " to " << first + kBatch - 1 << " (" << sw.cases[first].label << " ...):\n"
        << log;
  }
}

/* llvmpipe's asin and acos are polynomial approximations, off by up to 4e-4. */
const Tolerance kInverseTrig = {1e-5, 5e-4, "llvmpipe asin and acos"};

Tolerance sweep_tolerance(int variant) {
  unsigned op = calc_key_op(calc_variant_keys()[variant]);
  return op == CALC_OP_ASIN || op == CALC_OP_ACOS ? kInverseTrig : kSingle;
}

TEST_F(GlTranslate, EveryVariantComputesWhatTheConsoleComputes) {
  Sweep &sw = sweep();
  ASSERT_FALSE(sw.cases.empty());
  for (size_t first = 0; first < sw.cases.size(); first += kBatch) {
    std::vector<CardFunction> fns = batch_functions(sw, first);
    std::vector<CardInput> inputs;
    for (size_t i = 0; i < fns.size(); i++)
      for (double x : kSweepPoints) inputs.push_back(CardInput{i, (float)x, 0.0f});
    std::vector<std::vector<float>> card;
    ASSERT_TRUE(run_on_card(fns, inputs, &card));
    for (size_t n = 0; n < inputs.size(); n++) {
      const SweepCase &c = sw.cases[first + inputs[n].fn];
      float x = inputs[n].x;
      std::vector<double> console;
      if (c.walker) {
        CalcType type;
        std::string error;
        ASSERT_TRUE(console_value(sw.engine, c.fn.name, 1, &x, &console, &type, &error)) << c.label << ": " << error;
        ASSERT_EQ(type, c.result) << c.label;
      } else {
        /* Printed by the emitter alone: the variant's kernel is the console's formula. */
        std::vector<CalcElem> a = c.a.values(x), b = c.b.values(x), r(calc_type_count(c.result), CalcElem{0, 0});
        uint32_t info[4] = {c.result, c.a.type, c.b.type, (uint32_t)calc_type_count(c.result)};
        calc_kernel_table()[c.variant].kernel(r.data(), a.data(), b.data(), info);
        console = flatten(r.data(), c.result);
      }
      EXPECT_TRUE(same_numbers(c.label + " at x = " + exact_text(x), c.result, console, card[n],
                               sweep_tolerance(c.variant)));
    }
  }
}

/* ====== The card computes what the console prints ====== */

namespace {

using Points = std::vector<std::array<float, 2>>;

const Points kGeneral = {{0.3f, 0.7f}, {-1.25f, 2.5f}, {2.0f, -0.4f}, {-0.8f, -1.6f}, {3.5f, 0.15f}};
const Points kPositive = {{0.3f, 0.7f}, {2.5f, 1.3f}, {0.05f, 3.0f}, {7.0f, 0.4f}, {1.0f, 2.0f}};
const Points kUnit = {{0.3f, 0.7f}, {-0.85f, 0.2f}, {0.6f, -0.45f}, {-0.1f, -0.9f}, {0.95f, 0.5f}};
/* Equal values and equal magnitudes, for comparisons, minimum and maximum. */
const Points kTies = {{0.5f, 0.5f}, {-2.0f, 2.0f}, {1.0f, 3.0f}, {3.0f, 1.0f}, {-1.5f, -1.5f}, {2.0f, -2.0f}};
/* Divisor y = 0: infinities of both signs and 0/0. The zero comes from an
   argument: GLSL leaves division by zero undefined, and Mesa's compiler
   folds a division by a literal 0 into garbage (x/0.0 gives -40926 or 0). */
const Points kZeroDivisor = {{1.5f, 0.0f}, {-2.0f, 0.0f}, {0.0f, 0.0f}};
/* Real powers: negative bases with whole and fractional exponents, zero
   bases with positive, zero and negative exponents. */
const Points kPowers = {{-2.0f, 3.0f}, {-1.5f, 2.0f}, {-0.5f, -3.0f}, {-2.0f, -2.0f}, {0.0f, 0.0f},
                        {0.0f, 2.0f},  {0.0f, 3.0f}, {0.0f, -1.0f}, {0.0f, -2.0f}, {2.0f, -0.5f},
                        {-2.0f, 0.5f}, {-3.0f, 0.0f}};
/* Zero and the axes, for arc tangents and logarithms. */
const Points kAxes = {{0.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {-2.0f, 1.0f}};
/* Arguments where sinh, cosh and tanh take their other forms. */
const Points kHyperbolic = {{0.01f, 0.0f}, {-0.2f, 0.0f}, {0.45f, 0.0f}, {0.55f, 0.0f}, {-3.0f, 0.0f},
                            {9.0f, 0.0f},  {-12.0f, 0.0f}, {25.0f, 0.0f}, {1e-4f, 0.0f}};

/* Beyond float range for sinh and cosh, where tanh is +-1. */
const Points kHuge = {{50.0f, 0.0f}, {-100.0f, 0.0f}, {1000.0f, 0.0f}, {-1e30f, 0.0f}};

struct ValueRow {
  const char *body; /* of vtv(x,y) */
  const Points *points;
  Tolerance tol;
  const char *why; /* for a wider tolerance */
};

#define ROW(body, points) {body, &points, kSingle, nullptr}
#define WIDE(body, points, tolerance, why) {body, &points, tolerance, why}

const ValueRow kValueRows[] = {
    /* Real scalars. */
    ROW("real(x)", kGeneral), ROW("imag(x)", kGeneral), ROW("abs(x)", kGeneral), ROW("-x", kGeneral),
    ROW("x+y", kGeneral), ROW("x-y", kGeneral), ROW("x*y", kGeneral), ROW("x/y", kGeneral),
    ROW("x/y", kZeroDivisor), ROW("sqrt(x)", kPositive), ROW("sqrt(x)", kGeneral), ROW("log10(x)", kPositive),
    ROW("log(x)", kPositive), ROW("log(x)", kAxes), ROW("log10(x)", kAxes), ROW("pow(x,y)", kPositive),
    ROW("pow(x,y)", kPowers), ROW("x^2", kGeneral), ROW("x^3", kGeneral), ROW("(-2)^3+0^0", kGeneral),
    ROW("0^(-2)", kGeneral), ROW("sin(x)", kGeneral),
    ROW("cos(x)", kGeneral), ROW("tan(x)", kGeneral),
    WIDE("asin(x)", kUnit, kInverseTrig, "llvmpipe's asin is a polynomial approximation, off by up to 4e-4"),
    WIDE("acos(x)", kUnit, kInverseTrig, "llvmpipe's acos is a polynomial approximation, off by up to 4e-4"),
    ROW("atan(x)", kGeneral), ROW("atan2(y,x)", kGeneral), ROW("atan2(y,x)", kAxes), ROW("sinh(x)", kGeneral),
    ROW("cosh(x)", kGeneral), ROW("tanh(x)", kGeneral), ROW("sinh(x)", kHyperbolic), ROW("cosh(x)", kHyperbolic),
    ROW("tanh(x)", kHyperbolic), ROW("tanh(x)", kHuge), ROW("trans(x)", kGeneral), ROW("min(x,y)", kTies),
    ROW("max(x,y)", kTies),
    ROW("eq(x,y)", kTies), ROW("lt(x,y)", kTies), ROW("ge(x,y)", kTies), ROW("x<y", kTies), ROW("x<=y", kTies),
    /* Constants keep float precision, tiny and huge. */
    ROW("x/1e-7", kGeneral), ROW("(x*2.5e-9+y*1e-7)*1e8", kGeneral), ROW("x*1e30", kGeneral),
    ROW("x*123456.789", kGeneral),
    ROW("x+0.1234567i", kGeneral), ROW("(x+y*1e-7i)*1e7", kGeneral),
    /* Complex scalars and mixed pairs. */
    ROW("real(x+y*1i)", kGeneral), ROW("imag(x+y*1i)", kGeneral), ROW("abs(x+y*1i)", kGeneral),
    ROW("-(x+y*1i)", kGeneral), ROW("(x+y*1i)+(y-x*1i)", kGeneral), ROW("x+(y+2i)", kGeneral),
    ROW("(x+y*1i)+y", kGeneral), ROW("(x+y*1i)-(y-x*1i)", kGeneral), ROW("x-(y+2i)", kGeneral),
    ROW("(x+y*1i)-y", kGeneral), ROW("(x+y*1i)*(y-x*1i)", kGeneral), ROW("x*(y+2i)", kGeneral),
    ROW("(x+y*1i)*y", kGeneral), ROW("(x+y*1i)/(y-x*1i+0.5)", kGeneral), ROW("x/(y+2i)", kGeneral),
    ROW("(x+y*1i)/y", kGeneral), ROW("sqrt(x+y*1i)", kGeneral), ROW("sqrt(x+0i)", kGeneral),
    ROW("sqrt(x+0i)", kAxes), ROW("log(x+y*1i)", kGeneral), ROW("log(x+0i)", kGeneral),
    ROW("pow(x+y*1i,2.5)", kGeneral), ROW("(x+y*1i)^y", kGeneral), ROW("pow(x+0i,1/3)", kGeneral),
    ROW("pow(x+0i,y)", kGeneral), ROW("pow(x+y*1i,y)", kAxes), ROW("trans(x+y*1i)", kGeneral),
    ROW("min(x+y*1i,y-x*1i)", kTies), ROW("max(x+y*1i,y-x*1i)", kTies), ROW("min(x,y+2i)", kTies),
    ROW("max(x+y*1i,y)", kTies), ROW("eq(x+y*1i,y+x*1i)", kGeneral), ROW("eq(x+1i,y+1i)", kTies),
    ROW("lt(x+y*1i,2*y-1i)", kGeneral), ROW("ge(x,y*1i)", kTies), ROW("lt(x+y*1i,y)", kTies),
    ROW("eq(x,y*1i)", kTies), ROW("eq(x*1i,y)", kTies), ROW("ge(x*1i,y*1i)", kTies),
    /* Row vectors, native and arrays. */
    ROW("{x,y,x*y}+{1,2,3}", kGeneral), ROW("{x,y,1,2,3,x-y}*2", kGeneral),
    ROW("{x,y,1,2,3,x-y}-{y,1,x,2,x,3}", kGeneral), ROW("sin({x,y,x+y})", kGeneral),
    ROW("cos({x,y,1,2,3,4})", kGeneral), ROW("sqrt({x,y,x*y,x+y,1,2}+0i)", kGeneral),
    ROW("abs({x+y*1i,y,x})", kGeneral), ROW("abs({x,-y,1,-2,x,y})", kGeneral), ROW("{x,y,3}/{y,x,2}", kGeneral),
    ROW("{x,y,1,2,3,4}/y", kGeneral), ROW("x/{y,2,3,4,5,1}", kGeneral), ROW("{x,y}*{y,x}", kGeneral),
    ROW("-{x,y,1}", kGeneral), ROW("{x,y,1}*(1+2i)", kGeneral), ROW("({x,y,1,2,3,4}+1i)*({y,x,2,1,4,3}-2i)", kGeneral),
    ROW("{x,y,1}/(y+1i)", kGeneral), ROW("(x+1i)/{y,2,3}", kGeneral), ROW("(x+1i)/{y,2,3,4,5,6}", kGeneral),
    ROW("{x,y,2}+(1-y*1i)", kGeneral), ROW("(1-y*1i)-{x,y,2,3,4,5}", kGeneral),
    ROW("log10(abs({x,y,2})+0.5)", kGeneral), ROW("log({x,y,2,3,4,5}+0i)", kGeneral),
    ROW("tan({x,y,0.5,1,1.5,-1})", kGeneral), ROW("atan({x,y,2,3})", kGeneral),
    ROW("min({x,y,0.5},0.2)", kTies), ROW("max(x,{1,y,x,2,3,4})", kTies), ROW("pow({x,y,2},2)", kGeneral),
    ROW("pow({x,y,2,1,3,4},{2,3,0.5,2,1,0})", kPositive), ROW("pow({x,y,2}+1i,{2,3,0.5})", kGeneral),
    ROW("atan2({y,1,-1},{x,x,y})", kGeneral), ROW("lt({x,y,1},{y,x,1})", kTies), ROW("eq({x,y},{y,x})", kTies),
    ROW("eq({x,y,1}+0i,{y,x,1})", kTies), ROW("lt(x*1i,{y,x,1,2})", kTies), ROW("ge({x,y,1,2,3,x},y)", kTies),
    ROW("min({x,y}+1i,{y,x}-1i)", kTies), ROW("max({x,y,1,2,3,4}+y*1i,{y,x,2,1,4,3})", kTies),
    ROW("imag({x,y,1})", kGeneral), ROW("real({x,y,1,2,3,4}*(2-1i))", kGeneral),
    /* Columns and matrices. */
    ROW("{x;y;1}*{y;2;x}", kGeneral), ROW("{x;y;1}+{y;2;x}*1i", kGeneral), ROW("{x,y;1,2}+{1,2;3,4}*x", kGeneral),
    ROW("{x,y;1,2}/{y,2;3,x}", kGeneral), ROW("-{x,y;1,2}", kGeneral), ROW("abs({x,-y;1,-2})", kGeneral),
    ROW("sin({x,y;1,2})", kGeneral), ROW("log10(abs({x,y;1,2})+0.5)", kGeneral),
    ROW("sinh({x,y,1;2,3,0.5})", kGeneral), ROW("cosh({x,y;1,2})", kGeneral), ROW("tanh({x,y,1;2,3,x})", kGeneral),
    ROW("{x,y,1;2,3,4}+1i", kGeneral), ROW("imag({x,y;1,2}*(1+2i))", kGeneral),
    ROW("real(({x,y;1,2}+1i)*2)", kGeneral), ROW("abs({x,y;1,2}+y*1i)", kGeneral), ROW("sqrt({x,y;1,2}*1i)", kGeneral),
    ROW("{x,y;1,2}/(x+1i)", kGeneral), ROW("(x+1i)/{x,y;1,2}", kGeneral), ROW("({x,y;1,2}+1i)/{y,1;2,x}", kGeneral),
    ROW("({x,y,1;2,3,4;5,6,x}+1i)/({y,1,2;3,4,5;6,7,x}-2i)", kGeneral), ROW("{x,y;1,2}-(y+1i)", kGeneral),
    ROW("(y+1i)-{x,y,1;2,3,4}", kGeneral), ROW("min({x,y;1,2},{y,x;2,1})", kTies),
    ROW("max({x,y,1;2,3,4}+1i,0.5)", kTies), ROW("ge({x,y;1,2},{y,x;1,3})", kTies),
    ROW("eq({x,y,1;2,3,4}*1i,{y,x,1;2,3,4})", kTies), ROW("pow({x,y;1,2},{2,3;0.5,2})", kGeneral),
    ROW("pow({x,y;1,2}+1i,{2,3;0.5,y})", kGeneral), ROW("atan2({x,y,1;2,3,4},{y,x,2;1,x,y})", kGeneral),
    /* Matrix products. */
    ROW("{x,y;1,2}*{2,x;y,3}", kGeneral), ROW("{x,y,1;2,x,y;1,1,x}*{y,0,1;1,x,2;3,1,y}", kGeneral),
    ROW("{x,y,1,2;3,x,y,1;2,3,x,y;1,2,3,x}*{y,1,0,2;1,y,2,0;0,2,y,1;2,0,1,y}", kGeneral),
    ROW("{x,y,1;2,3,x}*{1,y;x,2;3,1}", kGeneral), ROW("{1,y;x,2;3,1}*{x,y,1;2,3,x}", kGeneral),
    ROW("{x,y,1}*{1,y,x;2,1,3;x,x,1}", kGeneral), ROW("{x,y,1}*{y;2;x}", kGeneral), ROW("{x;y;1}*{y,2,x}", kGeneral),
    ROW("{x,y;1,2}*{x;y}", kGeneral), ROW("{x,y;1,2}*{x,y,1;2,3,4}", kGeneral),
    ROW("({x,y;1,2}+0.5i)*{2,x;y,3}", kGeneral), ROW("{x,y;1,2}*({2,x;y,3}*1i+1)", kGeneral),
    ROW("({x,y;1,2}+0.5i)*({2,x;y,3}-1i)", kGeneral), ROW("({x,y,1;2,3,x}+1i)*({1,y;x,2;3,1}-0.5i)", kGeneral),
    ROW("{x,y,1;2,x,y;1,1,x}*({y,0,1;1,x,2;3,1,y}*(1+1i))", kGeneral),
    ROW("({x,y,1}+1i)*{1,y,x;2,1,3;x,x,1}", kGeneral), ROW("{x;y;1}*({y,2,x}*1i)", kGeneral),
    ROW("({x,y;1,2}*1i)*{x,y,1;2,3,4}", kGeneral),
    /* Transposition and dot products. */
    ROW("trans({x,y,1})", kGeneral), ROW("trans({x;y;2})", kGeneral), ROW("trans({x,y;1,2})", kGeneral),
    ROW("trans({x,y,1;2,3,4})", kGeneral), ROW("trans({x,y,1;2,3,4}+1i*{1,2,3;4,5,6})", kGeneral),
    ROW("trans({x,y,1;2,3,4;5,6,7}*(1+2i))", kGeneral), ROW("trans({x,y,1,2,3,4})", kGeneral),
    ROW("trans({x,y,1;2,3,4})*{x,y,1;2,3,4}", kGeneral), ROW("trans({x,y;1,2}+1i)*{x;y}", kGeneral),
    ROW("dot({x,y,1},{y,2,x})", kGeneral), ROW("dot({x,y,1,2,3,4},{1,2,3,4,y,x})", kGeneral),
    ROW("dot({x+y*1i,1},{2,y})", kGeneral), ROW("dot({x,1},{2,y*1i})", kGeneral),
    ROW("dot({x,y,1,2,3,4}+1i,{1,2,3,4,y,x}-1i)", kGeneral), ROW("dot({x,y,1,2},{y,x,2,1})", kGeneral),
    /* Language forms: indexing (columns; rows), variables, user functions
       taking functions, operators. */
    ROW("{x,y,1;2,3,x}[2;1]", kGeneral), ROW("{x,y,1;2,3,x}[3,1;2]", kGeneral), ROW("({x,y;1,2}+1i)[;2]", kGeneral),
    ROW("({x,y,1,2,3,4}*(1-2i))[6,2,2]", kGeneral), ROW("x*vt_a+vt_a", kGeneral), ROW("vt_ap(vt_sq,x+y*1i)", kGeneral),
    ROW("vt_ap(sin,{x,y})", kGeneral), ROW("vt_ap(vt_sq,{x,y;1,2})", kGeneral), ROW("|x+y*1i|", kGeneral),
    ROW("x>y", kTies), ROW("x>=y", kTies),
    /* Division special values on every shape. */
    ROW("{x,y,1}/y", kZeroDivisor), ROW("{x,y;1,2}/y", kZeroDivisor),
    ROW("{x,y,1,2,3,4}/y", kZeroDivisor), ROW("{x,y;1,x}/{y,y;y,1}", kZeroDivisor),
};

#undef ROW
#undef WIDE

struct ValueFunction {
  const ValueRow *row;
  CardFunction fn;
};

} // namespace

TEST_F(GlTranslate, TheCardComputesWhatTheConsolePrints) {
  Engine engine;
  for (const char *helper : {"vt_a=2.5", "vt_sq(t)=t*t", "vt_ap(f,t)=f(t)+f(2*t)"}) {
    std::string error;
    ASSERT_TRUE(engine.run(helper, &error)) << error;
  }
  std::vector<ValueFunction> fns;
  for (const ValueRow &row : kValueRows) {
    ValueFunction v{&row, CardFunction{}};
    std::string name = "vtv" + std::to_string(fns.size());
    std::string error;
    ASSERT_TRUE(engine.run(name + "(x,y)=" + row.body, &error)) << error;
    ASSERT_TRUE(translate(engine, name, 2, &v.fn)) << row.body;
    v.fn.label = row.body;
    fns.push_back(v);
  }
  for (size_t first = 0; first < fns.size(); first += kBatch) {
    std::vector<CardFunction> batch;
    std::vector<CardInput> inputs;
    for (size_t i = first; i < fns.size() && i < first + kBatch; i++) {
      batch.push_back(fns[i].fn);
      for (const auto &p : *fns[i].row->points) inputs.push_back(CardInput{i - first, p[0], p[1]});
    }
    std::vector<std::vector<float>> card;
    ASSERT_TRUE(run_on_card(batch, inputs, &card));
    for (size_t n = 0; n < inputs.size(); n++) {
      const ValueFunction &v = fns[first + inputs[n].fn];
      float args[2] = {inputs[n].x, inputs[n].y};
      std::vector<double> console;
      CalcType type;
      std::string error;
      ASSERT_TRUE(console_value(engine, v.fn.name, 2, args, &console, &type, &error)) << error;
      ASSERT_EQ(type, v.fn.result) << v.row->body;
      std::string label = std::string(v.row->body) + " at x = " + exact_text(args[0]) + ", y = " + exact_text(args[1]);
      if (v.row->why) label += " (tolerance: " + std::string(v.row->why) + ")";
      EXPECT_TRUE(same_numbers(label, type, console, card[n], v.row->tol));
    }
  }
}

/* ====== Whole-value calls on native vectors and matrices ====== */

namespace {

/* A function whose outermost operation is printed as one call on whole
   native values (or, where GLSL would compute something else, per
   element), and that call's macro. */
struct WholeRow {
  const char *body;
  const char *macro;
  bool whole;
};

const WholeRow kWholeRows[] = {
    {"imag({x,y,1})", "IMAGR", true},
    {"imag({x,y;1,2})", "IMAGR", true},
    {"sqrt({x,y}+1i)", "SQRTC", true},
    {"log({x,y,1,2}+1i)", "LNC", true},
    {"pow({x,y,2}+1i,{2,3,0.5})", "POWCCR", true},
    {"pow({x,y,2,3},{2,y,0.5,x})", "POW", true},
    {"atan2({x,y},{y,x})", "ATAN2", true},
    {"({x,y;1,2}+1i)/y", "DIVCCR", true},
    {"{x,y;1,2}/(y+1i)", "DIVCRC", true},
    {"({x,y,1;2,3,4;5,6,x}+1i)/(y+2i)", "DIVC", true},
    {"{x,y;1,2}/{y,2;3,x}", "DIVR", true},
    {"(x+1i)/{x,y;1,2}", "DIVCCR", false},
    {"x/({y,2;3,x}+1i)", "DIVCRC", false},
    {"({x,y;1,2}+1i)/({y,2;3,x}-1i)", "DIVC", false},
    {"({x,y;1,2}+1i)*(y-2i)", "MULC", true},
    {"{x,y;1,2}*{2,x;y,3}", "MULR", true},
    /* Native square products print the operands swapped: GLSL holds the transposes. */
    {"({x,y,1;2,3,x;y,1,2}+1i)*{2,x,1;y,3,1;1,1,x}", "MULCRC", true},
    {"{x,y,1,2;3,x,y,1;2,3,x,y;1,2,3,x}*({y,1,0,2;1,y,2,0;0,2,y,1;2,0,1,y}-1i)", "MULCCR", true},
    {"trans({x,y;1,2}+y*1i)", "TRANSPOSEC", true},
    {"abs({x,y;1,2}+1i)", "ABSC", false},
    {"abs({x,y,1}+1i)", "ABSC", true},
    {"sin({x,y;1,2})", "SIN", false},
    {"min({x,y},{y,x})", "MINR", false},
};

/* The lines of the translation that call the macro. */
std::vector<std::string> macro_lines(const std::string &text, const std::string &macro) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, macro.size() + 1, macro + "(") == 0) out.push_back(line);
  return out;
}

} // namespace

TEST_F(GlTranslate, WholeValueCallsComputeElementByElement) {
  Engine engine;
  std::vector<CardFunction> fns;
  std::vector<CardInput> inputs;
  for (const WholeRow &row : kWholeRows) {
    std::string name = "vtw" + std::to_string(fns.size()), error;
    ASSERT_TRUE(engine.run(name + "(x,y)=" + row.body, &error)) << error;
    CardFunction fn;
    ASSERT_TRUE(translate(engine, name, 2, &fn)) << row.body;
    fn.label = row.body;
    /* The outermost operation is the last macro call before the return. */
    std::vector<std::string> calls = macro_lines(fn.glsl, row.macro);
    ASSERT_FALSE(calls.empty()) << row.body << " prints no " << row.macro << ":\n" << fn.glsl;
    const std::string &last = calls.back();
    if (row.whole)
      EXPECT_EQ(last.find('['), std::string::npos) << row.body << ": expected one call on whole values:\n" << fn.glsl;
    else
      EXPECT_NE(last.find('['), std::string::npos) << row.body << ": expected calls per element:\n" << fn.glsl;
    for (const auto &p : kGeneral) inputs.push_back(CardInput{fns.size(), p[0], p[1]});
    fns.push_back(fn);
  }
  std::vector<std::vector<float>> card;
  ASSERT_TRUE(run_on_card(fns, inputs, &card));
  for (size_t n = 0; n < inputs.size(); n++) {
    const CardFunction &fn = fns[inputs[n].fn];
    float args[2] = {inputs[n].x, inputs[n].y};
    std::vector<double> console;
    CalcType type;
    std::string error;
    ASSERT_TRUE(console_value(engine, fn.name, 2, args, &console, &type, &error)) << error;
    std::string label = fn.label + " at x = " + exact_text(args[0]) + ", y = " + exact_text(args[1]);
    EXPECT_TRUE(same_numbers(label, type, console, card[n], kSingle));
  }
}

/* ====== Look-up tables in every sampling mode ====== */

namespace {

const int kLutWidth = 5, kLutHeight = 3;

/* Distinct bytes in every channel of every pixel; image rows top first. */
std::vector<unsigned char> lut_pixels() {
  std::vector<unsigned char> p;
  for (int j = 0; j < kLutHeight; j++)
    for (int i = 0; i < kLutWidth; i++)
      for (int c = 0; c < 4; c++) p.push_back((unsigned char)((i * 53 + j * 97 + c * 71 + 13) % 256));
  return p;
}

/* The table's texture as the graph library would make it: texel row 0 is
   the image's bottom row, filtering and wrapping by the flags. */
GLuint lut_texture(const std::vector<unsigned char> &pixels, unsigned flags) {
  std::vector<unsigned char> bottom_first;
  for (int j = kLutHeight - 1; j >= 0; j--)
    bottom_first.insert(bottom_first.end(), pixels.begin() + j * kLutWidth * 4,
                        pixels.begin() + (j + 1) * kLutWidth * 4);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  GLint filter = flags & CALC_LUT_LINEAR ? GL_LINEAR : GL_NEAREST;
  GLint wrap = flags & CALC_LUT_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLutWidth, kLutHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, bottom_first.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return tex;
}

/* The argument forms of a look-up: two real scalars, a complex scalar, a
   real 1x2 row, one real scalar (v = 0), and the first row of values with
   more rows (a complex column, a real 2x2 matrix, a real column); then two
   look-ups with the table's attributes. */
const char *const kLutForms[] = {"T(x,y)", "T(x+y*1i)", "T({x,y})", "T(x)", "T({x+y*1i;0.5})", "T({x,y;0.25,0.75})",
                                 "T({x;y})", "T(x,y)*2-T({x,y})+T.dim+T.width*T.height"};

/* Points inside the texels, and outside the table on every side (clamped
   or wrapped), in texel units: i + f with f away from the texel edges. */
Points lut_texel_points() {
  Points out;
  const float fractions[] = {0.3f, 0.55f, 0.8f};
  for (int i = -2; i <= kLutWidth + 1; i++)
    for (int j = -1; j <= kLutHeight; j++) {
      float fi = fractions[(unsigned)(i + 2) % 3], fj = fractions[(unsigned)(j + 3 + i) % 3];
      out.push_back({(float)i + fi, (float)j + fj});
    }
  return out;
}

/* For linear filtering: anywhere, texel edges and centres included. */
Points lut_any_points() {
  Points out = lut_texel_points();
  for (int k = 0; k < 40; k++) {
    float u = -2.0f + 0.23f * (float)k, v = -1.5f + 0.137f * (float)((k * 7) % 40);
    out.push_back({u, v});
  }
  for (int i = 0; i <= kLutWidth; i++) out.push_back({(float)i, 0.5f * (float)i});
  for (int i = 0; i < kLutWidth; i++) out.push_back({(float)i + 0.5f, (float)(i % kLutHeight) + 0.5f});
  return out;
}

struct LutMode {
  unsigned flags;
  const char *name;
};

const LutMode kLutModes[] = {
    {0x00, "nearest, clamp"},          {0x01, "nearest, repeat"},          {0x02, "linear, clamp"},
    {0x03, "linear, repeat"},          {0x10, "nearest, clamp, pixels"},   {0x11, "nearest, repeat, pixels"},
    {0x12, "linear, clamp, pixels"},   {0x13, "linear, repeat, pixels"},
};

/* Nearest sampling returns stored bytes: single precision. Linear sampling
   on llvmpipe mixes 8-bit texels with 8-bit weights into an 8-bit result,
   the evaluator in float with 16-bit weights: one step of 1/255 apart at
   most (1.016/255 measured), rounding included. */
const Tolerance kLinearTexels = {0, 1.25 / 255, "linear texel filtering"};

} // namespace

/* Each card result equals the console's value of its function at its two arguments. */
void expect_card_equals_console(Engine &engine, const std::vector<CardFunction> &fns,
                                const std::vector<CardInput> &inputs, const std::vector<std::vector<float>> &card,
                                const Tolerance &tolerance) {
  for (size_t n = 0; n < card.size(); n++) {
    const CardFunction &fn = fns[inputs[n].fn];
    float args[2] = {inputs[n].x, inputs[n].y};
    std::vector<double> console;
    CalcType type;
    std::string error;
    ASSERT_TRUE(console_value(engine, fn.name, 2, args, &console, &type, &error)) << error;
    EXPECT_TRUE(same_numbers(fn.label + " at " + exact_text(args[0]) + ", " + exact_text(args[1]), type, console,
                             card[n], tolerance));
  }
}

TEST_F(GlTranslate, LookUpTablesSampleOnTheCardAsInTheConsole) {
  ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
  const std::vector<unsigned char> pixels = lut_pixels();
  for (const LutMode &mode : kLutModes) {
    SCOPED_TRACE(mode.name);
    Engine engine;
    /* Tables of 1 to 4 components over the same pixels. */
    std::vector<int> ids;
    std::vector<GLuint> textures;
    std::vector<CardFunction> fns;
    for (int dim = 1; dim <= 4; dim++) {
      int id = calc_lut_alloc(test_luts());
      ASSERT_GE(id, 0);
      CalcImageDesc desc{};
      desc.channels = dim;
      desc.format = CALC_CHANNEL_U8;
      desc.stride = 4;
      for (int c = 0; c < 4; c++) desc.offsets[c] = c;
      calc_lut_set(test_luts(), id, kLutWidth, kLutHeight, kLutWidth * 4, &desc, pixels.data());
      calc_lut_set_flags(test_luts(), id, mode.flags);
      std::string table = "img" + std::to_string(dim);
      calc_symbol_bind_lut(table.c_str(), engine.get(), id);
      ids.push_back(id);
      textures.push_back(lut_texture(pixels, mode.flags));
      for (const char *form : kLutForms) {
        std::string body;
        for (const char *p = form; *p; p++) body += *p == 'T' ? table : std::string(1, *p);
        std::string name = "vtl" + std::to_string(fns.size()), error;
        ASSERT_TRUE(engine.run(name + "(x,y)=" + body, &error)) << error;
        CardFunction fn;
        ASSERT_TRUE(translate(engine, name, 2, &fn)) << body;
        fn.label = body + " (" + mode.name + ")";
        EXPECT_EQ(fn.result, calc_type_make(1, (unsigned)dim, false)) << fn.label;
        ASSERT_EQ(fn.samplers.size(), 1u) << fn.label;
        EXPECT_EQ(fn.samplers[0].id, id) << fn.label;
        EXPECT_STREQ(fn.samplers[0].sampler, ("s" + std::to_string(id)).c_str()) << fn.label;
        EXPECT_STREQ(fn.samplers[0].scale, ("s" + std::to_string(id) + "_scl").c_str()) << fn.label;
        fns.push_back(fn);
      }
    }
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    if (gltest_glslang_available()) {
      std::string log;
      EXPECT_TRUE(gltest_glslang_validate(fragment_source(card_prelude(fns)), "frag", &log)) << log;
    }
    bool pixel_units = (mode.flags & CALC_LUT_PIXELS) != 0;
    bool linear = (mode.flags & CALC_LUT_LINEAR) != 0;
    Points points = linear ? lut_any_points() : lut_texel_points();
    std::vector<CardInput> inputs;
    for (size_t f = 0; f < fns.size(); f++)
      for (const auto &p : points) {
        /* Normalised tables take texel units over the table's size. */
        float u = pixel_units ? p[0] : p[0] / (float)kLutWidth, v = pixel_units ? p[1] : p[1] / (float)kLutHeight;
        inputs.push_back(CardInput{f, u, v});
      }
    auto bind = [&](GLuint program) {
      for (size_t k = 0; k < ids.size(); k++) {
        glActiveTexture(GL_TEXTURE0 + (GLenum)k);
        glBindTexture(GL_TEXTURE_2D, textures[k]);
        std::string sampler = "s" + std::to_string(ids[k]);
        glUniform1i(glGetUniformLocation(program, sampler.c_str()), (GLint)k);
        float scale[4];
        calc_lut_scale_uniform(test_luts(), ids[k], scale);
        glUniform4fv(glGetUniformLocation(program, (sampler + "_scl").c_str()), 1, scale);
      }
      glActiveTexture(GL_TEXTURE0);
    };
    std::vector<std::vector<float>> card;
    EXPECT_TRUE(run_on_card(fns, inputs, &card, bind));
    glDeleteTextures((GLsizei)textures.size(), textures.data());
    expect_card_equals_console(engine, fns, inputs, card, linear ? kLinearTexels : kSingle);
    for (int id : ids) calc_lut_release(test_luts(), id);
  }
}

/* ====== Look-ups away from the table: NaN, infinities, huge values ====== */

namespace {

/* Coordinates the driver must never see as they are: NaN, infinities and
   huge values (exact floats, so the console and the card start from the
   same number), each next to ordinary ones and to an ordinary look-up, as
   in a graph that crashed llvmpipe. The arguments reach the look-ups
   without arithmetic: the card's compiler folds x * 0 and x / 0 its own
   way, and only the sampling is compared here. */
const char *const kOffTableForms[] = {"T(x,y)", "T(y,x)", "T(0.5,0.5)+T(x,y)", "T({x,y})", "T(x)"};

const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();

struct OffTableInput {
  float x, y;
};

const OffTableInput kOffTableInputs[] = {
    {kNaN, 0.3f},          {kInf, 0.55f},          {-kInf, 2.3f},         {kNaN, kNaN},
    {kInf, -kInf},         {1e30f, 0.3f},          {-3e25f, 1.8f},        {123456789.0f, 0.6f},
    {-98765432.0f, 3.4f},  {16777219.0f, 40000.5f}, {2.5e9f, -65537.25f}, {3.4e38f, -3.4e38f},
    {40000.3f, -12345.7f}, {7.3f, 1e20f},          {-2.6f, -5e22f},       {0.3f, kNaN},
};

} // namespace

TEST_F(GlTranslate, LookUpsAwayFromTheTableSampleAsInTheConsole) {
  ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
  const std::vector<unsigned char> pixels = lut_pixels();
  for (const LutMode &mode : kLutModes) {
    SCOPED_TRACE(mode.name);
    Engine engine;
    int id = calc_lut_alloc(test_luts());
    ASSERT_GE(id, 0);
    CalcImageDesc desc{};
    desc.channels = 4;
    desc.format = CALC_CHANNEL_U8;
    desc.stride = 4;
    for (int c = 0; c < 4; c++) desc.offsets[c] = c;
    calc_lut_set(test_luts(), id, kLutWidth, kLutHeight, kLutWidth * 4, &desc, pixels.data());
    calc_lut_set_flags(test_luts(), id, mode.flags);
    calc_symbol_bind_lut("img", engine.get(), id);
    GLuint texture = lut_texture(pixels, mode.flags);
    std::vector<CardFunction> fns;
    for (const char *form : kOffTableForms) {
      std::string body;
      for (const char *p = form; *p; p++) body += *p == 'T' ? std::string("img") : std::string(1, *p);
      std::string name = "vto" + std::to_string(fns.size()), error;
      ASSERT_TRUE(engine.run(name + "(x,y)=" + body, &error)) << error;
      CardFunction fn;
      ASSERT_TRUE(translate(engine, name, 2, &fn)) << body;
      fn.label = body + " (" + mode.name + ")";
      fns.push_back(fn);
    }
    std::vector<CardInput> inputs;
    for (size_t f = 0; f < fns.size(); f++)
      for (const OffTableInput &in : kOffTableInputs) inputs.push_back(CardInput{f, in.x, in.y});
    auto bind = [&](GLuint program) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, texture);
      std::string sampler = "s" + std::to_string(id);
      glUniform1i(glGetUniformLocation(program, sampler.c_str()), 0);
      float scale[4];
      calc_lut_scale_uniform(test_luts(), id, scale);
      glUniform4fv(glGetUniformLocation(program, (sampler + "_scl").c_str()), 1, scale);
    };
    std::vector<std::vector<float>> card;
    EXPECT_TRUE(run_on_card(fns, inputs, &card, bind));
    glDeleteTextures(1, &texture);
    bool linear = (mode.flags & CALC_LUT_LINEAR) != 0;
    expect_card_equals_console(engine, fns, inputs, card, linear ? kLinearTexels : kSingle);
    calc_lut_release(test_luts(), id);
  }
}
