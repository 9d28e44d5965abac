/* Grammar of the expression language: statements, definitions and
   expressions, building syntax tree nodes in the parse buffer. */
%code requires {
#include "engine/parse.h"
typedef void *yyscan_t;
}

%code {
#include <climits>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/builtin.h"
#include "engine/errors.h"
#include <cstdlib>
#include <cstring>

/* The stack starts with 200 entries and may grow to CALC_MAX_NESTING.
   Lists and left-associative chains (a+b+c, f(a,b,c), {a,b;c,d}, lines)
   reduce as they go and hold a few entries at any length; each open
   bracket, pending operator and pending operand holds one. */
#define YYINITDEPTH 200
#define YYMAXDEPTH CALC_MAX_NESTING

int calc_yylex(CalcSemantic *value, yyscan_t scanner);
CalcParseContext *calc_yyget_extra(yyscan_t scanner);
/* Every token passes here: the ends of the last two tokens tell where an
   expression ended, also when the parser has read the token after it. */
static int lex_token(CalcSemantic *value, yyscan_t scanner);
#undef yylex
#define yylex lex_token
static void calc_yyerror(yyscan_t scanner, CalcParseContext *pc, const char *message);

static CalcParseBuffer *buf(CalcParseContext *pc) { return &pc->engine->parse; }
/* A node that found no memory (index -1) is written to a scratch record;
   the buffer's failed flag drops the whole line at its end. */
static CalcNode *node(CalcParseContext *pc, int index) {
  static CalcNode scratch;
  return index < 0 ? &scratch : &buf(pc)->nodes[index];
}
static int link_to(int from, int to) { return to - from; }

static int new_node(CalcParseContext *pc, int kind, CalcName text) {
  int n = calc_parse_node(buf(pc), kind);
  node(pc, n)->text = text;
  return n;
}

/* op (left, right): the operands form a list through left's next. */
static int binary(CalcParseContext *pc, int op, int left, int right) {
  int n = new_node(pc, CALC_NODE_OP, nullptr);
  node(pc, n)->op = (uint8_t)op;
  node(pc, left)->next = link_to(left, right);
  node(pc, n)->first = link_to(n, left);
  return n;
}

static int unary(CalcParseContext *pc, int op, int operand) {
  int n = new_node(pc, CALC_NODE_OP, nullptr);
  node(pc, n)->op = (uint8_t)op;
  node(pc, n)->first = link_to(n, operand);
  return n;
}

static int entry(CalcParseContext *pc, CalcName text) {
  int n = new_node(pc, CALC_NODE_ENTRY, nullptr);
  long v = text ? strtol(text, nullptr, 10) : -1;
  if (v > INT_MAX) v = INT_MAX; /* out of range either way, without overflow */
  node(pc, n)->number = (int32_t)v;
  return n;
}

/* A single element is just that element: (x) and {x} are x. */
static int matrix_literal(CalcParseContext *pc, int first) {
  if (!node(pc, first)->next && !node(pc, first)->down) return first;
  int n = new_node(pc, CALC_NODE_MATRIX, nullptr);
  node(pc, n)->child = link_to(n, first);
  return n;
}

/* Links the column list's first entry down to the row list. */
static int index_lists(CalcParseContext *pc, int cols, int rows) {
  node(pc, cols)->down = link_to(cols, rows);
  return cols;
}
}

%define api.pure full
%define api.prefix {calc_yy}
%define api.value.type {CalcSemantic}
%define parse.error custom
%lex-param {yyscan_t scanner}
%parse-param {yyscan_t scanner} {CalcParseContext *pc}

%token YYEOF 0 "$end"
%token TERM 258
%token EOL 259
%token INT 260
%token REAL 261
%token IMG 262
%token IDENTIFIER 263
%token VARDECL 264
%token FNDECL 265
%token LAMBDA 266
%token LE 267
%token GE 268

%left '<' '>' LE GE
%left '+' '-'
%left '*' '/'
%right '^'
%left ABS NOT NEG POS
%left '(' '[' '.'

%start parse_unit

%%

parse_unit
  : stmtlist
  ;

stmtlist
  : stmt endline
  | stmtlist stmt endline
  | error endline
  ;

stmt
  : %empty
  | expression { calc_parse_statement(pc, $1.node); }
  | definition
  ;

endline
  : EOL { calc_parse_buffer_clear(buf(pc)); }
  ;

definition
  : variabledecl { pc->decl_line_start = $1.line_start; }
    expression   { calc_parse_definition(pc, $1.text, $3.node, $1.token_end, yychar != CALC_YYEMPTY); }
  | functiondecl { pc->decl_line_start = $1.line_start; calc_parse_push_decl(buf(pc), $1.text); }
    expression   {
      calc_parse_definition(pc, $1.text, $3.node, $1.token_end, yychar != CALC_YYEMPTY);
      calc_parse_pop_decl(buf(pc));
    }
  ;

expression
  : real
  | imaginary
  | matrix
  | identifier {
      int p = calc_parse_param(buf(pc), $1.text);
      if (p > INT16_MAX) {
        /* A parameter node holds its position in 16 bits: drop the line. */
        if (buf(pc)->failed != CALC_PARSE_REPORTED)
          calc_error(pc->err, CALC_ERR_SYNTAX, "too many parameters: a function can use at most 32767");
        buf(pc)->failed = CALC_PARSE_REPORTED;
        pc->status = CALC_ERR_SYNTAX;
        p = -1;
      }
      if (p >= 0) {
        $$.node = new_node(pc, CALC_NODE_PARAM, $1.text);
        node(pc, $$.node)->param = (int16_t)p;
      } else {
        $$.node = new_node(pc, CALC_NODE_IDENT, $1.text);
      }
    }
  | expression '(' exprlist ')' {
      $$.node = new_node(pc, CALC_NODE_CALL, nullptr);
      node(pc, $$.node)->child = link_to($$.node, $1.node);
      node(pc, $$.node)->first = link_to($$.node, $3.node);
    }
  | expression '+' expression { $$.node = binary(pc, CALC_OP_ADD, $1.node, $3.node); }
  | expression '-' expression { $$.node = binary(pc, CALC_OP_SUB, $1.node, $3.node); }
  | expression '*' expression { $$.node = binary(pc, CALC_OP_MUL, $1.node, $3.node); }
  | expression '/' expression { $$.node = binary(pc, CALC_OP_DIV, $1.node, $3.node); }
  | expression '^' expression { $$.node = binary(pc, CALC_OP_POW, $1.node, $3.node); }
  | expression '<' expression { $$.node = binary(pc, CALC_OP_LT, $1.node, $3.node); }
  | expression '>' expression { $$.node = binary(pc, CALC_OP_LT, $3.node, $1.node); }
  | expression LE expression { $$.node = binary(pc, CALC_OP_GE, $3.node, $1.node); }
  | expression GE expression { $$.node = binary(pc, CALC_OP_GE, $1.node, $3.node); }
  | '-' expression %prec NEG { $$.node = unary(pc, CALC_OP_NEG, $2.node); }
  | '+' expression %prec POS { $$ = $2; }
  | '|' expression '|' %prec ABS { $$.node = unary(pc, CALC_OP_ABS, $2.node); }
  | expression '[' indexlist ']' {
      $$.node = new_node(pc, CALC_NODE_INDEX, nullptr);
      node(pc, $$.node)->child = link_to($$.node, $1.node);
      node(pc, $$.node)->first = link_to($$.node, $3.node);
    }
  | expression '.' identifier {
      $$.node = new_node(pc, CALC_NODE_ATTRIBUTE, $3.text);
      node(pc, $$.node)->child = link_to($$.node, $1.node);
    }
  ;

matrix
  : '{' matrixrows '}' { $$.node = matrix_literal(pc, $2.node); }
  | '(' matrixrows ')' { $$.node = matrix_literal(pc, $2.node); }
  ;

matrixrows
  : exprlist {
      $$.node = $1.node;
      $$.last = $1.node;
    }
  | matrixrows ';' exprlist {
      node(pc, $1.last)->down = link_to($1.last, $3.node);
      $$.node = $1.node;
      $$.last = $3.node;
    }
  ;

exprlist
  : expression { $$.node = $1.node; $$.last = $1.node; }
  | exprlist ',' expression {
      node(pc, $1.last)->next = link_to($1.last, $3.node);
      $$.node = $1.node;
      $$.last = $3.node;
    }
  ;

indexlist
  : %empty { $$.node = index_lists(pc, entry(pc, nullptr), entry(pc, nullptr)); }
  | ';' { $$.node = index_lists(pc, entry(pc, nullptr), entry(pc, nullptr)); }
  | integerlist { $$.node = index_lists(pc, $1.node, entry(pc, nullptr)); }
  | integerlist ';' { $$.node = index_lists(pc, $1.node, entry(pc, nullptr)); }
  | ';' integerlist { $$.node = index_lists(pc, entry(pc, nullptr), $2.node); }
  | integerlist ';' integerlist { $$.node = index_lists(pc, $1.node, $3.node); }
  ;

integerlist
  : integer { $$.node = entry(pc, $1.text); $$.last = $$.node; }
  | integerlist ',' integer {
      int n = entry(pc, $3.text);
      node(pc, $1.last)->next = link_to($1.last, n);
      $$.node = $1.node;
      $$.last = n;
    }
  ;

variabledecl
  : VARDECL
  ;

functiondecl
  : FNDECL
  ;

imaginary
  : IMG { $$.node = new_node(pc, CALC_NODE_IMAG, $1.text); }
  ;

real
  : REAL { $$.node = new_node(pc, CALC_NODE_REAL, $1.text); }
  | integer { $$.node = new_node(pc, CALC_NODE_REAL, $1.text); }
  ;

integer
  : INT
  ;

identifier
  : IDENTIFIER
  ;

%%

static int lex_token(CalcSemantic *value, yyscan_t scanner) {
  int token = calc_yylex(value, scanner);
  CalcParseContext *pc = calc_yyget_extra(scanner);
  pc->prev_token_end = pc->token_end;
  pc->token_end = pc->scan_pos;
  value->token_end = pc->scan_pos;
  return token;
}

/* Token names as the language spells them in messages. */
static const char *token_name(yysymbol_kind_t kind) {
  if (kind == YYSYMBOL_YYEOF) return "$end";
  if (kind == YYSYMBOL_YYUNDEF) return "$undefined";
  return yysymbol_name(kind);
}

/* External token code of each terminal, for ordering expected tokens. */
static int token_code(yysymbol_kind_t kind) {
  static int codes[YYNTOKENS];
  static bool ready = false;
  if (!ready) {
    for (int k = 0; k < YYNTOKENS; k++) codes[k] = INT_MAX;
    for (int code = YYMAXUTOK; code >= 0; code--) {
      int k = YYTRANSLATE(code);
      if (k >= 0 && k < YYNTOKENS && k != YYSYMBOL_YYUNDEF) codes[k] = code;
    }
    codes[YYSYMBOL_YYEOF] = 0;
    ready = true;
  }
  return codes[kind];
}

static int yyreport_syntax_error(const yypcontext_t *ctx, yyscan_t, CalcParseContext *pc) {
  yysymbol_kind_t expected[YYNTOKENS];
  int count = yypcontext_expected_tokens(ctx, expected, YYNTOKENS);
  if (count < 0) count = 0;
  /* Bison's verbose message: up to four expected tokens, in code order. */
  std::string message = "syntax error, unexpected ";
  message += token_name(yypcontext_token(ctx));
  if (count <= 4) {
    for (int i = 1; i < count; i++)
      for (int j = i; j > 0 && token_code(expected[j]) < token_code(expected[j - 1]); j--)
        std::swap(expected[j], expected[j - 1]);
    for (int i = 0; i < count; i++) {
      message += i == 0 ? ", expecting " : " or ";
      message += token_name(expected[i]);
    }
  }
  calc_error(pc->err, CALC_ERR_SYNTAX, message.c_str());
  pc->status = CALC_ERR_SYNTAX;
  return 0;
}

/* With custom syntax error reports the parser calls this only when its
   stack is full: the line nests deeper than CALC_MAX_NESTING allows. */
static void calc_yyerror(yyscan_t, CalcParseContext *pc, const char *) {
  char message[128];
  snprintf(message, sizeof message,
           "expression nested too deeply: at most %d brackets, operators and operands open at once",
           (int)CALC_MAX_NESTING);
  calc_error(pc->err, CALC_ERR_SYNTAX, message);
  pc->status = CALC_ERR_SYNTAX;
}
