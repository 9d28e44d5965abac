/* Syntax trees: the parse buffer, definition keys and stored trees. */
#include "engine/tree.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine_internal.h"
#include "engine/grow.h"

// Zeroing leaves both arrays null and every count, capacity and failure flag at zero, so the
// buffer starts empty.
void calc_parse_buffer_init(CalcParseBuffer *b) { memset(b, 0, sizeof *b); }

void calc_parse_buffer_free(CalcParseBuffer *b) {
  free(b->nodes);
  free(b->decls);
  // Zeroing again after freeing leaves no dangling pointers, so the buffer can be reused or freed
  // a second time.
  memset(b, 0, sizeof *b);
}

// Keeps both arrays and their capacities, so the next line reuses the memory.
void calc_parse_buffer_clear(CalcParseBuffer *b) {
  b->count = 0;
  b->decl_count = 0;
  b->failed = 0;
}

// Returns the new node's index, or -1 with failed set when the array cannot grow; the node is
// zeroed, so all its links mean none.
int calc_parse_node(CalcParseBuffer *b, int kind) {
  if (!calc_grow(b->nodes, b->capacity, b->count + 1)) {
    b->failed = CALC_PARSE_NO_MEMORY;
    return -1;
  }
  CalcNode *n = &b->nodes[b->count];
  memset(n, 0, sizeof *n);
  n->kind = kind;
  return b->count++;
}

void calc_parse_push_decl(CalcParseBuffer *b, CalcName key) {
  if (!calc_grow(b->decls, b->decl_capacity, b->decl_count + 1)) {
    b->failed = CALC_PARSE_NO_MEMORY;
    return;
  }
  b->decls[b->decl_count++] = key;
}

void calc_parse_pop_decl(CalcParseBuffer *b) {
  if (b->decl_count > 0) b->decl_count--;
}

static bool is_white(char c) { return isspace((unsigned char)c) != 0; }

// Example: "  f (x, y) = x+y" skips the leading spaces, takes "f", skips to the parenthesis and
// appends ":x,y" with spaces dropped, giving "f:x,y"; "a = 3" gives just "a".
static CalcName parse_key(CalcStringPool *pool, const char *text) {
  std::string key;
  const char *p = text;
  while (*p && is_white(*p)) p++;
  while (*p && !is_white(*p) && *p != '(' && *p != '=') key += *p++;
  while (*p && *p != '(' && *p != '=') p++;
  if (*p == '(') {
    key += ':';
    for (p++; *p && *p != ')'; p++)
      if (!is_white(*p)) key += *p;
  }
  return calc_intern(pool, key.data(), key.size());
}

CalcName calc_parse_key(CalcStringPool *pool, const char *text) {
  CalcName name = nullptr;
  calc_catch_memory(calc_null_stream(), [&] {
    name = parse_key(pool, text);
    return 0;
  });
  return name;
}

// Node i goes to slot root - i, so every relative link flips sign: with root 4, node 2 whose child
// is node 0 (rel -2) lands in slot 2, and its child lands in slot 4 (rel +2).
CalcNode *calc_copy_tree(const CalcParseBuffer *b, int root) {
  if (root < 0 || root >= b->count) return nullptr;
  CalcNode *tree = static_cast<CalcNode *>(malloc(sizeof(CalcNode) * (size_t)(root + 1)));
  if (!tree) return nullptr;
  for (int i = 0; i <= root; i++) {
    CalcNode n = b->nodes[i];
    n.child = -n.child;
    n.first = -n.first;
    n.next = -n.next;
    n.down = -n.down;
    tree[root - i] = n;
  }
  return tree;
}

void calc_tree_free(CalcNode *tree) { free(tree); }
