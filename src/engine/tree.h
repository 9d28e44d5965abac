/* Syntax trees: nodes, the parse buffer and stored definition trees. */
#ifndef VANTREL_ENGINE_TREE_H
#define VANTREL_ENGINE_TREE_H

#include <cstdint>

#include "engine/value.h"

/* ORDER CALC_NODE: kinds are stored in definition trees. */
enum CalcNodeKind {
  CALC_NODE_REAL = 0,      /* text */
  CALC_NODE_MATRIX = 1,    /* child: first element; rows by next, down */
  CALC_NODE_IMAG = 2,      /* text */
  CALC_NODE_IDENT = 3,     /* text */
  CALC_NODE_CALL = 4,      /* child: callee; first: arguments by next */
  CALC_NODE_OP = 5,        /* op; first: operands by next */
  CALC_NODE_INDEX = 6,     /* child: target; first: column list, its down: row list */
  CALC_NODE_ENTRY = 7,     /* number, -1 = all */
  CALC_NODE_PARAM = 8,     /* param */
  CALC_NODE_ATTRIBUTE = 10 /* text: attribute name; child: target */
};

/* Links are relative positions (target index - this index); 0 = none. */
struct CalcNode {
  CalcName text;   /* interned literal, identifier or attribute name */
  int32_t kind;    /* CalcNodeKind */
  uint8_t op;      /* CalcOp, kind 5 */
  int16_t param;   /* parameter position, kind 8 */
  int32_t number;  /* index entry, kind 7 */
  int32_t child;
  int32_t first;
  int32_t next;
  int32_t down;
};

inline const CalcNode *calc_node_link(const CalcNode *node, int32_t rel) {
  return rel ? node + rel : nullptr;
}

/* Nodes of the line being parsed; its layout is the engine's own. */
struct CalcParseBuffer;

/* Definition key of a VARDECL or FNDECL text: name or name:p1,p2; null
   when memory is gone. */
CalcName calc_parse_key(CalcStringPool *pool, const char *text);

/* Copies nodes 0..root into a new array, root first, links kept valid.
   The caller owns the result (free with calc_tree_free); null for a root
   outside the buffer or when memory is gone. */
CalcNode *calc_copy_tree(const CalcParseBuffer *buffer, int root);
void calc_tree_free(CalcNode *tree);

#endif
