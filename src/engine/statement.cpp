/* The grammar's statement actions and calc_run_text, which drives the
   scanner and parser over a text of definitions and expression lines. */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/engine_internal.h"
#include "engine/grow.h"
#include "engine/parse.h"
#include "parser.h"
#define YYSTYPE CALC_YYSTYPE
#include "scanner.h"

int calc_parse_param(const CalcParseBuffer *b, CalcName name) {
  if (b->decl_count == 0) return -1;
  const char *p = strchr(b->decls[b->decl_count - 1], ':');
  if (!p) return -1;
  size_t n = strlen(name);
  for (int index = 0;; index++) {
    p++;
    const char *end = strchr(p, ',');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == n && memcmp(p, name, n) == 0) return index;
    if (!end) return -1;
    p = end;
  }
}

/* The line's tree, or null after reporting that memory ran out while the
   line was parsed or copied. */
static CalcNode *line_tree(CalcParseContext *pc, int root) {
  if (pc->engine->parse.failed == CALC_PARSE_REPORTED) return nullptr;
  CalcNode *tree = pc->engine->parse.failed ? nullptr : calc_copy_tree(&pc->engine->parse, root);
  if (!tree) pc->status = calc_error_memory(pc->err);
  return tree;
}

/* An expression line is walked where the parser built it: links are
   relative, so the buffer is a tree as it stands, and a line of a million
   terms needs no second copy. Only definitions keep a copy of their own. */
void calc_parse_statement(CalcParseContext *pc, int root) {
  const CalcParseBuffer *b = &pc->engine->parse;
  if (pc->check_only || b->failed == CALC_PARSE_REPORTED) return;
  if (b->failed || root < 0 || root >= b->count) {
    pc->status = calc_error_memory(pc->err);
    return;
  }
  pc->status = calc_eval_print(pc->err, pc->engine->evaluator, &b->nodes[root], pc->out);
}

/* The bytes of text from pos on, wherever the run reads them from. */
static const char *text_at(const CalcParseContext *pc, size_t pos, size_t *available) {
  if (pc->text) {
    size_t start = pos < pc->length ? pos : pc->length;
    *available = pc->length - start;
    return pc->text + start;
  }
  size_t start = pos - pc->window_base;
  if (pos < pc->window_base || start > pc->window_length) start = pc->window_length;
  *available = pc->window_length - start;
  return pc->window + start;
}

/* The expression of the first definition: from the first token after the
   declaration to the end of the last token before the lookahead. */
static void note_definition(CalcParseContext *pc, size_t decl_end, bool lookahead, CalcSymbol *symbol) {
  if (pc->defined) return;
  size_t available;
  const char *p = text_at(pc, decl_end, &available);
  size_t begin = decl_end;
  while (available && (*p == ' ' || *p == '\t' || *p == '\r')) p++, available--, begin++;
  pc->defined = true;
  pc->symbol = symbol;
  pc->span.begin = begin;
  pc->span.end = lookahead ? pc->prev_token_end : pc->token_end;
  if (pc->span.end < begin) pc->span.end = begin;
}

void calc_parse_definition(CalcParseContext *pc, CalcName key, int root, size_t decl_end, bool lookahead) {
  if (pc->check_only) {
    note_definition(pc, decl_end, lookahead, nullptr);
    return;
  }
  CalcNode *tree = line_tree(pc, root);
  if (!tree) return;
  size_t available;
  const char *line = text_at(pc, pc->decl_line_start, &available);
  const char *end = (const char *)memchr(line, '\n', available);
  size_t length = end ? (size_t)(end - line) : available;
  CalcSymbol *symbol = calc_symbol_define(&pc->engine->symbols, key, line, length, tree);
  if (!symbol) {
    calc_tree_free(tree);
    pc->status = calc_error_memory(pc->err);
    return;
  }
  note_definition(pc, decl_end, lookahead, symbol);
}

size_t calc_scan_input(CalcParseContext *pc, char *buffer, size_t size) {
  if (pc->text) {
    size_t n = pc->length - pc->read_pos < size ? pc->length - pc->read_pos : size;
    const char *from = pc->text + pc->read_pos;
    const char *end = (const char *)memchr(from, '\n', n);
    if (end) n = (size_t)(end - from) + 1;
    memcpy(buffer, from, n);
    pc->read_pos += n;
    return n;
  }
  /* Lines before the one being scanned are done with: the window keeps at
     most that line and the next. */
  if (pc->line_start > pc->window_base) {
    size_t drop = pc->line_start - pc->window_base;
    if (drop > pc->window_length) drop = pc->window_length;
    memmove(pc->window, pc->window + drop, pc->window_length - drop);
    pc->window_length -= drop;
    pc->window_base += drop;
  }
  size_t n = pc->read(pc->read_state, buffer, size);
  if (n > size) n = size;
  if (!n) return 0;
  if (!calc_grow(pc->window, pc->window_capacity, pc->window_length + n)) longjmp(*pc->bail, 1);
  memcpy(pc->window + pc->window_length, buffer, n);
  pc->window_length += n;
  pc->read_pos += n;
  return n;
}

static bool run(CalcParseContext *pc, CalcEngine *engine, CalcStream *out, CalcStream *err) {
  pc->engine = engine;
  pc->out = out ? out : calc_null_stream();
  pc->err = err ? err : calc_null_stream();
  calc_parse_buffer_clear(&engine->parse);

  yyscan_t scanner;
  if (calc_yylex_init_extra(pc, &scanner) != 0) {
    calc_error_memory(pc->err);
    return false;
  }
  /* The scanner's fatal errors (no memory for its buffers) come back here;
     the frames skipped are the generated scanner's and parser's, which own
     nothing that needs a destructor. */
  jmp_buf bail;
  pc->bail = &bail;
  if (setjmp(bail) == 0) {
    int r = calc_catch_memory(pc->err, [&] {
      calc_yyparse(scanner, pc);
      return 0;
    });
    if (r) pc->status = r; /* the text ends there, as when the scanner bails */
  } else {
    pc->status = calc_error_memory(pc->err);
  }
  pc->bail = nullptr;
  calc_yylex_destroy(scanner);
  calc_parse_buffer_clear(&engine->parse);
  free(pc->window);
  return pc->status == 0;
}

bool calc_run_text(CalcStream *out, CalcEngine *engine, const char *text, CalcStream *err) {
  CalcParseContext pc;
  memset(&pc, 0, sizeof pc);
  pc.text = text ? text : "";
  pc.length = strlen(pc.text);
  return run(&pc, engine, out, err);
}

bool calc_run_reader(CalcStream *out, CalcEngine *engine, CalcLineReader read, void *state, CalcStream *err) {
  CalcParseContext pc;
  memset(&pc, 0, sizeof pc);
  pc.read = read;
  pc.read_state = state;
  return run(&pc, engine, out, err);
}

int calc_check_text(CalcEngine *engine, const char *text, CalcSpan *first, CalcStream *err) {
  CalcParseContext pc;
  memset(&pc, 0, sizeof pc);
  pc.text = text ? text : "";
  pc.length = strlen(pc.text);
  pc.check_only = true;
  run(&pc, engine, nullptr, err);
  if (first) *first = pc.defined ? pc.span : CalcSpan{0, 0};
  return pc.status;
}

/* {====== Definitions by parts */

int calc_define(CalcEngine *engine, const char *name, unsigned param_count, const char *const *params,
                const char *body, CalcSymbol **symbol, CalcSpan *span, CalcStream *err) {
  if (symbol) *symbol = nullptr;
  if (span) *span = CalcSpan{0, 0};
  if (!err) err = calc_null_stream();
  if (!name || !calc_is_identifier(name)) return calc_error(err, CALC_ERR_BAD_NAME, name ? name : "");
  /* f()= names one parameter with the empty name; any other must be an identifier. */
  for (unsigned i = 0; i < param_count; i++) {
    const char *p = params ? params[i] : nullptr;
    bool empty_alone = param_count == 1 && p && !*p;
    if (!p || (!empty_alone && !calc_is_identifier(p))) return calc_error(err, CALC_ERR_BAD_NAME, p ? p : "");
  }
  if (!body) body = "";
  if (strchr(body, '\n'))
    return calc_error(err, CALC_ERR_SYNTAX, "syntax error, a definition's body is one line: it holds a line feed");

  /* The definition runs as the line a user would type, so that its text,
     its messages and what a broken body still defines are those of a run. */
  std::string line;
  size_t body_start;
  try {
    line = name;
    if (param_count) {
      line += '(';
      for (unsigned i = 0; i < param_count; i++) line += (i ? "," : "") + std::string(params[i]);
      line += ')';
    }
    line += '=';
    body_start = line.size();
    line += body;
    line += '\n';
  } catch (const std::bad_alloc &) {
    return calc_error_memory(err);
  }

  CalcParseContext pc;
  memset(&pc, 0, sizeof pc);
  pc.text = line.c_str();
  pc.length = line.size();
  run(&pc, engine, nullptr, err);
  if (pc.defined) {
    if (symbol) *symbol = pc.symbol;
    if (span) *span = CalcSpan{pc.span.begin - body_start, pc.span.end - body_start};
  }
  if (pc.status == 0 && !pc.defined) return calc_error(err, CALC_ERR_INTERNAL, "definition not made");
  return pc.status;
}

/* }====== */
