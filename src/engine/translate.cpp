/* The shader source translator: answers the checker's back-end calls by
   naming values and printing GLSL, in two passes per function. */
#include "engine/translate.h"

#include <cctype>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/builtin.h"
#include "engine/engine_internal.h"
#include "engine/errors.h"
#include "engine/grow.h"
#include "engine/lut.h"
#include "engine/macros.h"

namespace {
struct Value {
  CalcName name; /* interned "arg%d" or "tmp%d" */
  CalcType type;
};

template <typename T>
struct List {
  T *items = nullptr;
  int count = 0, capacity = 0;
  /* False when memory is gone. */
  bool append(T v) { /* by value: v may lie in the list */
    if (!calc_grow(items, capacity, count + 1)) return false;
    items[count++] = v;
    return true;
  }
  void release() { free(items); }
};
}  // namespace

struct CalcTranslator {
  CalcBackend backend;
  CalcChecker checker;
  CalcSymbolTable *symbols; /* borrowed */
  CalcStringPool *pool;     /* borrowed */
  CalcStream *out;
  CalcStream *err;
  const CalcSymbol *symbol;
  List<Value> values;
  List<CalcType> types;
  List<CalcLutSampler> samplers;
  List<CalcUniformVariable> variables; /* read from uniforms, when uniforms is set */
  bool uniforms;
  CalcTranslator *probe; /* finds a variable's type; made at first need */
  /* What each variable walked in this translation turned out to be: a real
     or complex scalar read from a uniform, or 0 (walked in place). Shared
     with the probe, so that every definition of a long chain is probed once
     and later uses of a known one stand in for it: linear in the chain. */
  std::unordered_map<const CalcSymbol *, CalcType> *known;
  bool is_probe;
  struct Pending {
    const CalcSymbol *symbol;
    int luts; /* lut_calls when its walk began */
  };
  List<Pending> pending; /* variables being walked in place, innermost last */
  int lut_calls;
  bool failed; /* a list could not grow: the translation reports it */
  /* Every text goes to out through bounded, which counts it against
     CALC_GLSL_TEXT_LIMIT and refuses what would pass the limit; checked
     forwards the walker's messages to err until then. */
  CalcStream bounded;
  CalcStream checked;
  CalcStream *target; /* where bounded delivers: the caller's out, or the null stream */
  size_t written;     /* bytes delivered in this pass */
  bool too_large;     /* the text passed the limit: the walk ends, one message says why */
};

bool calc_type_glsl_native(CalcType t) {
  unsigned r = calc_type_rows(t), c = calc_type_cols(t);
  return (r == 1 && c <= 4) || (r == c && r >= 2 && r <= 4);
}

static std::string dims_text(CalcType t) {
  unsigned r = calc_type_rows(t), c = calc_type_cols(t);
  char b[32];
  if (r > 1)
    snprintf(b, sizeof b, "%ux%u", r, c);
  else if (c > 1)
    snprintf(b, sizeof b, "%u", c);
  else
    b[0] = 0;
  return b;
}

/* How GLSL holds the real components of a value: one float, a vecN, a
   square matN, or a flat float array for every other shape. */
enum GlslShape { GLSL_FLOAT, GLSL_VEC, GLSL_MAT, GLSL_ARRAY };

static GlslShape glsl_shape(CalcType t) {
  unsigned r = calc_type_rows(t), c = calc_type_cols(t);
  if (r == 1 && c == 1) return GLSL_FLOAT;
  if (r == 1 && c <= 4) return GLSL_VEC;
  if (r == c && r <= 4) return GLSL_MAT;
  return GLSL_ARRAY;
}

const char *calc_type_glsl_name(CalcType t, char *buffer, size_t size) {
  if (calc_type_complex(t)) {
    snprintf(buffer, size, "complex%s_t", dims_text(t).c_str());
    return buffer;
  }
  switch (glsl_shape(t)) {
    case GLSL_FLOAT: snprintf(buffer, size, "float"); break;
    case GLSL_VEC: snprintf(buffer, size, "vec%u", calc_type_cols(t)); break;
    case GLSL_MAT: snprintf(buffer, size, "mat%u", calc_type_rows(t)); break;
    case GLSL_ARRAY: snprintf(buffer, size, "real%s_t", dims_text(t).c_str()); break;
  }
  return buffer;
}

const char *calc_type_glsl_storage(CalcType t, char *buffer, size_t size) {
  switch (glsl_shape(t)) {
    case GLSL_FLOAT: snprintf(buffer, size, "float"); break;
    case GLSL_VEC: snprintf(buffer, size, "vec%u", calc_type_cols(t)); break;
    case GLSL_MAT: snprintf(buffer, size, "mat%u", calc_type_rows(t)); break;
    case GLSL_ARRAY: snprintf(buffer, size, "float[%u]", calc_type_rows(t) * calc_type_cols(t)); break;
  }
  return buffer;
}

const char *calc_glsl_subscript(CalcType t, int row, int col, char *buffer, size_t size) {
  switch (glsl_shape(t)) {
    case GLSL_FLOAT: buffer[0] = 0; break;
    case GLSL_VEC: snprintf(buffer, size, "[%d]", col); break;
    case GLSL_MAT: snprintf(buffer, size, "[%d][%d]", row, col); break;
    case GLSL_ARRAY: snprintf(buffer, size, "[%d]", row * (int)calc_type_cols(t) + col); break;
  }
  return buffer;
}

/* A constant as a GLSL float literal that reads back as the same float:
   "%f" where it fits and keeps the value, otherwise the shortest "%g" form
   that keeps it (1e-7 must not become 0.000000; it prints 1e-07). A finite
   constant beyond the float range rounds to infinity, as the processor's
   single-precision results and a float literal on the card both give it;
   GLSL 1.20 has no infinity literal, so the text divides by zero. */
static std::string float_text(double v) {
  if (v != v) return "(0.0/0.0)";
  float f = (float)v;
  if (f > FLT_MAX || f < -FLT_MAX) return f < 0 ? "(-1.0/0.0)" : "(1.0/0.0)";
  char b[64];
  int n = snprintf(b, sizeof b, "%f", v);
  if (n > 0 && (size_t)n < sizeof b && (float)strtod(b, nullptr) == f) return b;
  for (int digits = 1; digits <= 9; digits++) {
    snprintf(b, sizeof b, "%.*g", digits, (double)f);
    if ((float)strtod(b, nullptr) == f) break;
  }
  if (!strpbrk(b, ".e")) strcat(b, ".0");
  return b;
}

/* {====== Function names
   GLSL's keywords, reserved words, built-in functions and preprocessor
   names: a user function may be called any of them. */
static const char *const glsl_reserved[] = {
    "attribute", "const", "uniform", "varying", "centroid", "break", "continue", "do", "for", "while", "if", "else",
    "in", "out", "inout", "float", "int", "void", "bool", "true", "false", "invariant", "discard", "return", "mat2",
    "mat3", "mat4", "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "vec2",
    "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "uvec2", "uvec3", "uvec4", "dvec2", "dvec3",
    "dvec4", "hvec2", "hvec3", "hvec4", "fvec2", "fvec3", "fvec4", "uint", "double", "half", "fixed", "sampler1D",
    "sampler2D", "sampler3D", "samplerCube", "sampler1DShadow", "sampler2DShadow", "sampler2DRect",
    "sampler3DRect", "sampler2DRectShadow", "sampler2DArray", "samplerBuffer", "struct", "asm", "class", "union",
    "enum", "typedef", "template", "this", "packed", "goto", "switch", "case", "default", "inline", "noinline",
    "volatile", "public", "static", "extern", "external", "interface", "long", "short", "unsigned", "lowp",
    "mediump", "highp", "precision", "precise", "input", "output", "sizeof", "cast", "namespace", "using", "flat",
    "smooth", "noperspective", "layout", "patch", "sample", "subroutine", "buffer", "shared", "coherent",
    "restrict", "readonly", "writeonly", "resource", "filter", "superp", "common", "partition", "active",
    "atomic_uint", "main", "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh",
    "asinh", "acosh", "atanh", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt", "abs", "sign", "floor",
    "ceil", "trunc", "round", "roundEven", "fract", "mod", "modf", "min", "max", "clamp", "mix", "step",
    "smoothstep", "isnan", "isinf", "fma", "frexp", "ldexp", "length", "distance", "dot", "cross", "normalize",
    "ftransform", "faceforward", "reflect", "refract", "matrixCompMult", "outerProduct", "transpose",
    "determinant", "inverse", "lessThan", "lessThanEqual", "greaterThan", "greaterThanEqual", "equal", "notEqual",
    "any", "all", "not", "texture", "textureLod", "textureProj", "textureSize", "texelFetch", "texture1D",
    "texture1DProj", "texture1DLod", "texture1DProjLod", "texture2D", "texture2DProj", "texture2DLod",
    "texture2DProjLod", "texture3D", "texture3DProj", "texture3DLod", "texture3DProjLod", "textureCube",
    "textureCubeLod", "shadow1D", "shadow2D", "shadow1DProj", "shadow2DProj", "shadow1DLod", "shadow2DLod",
    "shadow1DProjLod", "shadow2DProjLod", "dFdx", "dFdy", "fwidth", "noise1", "noise2", "noise3", "noise4",
    "defined", "GL_ES", "GL_FRAGMENT_PRECISION_HIGH",
};

/* Names the text around a function already uses: the above, the macro
   library's macros, structures and functions (every name written before a
   "("; its locals and parameters do not meet a function's name), and the
   translator's own type and value names. */
static bool glsl_taken(const char *name) {
  static const std::unordered_set<std::string> *taken = [] {
    auto *set = new std::unordered_set<std::string>(std::begin(glsl_reserved), std::end(glsl_reserved));
    /* Line by line: a macro's own parameters are not names of the text. */
    std::string line;
    for (const char *p = calc_macros_text; *p;) {
      const char *end = strchr(p, '\n');
      line.assign(p, end ? (size_t)(end - p) : strlen(p));
      p = end ? end + 1 : p + line.size();
      std::unordered_set<std::string> params;
      std::string last;
      bool in_params = false;
      for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if (isalpha((unsigned char)c) || c == '_') {
          size_t j = i;
          while (j < line.size() && (isalnum((unsigned char)line[j]) || line[j] == '_')) j++;
          std::string word = line.substr(i, j - i);
          size_t after = line.find_first_not_of(" \t", j);
          bool call = after != std::string::npos && line[after] == '(';
          if (in_params) {
            params.insert(word);
          } else if (last == "define" || last == "struct" || (call && !params.count(word))) {
            set->insert(word);
            in_params = last == "define" && j < line.size() && line[j] == '(';
          }
          last = word;
          i = j;
        } else if (isdigit((unsigned char)c)) {
          while (i < line.size() && (isalnum((unsigned char)line[i]) || line[i] == '_' || line[i] == '.')) i++;
        } else {
          if (c == ')') in_params = false;
          i++;
        }
      }
    }
    return set;
  }();
  if (taken->count(name) || strncmp(name, "gl_", 3) == 0 || strstr(name, "__")) return true;
  /* arg%d, tmp%d, s%d, s%d_scl and the complex and array type names */
  const char *rest = nullptr;
  if (strncmp(name, "arg", 3) == 0) rest = name + 3;
  if (strncmp(name, "tmp", 3) == 0) rest = name + 3;
  if (name[0] == 's') rest = name + 1;
  if (rest && isdigit((unsigned char)*rest)) return true;
  for (const char *prefix : {"complex", "real"}) {
    size_t n = strlen(prefix), len = strlen(name);
    if (strncmp(name, prefix, n) == 0 && len >= n + 2 && strcmp(name + len - 2, "_t") == 0 &&
        strspn(name + n, "0123456789x") == len - n - 2)
      return true;
  }
  return false;
}

std::string calc_glsl_function_name(const char *name) {
  if (strncmp(name, "fn_", 3) != 0 && !glsl_taken(name)) return name;
  /* "fn_" and the name with each "_" written "x_": no "__" anywhere, and
     different names stay different (each "_" follows the "x" put before it). */
  std::string s = "fn_";
  for (const char *p = name; *p; p++) {
    if (*p == '_') s += 'x';
    s += *p;
  }
  return s;
}

/* }====== */

static int add_value(CalcTranslator *t, const char *prefix, CalcType type) {
  if (t->too_large) return -1; /* ends the walk: the checker reports a negative slot */
  char name[32];
  snprintf(name, sizeof name, "%s%d", prefix, t->values.count);
  CalcName interned = calc_intern(t->pool, name, strlen(name));
  if (!interned) throw std::bad_alloc(); /* calc_translate's guard reports it */
  if (!t->values.append(Value{interned, type})) return -1;
  return t->values.count - 1;
}

static const char *glsl_name(CalcType type, char *buffer) { return calc_type_glsl_name(type, buffer, 64); }

/* ---- back-end operations ---- */

static int tr_alloc_arg(void *s, CalcType type) { return add_value(static_cast<CalcTranslator *>(s), "arg", type); }

static int tr_real_const(void *s, CalcName text) {
  CalcTranslator *t = static_cast<CalcTranslator *>(s);
  int v = add_value(t, "tmp", CALC_REAL_SCALAR);
  if (v < 0) return v;
  calc_print(t->out, "const float %s = %s;\n", t->values.items[v].name, float_text(atof(text)).c_str());
  return v;
}

static int tr_imag_const(void *s, CalcName text) {
  CalcTranslator *t = static_cast<CalcTranslator *>(s);
  int v = add_value(t, "tmp", CALC_COMPLEX_SCALAR);
  if (v < 0) return v;
  calc_print(t->out, "const complex_t %s = complex_t(0.0,%s);\n", t->values.items[v].name,
             float_text(atof(text)).c_str());
  return v;
}

static int tr_alloc_temp(void *s, CalcType type) {
  CalcTranslator *t = static_cast<CalcTranslator *>(s);
  int v = add_value(t, "tmp", type);
  if (v < 0) return v;
  char n[64];
  calc_print(t->out, "%s %s;\n", glsl_name(type, n), t->values.items[v].name);
  return v;
}

static void tr_copy_elem(void *s, int src, int sr, int sc, int dst, int dr, int dc) {
  CalcTranslator *t = static_cast<CalcTranslator *>(s);
  const Value &a = t->values.items[src], &d = t->values.items[dst];
  char ss[64], ds[64];
  calc_glsl_subscript(a.type, sr, sc, ss, sizeof ss);
  calc_glsl_subscript(d.type, dr, dc, ds, sizeof ds);
  bool ac = calc_type_complex(a.type), dcx = calc_type_complex(d.type);
  if (!dcx && !ac) {
    calc_print(t->out, "%s%s = %s%s;\n", d.name, ds, a.name, ss);
  } else if (!dcx) {
    calc_print(t->out, "%s%s = %s.re%s;\n", d.name, ds, a.name, ss);
  } else if (ac) {
    calc_print(t->out, "%s.re%s = %s.re%s;\n", d.name, ds, a.name, ss);
    calc_print(t->out, "%s.im%s = %s.im%s;\n", d.name, ds, a.name, ss);
  } else {
    calc_print(t->out, "%s.re%s = %s%s;\n", d.name, ds, a.name, ss);
    calc_print(t->out, "%s.im%s = 0;\n", d.name, ds);
  }
}

static int tr_op(CalcTranslator *t, int variant, int a, int b, CalcType result) {
  int v = tr_alloc_temp(t, result);
  if (v < 0) return v;
  const Value &r = t->values.items[v], &x = t->values.items[a];
  const char *bn = b < 0 ? nullptr : t->values.items[b].name;
  CalcType bt = b < 0 ? 0 : t->values.items[b].type;
  calc_emitters()[variant].emit(t->out, r.name, r.type, x.name, x.type, bn, bt);
  return v;
}

static int tr_op1(void *s, int variant, int src, CalcType result) {
  return tr_op(static_cast<CalcTranslator *>(s), variant, src, -1, result);
}

static int tr_op2(void *s, int variant, int a, int b, CalcType result) {
  return tr_op(static_cast<CalcTranslator *>(s), variant, a, b, result);
}

static int tr_lut(void *s, int id, int count, const int *args) {
  CalcTranslator *t = static_cast<CalcTranslator *>(s);
  int dim = calc_lut_result_dim(t->symbols->luts, id);
  int v = add_value(t, "tmp", calc_type_make(1, (unsigned)dim, false));
  if (v < 0) return v;
  t->lut_calls++;
  CalcLutSampler rec_names;
  snprintf(rec_names.sampler, sizeof rec_names.sampler, "s%d", id);
  snprintf(rec_names.scale, sizeof rec_names.scale, "s%d_scl", id);
  rec_names.id = id;
  bool known = false;
  for (int i = 0; i < t->samplers.count; i++) known = known || t->samplers.items[i].id == id;
  if (!known && !t->samplers.append(rec_names)) t->failed = true;
  static const char *const swizzle[5] = {"", ".x", ".xy", ".xyz", ".xyzw"};
  const char *T = t->values.items[v].name, *S = rec_names.sampler, *K = rec_names.scale, *W = swizzle[dim];
  char n[64];
  calc_print(t->out, "%s", glsl_name(t->values.items[v].type, n));
  const Value &x = t->values.items[args[0]];
  char s0[64], s1[64];
  /* Every coordinate passes calc_lut_coord with its axis's extent: the
     driver never samples at NaN, infinity or a huge value. */
  if (count == 2) {
    const Value &y = t->values.items[args[1]];
    calc_print(t->out, " %s = texture2D(%s,vec2(calc_lut_coord(%s,%s.z),calc_lut_coord(%s,%s.w))*%s.xy)%s;\n", T, S,
               x.name, K, y.name, K, K, W);
  } else if (calc_type_complex(x.type)) {
    /* The first row of the argument holds the coordinates. */
    calc_glsl_subscript(x.type, 0, 0, s0, sizeof s0);
    calc_print(t->out, " %s = texture2D(%s,vec2(calc_lut_coord(%s.re%s,%s.z),calc_lut_coord(%s.im%s,%s.w))*%s.xy)%s;\n",
               T, S, x.name, s0, K, x.name, s0, K, K, W);
  } else if (calc_type_cols(x.type) == 2) {
    calc_glsl_subscript(x.type, 0, 0, s0, sizeof s0);
    calc_glsl_subscript(x.type, 0, 1, s1, sizeof s1);
    calc_print(t->out, " %s = texture2D(%s,vec2(calc_lut_coord(%s%s,%s.z),calc_lut_coord(%s%s,%s.w))*%s.xy)%s;\n", T,
               S, x.name, s0, K, x.name, s1, K, K, W);
  } else {
    /* Every table is a two-dimensional texture: one coordinate samples
       its row at v = 0, as the evaluator does. */
    calc_glsl_subscript(x.type, 0, 0, s0, sizeof s0);
    calc_print(t->out, " %s = texture2D(%s,vec2(calc_lut_coord(%s%s,%s.z)*%s.x,0.0))%s;\n", T, S, x.name, s0, K, K, W);
  }
  return v;
}

void calc_lut_scale_uniform(CalcLutRegistry *luts, int id, float scale[4]) {
  const CalcLutRecord *record = calc_lut_record(luts, id);
  bool pixels = record && (record->flags & CALC_LUT_PIXELS) && record->width > 0 && record->height > 0;
  float sign = record && (record->flags & CALC_LUT_REPEAT) ? 1.0f : -1.0f;
  scale[0] = pixels ? 1.0f / (float)record->width : 1.0f;
  scale[1] = pixels ? 1.0f / (float)record->height : 1.0f;
  scale[2] = sign * (pixels ? (float)record->width : 1.0f);
  scale[3] = sign * (pixels ? (float)record->height : 1.0f);
}

/* The uniform name of a variable: "v_" and its name, or "v%d_" and its name
   when a symbol is already called that. No generated name (arg, tmp, s%d,
   the builder's and the macro library's) starts with "v_" or "v" and digits
   and "_"; a user function is named in the text by its own name, which the
   symbol table check keeps apart. False when the name is too long. */
static bool uniform_name(CalcTranslator *t, const char *name, char *out, size_t size) {
  for (int k = 0; k < 100; k++) {
    int n = k ? snprintf(out, size, "v%d_%s", k, name) : snprintf(out, size, "v_%s", name);
    if (n < 0 || (size_t)n >= size) return false;
    if (!calc_symbol_find(t->symbols, calc_intern(t->pool, out, (size_t)n))) return true;
  }
  return false;
}

static int function_pass(CalcTranslator *t, int argc, const CalcType *argtypes, CalcType *result);
static void output_to(CalcTranslator *t, CalcStream *target);

/* A variable's type when it is a real or complex scalar that samples no
   table, walked by the probe with its output discarded and not counted
   against the text limit (the walk limit still holds); 0 otherwise (its
   errors, too, are left to the walk in place). */
static CalcType scalar_variable_type(CalcTranslator *t, const CalcSymbol *symbol) {
  if (!t->probe) {
    t->probe = calc_translator_create(t->symbols, t->pool);
    if (t->probe) {
      t->probe->is_probe = true;
      t->probe->uniforms = true;
    }
  }
  CalcTranslator *p = t->probe;
  if (!p) return 0;
  p->known = t->known;
  p->symbol = symbol;
  p->failed = false;
  p->too_large = false;
  p->pending.count = 0;
  output_to(p, calc_null_stream());
  CalcType type = 0;
  if (function_pass(p, 0, nullptr, &type) || p->failed || p->samplers.count) type = 0;
  type &= ~CALC_NOT_VALUE;
  type = type == CALC_REAL_SCALAR || type == CALC_COMPLEX_SCALAR ? type : 0;
  if (t->known) (*t->known)[symbol] = type;
  return type;
}

static int tr_variable(void *s, const CalcSymbol *symbol, CalcType *type) {
  CalcTranslator *t = static_cast<CalcTranslator *>(s);
  if (!t->uniforms || symbol->param_count || symbol->lut != -1) return -1;
  CalcUniformVariable v;
  const CalcUniformVariable *listed = nullptr;
  for (int i = 0; i < t->variables.count && !listed; i++)
    if (t->variables.items[i].symbol == symbol->name) listed = &t->variables.items[i];
  bool known = false;
  CalcType known_type = 0;
  if (t->known) {
    auto seen = t->known->find(symbol);
    known = seen != t->known->end();
    if (known) known_type = seen->second;
  }
  if (listed) {
    v = *listed;
  } else {
    v.symbol = symbol->name;
    if (known)
      v.type = known_type;
    else if (t->is_probe) /* walked in place; its type is recorded when done */
      v.type = 0;
    else
      v.type = scalar_variable_type(t, symbol);
    if (v.type && t->is_probe) {
      snprintf(v.uniform, sizeof v.uniform, "v_probe");
    } else if (!v.type || !uniform_name(t, symbol->name, v.uniform, sizeof v.uniform)) {
      if (!t->pending.append(CalcTranslator::Pending{symbol, t->lut_calls})) t->failed = true;
      return -1;
    }
    if (!t->variables.append(v)) t->failed = true;
  }
  int slot = add_value(t, "tmp", v.type);
  if (slot < 0) return slot;
  const char *name = t->values.items[slot].name;
  if (v.type == CALC_REAL_SCALAR)
    calc_print(t->out, "float %s = %s;\n", name, v.uniform);
  else
    calc_print(t->out, "complex_t %s = complex_t(%s.x,%s.y);\n", name, v.uniform, v.uniform);
  *type = v.type;
  return slot;
}

/* A variable walked in place is done: a scalar that sampled no table on
   the way is known from now on. */
static void tr_variable_done(void *s, const CalcSymbol *symbol, CalcType type) {
  CalcTranslator *t = static_cast<CalcTranslator *>(s);
  if (!t->pending.count || t->pending.items[t->pending.count - 1].symbol != symbol) return;
  const CalcTranslator::Pending &p = t->pending.items[--t->pending.count];
  if (!t->known || t->known->count(symbol)) return;
  type &= ~CALC_NOT_VALUE;
  bool scalar = type == CALC_REAL_SCALAR || type == CALC_COMPLEX_SCALAR;
  (*t->known)[symbol] = scalar && t->lut_calls == p.luts ? type : 0;
}

/* ---- bounded output ---- */

static int bounded_write(void *user, const char *format, va_list args) {
  CalcTranslator *t = static_cast<CalcTranslator *>(user);
  if (t->too_large) return -1;
  if (t->is_probe) return 0; /* discarded unmeasured: only the walk limit bounds a probe */
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return -1;
  if ((size_t)length > CALC_GLSL_TEXT_LIMIT - t->written) {
    t->too_large = true;
    return -1;
  }
  t->written += (size_t)length;
  return calc_vprint(t->target, format, args);
}

static int checked_write(void *user, const char *format, va_list args) {
  CalcTranslator *t = static_cast<CalcTranslator *>(user);
  if (t->too_large) return 0; /* the walker's "value too large" that follows is not the reason */
  return calc_vprint(t->err, format, args);
}

/* Starts a pass of output into target with an empty count. */
static void output_to(CalcTranslator *t, CalcStream *target) {
  t->target = target ? target : calc_null_stream();
  t->written = 0;
  t->out = &t->bounded;
}

CalcTranslator *calc_translator_create(CalcSymbolTable *symbols, CalcStringPool *pool) {
  CalcTranslator *t = new (std::nothrow) CalcTranslator;
  if (!t) return nullptr;
  t->backend = CalcBackend{tr_alloc_arg, tr_real_const, tr_imag_const, tr_alloc_temp,
                           tr_copy_elem, tr_op1,        tr_op2,        tr_lut,
                           t,            tr_variable,   tr_variable_done};
  calc_checker_init(&t->checker, &t->backend, symbols);
  t->symbols = symbols;
  t->pool = pool;
  t->out = calc_null_stream();
  t->err = calc_null_stream();
  t->symbol = nullptr;
  t->failed = false;
  t->uniforms = false;
  t->probe = nullptr;
  t->known = nullptr;
  t->is_probe = false;
  t->lut_calls = 0;
  t->bounded = CalcStream{bounded_write, t, nullptr, 0, 0};
  t->checked = CalcStream{checked_write, t, nullptr, 0, 0};
  t->target = calc_null_stream();
  t->written = 0;
  t->too_large = false;
  return t;
}

void calc_translator_destroy(CalcTranslator *t) {
  if (!t) return;
  calc_checker_free(&t->checker);
  t->values.release();
  t->types.release();
  t->samplers.release();
  t->variables.release();
  t->pending.release();
  if (!t->is_probe) delete t->known;
  calc_translator_destroy(t->probe);
  delete t;
}

void calc_translator_set_err(CalcTranslator *t, CalcStream *err) { t->err = err ? err : calc_null_stream(); }

void calc_translator_set_uniforms(CalcTranslator *t, bool on) { t->uniforms = on; }

int calc_translator_variables(const CalcTranslator *t, const CalcUniformVariable **list) {
  *list = t->variables.items;
  return t->variables.count;
}

static int function_pass(CalcTranslator *t, int argc, const CalcType *argtypes, CalcType *result) {
  t->values.count = 0;
  t->samplers.count = 0;
  t->variables.count = 0;
  t->pending.count = 0;
  const CalcSymbol *s = t->symbol;
  if (argc != (int)s->param_count)
    return calc_error(t->err, CALC_ERR_TRANSLATE_ARGS, s->name, (int)s->param_count, argc);
  calc_checker_reset(&t->checker);
  calc_print(t->out, "( ");
  char n[64];
  for (int i = 0; i < argc; i++) {
    if (i) calc_print(t->out, ", ");
    CalcType type = calc_type_make(calc_type_rows(argtypes[i]), calc_type_cols(argtypes[i]),
                                   calc_type_complex(argtypes[i]) && !(argtypes[i] & CALC_NOT_VALUE));
    int v = tr_alloc_arg(t, type);
    if (v < 0) return t->too_large ? CALC_ERR_SHADER_TOO_LARGE : calc_error_too_large(t->err);
    int r = calc_push_value(&t->checker, v, type);
    if (r) return r;
    t->checker.arg_count++;
    calc_print(t->out, "%s", glsl_name(type, n));
    calc_print(t->out, " %s ", t->values.items[v].name);
  }
  calc_print(t->out, ")\n{\n");
  if (!s->tree) return calc_error(t->err, CALC_ERR_NOT_DEFINED, s->name);
  int slot;
  int r = calc_check(&t->checked, &t->checker, s->tree, &slot, result);
  if (r) return r;
  calc_print(t->out, "return %s;\n", t->values.items[slot].name);
  calc_print(t->out, "}\n");
  return 0;
}

static void print_type_definitions(CalcTranslator *t) {
  t->types.count = 0;
  for (int i = 0; i < t->values.count; i++) {
    CalcType type = t->values.items[i].type & ~CALC_NOT_VALUE;
    bool seen = false;
    for (int k = 0; k < t->types.count && !seen; k++) seen = t->types.items[k] == type;
    if (!seen && !t->types.append(type)) t->failed = true;
  }
  calc_print(t->out, "// ---- Type definitions ----\n");
  char n[64], s[64];
  for (int k = 0; k < t->types.count; k++) {
    CalcType type = t->types.items[k];
    if (!calc_type_complex(type) && calc_type_glsl_native(type)) continue;
    glsl_name(type, n);
    calc_type_glsl_storage(type, s, sizeof s);
    calc_print(t->out, "#ifndef __type_decl_%s\n", n);
    calc_print(t->out, "#define __type_decl_%s\n", n);
    if (calc_type_complex(type))
      calc_print(t->out, "struct %s{ %s re,im; };\n", n, s);
    else
      calc_print(t->out, "#define %s %s\n", n, s);
    calc_print(t->out, "#endif /* __type_decl_%s */\n", n);
  }
  calc_print(t->out, "// ---- End type definitions ----\n\n");
}

/* The walk's code, or the one error that says the text grew too large. */
static int pass_result(CalcTranslator *t, int r) {
  if (!t->too_large) return r;
  return calc_error(t->err, CALC_ERR_SHADER_TOO_LARGE, t->symbol->name);
}

static int translate(CalcTranslator *t, const CalcSymbol *symbol, int argc, const CalcType *argtypes,
                     CalcType *result_type, CalcLutSampler *samplers, int max_samplers, int *sampler_count,
                     CalcStream *out) {
  t->symbol = symbol;
  t->failed = false;
  t->too_large = false;
  if (!t->known) t->known = new (std::nothrow) std::unordered_map<const CalcSymbol *, CalcType>;
  if (t->known) t->known->clear(); /* the symbols may have changed since the last translation */
  output_to(t, calc_null_stream());
  CalcType result = 0;
  int r = pass_result(t, function_pass(t, argc, argtypes, &result));
  if (r) return r;
  *result_type = result & ~CALC_NOT_VALUE;
  output_to(t, out);
  print_type_definitions(t);
  char n[64];
  calc_print(t->out, "%s", glsl_name(*result_type, n));
  calc_print(t->out, " %s ", calc_glsl_function_name(symbol->name).c_str());
  r = pass_result(t, function_pass(t, argc, argtypes, &result));
  if (!r && t->failed) r = calc_error_memory(t->err);
  int count = t->samplers.count;
  if (count > max_samplers) {
    *sampler_count = -count;
    return r;
  }
  *sampler_count = count;
  if (count) memcpy(samplers, t->samplers.items, sizeof(CalcLutSampler) * (size_t)count);
  if (count < max_samplers) samplers[count].id = -1;
  return r;
}

int calc_translate(CalcTranslator *t, const CalcSymbol *symbol, int argc, const CalcType *argtypes,
                   CalcType *result_type, CalcLutSampler *samplers, int max_samplers, int *sampler_count,
                   CalcStream *out) {
  *sampler_count = 0;
  return calc_catch_memory(t->err, [&] {
    return translate(t, symbol, argc, argtypes, result_type, samplers, max_samplers, sampler_count, out);
  });
}
