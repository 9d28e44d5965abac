/* The state shared by the scanner and the parser during one run of text. */
#ifndef VANTREL_ENGINE_PARSE_H
#define VANTREL_ENGINE_PARSE_H

#include <csetjmp>
#include <cstddef>

#include "engine/engine_internal.h"

/* Entries the parser's stack may hold: about as many nested brackets, half
   as many nested calls (f(f(...))) or terms of a chain of ^. Deeper nesting
   ends the run of text with "expression nested too deeply". */
enum { CALC_MAX_NESTING = 10000 };

/* Semantic value of tokens and grammar symbols. */
struct CalcSemantic {
  CalcName text;      /* token text or definition key */
  int node;           /* node index, or first node of a list */
  int last;           /* last node of a list (for rows: first element of the last row) */
  size_t line_start;  /* declaration tokens: where their line starts in the text */
  size_t token_end;   /* tokens: where they end in the text */
};

/* Hands over up to size bytes of at most one line (its end included), 0
   at the end of the text. */
typedef size_t (*CalcLineReader)(void *state, char *buffer, size_t size);

struct CalcParseContext {
  CalcEngine *engine;
  const char *text;       /* the whole text, NUL-terminated; null when read */
  size_t length;
  size_t read_pos;        /* next byte handed to the scanner */
  CalcLineReader read;    /* with text null: where the lines come from */
  void *read_state;
  /* Read lines kept for the definitions' text: the bytes from window_base
     (the start of the line being scanned) to the last byte read. */
  char *window;           /* malloc'd */
  size_t window_base, window_length, window_capacity;
  size_t scan_pos;        /* bytes the scanner has consumed */
  size_t line_start;      /* start of the line being scanned */
  size_t decl_line_start; /* line start remembered for the definition being parsed */
  size_t token_end;       /* end of the last token handed to the parser */
  size_t prev_token_end;  /* end of the token before it */
  bool check_only;        /* parse only: define nothing, evaluate nothing */
  /* The first definition the text made (or, checking, would make): its
     symbol (null when checking) and the bytes of its expression. */
  bool defined;
  CalcSymbol *symbol;
  CalcSpan span;
  int lines;              /* line feeds scanned */
  CalcStream *out;
  CalcStream *err;
  int status;             /* last statement's error code */
  jmp_buf *bail;          /* where the scanner's fatal errors return to */
};

/* The scanner's input: bytes of the text or the reader, at most one line. */
size_t calc_scan_input(CalcParseContext *pc, char *buffer, size_t size);

/* Statement actions, called by the grammar. */
void calc_parse_statement(CalcParseContext *pc, int root);
/* decl_end: where the declaration token ended; lookahead: whether the
   parser had read the token after the expression. */
void calc_parse_definition(CalcParseContext *pc, CalcName key, int root, size_t decl_end, bool lookahead);
/* Position of name among the parameters of the innermost declaration, or -1. */
int calc_parse_param(const CalcParseBuffer *buffer, CalcName name);

#endif
