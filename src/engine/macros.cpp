/* The macro library text, calc_macros_text, and the part of it one shader
   needs. */
#include "engine/macros.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_internal.h"

/* The text lives once, in macros.inc, as plain preprocessor text that tests
   include as C; the build wraps it in a raw string literal as
   generated/macros_string.inc. */
#if !__has_include("macros_string.inc")
#error "macros_string.inc is missing: the build makes it from src/engine/macros.inc"
#endif

const char calc_macros_text[] =
#include "macros_string.inc"
    ;

namespace {

/* One piece of the library as the GLSL flavour sees it: a macro definition
   line, a guarded group of helper functions (its lines verbatim, guard
   included), or a top-level #undef line. */
struct Piece {
  enum Kind { kDefine, kGroup, kUndef } kind;
  std::string name;      /* the macro's name; a group's CALC_USE_ name */
  std::string text;      /* its lines, each ending in a newline */
  std::set<std::string> uses; /* identifiers of a definition's body or a group's text */
};

/* The GLSL flavour of the library in pieces, in library order; empty when
   the text holds a directive this reader does not know, in which case a
   shader gets the whole library. */
struct Library {
  std::vector<Piece> pieces;
  std::map<std::string, size_t> defines; /* macro name -> its piece */
  std::map<std::string, size_t> helpers; /* helper function name -> its group's piece */
};

bool ident_start(char c) { return isalpha((unsigned char)c) || c == '_'; }
bool ident_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

/* Calls f for each identifier of text [begin, end). */
template <class F>
void each_identifier(const char *begin, const char *end, F f) {
  const char *p = begin;
  while (p < end) {
    if (ident_start(*p) && (p == begin || !ident_char(p[-1]))) {
      const char *q = p;
      while (q < end && ident_char(*q)) q++;
      f(std::string(p, q));
      p = q;
    } else {
      p++;
    }
  }
}

std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

/* "defined (X)" or "defined(X)": X; otherwise empty. */
std::string defined_name(const std::string &condition) {
  std::string c = trim(condition);
  if (c.compare(0, 7, "defined") != 0) return std::string();
  c = trim(c.substr(7));
  if (c.size() > 2 && c.front() == '(' && c.back() == ')') c = trim(c.substr(1, c.size() - 2));
  for (char ch : c)
    if (!ident_char(ch)) return std::string();
  return c;
}

/* The functions a group's text defines: "TYPE name(" at the start of a
   line, and the names the group's macros generate (found as uses that a
   helper-generating macro body defines). Only the names callers look for
   matter: every identifier followed by "(" at the start of a declaration. */
void group_functions(const Piece &group, size_t index, Library *lib) {
  static const char *const types[] = {"float", "int", "vec2", "vec3", "vec4", "mat2", "mat3", "mat4", "T"};
  auto scan = [&](const std::string &text) {
    for (const char *t : types) {
      std::string key = std::string(t) + " ";
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && ident_char(text[at - 1])) continue;
        size_t p = at + key.size();
        size_t q = p;
        while (q < text.size() && ident_char(text[q])) q++;
        if (q > p && q < text.size() && text[q] == '(') lib->helpers.emplace(text.substr(p, q - p), index);
      }
    }
  };
  scan(group.text);
  /* Helpers written by macros (CALC_VECTOR_HELPERS(float) ...) are named in
     the macros' bodies. */
  for (const std::string &id : group.uses) {
    auto d = lib->defines.find(id);
    if (d != lib->defines.end()) scan(lib->pieces[d->second].text);
  }
}

Library read_library() {
  Library lib;
  std::set<std::string> defined = {"CALC_MACROS_GLSL"};
  struct Cond {
    bool outer, taken, on;
  };
  std::vector<Cond> stack;
  auto on = [&] { return stack.empty() || stack.back().on; };
  Piece *group = nullptr;
  int group_depth = 0;
  const char *line = calc_macros_text;
  while (*line) {
    const char *end = strchr(line, '\n');
    if (!end) end = line + strlen(line);
    std::string text(line, end);
    line = *end ? end + 1 : end;
    std::string t = trim(text);
    if (group) { /* a group's lines go verbatim up to its own #endif */
      group->text += text + "\n";
      each_identifier(text.data(), text.data() + text.size(), [&](const std::string &id) { group->uses.insert(id); });
      if (!t.empty() && t[0] == '#') {
        std::string word = trim(t.substr(1)).substr(0, 5);
        if (word.compare(0, 2, "if") == 0) group_depth++;
        if (word == "endif" && --group_depth == 0) {
          group_functions(*group, lib.pieces.size() - 1, &lib);
          group = nullptr;
        }
      }
      continue;
    }
    if (t.empty() || t[0] != '#') continue; /* comments and blank lines */
    std::string d = trim(t.substr(1));
    size_t sp = d.find_first_of(" \t(");
    std::string word = d.substr(0, sp), rest = sp == std::string::npos ? std::string() : trim(d.substr(sp));
    if (word == "if" && rest.find("CALC_USE_") != std::string::npos) {
      if (!on()) return Library();
      size_t at = rest.find("CALC_USE_"), q = at;
      while (q < rest.size() && ident_char(rest[q])) q++;
      lib.pieces.push_back({Piece::kGroup, rest.substr(at, q - at), text + "\n", {}});
      group = &lib.pieces.back();
      group_depth = 1;
    } else if (word == "if" || word == "ifdef" || word == "ifndef") {
      std::string name = word == "if" ? defined_name(rest) : rest;
      if (name.empty()) return Library();
      bool c = defined.count(name) > 0;
      if (word == "ifndef") c = !c;
      bool outer = on();
      stack.push_back({outer, c, outer && c});
    } else if (word == "elif" || word == "else") {
      if (stack.empty()) return Library();
      std::string name = word == "elif" ? defined_name(rest) : std::string();
      if (word == "elif" && name.empty()) return Library();
      Cond &c = stack.back();
      bool take = !c.taken && (word == "else" || defined.count(name) > 0);
      c.on = c.outer && take;
      c.taken = c.taken || take;
    } else if (word == "endif") {
      if (stack.empty()) return Library();
      stack.pop_back();
    } else if (word == "define" && on()) {
      size_t q = 0;
      while (q < rest.size() && ident_char(rest[q])) q++;
      std::string name = rest.substr(0, q);
      if (name.empty()) return Library();
      defined.insert(name);
      lib.pieces.push_back({Piece::kDefine, name, text + "\n", {}});
      each_identifier(rest.data() + q, rest.data() + rest.size(),
                      [&](const std::string &id) { lib.pieces.back().uses.insert(id); });
      lib.defines[name] = lib.pieces.size() - 1;
    } else if (word == "undef" && on()) {
      defined.erase(rest);
      lib.pieces.push_back({Piece::kUndef, rest, text + "\n", {}});
    } else if (on()) {
      return Library(); /* a directive this reader does not know */
    }
  }
  if (group || !stack.empty()) return Library();
  return lib;
}

const Library &library() {
  static const Library lib = read_library();
  return lib;
}

}  // namespace

static void select_macros(const char *const *texts, int count, CalcStream *out) {
  const Library &lib = library();
  if (lib.pieces.empty()) { /* unreadable: the whole library is always right */
    calc_print(out, "#define CALC_MACROS_GLSL\n%s", calc_macros_text);
    return;
  }
  std::vector<bool> chosen(lib.pieces.size(), false);
  std::set<std::string> reached;
  std::vector<std::string> pending;
  auto reach = [&](const std::string &id) {
    if (reached.insert(id).second) pending.push_back(id);
  };
  for (int i = 0; i < count; i++)
    if (texts[i]) each_identifier(texts[i], texts[i] + strlen(texts[i]), reach);
  while (!pending.empty()) {
    std::string id = pending.back();
    pending.pop_back();
    for (const std::map<std::string, size_t> *names : {&lib.defines, &lib.helpers}) {
      auto it = names->find(id);
      if (it == names->end() || chosen[it->second]) continue;
      chosen[it->second] = true;
      for (const std::string &used : lib.pieces[it->second].uses) reach(used);
    }
  }
  calc_print(out, "#define CALC_MACROS_GLSL\n#define CALC_MACROS_SELECT\n");
  for (size_t i = 0; i < lib.pieces.size(); i++)
    if (lib.pieces[i].kind == Piece::kGroup && chosen[i]) calc_print(out, "#define %s\n", lib.pieces[i].name.c_str());
  std::set<std::string> emitted;
  for (size_t i = 0; i < lib.pieces.size(); i++) {
    const Piece &p = lib.pieces[i];
    bool take = p.kind == Piece::kUndef ? emitted.count(p.name) > 0 : chosen[i];
    if (!take) continue;
    if (p.kind == Piece::kDefine) emitted.insert(p.name);
    calc_print(out, "%s", p.text.c_str());
  }
}

namespace {

/* Macros of operations that are continuous and finite wherever their
   operands are (short of overflow). */
const std::set<std::string> &continuous_macros() {
  static const std::set<std::string> names = {
      "ABSC",  "ABSR",  "ADDC",  "ADDCCR", "ADDCRC", "ADDR",  "ATAN",    "COS",     "DOTR",    "IMAGC",
      "IMAGR", "MADDC", "MADDCCR", "MADDCRC", "MADDR", "MAGC", "MAGR",  "MAXR",    "MINR",    "MULC",
      "MULCCR", "MULCRC", "MULR", "NEGC",   "NEGR",   "REALC", "REALR", "SIN",     "SUBC",    "SUBCCR",
      "SUBCRC", "SUBR",  "TANH", "TRANSPOSEC", "TRANSPOSER", "ZEROC", "ZEROR"};
  return names;
}

bool is_type_name(const std::string &id) {
  static const std::set<std::string> types = {"bool", "float", "int", "vec2", "vec3", "vec4",
                                               "mat2", "mat3", "mat4", "void"};
  return types.count(id) > 0;
}

/* The text's identifiers, numbers and single characters, blanks dropped. */
std::vector<std::string> tokens_of(const char *text) {
  std::vector<std::string> out;
  for (const char *p = text; *p;) {
    if (isspace((unsigned char)*p)) {
      p++;
    } else if (ident_char(*p) || *p == '.') {
      const char *q = p;
      while (*q && (ident_char(*q) || *q == '.' || ((*q == '+' || *q == '-') && (q[-1] == 'e' || q[-1] == 'E') &&
                                                   isdigit((unsigned char)*p))))
        q++;
      out.emplace_back(p, q);
      p = q;
    } else {
      out.emplace_back(1, *p++);
    }
  }
  return out;
}

}  // namespace

static bool continuous(const char *text) {
  std::vector<std::string> t = tokens_of(text);
  std::map<std::string, double> constants; /* const float NAME = NUMBER; */
  for (size_t i = 0; i + 5 < t.size(); i++)
    if (t[i] == "const" && t[i + 1] == "float" && t[i + 3] == "=" && t[i + 5] == ";")
      constants[t[i + 2]] = strtod(t[i + 4].c_str(), nullptr);
  /* The k-th operand (from 0) of the call whose name is at i, when it is a
     plain name. */
  auto operand = [&](size_t i, int k) -> std::string {
    size_t at = i + 2 + 2 * (size_t)k;
    return at < t.size() ? t[at] : std::string();
  };
  auto constant = [&](const std::string &name, double *value) {
    auto c = constants.find(name);
    if (c == constants.end()) return false;
    *value = c->second;
    return true;
  };
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == "?") return false;
    if (!ident_start(t[i][0]) || i + 1 >= t.size() || t[i + 1] != "(") continue;
    if (is_type_name(t[i]) || (i > 0 && is_type_name(t[i - 1]))) continue; /* a constructor or a definition */
    if (continuous_macros().count(t[i])) continue;
    double c;
    if (t[i] == "DIVR" && constant(operand(i, 2), &c) && c != 0.0) continue;
    if (t[i] == "POW" && constant(operand(i, 2), &c) && c >= 0.0 && c <= 64.0 && c == (double)(int)c) continue;
    return false;
  }
  return true;
}

int calc_macros_select(const char *const *texts, int count, CalcStream *out, CalcStream *err) {
  return calc_catch_memory(err ? err : calc_null_stream(), [&] {
    select_macros(texts, count, out);
    return 0;
  });
}

bool calc_macros_continuous(const char *text) {
  /* Out of memory: not known to be continuous, which is always safe. */
  int r = 0;
  if (text && calc_catch_memory(calc_null_stream(), [&] {
        r = continuous(text) ? 1 : 0;
        return 0;
      }) != 0)
    return false;
  return r == 1;
}
