/* The function panel's property grid without widgets: which properties
   the current kind shows and how they are labelled, and what a changed
   property does to the item (kind, setup, wireframe), with the equations
   that follow from it. */
#include "doc/bytestream.h"
#include "doc/function_item.h"
#include "doc/wsrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

/* The shown properties as "name=label:value" joined by blanks. */
std::string grid(const FuncItem &item) {
  // Only rows marked shown are printed. The fixed name comes from func_properties and the label
  // from the state, so the string shows where a kind relabels a row, as "Value 1=Value" for kind
  // 0.
  FuncPropertyState state[FUNC_PROP_COUNT];
  func_item_properties(item, state);
  std::string out;
  for (int p = 0; p < FUNC_PROP_COUNT; p++) {
    if (!state[p].shown) continue;
    if (!out.empty()) out += " ";
    out += std::string(func_properties[p].name) + "=" + state[p].label + ":" + std::to_string(state[p].value);
  }
  return out;
}

/* The shown equations as "display(args)/components" joined by blanks. */
std::string equations(const FuncItem &item) {
  FuncEquation eq[FUNC_EQUATIONS];
  func_item_equations(item, eq);
  std::string out;
  // The slot index is kept in each entry, so hidden slots show as gaps, as in "0:y(x)/1 3:r(x)/1".
  for (int e = 0; e < FUNC_EQUATIONS; e++) {
    if (!eq[e].shown) continue;
    if (!out.empty()) out += " ";
    out += std::to_string(e) + ":" + eq[e].display + "(" + eq[e].args + ")/" + std::to_string(eq[e].components);
  }
  return out;
}

/* The item's whole record, to see that nothing changed. */
std::vector<unsigned char> record(const FuncItem &item) {
  // The item is written as a worksheet record into memory. Comparing two records compares
  // everything the writer puts out for the item.
  MemorySink sink;
  WsWriter w(&sink);
  func_item_write(&w, item);
  return std::vector<unsigned char>(sink.data(), sink.data() + sink.size());
}

// Property changes are given by name with their values and applied in order.
typedef std::vector<std::pair<const char *, int>> Changes;

TEST(DocFuncProps, GridOfEachKind) {
  struct Row {
    int kind;
    const char *expected; /* grid() of a new item */
    // The visible count must equal the number of entries in the expected grid: nine for kind 2,
    // one for kinds 6 and 8.
    int visible;
  } rows[] = {
      {0, "Type=Type:0 Vector Position=Vector Position:0 Value 1=Value:1 Arg 1=Argument:0 Colour=Colour:0 "
          "Vector Colour=Vector Colour:1", 6},
      {1, "Type=Type:1 Vector Position=Vector Position:0 Value 1=Value 1:0 Value 2=Value 2:1 Arg 1=Argument:4 "
          "Colour=Colour:0 Vector Colour=Vector Colour:1", 7},
      {2, "Type=Type:2 Wireframe=Wireframe:1 Vector Position=Vector Position:0 Value 1=Value 1:0 "
          "Value 2=Value 2:1 Arg 1=Argument 1:3 Arg 2=Argument 2:4 Colour=Colour:0 Vector Colour=Vector Colour:1", 9},
      {3, "Type=Type:3 Wireframe=Wireframe:1 Vector Position=Vector Position:0 Value 1=Value:1 "
          "Arg 1=Argument 1:0 Arg 2=Argument 2:2 Colour=Colour:0 Vector Colour=Vector Colour:1", 8},
      {4, "Type=Type:4 Vector Position=Vector Position:0 Value 1=Value 1:0 Value 2=Value 2:1 Value 3=Value 3:2 "
          "Arg 1=Argument:4 Colour=Colour:0 Vector Colour=Vector Colour:1", 8},
      {5, "Type=Type:5 Wireframe=Wireframe:1 Vector Position=Vector Position:0 Value 1=Value 1:0 "
          "Value 2=Value 2:1 Value 3=Value 3:2 Arg 1=Argument 1:3 Arg 2=Argument 2:4 Colour=Colour:0 "
          "Vector Colour=Vector Colour:1", 10},
      {6, "Type=Type:6", 1},
      {7, "Type=Type:7 Relation=Relation:0", 2},
      {8, "Type=Type:8", 1},
      {9, "Type=Type:9 Colour=Colour:0 Vector Colour=Vector Colour:1", 3},
  };
  for (const Row &r : rows) {
    FuncItem item;
    // A fresh item of each kind: the second argument stays 0 and the third is the kind.
    func_item_init(&item, 0, r.kind);
    EXPECT_EQ(grid(item), r.expected) << "kind " << r.kind;
    EXPECT_EQ(func_item_visible_properties(item), r.visible) << "kind " << r.kind;
  }
}

TEST(DocFuncProps, ChoiceTexts) {
  struct Row {
    FuncChoices choices;
    int count;
    std::vector<const char *> names;
  } rows[] = {
      {FUNC_CHOICE_KIND, 10, {"2D curve", "2D parametric curve", "2D parametric surface", "3D surface",
                              "3D parametric curve", "3D parametric surface", "2D implicit curve",
                              "2D inequality region", "2D domain colouring", "2D polar curve"}},
      {FUNC_CHOICE_COMPONENT, 5, {"x", "y", "z", "s", "t"}},
      {FUNC_CHOICE_COLOUR, 3, {"constant", "function (rgb)", "function (rgba)"}},
      {FUNC_CHOICE_RELATION, 4, {"<", "<=", ">", ">="}},
  };
  // Each list is checked entry by entry. The index equal to the count and the index -1 both give
  // nullptr, so out-of-range indices fail on either side.
  for (const Row &r : rows) {
    ASSERT_EQ(func_choice_count(r.choices), r.count);
    for (int i = 0; i < r.count; i++) EXPECT_STREQ(func_choice_name(r.choices, i), r.names[(size_t)i]);
    EXPECT_EQ(func_choice_name(r.choices, r.count), nullptr);
    EXPECT_EQ(func_choice_name(r.choices, -1), nullptr);
  }
  // Only the count of the yes/no choice is checked, not its names.
  EXPECT_EQ(func_choice_count(FUNC_CHOICE_BOOL), 2);
}

TEST(DocFuncProps, ChangesGiveTheirEquationsAndGrid) {
  struct Row {
    const char *what;
    int kind;
    Changes changes;
    const char *equations; /* equations() afterwards */
    const char *grid;      /* grid() afterwards, "" to skip */
  } rows[] = {
      {"vector position on a 3D parametric curve", 4, {{"Vector Position", 1}}, "0:xyz(t)/3", ""},
      {"rgb colour one by one", 0, {{"Colour", 1}, {"Vector Colour", 0}},
       "0:y(x)/1 3:r(x)/1 4:g(x)/1 5:b(x)/1", ""},
      {"rgba colour vector", 5, {{"Colour", 2}}, "0:x(s,t)/1 1:y(s,t)/1 2:z(s,t)/1 3:rgba(s,t)/4", ""},
      {"2D curve becomes a 3D surface", 0, {{"Type", 3}}, "0:y(x,z)/1",
       "Type=Type:3 Wireframe=Wireframe:1 Vector Position=Vector Position:0 Value 1=Value:1 "
       "Arg 1=Argument 1:0 Arg 2=Argument 2:2 Colour=Colour:0 Vector Colour=Vector Colour:1"},
      {"argument and value chosen", 1, {{"Arg 1", 3}, {"Value 2", 2}}, "0:x(s)/1 1:z(s)/1",
       "Type=Type:1 Vector Position=Vector Position:0 Value 1=Value 1:0 Value 2=Value 2:2 Arg 1=Argument:3 "
       "Colour=Colour:0 Vector Colour=Vector Colour:1"},
      {"second argument of a surface", 3, {{"Arg 2", 4}, {"Value 1", 2}}, "0:z(x,t)/1", ""},
      {"vector position then back", 5, {{"Vector Position", 1}, {"Vector Position", 0}},
       "0:x(s,t)/1 1:y(s,t)/1 2:z(s,t)/1", ""},
      {"wireframe off", 2, {{"Wireframe", 0}}, "0:x(s,t)/1 1:y(s,t)/1",
       "Type=Type:2 Wireframe=Wireframe:0 Vector Position=Vector Position:0 Value 1=Value 1:0 "
       "Value 2=Value 2:1 Arg 1=Argument 1:3 Arg 2=Argument 2:4 Colour=Colour:0 Vector Colour=Vector Colour:1"},
  };
  // Each row starts from a fresh item of its kind, and every change must be accepted before the
  // result is checked.
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    FuncItem item;
    func_item_init(&item, 0, r.kind);
    // Component indices follow the choice list x, y, z, s, t. On kind 1, Arg 1 = 3 picks s and
    // Value 2 = 2 picks z, giving "x(s) z(s)". On kind 3, Arg 2 = 4 and Value 1 = 2 give "z(x,t)".
    for (const auto &c : r.changes) ASSERT_TRUE(func_item_set_property(&item, c.first, c.second)) << c.first;
    // Vector Position on kind 4 folds three equations into one with three components, "xyz(t)/3".
    // Colour 1 with Vector Colour 0 gives three one-component colour slots, 3 to 5. Colour 2 gives
    // one four-component rgba equation.
    EXPECT_EQ(equations(item), r.equations);
    // An empty expected grid skips the grid check. The wireframe row changes the grid but leaves
    // the equations as they were.
    if (*r.grid) {
      EXPECT_EQ(grid(item), r.grid);
    }
  }
}

TEST(DocFuncProps, RejectedChangesLeaveTheItemAlone) {
  struct Row {
    const char *name;
    int value;
  } rows[] = {
      {"Type", -1},        {"Type", 10},         {"Value 1", 5},     {"Arg 2", -1},
      {"Colour", 3},       {"Wireframe", 2},     {"Vector Colour", -1}, {"Argument", 0},
      {"Argument 1", 0},   {"type", 1},          {"", 0},            {"Value 4", 0},
      {"Relation", 0},
  };
  // Each rejected change must leave the record identical. The text set on slot 0 gives the record
  // content that a change could disturb.
  for (const Row &r : rows) {
    FuncItem item;
    func_item_init(&item, 2, 1);
    func_item_text(&item, 0) = "cos(t)";
    std::vector<unsigned char> before = record(item);
    // The values run past their choice ranges: ten kinds, five components, three colour modes, two
    // wireframe states. Lookup is by exact name, so the labels "Argument" and "Argument 1", the
    // lower-case "type", the empty name and "Value 4" find nothing. Relation and Arg 2 are not in
    // kind 1's grid.
    EXPECT_FALSE(func_item_set_property(&item, r.name, r.value)) << r.name << " " << r.value;
    EXPECT_EQ(record(item), before) << r.name << " " << r.value;
  }
}

/* The new kinds' values and arguments are not x ... t: their setups stay
   fixed, and only what their grid shows can change. */
TEST(DocFuncProps, NewKindsChangeOnlyWhatTheirGridShows) {
  struct Row {
    int kind;
    const char *name;
    int value;
    bool accepted;
  } rows[] = {
      {GRAPH_KIND_IMPLICIT, "Value 1", 0, false},     {GRAPH_KIND_IMPLICIT, "Arg 1", 2, false},
      {GRAPH_KIND_IMPLICIT, "Colour", 1, false},      {GRAPH_KIND_IMPLICIT, "Relation", 2, false},
      {GRAPH_KIND_IMPLICIT, "Wireframe", 0, false},   {GRAPH_KIND_REGION, "Relation", 3, true},
      {GRAPH_KIND_REGION, "Vector Position", 1, false}, {GRAPH_KIND_REGION, "Relation", 4, false},
      {GRAPH_KIND_DOMAIN, "Colour", 2, false},        {GRAPH_KIND_DOMAIN, "Arg 2", 0, false},
      {GRAPH_KIND_POLAR, "Colour", 2, true},          {GRAPH_KIND_POLAR, "Vector Colour", 0, true},
      {GRAPH_KIND_POLAR, "Arg 1", 0, false},          {GRAPH_KIND_POLAR, "Value 1", 1, false},
      {GRAPH_KIND_POLAR, "Type", 3, true},
  };
  // A change is accepted only where the kind's grid shows that row in range. Kinds 6 and 8 show
  // only Type, kind 7 adds Relation with four choices, and kind 9 shows Type and both colour rows.
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.kind) + " " + r.name + " " + std::to_string(r.value));
    FuncItem item;
    func_item_init(&item, 2, r.kind);
    std::vector<unsigned char> before = record(item);
    EXPECT_EQ(func_item_set_property(&item, r.name, r.value), r.accepted);
    // Only rejected changes are checked for an unchanged record.
    if (!r.accepted) {
      EXPECT_EQ(record(item), before);
    }
  }
  /* The relation shows in the region's equation label. */
  FuncItem item;
  func_item_init(&item, 0, GRAPH_KIND_REGION);
  // With the relation set to GRAPH_RELATION_GT, the region's first equation label becomes "0 <
  // f(x,y)".
  ASSERT_TRUE(func_item_set_property(&item, "Relation", GRAPH_RELATION_GT));
  FuncEquation eq[FUNC_EQUATIONS];
  func_item_equations(item, eq);
  EXPECT_EQ(eq[0].label, "0 < f(x,y)");
}

TEST(DocFuncProps, SwitchingKindBackRestoresSetupAndTexts) {
  FuncItem item;
  // The item starts as kind 0. Colour 1 opens the rgb slot 3 before its text is set.
  func_item_init(&item, 4, 0);
  func_item_text(&item, 0) = "sin(x)";
  ASSERT_TRUE(func_item_set_property(&item, "Colour", 1));
  func_item_text(&item, 3) = "{x,0,1}";

  // Kind 3 starts with empty texts and the constant colour of its own setup, so none of kind 0's
  // settings carry over.
  ASSERT_TRUE(func_item_set_property(&item, "Type", 3));
  EXPECT_EQ(func_item_text(item, 0), "") << "the new kind has texts of its own";
  EXPECT_EQ(equations(item), "0:y(x,z)/1") << "the colour mode belongs to kind 0";
  func_item_text(&item, 0) = "x*z";
  ASSERT_TRUE(func_item_set_property(&item, "Arg 2", 4));

  // Going back to kind 0 brings back its texts and colour mode. With Vector Colour at its default
  // of 1, that mode is one three-component rgb equation.
  ASSERT_TRUE(func_item_set_property(&item, "Type", 0));
  EXPECT_EQ(func_item_text(item, 0), "sin(x)");
  EXPECT_EQ(func_item_text(item, 3), "{x,0,1}");
  EXPECT_EQ(equations(item), "0:y(x)/1 3:rgb(x)/3");

  // Kind 3 in turn gets back its own text and Arg 2 = 4, that is t, so its equation reads y(x,t).
  ASSERT_TRUE(func_item_set_property(&item, "Type", 3));
  EXPECT_EQ(func_item_text(item, 0), "x*z");
  EXPECT_EQ(equations(item), "0:y(x,t)/1");
}

TEST(DocFuncProps, WireframeBelongsToTheItem) {
  FuncItem item;
  func_item_init(&item, 0, 3);
  // The flag is stored on the item itself, so it survives a change of kind. It shows again with
  // kind 5 and is hidden for the curve of kind 0.
  ASSERT_TRUE(func_item_set_property(&item, "Wireframe", 0));
  EXPECT_FALSE(item.wireframe);
  ASSERT_TRUE(func_item_set_property(&item, "Type", 5));
  FuncPropertyState state[FUNC_PROP_COUNT];
  func_item_properties(item, state);
  EXPECT_TRUE(state[FUNC_PROP_WIREFRAME].shown);
  EXPECT_EQ(state[FUNC_PROP_WIREFRAME].value, 0) << "the flag is the same for every kind";
  ASSERT_TRUE(func_item_set_property(&item, "Type", 0));
  func_item_properties(item, state);
  EXPECT_FALSE(state[FUNC_PROP_WIREFRAME].shown) << "a curve has no wireframe to choose";
}

}  // namespace
