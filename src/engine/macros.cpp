/* The macro library text, calc_macros_text, and the choice of its helper
   groups for one shader. */
#include "engine/macros.h"

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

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

/* The library's guarded groups of GLSL helpers and the functions each
   defines (ORDER: as in macros.inc). */
struct HelperGroup {
  const char *define;
  const char *functions[4];
};
const HelperGroup helper_groups[] = {
    {"CALC_USE_ZERO", {"calc_zero", "calc_transpose", "log10", nullptr}},
    {"CALC_USE_POW", {"calc_pow", "calc_atan2", nullptr, nullptr}},
    {"CALC_USE_LUT", {"calc_lut_coord", nullptr, nullptr, nullptr}},
    {"CALC_USE_HYPERBOLIC", {"sinh", "cosh", "tanh", nullptr}},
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

/* Each macro the library defines (in any flavour) and the identifiers of
   its bodies: a use of the macro may reach all of them. */
const std::map<std::string, std::set<std::string>> &macro_uses() {
  static const std::map<std::string, std::set<std::string>> uses = [] {
    std::map<std::string, std::set<std::string>> m;
    const char *line = calc_macros_text;
    while (*line) {
      const char *end = strchr(line, '\n');
      if (!end) end = line + strlen(line);
      const char *p = line;
      if (*p == '#') {
        p++;
        while (p < end && (*p == ' ' || *p == '\t')) p++;
        if (end - p > 7 && strncmp(p, "define", 6) == 0 && (p[6] == ' ' || p[6] == '\t')) {
          p += 7;
          while (p < end && (*p == ' ' || *p == '\t')) p++;
          const char *name = p;
          while (p < end && ident_char(*p)) p++;
          std::set<std::string> &body = m[std::string(name, p)];
          each_identifier(p, end, [&](const std::string &id) { body.insert(id); });
        }
      }
      line = *end ? end + 1 : end;
    }
    return m;
  }();
  return uses;
}

}  // namespace

void calc_macros_select(const char *const *texts, int count, CalcStream *out) {
  const std::map<std::string, std::set<std::string>> &uses = macro_uses();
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
    auto it = uses.find(id);
    if (it != uses.end())
      for (const std::string &used : it->second) reach(used);
  }
  calc_print(out, "#define CALC_MACROS_GLSL\n#define CALC_MACROS_SELECT\n");
  for (const HelperGroup &g : helper_groups) {
    bool needed = false;
    for (const char *f : g.functions)
      if (f && reached.count(f)) needed = true;
    if (needed) calc_print(out, "#define %s\n", g.define);
  }
}
