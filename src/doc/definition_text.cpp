/* Definition texts: syntax checks and the defining part of a broken line. */
#include "doc/definition_text.h"

#include <cstring>
#include <utility>
#include <vector>

#include "doc/log_text.h"

namespace {

/* An engine for trial runs, gone with the object. */
struct ScratchEngine {
  ScratchEngine() : engine(calc_create()) {}
  ~ScratchEngine() {
    if (engine) calc_destroy(engine);
  }
  ScratchEngine(const ScratchEngine &) = delete;
  ScratchEngine &operator=(const ScratchEngine &) = delete;
  CalcEngine *engine;
};

/* The parser's messages are fixed texts: "syntax error, ..." and, for a
   line nested beyond the parser's stack, "memory exhausted". */
bool is_syntax_message(const std::string &line) {
  return line.compare(0, 12, "syntax error") == 0 || line == "memory exhausted";
}

/* Runs line in the scratch engine; true when no syntax error was reported,
   else the syntax messages in *message. */
bool trial_run(CalcEngine *engine, const std::string &line, std::string *message) {
  std::string kept;
  MessageTee tee;
  message_tee_init(&tee, nullptr, &kept);
  calc_run_text(calc_null_stream(), engine, (line + "\n").c_str(), &tee.stream);
  std::string syntax;
  std::string all = message_text(kept);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string one = all.substr(start, end - start);
    if (is_syntax_message(one)) syntax += (syntax.empty() ? "" : "\n") + one;
    start = end + 1;
  }
  if (message) *message = syntax;
  return syntax.empty();
}

bool same_text(CalcName a, CalcName b) {
  if (!a || !b) return a == b;
  return strcmp(a, b) == 0;
}

/* Two stored trees (root first, relative links) are the same expression. */
bool same_tree(const CalcNode *a, const CalcNode *b) {
  if (!a || !b) return a == b;
  std::vector<std::pair<const CalcNode *, const CalcNode *>> pending = {{a, b}};
  while (!pending.empty()) {
    const CalcNode *x = pending.back().first, *y = pending.back().second;
    pending.pop_back();
    if (x->kind != y->kind || x->op != y->op || x->param != y->param || x->number != y->number ||
        !same_text(x->text, y->text))
      return false;
    const int32_t CalcNode::*links[] = {&CalcNode::child, &CalcNode::first, &CalcNode::next, &CalcNode::down};
    for (const int32_t CalcNode::*link : links) {
      if ((x->*link == 0) != (y->*link == 0)) return false;
      if (x->*link) pending.push_back({calc_node_link(x, x->*link), calc_node_link(y, y->*link)});
    }
  }
  return true;
}

bool same_definition(const CalcSymbol *a, const CalcSymbol *b) {
  if (a->param_count != b->param_count) return false;
  for (unsigned i = 0; i < a->param_count; i++)
    if (!same_text(a->params[i], b->params[i])) return false;
  return same_tree(a->tree, b->tree);
}

/* Where a token may end: between characters of different kinds (letters,
   digits, anything else), and around every other character. */
int char_kind(unsigned char c) {
  if (c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 0;
  if (c >= '0' && c <= '9') return 1;
  return 2;
}

bool may_cut(const std::string &text, size_t k) {
  int before = char_kind((unsigned char)text[k - 1]), after = char_kind((unsigned char)text[k]);
  return before == 2 || after == 2 || before != after;
}

}  // namespace

bool definition_line_parses(const std::string &line, std::string *message) {
  ScratchEngine scratch;
  if (!scratch.engine) return true; /* nothing to judge with: the real run reports */
  return trial_run(scratch.engine, line, message);
}

/* A broken text longer than this keeps its whole text (it fails again where
   it is run, defining what it did): finding the defining part tries the
   cuts one by one, which takes time growing with the square of the length
   (2 KB: a few milliseconds; 100 KB would take minutes). */
static const size_t kRepairLimit = 2048;

std::string definition_clean_text(const CalcSymbol *symbol) {
  if (!symbol->text) return std::string();
  std::string text = symbol->text;
  if (text.size() > kRepairLimit) return text;
  ScratchEngine scratch;
  if (!scratch.engine) return text;
  if (trial_run(scratch.engine, text, nullptr)) return text;
  for (size_t k = 1; k < text.size(); k++) {
    if (!may_cut(text, k)) continue;
    std::string part = text.substr(0, k);
    CalcSymbol *old = calc_symbol_lookup(scratch.engine, symbol->name);
    if (old) calc_symbol_remove(calc_engine_symbols(scratch.engine), old);
    if (!trial_run(scratch.engine, part, nullptr)) continue;
    const CalcSymbol *trial = calc_symbol_lookup(scratch.engine, symbol->name);
    if (trial && trial->text && same_definition(trial, symbol)) {
      size_t end = part.find_last_not_of(" \t");
      return part.substr(0, end == std::string::npos ? 0 : end + 1);
    }
  }
  return std::string();
}

int definitions_repair(CalcEngine *engine, const std::string &line) {
  if (definition_line_parses(line)) return 0;
  CalcSymbolTable *table = calc_engine_symbols(engine);
  int changed = 0;
  for (int i = 0; i < table->count; i++) {
    CalcSymbol *s = table->entries[i];
    if (s->graph_function == 1 || !s->text || line != s->text) continue;
    std::string clean = definition_clean_text(s);
    if (clean.empty() || clean == s->text) continue;
    s->text = calc_intern(table->pool, clean.c_str(), clean.size());
    changed++;
  }
  return changed;
}
