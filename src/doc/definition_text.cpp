/* Definition texts: syntax checks and the defining part of a broken line. */
#include "doc/definition_text.h"

#include "doc/log_text.h"

namespace {

/* An engine for checks, gone with the object: checking interns names. It
   binds no tables, so it needs no registry. */
struct ScratchEngine {
  ScratchEngine() : engine(calc_create(nullptr)) {}
  ~ScratchEngine() {
    if (engine) calc_destroy(engine);
  }
  ScratchEngine(const ScratchEngine &) = delete;
  ScratchEngine &operator=(const ScratchEngine &) = delete;
  CalcEngine *engine;
};

}  // namespace

/* Checks text as one line (a line feed appended) in an engine of its own:
   the engine's status, the span of the definition it would make, and the
   messages when wanted. */
static int check_line(const std::string &line, CalcSpan *span, std::string *message) {
  ScratchEngine scratch;
  *span = CalcSpan{0, 0};
  if (!scratch.engine) return 0; /* nothing to judge with: the real run reports */
  std::string kept;
  MessageTee tee;
  message_tee_init(&tee, nullptr, &kept);
  int code = calc_check_text(scratch.engine, (line + "\n").c_str(), span, &tee.stream);
  if (message) *message = code == 0 ? std::string() : message_text(kept);
  return code;
}

bool definition_line_parses(const std::string &line, std::string *message) {
  CalcSpan span;
  return check_line(line, &span, message) != CALC_ERR_SYNTAX;
}

/* A broken text longer than this keeps its whole text (it fails again where
   it is run, defining what it did), as it always has: a worksheet that holds
   one resaves byte for byte. */
static const size_t kRepairLimit = 2048;

/* What to keep of line: the line when it parses (or is too long to cut);
   else the part up to the end of the expression of the definition it made
   before its syntax error; empty when it made none. */
static std::string clean_line(const std::string &line) {
  if (line.size() > kRepairLimit) return line;
  CalcSpan span;
  if (check_line(line, &span, nullptr) != CALC_ERR_SYNTAX) return line;
  return line.substr(0, span.end);
}

std::string definition_clean_text(const CalcSymbol *symbol) {
  if (!symbol->text) return std::string();
  return clean_line(symbol->text);
}

int definitions_repair(CalcEngine *engine, const std::string &line) {
  std::string clean = clean_line(line);
  if (clean.empty() || clean == line) return 0;
  CalcSymbolTable *table = calc_engine_symbols(engine);
  int changed = 0;
  for (int i = 0; i < table->count; i++) {
    CalcSymbol *s = table->entries[i];
    if (!s->text || line != s->text) continue;
    CalcName text = calc_intern(table->pool, clean.c_str(), clean.size());
    if (!text) break; /* out of memory: the symbol keeps its whole line */
    s->text = text;
    changed++;
  }
  return changed;
}
