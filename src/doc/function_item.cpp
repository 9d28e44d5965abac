/* Function items: records, equations, definitions and graph building. */
#include "doc/function_item.h"

#include <cstdio>

#include "doc/console.h"
#include "doc/log_text.h"
#include "doc/owned.h"
#include "doc/wsblock.h"

static const FuncColour palette[FUNC_PALETTE_SIZE] = {
    {0, 0, 255},   {255, 0, 0},   {0, 255, 0},   {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
    {0, 127, 255}, {255, 0, 127}, {127, 255, 0}, {0, 255, 127}, {127, 0, 255}, {255, 127, 0},
};

static const char *const colour_letters[FUNC_COLOUR_EQUATIONS] = {"r", "g", "b", "a"};

/* The name of the one equation of a vector colour, by colour kind. ORDER GRAPH_COLOUR_KIND */
static const char *const colour_vector_names[] = {"", "rgb", "rgba"};
static_assert(sizeof colour_vector_names / sizeof colour_vector_names[0] == GRAPH_COLOUR_KIND_COUNT,
              "one name per colour kind");

/* How many colour components the setup's colour functions deliver: 0 for a
   constant colour (also for a colour mode that is no colour kind). */
static int colour_functions(const KindSetup &s) {
  if (s.colour_mode < 0 || s.colour_mode >= GRAPH_COLOUR_KIND_COUNT) return 0;
  return graph_colour_kinds[s.colour_mode].ncomp;
}

/* Name of a value or argument choice; "?" for an id no choice has. */
static const char *choice_name(int id) {
  return id >= 0 && id < FUNC_ARG_CHOICES ? graph_component_names[id] : "?";
}

KindSetup func_kind_setup_default(int kind) {
  const GraphKind &k = graph_kinds[kind >= 0 && kind < GRAPH_KIND_COUNT ? kind : 0];
  KindSetup s{};
  for (int i = 0; i < 3; i++) s.values[i] = k.values[i];
  for (int i = 0; i < 2; i++) s.args[i] = k.args[i];
  s.value_count = k.nvalues;
  s.arg_count = k.nargs;
  s.vector_position = 0;
  s.vector_colour = 1;
  s.colour_mode = 0;
  return s;
}

FuncColour func_palette(int number) {
  int n = number % FUNC_PALETTE_SIZE;
  return palette[n < 0 ? n + FUNC_PALETTE_SIZE : n];
}

std::string func_item_base(int number) {
  char text[32];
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
  item->kind = kind >= 0 && kind < GRAPH_KIND_COUNT ? kind : 0;
  for (int k = 0; k < GRAPH_KIND_COUNT; k++) {
    item->setups[k] = func_kind_setup_default(k);
    for (std::string &t : item->value_texts[k]) t.clear();
    for (std::string &t : item->colour_texts[k]) t.clear();
  }
  for (bool &f : item->failed) f = false;
  for (std::string &t : item->errors) t.clear();
}

static void set_equation(FuncEquation *eq, const std::string &display, const std::string &args,
                         const std::string &base, int components, int arg_count) {
  eq->shown = true;
  eq->display = display;
  eq->args = args;
  eq->symbol = base + "_" + display;
  eq->components = components;
  eq->arg_count = arg_count;
}

void func_item_equations(const FuncItem &item, FuncEquation equations[FUNC_EQUATIONS]) {
  const KindSetup &s = item.setups[item.kind];
  std::string base = func_item_base(item.number);
  std::string args = choice_name(s.args[0]);
  if (s.arg_count != 1) args = args + "," + choice_name(s.args[1]);
  for (int e = 0; e < FUNC_EQUATIONS; e++) equations[e] = FuncEquation{false, "", "", "", 1, s.arg_count};

  if (s.vector_position) {
    std::string names;
    for (int i = 0; i < s.value_count; i++) names += choice_name(s.values[i]);
    set_equation(&equations[0], names, args, base, s.value_count, s.arg_count);
  } else {
    for (int i = 0; i < s.value_count; i++)
      set_equation(&equations[i], choice_name(s.values[i]), args, base, 1, s.arg_count);
  }

  int n = colour_functions(s);
  if (n == 0) return;
  FuncEquation *colour = equations + FUNC_VALUE_EQUATIONS;
  if (s.vector_colour) {
    set_equation(&colour[0], colour_vector_names[s.colour_mode], args, base, n, s.arg_count);
  } else {
    for (int j = 0; j < n; j++) set_equation(&colour[j], colour_letters[j], args, base, 1, s.arg_count);
  }
}

std::string &func_item_text(FuncItem *item, int e) {
  return e < FUNC_VALUE_EQUATIONS ? item->value_texts[item->kind][e]
                                  : item->colour_texts[item->kind][e - FUNC_VALUE_EQUATIONS];
}

const std::string &func_item_text(const FuncItem &item, int e) {
  return e < FUNC_VALUE_EQUATIONS ? item.value_texts[item.kind][e]
                                  : item.colour_texts[item.kind][e - FUNC_VALUE_EQUATIONS];
}

CalcType func_expected_type(int components) { return calc_type_make(1, (unsigned)components, false); }

bool func_equation_define(const FuncEquation &eq, const std::string &text, CalcEngine *engine,
                          CalcStream *msg, CalcStream *err) {
  /* The text stays in the item (and in a saved file) as it is; only its
     definition is refused. */
  if (!console_one_line(text, eq.symbol.c_str(), err)) return false;
  std::string line = eq.symbol + "(" + eq.args + ")=" + text + "\n";
  return calc_run_text(msg, engine, line.c_str(), err);
}

bool func_equation_check_return_type(const FuncEquation &eq, const CalcSymbol *symbol,
                                     CalcEngine *engine, CalcStream *msg, CalcStream *err) {
  CalcType args[2] = {CALC_REAL_SCALAR, CALC_REAL_SCALAR};
  CalcProgram *compiled = nullptr;
  int arg_count = eq.arg_count < 0 ? 0 : eq.arg_count > 2 ? 2 : eq.arg_count;
  int code = calc_compile(calc_engine_compiler(engine), symbol, arg_count, args, &compiled, err);
  CalcProgramPtr program(compiled); /* a failed compile may still leave one */
  if (code != 0) return false;
  CalcType result = program->result_type;
  if (result == func_expected_type(eq.components)) return true;
  char name[256];
  calc_print(msg, "Incorrect return type: %s\n", calc_type_name(result, name, sizeof name));
  return false;
}

bool func_equation_blank(const std::string &text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

bool func_equation_update(const FuncEquation &eq, const std::string &text, CalcEngine *engine,
                          CalcStream *msg, CalcStream *err) {
  /* Run, the empty definition would only be a syntax error; the symbol
     keeps its previous definition either way. */
  if (func_equation_blank(text)) return false;
  if (!func_equation_define(eq, text, engine, msg, err)) return false;
  CalcSymbol *symbol = calc_symbol_lookup(engine, eq.symbol.c_str());
  if (!symbol) return false;
  symbol->graph_function = 1; /* hidden from the symbols list and the worksheet */
  return func_equation_check_return_type(eq, symbol, engine, msg, err);
}

void func_set_constant_colour(Graph *graph, FuncColour colour) {
  graph_set_constant(graph, GRAPH_R, colour.red / 255.0);
  graph_set_constant(graph, GRAPH_G, colour.green / 255.0);
  graph_set_constant(graph, GRAPH_B, colour.blue / 255.0);
  graph_set_constant(graph, GRAPH_A, 1.0);
}

/* Updates equation e and, given a graph, adds its function writing
   components; records the outcome and its messages in the item. */
static bool update_equation(FuncItem *item, const FuncEquation *equations, int e, const int *components,
                            Graph *graph, CalcEngine *engine, CalcStream *msg, CalcStream *err) {
  const FuncEquation &eq = equations[e];
  std::string kept;
  MessageTee tee_msg, tee_err;
  message_tee_init(&tee_msg, msg, &kept);
  message_tee_init(&tee_err, err, &kept);
  bool ok = func_equation_update(eq, func_item_text(*item, e), engine, &tee_msg.stream, &tee_err.stream);
  /* A function the graph refuses counts as a failing equation: it turns red too. */
  ok = ok && (!graph || graph_add_function(eq.symbol.c_str(), graph, engine, eq.components, components,
                                           eq.arg_count, &tee_err.stream) == 1);
  item->failed[e] = !ok;
  item->errors[e] = ok ? std::string() : message_text(kept);
  return ok;
}

bool func_item_update_equation(FuncItem *item, int e, CalcEngine *engine, CalcStream *msg, CalcStream *err) {
  if (e < 0 || e >= FUNC_EQUATIONS) return false;
  FuncEquation equations[FUNC_EQUATIONS];
  func_item_equations(*item, equations);
  if (!equations[e].shown) return false;
  return update_equation(item, equations, e, nullptr, nullptr, engine, msg, err);
}

bool func_item_build_graph(FuncItem *item, Graph *graph, GraphScene *scene, CalcEngine *engine,
                           CalcStream *msg, CalcStream *err) {
  const KindSetup &s = item->setups[item->kind];
  FuncEquation equations[FUNC_EQUATIONS];
  func_item_equations(*item, equations);
  for (bool &f : item->failed) f = false;
  for (std::string &t : item->errors) t.clear();

  graph_reset(graph);
  graph_set_args(graph, s.arg_count, s.args);

  bool ok = true;
  if (s.vector_position) {
    ok = update_equation(item, equations, 0, s.values, graph, engine, msg, err);
  } else {
    for (int i = 0; i < s.value_count; i++)
      ok = update_equation(item, equations, i, &s.values[i], graph, engine, msg, err) && ok;
  }

  int n = colour_functions(s);
  if (n != 0) {
    graph_set_constant(graph, GRAPH_A, 1.0);
    const int *comps = graph_colour_kinds[s.colour_mode].comps; /* r, g, b, a */
    if (s.vector_colour) {
      ok = update_equation(item, equations, FUNC_VALUE_EQUATIONS, comps, graph, engine, msg, err) && ok;
    } else {
      for (int j = 0; j < n; j++)
        ok = update_equation(item, equations, FUNC_VALUE_EQUATIONS + j, &comps[j], graph, engine, msg, err) && ok;
    }
  } else {
    func_set_constant_colour(graph, item->colour);
  }

  if (ok) {
    graph_set_wireframe(graph, item->wireframe ? 1 : 0);
    if (scene) ok = graph_scene_add_graph(scene, graph) == 1;
  }
  return ok;
}

/* {====== Property grid */

const FuncPropertyDef func_properties[FUNC_PROP_COUNT] = {
    {"Type", FUNC_CHOICE_KIND},            /* FUNC_PROP_TYPE */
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
  int count;
  const char *(*name)(int i);
};

static const ChoiceSet choice_sets[] = {
    {2, [](int) -> const char * { return nullptr; }},                           /* FUNC_CHOICE_BOOL */
    {GRAPH_KIND_COUNT, [](int i) { return graph_kinds[i].name; }},               /* FUNC_CHOICE_KIND */
    {FUNC_ARG_CHOICES, [](int i) { return graph_component_names[i]; }},          /* FUNC_CHOICE_COMPONENT */
    {GRAPH_COLOUR_KIND_COUNT, [](int i) { return graph_colour_kinds[i].name; }}, /* FUNC_CHOICE_COLOUR */
};
static_assert(sizeof choice_sets / sizeof choice_sets[0] == FUNC_CHOICE_COUNT, "one row per choice set");

static const ChoiceSet *choice_set(FuncChoices choices) {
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
  bool two_args = s.arg_count != 1;
  for (int p = 0; p < FUNC_PROP_COUNT; p++) state[p] = FuncPropertyState{true, func_properties[p].name, 0};
  state[FUNC_PROP_TYPE].value = item.kind;
  state[FUNC_PROP_WIREFRAME] = FuncPropertyState{two_args, "Wireframe", item.wireframe ? 1 : 0};
  state[FUNC_PROP_VECTOR_POSITION].value = s.vector_position;
  for (int i = 0; i < FUNC_VALUE_EQUATIONS; i++) {
    FuncPropertyState &v = state[FUNC_PROP_VALUE1 + i];
    v.shown = i < s.value_count;
    v.value = s.values[i];
    if (s.value_count == 1) v.label = "Value";
  }
  state[FUNC_PROP_ARG1] = FuncPropertyState{true, two_args ? "Argument 1" : "Argument", s.args[0]};
  state[FUNC_PROP_ARG2] = FuncPropertyState{two_args, two_args ? "Argument 2" : "Arg 2", s.args[1]};
  state[FUNC_PROP_COLOUR].value = s.colour_mode;
  state[FUNC_PROP_VECTOR_COLOUR].value = s.vector_colour;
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

static const FuncPropertySetter property_setters[FUNC_PROP_COUNT] = {
    [](FuncItem *item, KindSetup *, int v) { item->kind = v; },               /* FUNC_PROP_TYPE */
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

bool func_item_set_property(FuncItem *item, const std::string &name, int value) {
  for (int p = 0; p < FUNC_PROP_COUNT; p++) {
    if (name != func_properties[p].name) continue;
    if (value < 0 || value >= func_choice_count(func_properties[p].choices)) return false;
    property_setters[p](item, &item->setups[item->kind], value);
    return true;
  }
  return false;
}

/* }====== */

/* {====== Worksheet record */

static bool write_setup(WsWriter *w, const KindSetup &s) {
  w->WriteStructure(WsStructure::kSection, "func");
  w->WriteInt(1);
  w->WriteInt(s.value_count);
  w->WriteInt(s.arg_count);
  w->WriteIntArray(s.values, s.value_count);
  w->WriteIntArray(s.args, s.arg_count);
  w->WriteInt(s.vector_position);
  w->WriteInt(s.vector_colour);
  w->WriteInt(s.colour_mode);
  return w->WriteStructure(WsStructure::kEnd, "func");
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
  for (int k = 0; k < GRAPH_KIND_COUNT; k++) {
    write_setup(w, item.setups[k]);
    for (const std::string &t : item.value_texts[k]) w->WriteString(t);
    for (const std::string &t : item.colour_texts[k]) w->WriteString(t);
  }
  return w->ok();
}

static bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

static bool read_flag(WsReader *r, bool *flag) {
  int v;
  if (!ws_read_int(r, &v) || !in_range(v, 0, 1)) return false;
  *flag = v == 1;
  return true;
}

static bool setup_sound(const KindSetup &s) {
  if (!in_range(s.value_count, 1, 3) || !in_range(s.arg_count, 1, 2)) return false;
  for (int i = 0; i < s.value_count; i++)
    if (!in_range(s.values[i], 0, FUNC_ARG_CHOICES - 1)) return false;
  for (int i = 0; i < s.arg_count; i++)
    if (!in_range(s.args[i], 0, FUNC_ARG_CHOICES - 1)) return false;
  return in_range(s.vector_position, 0, 1) && in_range(s.vector_colour, 0, 1) &&
         in_range(s.colour_mode, 0, GRAPH_COLOUR_KIND_COUNT - 1);
}

/* The "func" block of one setup; *setup changes only when all of it is sound. */
static bool read_setup(WsReader *r, KindSetup *setup) {
  if (!ws_open_block(r, "func")) return false;
  KindSetup s = *setup;
  int version, values_declared = -1, args_declared = -1;
  bool ok = ws_read_int(r, &version);
  ok = ws_read_int(r, &s.value_count) && ok;
  ok = ws_read_int(r, &s.arg_count) && ok;
  ok = !ws_at_structure(r) && r->ReadIntArray(s.values, 3, &values_declared) && ok;
  ok = !ws_at_structure(r) && r->ReadIntArray(s.args, 2, &args_declared) && ok;
  ok = ws_read_int(r, &s.vector_position) && ok;
  ok = ws_read_int(r, &s.vector_colour) && ok;
  ok = ws_read_int(r, &s.colour_mode) && ok;
  ok = ws_close_block(r) && ok;
  ok = ok && values_declared == s.value_count && args_declared == s.arg_count && setup_sound(s);
  if (ok) *setup = s;
  return ok;
}

bool func_item_read(WsReader *r, FuncItem *item) {
  std::string tag;
  bool ok = ws_read_string(r, &tag); /* "FuncPanel": not checked */
  ok = ws_read_string(r, &item->name) && ok;
  ok = read_flag(r, &item->shown) && ok;
  int rgb[3];
  bool colour_ok = true;
  for (int &c : rgb) colour_ok = ws_read_int(r, &c) && in_range(c, 0, 255) && colour_ok;
  if (colour_ok) item->colour = FuncColour{rgb[0], rgb[1], rgb[2]};
  ok = colour_ok && ok;
  ok = read_flag(r, &item->wireframe) && ok;
  ok = read_flag(r, &item->grid_shown) && ok;
  int kind;
  bool kind_ok = ws_read_int(r, &kind) && in_range(kind, 0, GRAPH_KIND_COUNT - 1);
  if (kind_ok) item->kind = kind;
  ok = kind_ok && ok;
  for (int k = 0; k < GRAPH_KIND_COUNT && r->ok(); k++) {
    ok = read_setup(r, &item->setups[k]) && ok;
    for (std::string &t : item->value_texts[k]) ok = ws_read_string(r, &t) && ok;
    for (std::string &t : item->colour_texts[k]) ok = ws_read_string(r, &t) && ok;
  }
  return ok && r->ok();
}

/* }====== */
