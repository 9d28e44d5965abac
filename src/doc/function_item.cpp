/* Function items: records, equations, definitions and graph building. */
#include "doc/function_item.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "doc/console.h"
#include "doc/log_text.h"
#include "doc/owned.h"
#include "doc/wsblock.h"

// Twelve RGB entries with components of 0, 127 or 255; func_palette picks one by item number
// modulo the size, so item 13 gets the same red entry as item 1.
static const FuncColour palette[FUNC_PALETTE_SIZE] = {
    {0, 0, 255},   {255, 0, 0},   {0, 255, 0},   {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
    {0, 127, 255}, {255, 0, 127}, {127, 255, 0}, {0, 255, 127}, {127, 0, 255}, {255, 127, 0},
};

// Names of the split colour equations: colour panel FUNC_VALUE_EQUATIONS + j is named by letter j,
// and a colour kind of n components uses only the first n letters.
static const char *const colour_letters[FUNC_COLOUR_EQUATIONS] = {"r", "g", "b", "a"};

/* The name of the one equation of a vector colour, by colour kind. ORDER GRAPH_COLOUR_KIND */
static const char *const colour_vector_names[] = {"", "rgb", "rgba"};
// Guards the lookup colour_vector_names[s.colour_mode] in func_item_equations, which is only
// reached when colour_functions found colour_mode in range.
static_assert(sizeof colour_vector_names / sizeof colour_vector_names[0] == GRAPH_COLOUR_KIND_COUNT,
              "one name per colour kind");

/* The one value equation of a kind 6-9. ORDER GRAPH_KIND from GRAPH_KIND_IMPLICIT */
struct NewKindEquation {
  const char *label; /* shown before the text; null: by the relation */
  const char *name;  /* the symbol is functionpanel_N_ + name */
  const char *args;  /* the argument list, also of a polar curve's colour equations */
  // Must equal the number of comma-separated names in args, because func_equation_define declares
  // one parameter per name while the compile check uses this count.
  int arg_count;
  // A complex equation is compiled with a complex scalar argument and must return a complex scalar
  // rather than a real row vector.
  bool complex;
};

// Indexed by kind - GRAPH_KIND_IMPLICIT; for item 3 of the polar kind, equation 0 becomes symbol
// functionpanel_3_radius with argument theta, labelled "r(theta)".
static const NewKindEquation new_kind_equations[] = {
    {"0 = f(x,y)", "f", "x,y", 2, false},     /* GRAPH_KIND_IMPLICIT */
    {nullptr, "f", "x,y", 2, false},            /* GRAPH_KIND_REGION */
    {"w(z)", "w", "z", 1, true},              /* GRAPH_KIND_DOMAIN */
    {"r(theta)", "radius", "theta", 1, false}, /* GRAPH_KIND_POLAR */
};
// Keeps one row per kind from GRAPH_KIND_IMPLICIT up, so the index computed in func_item_equations
// stays inside the table.
static_assert(sizeof new_kind_equations / sizeof new_kind_equations[0] == GRAPH_KIND_COUNT - GRAPH_KIND_IMPLICIT,
              "one equation per new kind");

/* A region's label reads as a chain with " = " and the text: 0 > f(x,y) = x^2+y^2-1. ORDER GRAPH_RELATION */
static const char *const region_labels[GRAPH_RELATION_COUNT] = {"0 > f(x,y)", "0 >= f(x,y)", "0 < f(x,y)",
                                                                "0 <= f(x,y)"};
// Choice texts of the Relation property; region_labels writes the same relation turned around, so
// relation 0 ("<") labels the region "0 > f(x,y)", i.e. f(x,y) < 0.
static const char *const relation_names[GRAPH_RELATION_COUNT] = {"<", "<=", ">", ">="};

// Negative kinds and kinds at or beyond GRAPH_KIND_COUNT are not new kinds.
bool func_kind_is_new(int kind) { return kind >= GRAPH_KIND_IMPLICIT && kind < GRAPH_KIND_COUNT; }

// Only the domain kind ignores the chip; any other value, out-of-range ones included, counts as
// using it.
bool func_kind_uses_chip(int kind) { return kind != GRAPH_KIND_DOMAIN; }

/* Whether the kind's setup may choose colour functions: the mesh kinds;
   the per-pixel kinds take the chip's colour (or none). */
static bool kind_has_colour_choice(int kind) {
  // The range check comes before graph_kinds is indexed; a kind with a per-pixel draw mode gets no
  // colour functions.
  return kind >= 0 && kind < GRAPH_KIND_COUNT && graph_kinds[kind].draw == GRAPH_DRAW_MESH;
}

/* How many colour components the setup's colour functions deliver: 0 for a
   constant colour (also for a colour mode that is no colour kind). */
static int colour_functions(const KindSetup &s) {
  // An out-of-range colour mode yields 0, so callers fall back to the chip's constant colour
  // instead of indexing graph_colour_kinds.
  if (s.colour_mode < 0 || s.colour_mode >= GRAPH_COLOUR_KIND_COUNT) return 0;
  return graph_colour_kinds[s.colour_mode].ncomp;
}

/* Name of a value or argument choice; "?" for an id no choice has. */
static const char *choice_name(int id) {
  // Used both for labels and symbol names, so an out-of-range id gives a "?" name instead of
  // reading outside graph_component_names.
  return id >= 0 && id < FUNC_ARG_CHOICES ? graph_component_names[id] : "?";
}

KindSetup func_kind_setup_default(int kind) {
  // An out-of-range kind falls back to row 0 of graph_kinds instead of indexing outside it.
  const GraphKind &k = graph_kinds[kind >= 0 && kind < GRAPH_KIND_COUNT ? kind : 0];
  KindSetup s{};
  // All three values and both args are copied whatever the counts, so unused slots hold the kind's
  // own entries; setup_equal ignores them.
  for (int i = 0; i < 3; i++) s.values[i] = k.values[i];
  for (int i = 0; i < 2; i++) s.args[i] = k.args[i];
  s.value_count = k.nvalues;
  s.arg_count = k.nargs;
  s.vector_position = 0;
  s.vector_colour = 1;
  s.colour_mode = 0;
  s.relation = GRAPH_RELATION_LT;
  return s;
}

// Only the slots below each count are compared (capped at the array sizes), so stale values in
// unused slots never make two setups differ.
static bool setup_equal(const KindSetup &a, const KindSetup &b) {
  if (a.value_count != b.value_count || a.arg_count != b.arg_count) return false;
  for (int i = 0; i < a.value_count && i < 3; i++)
    if (a.values[i] != b.values[i]) return false;
  for (int i = 0; i < a.arg_count && i < 2; i++)
    if (a.args[i] != b.args[i]) return false;
  return a.vector_position == b.vector_position && a.vector_colour == b.vector_colour &&
         a.colour_mode == b.colour_mode && a.relation == b.relation;
}

FuncColour func_palette(int number) {
  // In C++ the remainder keeps the sign of the dividend: -1 % 12 is -1, which the next line turns
  // into 11.
  int n = number % FUNC_PALETTE_SIZE;
  return palette[n < 0 ? n + FUNC_PALETTE_SIZE : n];
}

std::string func_item_base(int number) {
  char text[32];
  // The buffer holds the prefix plus any int's digits and sign.
  snprintf(text, sizeof text, "functionpanel_%d", number);
  return text;
}

void func_item_init(FuncItem *item, int number, int kind) {
  char name[32];
  snprintf(name, sizeof name, "Function %d", number);
  item->number = number;
  item->name = name;
  item->shown = true;
  item->colour = func_palette(number);
  item->wireframe = true;
  item->grid_shown = false;
  // An out-of-range kind becomes kind 0, so item->kind can always index setups and the text
  // arrays.
  item->kind = kind >= 0 && kind < GRAPH_KIND_COUNT ? kind : 0;
  // Every kind gets its default setup and empty texts, not only the current one, so switching
  // kinds later starts from defaults.
  for (int k = 0; k < GRAPH_KIND_COUNT; k++) {
    item->setups[k] = func_kind_setup_default(k);
    for (std::string &t : item->value_texts[k]) t.clear();
    for (std::string &t : item->colour_texts[k]) t.clear();
  }
  for (bool &f : item->failed) f = false;
  for (std::string &t : item->errors) t.clear();
}

// The symbol joins base and display: base "functionpanel_3" with display "y" gives
// "functionpanel_3_y" and label "y(x)". complex is reset here; a caller that needs it sets it
// afterwards.
static void set_equation(FuncEquation *eq, const std::string &display, const std::string &args,
                         const std::string &base, int components, int arg_count) {
  eq->shown = true;
  eq->display = display;
  eq->args = args;
  eq->symbol = base + "_" + display;
  eq->components = components;
  eq->arg_count = arg_count;
  eq->label = display + "(" + args + ")";
  eq->complex = false;
}

// Value panels come first (0 to 2), then colour panels from FUNC_VALUE_EQUATIONS; panels this
// setup does not use are left hidden.
void func_item_equations(const FuncItem &item, FuncEquation equations[FUNC_EQUATIONS]) {
  const KindSetup &s = item.setups[item.kind];
  std::string base = func_item_base(item.number);
  std::string args = choice_name(s.args[0]);
  int arg_count = s.arg_count;
  // Any count other than 1 adds the second argument: args x and y with count 2 give "x,y".
  if (s.arg_count != 1) args = args + "," + choice_name(s.args[1]);
  // For the new kinds the table's argument list replaces the setup's choices.
  const NewKindEquation *fixed = func_kind_is_new(item.kind) ? &new_kind_equations[item.kind - GRAPH_KIND_IMPLICIT]
                                                              : nullptr;
  if (fixed) {
    args = fixed->args;
    arg_count = fixed->arg_count;
  }
  // Every panel starts hidden with an empty symbol, so panels from a previous, larger setup do not
  // linger.
  for (int e = 0; e < FUNC_EQUATIONS; e++)
    equations[e] = FuncEquation{false, "", "", "", 1, arg_count, "", false};

  if (fixed) {
    set_equation(&equations[0], fixed->name, args, base, 1, arg_count);
    // An out-of-range relation is treated as 0 before region_labels is indexed.
    int relation = s.relation >= 0 && s.relation < GRAPH_RELATION_COUNT ? s.relation : 0;
    equations[0].label = fixed->label ? fixed->label : region_labels[relation];
    equations[0].complex = fixed->complex;
  } else if (s.vector_position) {
    std::string names;
    for (int i = 0; i < s.value_count; i++) names += choice_name(s.values[i]);
    set_equation(&equations[0], names, args, base, s.value_count, s.arg_count);
  } else {
    for (int i = 0; i < s.value_count; i++)
      set_equation(&equations[i], choice_name(s.values[i]), args, base, 1, s.arg_count);
  }

  // Colour panels exist only for mesh kinds whose colour mode has components; otherwise the chip
  // colour is used and the colour panels stay hidden.
  int n = kind_has_colour_choice(item.kind) ? colour_functions(s) : 0;
  if (n == 0) return;
  FuncEquation *colour = equations + FUNC_VALUE_EQUATIONS;
  if (s.vector_colour) {
    // Colour equations take arg_count, which for a new kind is the table's, while split value
    // equations take the setup's own count.
    set_equation(&colour[0], colour_vector_names[s.colour_mode], args, base, n, arg_count);
  } else {
    for (int j = 0; j < n; j++) set_equation(&colour[j], colour_letters[j], args, base, 1, arg_count);
  }
}

// Texts are kept per kind, so the same panel index shows a different text after the kind changes;
// e must be 0 to 6, as nothing here checks it.
std::string &func_item_text(FuncItem *item, int e) {
  return e < FUNC_VALUE_EQUATIONS ? item->value_texts[item->kind][e]
                                  : item->colour_texts[item->kind][e - FUNC_VALUE_EQUATIONS];
}

const std::string &func_item_text(const FuncItem &item, int e) {
  return e < FUNC_VALUE_EQUATIONS ? item.value_texts[item.kind][e]
                                  : item.colour_texts[item.kind][e - FUNC_VALUE_EQUATIONS];
}

// A 1 x components real row vector, the type a value or colour equation of that many components
// must return.
CalcType func_expected_type(int components) { return calc_type_make(1, (unsigned)components, false); }

CalcType func_equation_result_type(const FuncEquation &eq) {
  return eq.complex ? CALC_COMPLEX_SCALAR : func_expected_type(eq.components);
}

int func_equation_define(const FuncEquation &eq, const std::string &text, CalcEngine *engine, CalcSymbol **symbol,
                         CalcStream *err) {
  // Cleared first, so a caller sees a null symbol whenever the text is refused before calc_define
  // runs.
  if (symbol) *symbol = nullptr;
  /* The text stays in the item (and in a saved file) as it is; only its
     definition is refused. */
  if (!console_one_line(text, eq.symbol.c_str(), err)) return CALC_ERR_SYNTAX;
  // Splits the argument list at commas: "s,t" gives {"s", "t"}, and a list without a comma gives
  // one name.
  std::vector<std::string> names;
  for (size_t start = 0;;) {
    size_t comma = eq.args.find(',', start);
    names.push_back(eq.args.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The pointers point into names, which lives until the function returns, so they stay valid
  // through calc_define.
  std::vector<const char *> params;
  for (const std::string &n : names) params.push_back(n.c_str());
  return calc_define(engine, eq.symbol.c_str(), (unsigned)params.size(), params.data(), text.c_str(), symbol,
                     nullptr, err);
}

bool func_equation_check_return_type(const FuncEquation &eq, const CalcSymbol *symbol,
                                     CalcEngine *engine, CalcStream *msg, CalcStream *err) {
  CalcType arg = eq.complex ? CALC_COMPLEX_SCALAR : CALC_REAL_SCALAR;
  CalcType args[2] = {arg, arg};
  CalcProgram *compiled = nullptr;
  // Clamped to 0..2 because args has only two entries to pass to calc_compile.
  int arg_count = eq.arg_count < 0 ? 0 : eq.arg_count > 2 ? 2 : eq.arg_count;
  int code = calc_compile(calc_engine_compiler(engine), symbol, arg_count, args, &compiled, err);
  // Wrapped before the status is checked, so the program is released on every return path.
  CalcProgramPtr program(compiled); /* a failed compile may still leave one */
  if (code != 0) return false;
  CalcType result = program->result_type;
  if (result == func_equation_result_type(eq)) return true;
  char name[256];
  calc_print(msg, "Incorrect return type: %s\n", calc_type_name(result, name, sizeof name));
  return false;
}

bool func_equation_blank(const std::string &text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

bool func_equation_update(const FuncEquation &eq, const std::string &text, CalcEngine *engine, FuncSymbolSet *owned,
                          CalcStream *msg, CalcStream *err) {
  /* Run, the empty definition would only be a syntax error; the symbol
     keeps its previous definition either way. */
  if (func_equation_blank(text)) return false;
  // Stays null when the definition is refused before the engine sees it; then owned is left
  // untouched.
  CalcSymbol *symbol = nullptr;
  int code = func_equation_define(eq, text, engine, &symbol, err);
  /* Only a body that parses makes the symbol the panel's: one with
     trailing junk still defines it, as an ordinary definition. */
  if (symbol && owned) {
    // A symbol redefined with a body that does not fully parse is removed from owned, so it is
    // listed as an ordinary definition again.
    if (code == 0)
      owned->insert(eq.symbol);
    else
      owned->erase(eq.symbol);
  }
  // The return type is checked only after a definition that succeeded.
  if (code != 0 || !symbol) return false;
  return func_equation_check_return_type(eq, symbol, engine, msg, err);
}

void func_set_constant_colour(Graph *graph, FuncColour colour) {
  // Chip components are scaled to 0..1: 127 becomes about 0.498; alpha is always 1.
  graph_set_constant(graph, GRAPH_R, colour.red / 255.0);
  graph_set_constant(graph, GRAPH_G, colour.green / 255.0);
  graph_set_constant(graph, GRAPH_B, colour.blue / 255.0);
  graph_set_constant(graph, GRAPH_A, 1.0);
}

/* Defines equation e; records the outcome and its messages in the item. */
static bool define_equation(FuncItem *item, const FuncEquation &eq, int e, CalcEngine *engine, FuncSymbolSet *owned,
                            CalcStream *msg, CalcStream *err) {
  // kept collects everything printed on both streams while the tees still pass it on to msg and
  // err, so the item can record the failure text.
  std::string kept;
  MessageTee tee_msg, tee_err;
  message_tee_init(&tee_msg, msg, &kept);
  message_tee_init(&tee_err, err, &kept);
  bool ok = func_equation_update(eq, func_item_text(*item, e), engine, owned, &tee_msg.stream, &tee_err.stream);
  // Success clears the recorded error as well, so a fixed equation stops showing red.
  item->failed[e] = !ok;
  item->errors[e] = ok ? std::string() : message_text(kept);
  return ok;
}

bool func_item_update_equation(FuncItem *item, int e, CalcEngine *engine, FuncSymbolSet *owned, CalcStream *msg,
                               CalcStream *err) {
  // Rejects out-of-range indexes before failed and errors are indexed.
  if (e < 0 || e >= FUNC_EQUATIONS) return false;
  FuncEquation equations[FUNC_EQUATIONS];
  func_item_equations(*item, equations);
  // A hidden panel returns false without touching failed or errors.
  if (!equations[e].shown) return false;
  return define_equation(item, equations[e], e, engine, owned, msg, err);
}

bool func_item_define(FuncItem *item, CalcEngine *engine, FuncSymbolSet *owned, CalcStream *msg, CalcStream *err) {
  FuncEquation equations[FUNC_EQUATIONS];
  func_item_equations(*item, equations);
  // Cleared first, so a panel hidden by the current setup does not keep an old red mark.
  for (bool &f : item->failed) f = false;
  for (std::string &t : item->errors) t.clear();
  bool ok = true;
  for (int e = 0; e < FUNC_EQUATIONS; e++)
    if (equations[e].shown) ok = define_equation(item, equations[e], e, engine, owned, msg, err) && ok;
  return ok;
}

/* Adds the function of defined equation e writing components; a function
   the graph refuses counts as a failing equation: it turns red too. */
static bool add_equation(FuncItem *item, const FuncEquation *equations, int e, const int *components, Graph *graph,
                         CalcEngine *engine, CalcStream *err) {
  const FuncEquation &eq = equations[e];
  // A failed or blank equation is skipped without changing its record, so a blank needed equation
  // makes the build fail without turning red.
  if (item->failed[e] || func_equation_blank(func_item_text(*item, e))) return false;
  std::string kept;
  MessageTee tee_err;
  message_tee_init(&tee_err, err, &kept);
  // Only a return of 1 counts as accepted; any other value marks the equation failed with what the
  // graph library printed.
  if (graph_add_function(eq.symbol.c_str(), graph, engine, eq.components, components, eq.arg_count,
                         &tee_err.stream) == 1)
    return true;
  item->failed[e] = true;
  item->errors[e] = message_text(kept);
  return false;
}

bool func_item_build_graph(FuncItem *item, Graph *graph, GraphScene *scene, CalcEngine *engine, CalcStream *err) {
  const KindSetup &s = item->setups[item->kind];
  FuncEquation equations[FUNC_EQUATIONS];
  func_item_equations(*item, equations);

  // Reset first, so nothing from the previous build remains before draw mode, relation and
  // arguments are set.
  graph_reset(graph);
  /* How the graph is drawn must be known before its functions are added. */
  graph->draw = graph_kinds[item->kind].draw;
  // Only the region kind takes the setup's relation; every other kind gets "<".
  graph->relation = item->kind == GRAPH_KIND_REGION ? s.relation : GRAPH_RELATION_LT;
  graph_set_args(graph, s.arg_count, s.args);

  bool ok = true;
  if (s.vector_position) {
    // The single vector equation writes all value components in the order of s.values.
    ok = add_equation(item, equations, 0, s.values, graph, engine, err);
  } else {
    // Each split equation writes one component, and the loop continues after a failure so each one
    // is tried and marked.
    for (int i = 0; i < s.value_count; i++) ok = add_equation(item, equations, i, &s.values[i], graph, engine, err) && ok;
  }

  int n = kind_has_colour_choice(item->kind) ? colour_functions(s) : 0;
  if (n != 0) {
    // Alpha is set to 1 first, so a colour function without an alpha component leaves the graph
    // opaque.
    graph_set_constant(graph, GRAPH_A, 1.0);
    // colour_mode is in range here because colour_functions returned a nonzero count.
    const int *comps = graph_colour_kinds[s.colour_mode].comps; /* r, g, b, a */
    if (s.vector_colour) {
      ok = add_equation(item, equations, FUNC_VALUE_EQUATIONS, comps, graph, engine, err) && ok;
    } else {
      for (int j = 0; j < n; j++)
        ok = add_equation(item, equations, FUNC_VALUE_EQUATIONS + j, &comps[j], graph, engine, err) && ok;
    }
  } else {
    // Kinds without colour functions, per-pixel kinds included, take the chip colour.
    func_set_constant_colour(graph, item->colour);
  }

  // Wireframe and scene are touched only when every needed equation was added, so a failing graph
  // is never added to the scene.
  if (ok) {
    /* A per-pixel graph has no mesh to show as wires. */
    graph_set_wireframe(graph, item->wireframe && graph->draw == GRAPH_DRAW_MESH ? 1 : 0);
    if (scene) ok = graph_scene_add_graph(scene, graph) == 1;
  }
  return ok;
}

/* {====== Property grid */

const FuncPropertyDef func_properties[FUNC_PROP_COUNT] = {
    {"Type", FUNC_CHOICE_KIND},            /* FUNC_PROP_TYPE */
    {"Relation", FUNC_CHOICE_RELATION},    /* FUNC_PROP_RELATION */
    {"Wireframe", FUNC_CHOICE_BOOL},       /* FUNC_PROP_WIREFRAME */
    {"Vector Position", FUNC_CHOICE_BOOL}, /* FUNC_PROP_VECTOR_POSITION */
    {"Value 1", FUNC_CHOICE_COMPONENT},    /* FUNC_PROP_VALUE1 */
    {"Value 2", FUNC_CHOICE_COMPONENT},    /* FUNC_PROP_VALUE2 */
    {"Value 3", FUNC_CHOICE_COMPONENT},    /* FUNC_PROP_VALUE3 */
    {"Arg 1", FUNC_CHOICE_COMPONENT},      /* FUNC_PROP_ARG1 */
    {"Arg 2", FUNC_CHOICE_COMPONENT},      /* FUNC_PROP_ARG2 */
    {"Colour", FUNC_CHOICE_COLOUR},        /* FUNC_PROP_COLOUR */
    {"Vector Colour", FUNC_CHOICE_BOOL},   /* FUNC_PROP_VECTOR_COLOUR */
};

/* A choice set: how many values, and the text of value i (i in range). */
struct ChoiceSet {
  // Number of values in the set; valid indexes run from 0 to count - 1.
  int count;
  const char *(*name)(int i);
};

// Indexed by FuncChoices; the lambdas capture nothing, so they convert to plain function pointers,
// and the bool set has no texts.
static const ChoiceSet choice_sets[] = {
    {2, [](int) -> const char * { return nullptr; }},                           /* FUNC_CHOICE_BOOL */
    {GRAPH_KIND_COUNT, [](int i) { return graph_kinds[i].name; }},               /* FUNC_CHOICE_KIND */
    {FUNC_ARG_CHOICES, [](int i) { return graph_component_names[i]; }},          /* FUNC_CHOICE_COMPONENT */
    {GRAPH_COLOUR_KIND_COUNT, [](int i) { return graph_colour_kinds[i].name; }}, /* FUNC_CHOICE_COLOUR */
    {GRAPH_RELATION_COUNT, [](int i) { return relation_names[i]; }},             /* FUNC_CHOICE_RELATION */
};
static_assert(sizeof choice_sets / sizeof choice_sets[0] == FUNC_CHOICE_COUNT, "one row per choice set");

static const ChoiceSet *choice_set(FuncChoices choices) {
  // An unknown choice set gives null, so func_choice_count returns 0 and func_item_set_property
  // rejects every value.
  return choices >= 0 && choices < FUNC_CHOICE_COUNT ? &choice_sets[choices] : nullptr;
}

int func_choice_count(FuncChoices choices) {
  const ChoiceSet *set = choice_set(choices);
  return set ? set->count : 0;
}

const char *func_choice_name(FuncChoices choices, int i) {
  const ChoiceSet *set = choice_set(choices);
  if (!set || i < 0 || i >= set->count) return nullptr;
  return set->name(i);
}

void func_item_properties(const FuncItem &item, FuncPropertyState state[FUNC_PROP_COUNT]) {
  const KindSetup &s = item.setups[item.kind];
  // Any count other than 1 counts as two arguments, matching func_item_equations.
  bool two_args = s.arg_count != 1;
  // Every property starts shown, labelled with its name and valued 0; the rows below override what
  // differs.
  for (int p = 0; p < FUNC_PROP_COUNT; p++) state[p] = FuncPropertyState{true, func_properties[p].name, 0};
  state[FUNC_PROP_TYPE].value = item.kind;
  // Wireframe is offered only with two arguments.
  state[FUNC_PROP_WIREFRAME] = FuncPropertyState{two_args, "Wireframe", item.wireframe ? 1 : 0};
  state[FUNC_PROP_VECTOR_POSITION].value = s.vector_position;
  for (int i = 0; i < FUNC_VALUE_EQUATIONS; i++) {
    FuncPropertyState &v = state[FUNC_PROP_VALUE1 + i];
    // Rows at or beyond value_count are hidden but still carry their stored value.
    v.shown = i < s.value_count;
    v.value = s.values[i];
    if (s.value_count == 1) v.label = "Value";
  }
  state[FUNC_PROP_ARG1] = FuncPropertyState{true, two_args ? "Argument 1" : "Argument", s.args[0]};
  // Hidden with one argument; it then keeps the label "Arg 2".
  state[FUNC_PROP_ARG2] = FuncPropertyState{two_args, two_args ? "Argument 2" : "Arg 2", s.args[1]};
  state[FUNC_PROP_COLOUR].value = s.colour_mode;
  state[FUNC_PROP_VECTOR_COLOUR].value = s.vector_colour;
  // Relation is shown only for the region kind, for every kind including the older ones.
  state[FUNC_PROP_RELATION] = FuncPropertyState{item.kind == GRAPH_KIND_REGION, "Relation", s.relation};
  if (!func_kind_is_new(item.kind)) return;
  /* Values and arguments are angle and radius, or per pixel: no x ... t choice fits. */
  for (int p = FUNC_PROP_WIREFRAME; p <= FUNC_PROP_ARG2; p++) state[p].shown = false;
  // Colour choices stay only for new kinds drawn as a mesh.
  bool colour = kind_has_colour_choice(item.kind);
  state[FUNC_PROP_COLOUR].shown = colour;
  state[FUNC_PROP_VECTOR_COLOUR].shown = colour;
}

int func_item_visible_properties(const FuncItem &item) {
  FuncPropertyState state[FUNC_PROP_COUNT];
  func_item_properties(item, state);
  int n = 0;
  for (const FuncPropertyState &p : state) n += p.shown ? 1 : 0;
  return n;
}

/* Setters by property; value is already within the property's choices. */
typedef void (*FuncPropertySetter)(FuncItem *item, KindSetup *setup, int value);

// Indexed in FUNC_PROP order; each setter gets the item and the current kind's setup. Type changes
// item->kind and ignores the setup it was given.
static const FuncPropertySetter property_setters[FUNC_PROP_COUNT] = {
    [](FuncItem *item, KindSetup *, int v) { item->kind = v; },               /* FUNC_PROP_TYPE */
    [](FuncItem *, KindSetup *s, int v) { s->relation = v; },                 /* FUNC_PROP_RELATION */
    [](FuncItem *item, KindSetup *, int v) { item->wireframe = v != 0; },     /* FUNC_PROP_WIREFRAME */
    [](FuncItem *, KindSetup *s, int v) { s->vector_position = v; },          /* FUNC_PROP_VECTOR_POSITION */
    [](FuncItem *, KindSetup *s, int v) { s->values[0] = v; },                /* FUNC_PROP_VALUE1 */
    [](FuncItem *, KindSetup *s, int v) { s->values[1] = v; },                /* FUNC_PROP_VALUE2 */
    [](FuncItem *, KindSetup *s, int v) { s->values[2] = v; },                /* FUNC_PROP_VALUE3 */
    [](FuncItem *, KindSetup *s, int v) { s->args[0] = v; },                  /* FUNC_PROP_ARG1 */
    [](FuncItem *, KindSetup *s, int v) { s->args[1] = v; },                  /* FUNC_PROP_ARG2 */
    [](FuncItem *, KindSetup *s, int v) { s->colour_mode = v; },              /* FUNC_PROP_COLOUR */
    [](FuncItem *, KindSetup *s, int v) { s->vector_colour = v; },            /* FUNC_PROP_VECTOR_COLOUR */
};

// Matches the property's name in func_properties (its first label), not the label the grid shows:
// "Arg 2", never "Argument 2".
bool func_item_set_property(FuncItem *item, const std::string &name, int value) {
  for (int p = 0; p < FUNC_PROP_COUNT; p++) {
    if (name != func_properties[p].name) continue;
    // The value must index the property's choice set; a bool takes only 0 or 1.
    if (value < 0 || value >= func_choice_count(func_properties[p].choices)) return false;
    // For a new kind, and for Relation on any kind, the property must be shown in the current
    // grid: Relation on a non-region kind is rejected.
    if (func_kind_is_new(item->kind) || p == FUNC_PROP_RELATION) {
      /* The new kinds' setups stay fixed but for what their grid shows. */
      FuncPropertyState state[FUNC_PROP_COUNT];
      func_item_properties(*item, state);
      if (!state[p].shown) return false;
    }
    property_setters[p](item, &item->setups[item->kind], value);
    return true;
  }
  return false;
}

/* }====== */

/* {====== Worksheet record */

/* Version 1: the six first kinds; version 2 adds the relation. */
static bool write_setup(WsWriter *w, const KindSetup &s, int version) {
  // A block holds version, counts, the used values and args, the two vector flags, the colour mode
  // and, from version 2, the relation.
  w->WriteStructure(WsStructure::kSection, "func");
  w->WriteInt(version);
  w->WriteInt(s.value_count);
  w->WriteInt(s.arg_count);
  // Only the used entries are written, so the array length in the file equals the count;
  // read_setup relies on this.
  w->WriteIntArray(s.values, s.value_count);
  w->WriteIntArray(s.args, s.arg_count);
  w->WriteInt(s.vector_position);
  w->WriteInt(s.vector_colour);
  w->WriteInt(s.colour_mode);
  if (version >= 2) w->WriteInt(s.relation);
  // Callers ignore this result; func_item_write reports the writer's overall status instead.
  return w->WriteStructure(WsStructure::kEnd, "func");
}

static void write_kind(WsWriter *w, const FuncItem &item, int k) {
  // New kinds get version-2 blocks carrying the relation; older kinds get version 1.
  write_setup(w, item.setups[k], func_kind_is_new(k) ? 2 : 1);
  // All three value texts and four colour texts are written, empty ones included, so the reader
  // finds a fixed number of strings per kind.
  for (const std::string &t : item.value_texts[k]) w->WriteString(t);
  for (const std::string &t : item.colour_texts[k]) w->WriteString(t);
}

/* An item that never used the new kinds is saved as the first release saved it. */
static bool uses_new_kinds(const FuncItem &item) {
  if (func_kind_is_new(item.kind)) return true;
  for (int k = GRAPH_KIND_IMPLICIT; k < GRAPH_KIND_COUNT; k++) {
    // Any differing setup or nonempty text of a new kind means the new kinds must be written.
    if (!setup_equal(item.setups[k], func_kind_setup_default(k))) return true;
    for (const std::string &t : item.value_texts[k])
      if (!t.empty()) return true;
    for (const std::string &t : item.colour_texts[k])
      if (!t.empty()) return true;
  }
  return false;
}

bool func_item_write(WsWriter *w, const FuncItem &item) {
  w->WriteString("FuncPanel");
  w->WriteString(item.name);
  w->WriteInt(item.shown ? 1 : 0);
  w->WriteInt(item.colour.red);
  w->WriteInt(item.colour.green);
  w->WriteInt(item.colour.blue);
  w->WriteInt(item.wireframe ? 1 : 0);
  w->WriteInt(item.grid_shown ? 1 : 0);
  w->WriteInt(item.kind);
  // The first kinds are always written; when no new kind is used the record ends after them, which
  // func_item_read detects with next_is_block.
  for (int k = 0; k < GRAPH_KIND_IMPLICIT; k++) write_kind(w, item, k);
  if (uses_new_kinds(item))
    for (int k = GRAPH_KIND_IMPLICIT; k < GRAPH_KIND_COUNT; k++) write_kind(w, item, k);
  return w->ok();
}

// Both bounds inclusive.
static bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

static bool read_flag(WsReader *r, bool *flag) {
  int v;
  // Only 0 or 1 is accepted; any other value fails and leaves *flag unchanged.
  if (!ws_read_int(r, &v) || !in_range(v, 0, 1)) return false;
  *flag = v == 1;
  return true;
}

static bool setup_sound(const KindSetup &s, int kind) {
  if (func_kind_is_new(kind)) {
    /* Fixed values and arguments; colour functions only where the grid offers them. */
    KindSetup fixed = func_kind_setup_default(kind);
    // The fields a new kind may vary are copied from s, so setup_equal then checks only that
    // counts, values, args and vector position are the kind's defaults.
    fixed.vector_colour = s.vector_colour;
    fixed.colour_mode = s.colour_mode;
    fixed.relation = s.relation;
    // A new kind drawn per pixel must have colour mode 0.
    return setup_equal(s, fixed) && in_range(s.vector_colour, 0, 1) && in_range(s.relation, 0, GRAPH_RELATION_COUNT - 1) &&
           in_range(s.colour_mode, 0, kind_has_colour_choice(kind) ? GRAPH_COLOUR_KIND_COUNT - 1 : 0);
  }
  if (!in_range(s.value_count, 1, 3) || !in_range(s.arg_count, 1, 2)) return false;
  for (int i = 0; i < s.value_count; i++)
    if (!in_range(s.values[i], 0, FUNC_ARG_CHOICES - 1)) return false;
  for (int i = 0; i < s.arg_count; i++)
    if (!in_range(s.args[i], 0, FUNC_ARG_CHOICES - 1)) return false;
  return in_range(s.vector_position, 0, 1) && in_range(s.vector_colour, 0, 1) &&
         in_range(s.colour_mode, 0, GRAPH_COLOUR_KIND_COUNT - 1);
}

/* The "func" block of one setup; *setup changes only when all of it is sound. */
static bool read_setup(WsReader *r, KindSetup *setup, int kind) {
  if (!ws_open_block(r, "func")) return false;
  // Starts from the current setup, so fields a version-1 block lacks (the relation) keep the
  // item's value.
  KindSetup s = *setup;
  // Start at -1 so that an array that fails to read can never match its count.
  int version, values_declared = -1, args_declared = -1;
  // Each read runs even after an earlier failure (the call comes before && ok), keeping the reader
  // at the block's end.
  bool ok = ws_read_int(r, &version);
  ok = ws_read_int(r, &s.value_count) && ok;
  ok = ws_read_int(r, &s.arg_count) && ok;
  ok = !ws_at_structure(r) && r->ReadIntArray(s.values, 3, &values_declared) && ok;
  ok = !ws_at_structure(r) && r->ReadIntArray(s.args, 2, &args_declared) && ok;
  ok = ws_read_int(r, &s.vector_position) && ok;
  ok = ws_read_int(r, &s.vector_colour) && ok;
  ok = ws_read_int(r, &s.colour_mode) && ok;
  // A new kind needs a version-2 block; its relation is read only then.
  if (func_kind_is_new(kind)) ok = version >= 2 && ws_read_int(r, &s.relation) && ok;
  // The block is closed even when a field failed, so the next read starts after it.
  ok = ws_close_block(r) && ok;
  // The array lengths stored in the file must equal the counts: value_count 2 with a three-element
  // array is refused.
  ok = ok && values_declared == s.value_count && args_declared == s.arg_count && setup_sound(s, kind);
  if (ok) *setup = s;
  return ok;
}

static bool read_kind(WsReader *r, FuncItem *item, int k) {
  // The texts are read even when the setup was refused, so the following kind still lines up.
  bool ok = read_setup(r, &item->setups[k], k);
  for (std::string &t : item->value_texts[k]) ok = ws_read_string(r, &t) && ok;
  for (std::string &t : item->colour_texts[k]) ok = ws_read_string(r, &t) && ok;
  return ok;
}

/* True when a nested block starts next: after the six first kinds only the
   new kinds' setups do (the next item starts with its number, the list
   with its end). *at_end: the data ended cleanly before it (a lone record). */
static bool next_is_block(WsReader *r, bool *at_end) {
  WsHeader header;
  *at_end = false;
  if (!r->ok()) return false;
  // A header tagged "sect" starts a nested block, which here can only be a new kind's setup.
  if (r->PeekHeader(&header)) return memcmp(header.tag, "sect", 4) == 0;
  *at_end = r->status() == WsStatus::kEnd;
  return false;
}

bool func_item_read(WsReader *r, FuncItem *item, CalcStream *err) {
  std::string tag;
  // The tag is read only to advance the reader.
  bool ok = ws_read_string(r, &tag); /* "FuncPanel": not checked */
  ok = ws_read_string(r, &item->name) && ok;
  ok = read_flag(r, &item->shown) && ok;
  int rgb[3];
  bool colour_ok = true;
  // All three components are read even if one fails; the colour changes only when all three are in
  // 0..255.
  for (int &c : rgb) colour_ok = ws_read_int(r, &c) && in_range(c, 0, 255) && colour_ok;
  if (colour_ok) item->colour = FuncColour{rgb[0], rgb[1], rgb[2]};
  ok = colour_ok && ok;
  ok = read_flag(r, &item->wireframe) && ok;
  ok = read_flag(r, &item->grid_shown) && ok;
  int kind;
  bool kind_read = ws_read_int(r, &kind);
  bool kind_ok = kind_read && in_range(kind, 0, GRAPH_KIND_COUNT - 1);
  if (kind_ok) item->kind = kind;
  // The message names the kind the item keeps, which is its previous kind.
  if (kind_read && !kind_ok && err)
    calc_print(err, "%s: its graph type %d is one this version does not know: it is shown as a %s\n",
               item->name.c_str(), kind, graph_kinds[item->kind].name);
  ok = kind_ok && ok;
  // Stops early once the reader fails, leaving the remaining kinds as they were.
  for (int k = 0; k < GRAPH_KIND_IMPLICIT && r->ok(); k++) ok = read_kind(r, item, k) && ok;
  bool at_end;
  if (next_is_block(r, &at_end)) {
    for (int k = GRAPH_KIND_IMPLICIT; k < GRAPH_KIND_COUNT && r->ok(); k++) {
      // A damaged kind keeps its previous setup and is reported only while the reader still works;
      // after a read error the loop ends.
      if (read_kind(r, item, k)) continue;
      ok = false;
      if (err && r->ok())
        calc_print(err, "%s: the saved %s is damaged; it starts afresh\n", item->name.c_str(), graph_kinds[k].name);
    }
  } else if (func_kind_is_new(item->kind)) {
    // An item whose current kind is new cannot be complete without the new kinds' blocks.
    ok = false; /* its setups and texts are missing */
    if (err && kind_ok)
      calc_print(err, "%s: the settings of its %s are missing from the file: it starts blank\n", item->name.c_str(),
                 graph_kinds[item->kind].name);
  }
  // A record ending at the data's end still succeeds when everything read was sound.
  return ok && (r->ok() || at_end);
}

/* }====== */
