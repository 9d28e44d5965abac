/* Function items: what one function panel holds (name, colour, graph kind,
   a KindSetup per kind and the equation texts), the equations it derives
   from them, and how they become user functions of the engine and the
   panel's Graph. The panel widgets only show and edit these records. */
#ifndef VANTREL_DOC_FUNCTION_ITEM_H
#define VANTREL_DOC_FUNCTION_ITEM_H

#include <set>
#include <string>

#include "doc/wsrecord.h"
#include "engine/calc.h"
#include "graphlib/graph.h"
#include "graphlib/scene.h"

enum {
  FUNC_VALUE_EQUATIONS = 3,  /* value equation panels */
  FUNC_COLOUR_EQUATIONS = 4, /* colour equation panels */
  FUNC_EQUATIONS = 7,        /* value panels 0-2, then colour panels 3-6 */
  FUNC_PALETTE_SIZE = 12,
  FUNC_ARG_CHOICES = 5       /* x, y, z, s, t: the ids values and args may take */
};

/* How one graph kind is set up in one item; kept per kind so that switching
   kinds back and forth restores the user's choices. */
struct KindSetup {
  int values[3];       /* component ids the value equations write; first value_count used */
  int args[2];         /* component ids of the arguments; first arg_count used */
  int value_count;     /* 1 to 3 */
  int arg_count;       /* 1 or 2 */
  int vector_position; /* 1: one equation returns all values as a row vector */
  int vector_colour;   /* 1: one equation returns the colour as a row vector */
  int colour_mode;     /* graph_colour_kinds row: 0 constant, 1 rgb, 2 rgba */
  int relation;        /* GRAPH_RELATION_*: an inequality region's f REL 0; saved only for kinds 6-9 */
};

struct FuncColour {
  int red, green, blue; /* 0 to 255 */
};

struct FuncItem {
  int number;          /* the list's item number: names the symbols */
  std::string name;    /* the name field, "Function %d" at first */
  bool shown;          /* the show check box */
  FuncColour colour;   /* the colour chip (alpha is always 255) */
  bool wireframe;      /* the "Wireframe" property */
  bool grid_shown;     /* the property grid is visible */
  int kind;            /* current graph kind, 0 to GRAPH_KIND_COUNT - 1 */
  KindSetup setups[GRAPH_KIND_COUNT];
  std::string value_texts[GRAPH_KIND_COUNT][FUNC_VALUE_EQUATIONS];
  std::string colour_texts[GRAPH_KIND_COUNT][FUNC_COLOUR_EQUATIONS];
  bool failed[FUNC_EQUATIONS]; /* set when the equation is updated or built: it shows red */
  std::string errors[FUNC_EQUATIONS]; /* what the equation's last failure printed (message_text);
                                         empty while it works and for an empty equation */
};

/* The names of the symbols that function items defined (functionpanel_3_y):
   they belong to the panels, so the symbols list and the saved definitions
   leave them out, also after their item is gone. */
typedef std::set<std::string> FuncSymbolSet;

/* One equation panel as the current setup lays it out. */
struct FuncEquation {
  bool shown;
  std::string display; /* component names: "y", "xyz", "rgba", "r" */
  std::string args;    /* argument list: "x" or "s,t" */
  std::string symbol;  /* functionpanel_N_ + display */
  int components;      /* elements of the returned row vector, 1 to 4 */
  int arg_count;       /* 1 or 2 */
  std::string label;   /* what the panel shows before " = " and the text: "y(x)", "0 = f(x,y)" */
  bool complex;        /* one complex argument, a complex scalar result (domain colouring) */
};

/* The default setup of a kind: graph_kinds' values and args, vector
   position 0, vector colour 1, colour mode 0, relation "<". A kind that is
   no graph kind: kind 0. */
KindSetup func_kind_setup_default(int kind);

/* Palette entry number mod 12 (negative numbers wrap too). */
FuncColour func_palette(int number);

/* A new item: "Function %d", shown, palette colour, wireframe on, grid
   hidden, the given kind (0 when out of range), default setups, empty texts. */
void func_item_init(FuncItem *item, int number, int kind);

/* "functionpanel_%d" with the number. */
std::string func_item_base(int number);

/* The seven equation panels for the current kind and setup. */
void func_item_equations(const FuncItem &item, FuncEquation equations[FUNC_EQUATIONS]);

/* The stored text of equation panel e (0-6) for the current kind. */
std::string &func_item_text(FuncItem *item, int e);
const std::string &func_item_text(const FuncItem &item, int e);

/* The real 1 x n row vector an equation of n components must return. */
CalcType func_expected_type(int components);
/* What equation eq must return: a complex scalar for a complex equation,
   else func_expected_type (eq.components). */
CalcType func_equation_result_type(const FuncEquation &eq);

/* True for the kinds beyond the six mesh kinds of the first release: their
   values and arguments are fixed, and they are saved after the six. */
bool func_kind_is_new(int kind);
/* False when the kind colours itself and the colour chip is not used. */
bool func_kind_uses_chip(int kind);

/* Defines eq's symbol with its arguments and text as the body
   (calc_define, messages to err); the engine's status, 0 on success. A text
   that is not one line is refused with a message naming the symbol
   (CALC_ERR_SYNTAX). *symbol (when given) receives the symbol defined,
   also when a syntax error followed the part that defined it. */
int func_equation_define(const FuncEquation &eq, const std::string &text, CalcEngine *engine, CalcSymbol **symbol,
                         CalcStream *err);
/* Compiles symbol for eq.arg_count real scalar arguments, or one complex
   scalar for a complex equation (errors to err); true when it returns
   func_equation_result_type (eq), else prints
   "Incorrect return type: %s" with the long type name to msg. */
bool func_equation_check_return_type(const FuncEquation &eq, const CalcSymbol *symbol,
                                     CalcEngine *engine, CalcStream *msg, CalcStream *err);
/* Define, note the symbol in owned as the panels' (when given), check its
   type. An empty (or blank) text fails at once without a message: there is
   nothing to define, and a fresh or cleared equation is no error to
   report. */
bool func_equation_update(const FuncEquation &eq, const std::string &text, CalcEngine *engine, FuncSymbolSet *owned,
                          CalcStream *msg, CalcStream *err);

/* True for a text of nothing but blanks and tabs. */
bool func_equation_blank(const std::string &text);

/* Updates equation e (0-6) of the current kind from its stored text, as a
   text change does (func_equation_update), and records the outcome in
   item->failed[e] and item->errors[e]; the messages still go to msg and
   err. False, and nothing recorded, for an equation the setup does not show. */
bool func_item_update_equation(FuncItem *item, int e, CalcEngine *engine, FuncSymbolSet *owned, CalcStream *msg,
                               CalcStream *err);

/* Defines every equation the current setup shows (func_item_update_equation),
   after clearing item->failed and item->errors. True when all of them work. */
bool func_item_define(FuncItem *item, CalcEngine *engine, FuncSymbolSet *owned, CalcStream *msg, CalcStream *err);

/* The chip colour as the graph's constants r, g, b (/255) and a (1.0). */
void func_set_constant_colour(Graph *graph, FuncColour colour);

/* Rebuilds graph from the item's defined equations (func_item_define comes
   first: this defines nothing): resets it, translates every needed
   equation that item->failed does not mark into the graph (a function the
   graph refuses is marked failed, with its message in item->errors), sets
   the colour and, when every needed equation is valid, the wireframe flag,
   and adds the graph to scene (when scene is given). Graph-library
   messages go to err for the duration of the call. */
bool func_item_build_graph(FuncItem *item, Graph *graph, GraphScene *scene, CalcEngine *engine, CalcStream *err);

/* {====== Property grid */

/* The function panel's property grid, in grid order; each property is
   named after its first label. */
enum {
  FUNC_PROP_TYPE,
  FUNC_PROP_RELATION,
  FUNC_PROP_WIREFRAME,
  FUNC_PROP_VECTOR_POSITION,
  FUNC_PROP_VALUE1,
  FUNC_PROP_VALUE2,
  FUNC_PROP_VALUE3,
  FUNC_PROP_ARG1,
  FUNC_PROP_ARG2,
  FUNC_PROP_COLOUR,
  FUNC_PROP_VECTOR_COLOUR,
  FUNC_PROP_COUNT
};

/* What a property's value is chosen from. */
/* ORDER FUNC_CHOICE */
enum FuncChoices {
  FUNC_CHOICE_BOOL,      /* 0 or 1 */
  FUNC_CHOICE_KIND,      /* graph_kinds names, 0 to GRAPH_KIND_COUNT - 1 */
  FUNC_CHOICE_COMPONENT, /* "x", "y", "z", "s", "t", 0 to 4 */
  FUNC_CHOICE_COLOUR,    /* graph_colour_kinds names, 0 to 2 */
  FUNC_CHOICE_RELATION,  /* "<", "<=", ">", ">=": GRAPH_RELATION_* */
  FUNC_CHOICE_COUNT
};

struct FuncPropertyDef {
  const char *name;
  FuncChoices choices;
};

extern const FuncPropertyDef func_properties[FUNC_PROP_COUNT]; /* ORDER FUNC_PROP */

/* Number of values of a choice set, and the text of value i (null for a
   bool or a value out of range). */
int func_choice_count(FuncChoices choices);
const char *func_choice_name(FuncChoices choices, int i);

/* One property as the current kind's setup shows it. */
struct FuncPropertyState {
  bool shown;
  std::string label; /* "Argument", "Argument 1", "Value", "Value 2"... */
  int value;         /* bools as 0/1, choices as their index */
};

/* The grid for the current kind: "Arg 2" and "Wireframe" only with two
   arguments, "Value 1..3" up to the value count, the labels that go with
   the counts, and every value. The kinds 6-9 show "Type", "Relation" (an
   inequality region), and the colour choices (a polar curve) only. */
void func_item_properties(const FuncItem &item, FuncPropertyState state[FUNC_PROP_COUNT]);
/* How many properties the grid shows. */
int func_item_visible_properties(const FuncItem &item);

/* Applies a changed property by name: "Type" sets the current kind,
   "Wireframe" the item's flag, the others change the current kind's setup.
   False, and no change, for an unknown name, a value outside the
   property's choices, or a property a kind 6-9 does not show. */
bool func_item_set_property(FuncItem *item, const std::string &name, int value);

/* }====== */

/* The worksheet record of a function item (no enclosing block): the six
   first kinds' setups and texts, then, only when the item is of a kind 6-9
   or any of those kinds' setups or texts is not the default, the four
   kinds 6-9 the same way, each setup block of version 2 with the relation
   after the colour mode. Reading keeps the item's values for anything
   missing or unsound (a setup whose counts, ids or flags are out of range,
   or whose values and args are not a kind 6-9's fixed ones, keeps its
   previous value); the kinds 6-9 are read when a "func" block follows the
   sixth kind's texts; a damaged one of those is reported on err (when
   given) with the item's name and the kind. True when every record was
   present and sound (a kind 6-9 item without those blocks is not). */
bool func_item_write(WsWriter *writer, const FuncItem &item);
bool func_item_read(WsReader *reader, FuncItem *item, CalcStream *err = nullptr);

#endif
