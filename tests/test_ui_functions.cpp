/* The "Functions" page: a new panel's equations and property grid in 2D
   and 3D, typing an equation (definition, graph in the scene, wrong result
   types in red), property changes and kind switches, palette colours, the
   show, colour, copy and remove controls, and panels made from document
   items that already hold texts. */
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "equation_panel.h"
#include "events.h"
#include "func_list_panel.h"
#include "func_panel.h"
#include "ids.h"
#include "main_frame.h"
#include "ui_harness.h"

namespace {

class Functions : public WxApp {
 protected:
  FuncListPanel *List() { return frame_->GetFunctionList(); }
  FuncPanel *Panel(int i) { return dynamic_cast<FuncPanel *>(List()->ItemWindow(i)); }
  // Item looks an item up by its number, not by its position in the list.
  FuncItem *Item(int number) { return worksheet_find(frame_->GetWorksheet()->functions, number); }

  /* Types text into equation e of panel, as the user does. */
  void Type(FuncPanel *panel, int e, const char *text) {
    // SetValue on a text control sends the text-changed event, so the panel reacts as it does to
    // typing.
    panel->GetEquation(e)->GetTextCtrl()->SetValue(wxString::FromUTF8(text));
  }

  /* The shown equations' labels joined by "|", e.g. "y(x) = |rgb(x) = ". */
  std::string Labels(FuncPanel *panel) {
    std::string out;
    for (int e = 0; e < FUNC_EQUATIONS; e++) {
      EquationPanel *eq = panel->GetEquation(e);
      // Hidden equations are skipped, so the string lists only the equations the current kind and
      // settings show.
      if (!eq->IsShown()) continue;
      if (!out.empty()) out += "|";
      out += std::string(eq->GetLabelPanel()->GetText().utf8_str());
    }
    return out;
  }

  // The panel's graph pointer is compared with each of the scene's graphs, so this is true only
  // when the panel's own graph object is drawn.
  bool InScene(FuncPanel *panel) {
    for (int i = 0; i < scene_->ngraphs; i++)
      if (scene_->graphs[i] == panel->GetGraph()) return true;
    return false;
  }

  std::string Definition(const char *name) {
    CalcSymbol *s = calc_symbol_lookup(engine_, name);
    return s && s->text ? s->text : "<none>";
  }

  void Click(FuncPanel *panel, int id) {
    // The button is looked up by id inside the panel, and a button event is sent to it as a click
    // would send one.
    wxWindow *button = panel->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wx_command(button, wxEVT_BUTTON);
  }

  void ChangeProperty(FuncPanel *panel, const char *name, wxVariant value) {
    // ChangePropertyValue goes through the grid's change handling and returns false for an unknown
    // name, which fails the test at that property.
    ASSERT_TRUE(panel->GetPropertyGrid()->ChangePropertyValue(name, value)) << name;
  }

  /* Shown properties as "name=label" joined by blanks. */
  std::string Grid(FuncPanel *panel) {
    wxPropertyGrid *grid = panel->GetPropertyGrid();
    std::string out;
    // The walk follows func_properties in table order, so the string's order is fixed. A property
    // the grid lacks ends the walk with "missing" and its name, and properties hidden for the kind
    // are left out.
    for (int p = 0; p < FUNC_PROP_COUNT; p++) {
      wxPGProperty *prop = grid->GetProperty(func_properties[p].name);
      if (!prop) return "missing " + std::string(func_properties[p].name);
      if (!grid->IsPropertyShown(prop)) continue;
      if (!out.empty()) out += " ";
      out += std::string(func_properties[p].name) + "=" + std::string(prop->GetLabel().utf8_str());
    }
    return out;
  }
};

TEST_F(Functions, NewPanelIn2D) {
  // The fixture starts with one panel; AddItem(-1) appends a second.
  ASSERT_EQ(List()->ItemCount(), 1);
  ASSERT_NE(List()->AddItem(-1), nullptr);
  ASSERT_EQ(List()->ItemCount(), 2);
  for (int i = 0; i < 2; i++) {
    FuncPanel *panel = Panel(i);
    ASSERT_NE(panel, nullptr);
    SCOPED_TRACE("panel " + std::to_string(panel->GetNumber()));
    // Panels are numbered from 0 in order of creation, and each panel's first equation defines the
    // symbol functionpanel_<number>_y.
    EXPECT_EQ(panel->GetNumber(), i);
    EXPECT_EQ(panel->GetId(), ID_FUNC_LIST);
    EXPECT_EQ(Labels(panel), "y(x) = ");
    EXPECT_EQ(panel->GetEquation(0)->GetEquation().symbol, "functionpanel_" + std::to_string(i) + "_y");
    EXPECT_EQ(panel->GetPropertyGrid()->GetName(), "wxPropertyGrid");
    // The property grid starts hidden, but the properties it would show for a 2D curve are already
    // set up. For example, "Arg 1" carries the label "Argument".
    EXPECT_FALSE(panel->GetPropertyGrid()->IsShown());
    EXPECT_EQ(Grid(panel), "Type=Type Vector Position=Vector Position Value 1=Value Arg 1=Argument "
                           "Colour=Colour Vector Colour=Vector Colour");
    EXPECT_EQ(panel->GetPropertyGrid()->GetPropertyValueAsString("Type"), "2D curve");
    // Default names follow the number: "Function 0", "Function 1".
    EXPECT_EQ(panel->GetNameCtrl()->GetValue(), wxString::Format("Function %d", i));
  }

  /* The header's controls. */
  FuncPanel *panel = Panel(1);
  wxWindow *check = wx_find(panel, "check");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->GetId(), ID_FUNC_SHOW);
  EXPECT_TRUE(static_cast<wxCheckBox *>(check)->GetValue());
  EXPECT_EQ(check->GetToolTipText(), "show or hide function");
  EXPECT_EQ(panel->GetChip()->GetToolTipText(), "Set function colour");
  struct Button {
    int id;
    const char *tooltip;
    bool shown;
  } buttons[] = {
      {ID_FUNC_SHOW_PROPS, "Show function properties", true},
      {ID_FUNC_HIDE_PROPS, "Hide function properties", false},
      {ID_FUNC_COPY, "Create a copy of this function", true},
      {ID_FUNC_REMOVE, "Remove function", true},
  };
  // Each header button is checked for its name, tooltip and visibility. Only the hide-properties
  // button starts hidden, and each button is at least 28 pixels wide.
  for (const Button &b : buttons) {
    wxWindow *w = panel->FindWindow(b.id);
    ASSERT_NE(w, nullptr) << b.id;
    EXPECT_EQ(w->GetName(), "button");
    EXPECT_EQ(w->GetToolTipText(), b.tooltip);
    EXPECT_EQ(w->IsShown(), b.shown) << b.tooltip;
    EXPECT_GE(w->GetMinSize().GetWidth(), 28);
  }
  EXPECT_EQ(panel->GetEquation(0)->GetId(), ID_EQUATION);
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetId(), ID_EQUATION_TEXT);
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetName(), "text");
}

TEST_F(Functions, NewPanelIn3DIsASurface) {
  Worksheet *doc = frame_->GetWorksheet();
  // The mode is set in the view directly, and UpdateModeTools is then called so the list takes the
  // 3D default kind before the next AddItem.
  doc->view.mode = 1;
  ASSERT_TRUE(graph_view_is_3d(&doc->view));
  frame_->UpdateModeTools();
  List()->AddItem(-1);
  FuncPanel *panel = Panel(1);
  // The new item, number 1, is kind 3: a surface in x and z, with Wireframe and a second argument
  // in its grid.
  EXPECT_EQ(Item(1)->kind, 3);
  EXPECT_EQ(panel->GetPropertyGrid()->GetPropertyValueAsString("Type"), "3D surface");
  EXPECT_EQ(Labels(panel), "y(x,z) = ");
  EXPECT_EQ(Grid(panel), "Type=Type Wireframe=Wireframe Vector Position=Vector Position Value 1=Value "
                         "Arg 1=Argument 1 Arg 2=Argument 2 Colour=Colour Vector Colour=Vector Colour");
  EXPECT_EQ(Labels(Panel(0)), "y(x) = ") << "existing panels keep their kind";

  // SetDefaultKind(0) overrides the mode-based default, so the next panel is a 2D curve even
  // though the view is still 3D.
  List()->SetDefaultKind(0);
  List()->AddItem(-1);
  EXPECT_EQ(Labels(Panel(2)), "y(x) = ");
}

TEST_F(Functions, TypingDefinesTheEquationAndDrawsIt) {
  FuncPanel *panel = Panel(0);
  // Typing defines functionpanel_0_y(x) in the engine, records the symbol as one of the
  // worksheet's, and stores the text in value_texts[0][0] (kind 0, equation 0). It also draws the
  // graph and leaves the text black.
  Type(panel, 0, "sin(x)");
  EXPECT_EQ(Definition("functionpanel_0_y"), "functionpanel_0_y(x)=sin(x)");
  EXPECT_EQ(frame_->GetWorksheet()->panel_symbols.count("functionpanel_0_y"), 1u);
  EXPECT_EQ(Item(0)->value_texts[0][0], "sin(x)");
  EXPECT_TRUE(InScene(panel));
  EXPECT_EQ(scene_->ngraphs, 1);
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetForegroundColour(), *wxBLACK);
}

TEST_F(Functions, WrongResultTypeTurnsRedAndLeavesTheScene) {
  List()->AddItem(-1);
  // Panel 0 gets the bad text and panel 1 a good one, so the checks can tell one panel's failure
  // apart from the rest.
  FuncPanel *bad = Panel(0), *good = Panel(1);
  Type(good, 0, "x*x");
  Type(bad, 0, "x");
  ASSERT_TRUE(InScene(bad));
  ClearLog();
  // {x,x} gives a 1x2 row vector where a real is wanted. The log names the type, the text turns
  // red and the panel's graph leaves the scene.
  Type(bad, 0, "{x,x}");
  EXPECT_NE(LogText().find("Incorrect return type: real 1x2 row vector"), std::string::npos) << LogText();
  EXPECT_EQ(bad->GetEquation(0)->GetTextCtrl()->GetForegroundColour(), *wxRED);
  EXPECT_FALSE(InScene(bad));
  EXPECT_TRUE(InScene(good)) << "the other panels still draw";

  // A valid text turns it black again and puts it back in the scene.
  Type(bad, 0, "x/2");
  EXPECT_EQ(bad->GetEquation(0)->GetTextCtrl()->GetForegroundColour(), *wxBLACK);
  EXPECT_TRUE(InScene(bad));

  ClearLog();
  // An unclosed bracket is a syntax error: it is logged and the graph is not drawn.
  Type(bad, 0, "sin(x");
  EXPECT_NE(LogText().find("Error"), std::string::npos) << "a syntax error is reported: " << LogText();
  EXPECT_FALSE(InScene(bad));
}

TEST_F(Functions, PropertyChangesLayOutTheEquations) {
  struct Row {
    const char *what;
    std::vector<std::pair<const char *, wxVariant>> changes;
    const char *labels; /* Labels() afterwards */
  } rows[] = {
      {"3D parametric curve", {{"Type", wxVariant(4L)}}, "x(t) = |y(t) = |z(t) = "},
      {"vector position", {{"Type", wxVariant(4L)}, {"Vector Position", wxVariant(true)}}, "xyz(t) = "},
      {"rgb one by one", {{"Colour", wxVariant(1L)}, {"Vector Colour", wxVariant(false)}},
       "y(x) = |r(x) = |g(x) = |b(x) = "},
      {"rgba vector on a surface", {{"Type", wxVariant(5L)}, {"Colour", wxVariant(2L)}},
       "x(s,t) = |y(s,t) = |z(s,t) = |rgba(s,t) = "},
      {"implicit curve", {{"Type", wxVariant(6L)}}, "0 = f(x,y) = "},
      {"region f >= 0", {{"Type", wxVariant(7L)}, {"Relation", wxVariant(3L)}}, "0 <= f(x,y) = "},
      {"domain colouring", {{"Type", wxVariant(8L)}}, "w(z) = "},
      {"polar curve with an rgb colour", {{"Type", wxVariant(9L)}, {"Colour", wxVariant(1L)}},
       "r(theta) = |rgb(theta) = "},
      {"chosen argument", {{"Arg 1", wxVariant(3L)}}, "y(s) = "},
  };
  // Each row adds a new panel and applies its changes in order, so no row sees another row's
  // settings.
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    FuncPanel *panel = static_cast<FuncPanel *>(List()->AddItem(-1));
    // For example, the fourth row sets kind 5 and then colour 2, and expects three equations in
    // (s,t) followed by one rgba vector.
    for (const auto &c : r.changes) ChangeProperty(panel, c.first, c.second);
    EXPECT_EQ(Labels(panel), r.labels);
  }
  // The last panel comes from the "chosen argument" row. Setting Arg 1 to 3 keeps the symbol name
  // ending in _y but makes its argument s.
  FuncPanel *last = static_cast<FuncPanel *>(List()->ItemWindow(List()->ItemCount() - 1));
  EXPECT_EQ(last->GetEquation(0)->GetEquation().symbol, "functionpanel_" + std::to_string(last->GetNumber()) + "_y");
  EXPECT_EQ(last->GetEquation(0)->GetEquation().args, "s");
}

/* The new kinds' values and arguments are fixed: their grids show only
   what they can change, and domain colouring's chip says it is not used. */
TEST_F(Functions, NewKindsShowTheirOwnGridAndChip) {
  struct Row {
    long kind;
    const char *grid;
    bool chip;
  } rows[] = {
      {6, "Type=Type", true},
      {7, "Type=Type Relation=Relation", true},
      {8, "Type=Type", false},
      {9, "Type=Type Colour=Colour Vector Colour=Vector Colour", true},
      {0, "Type=Type Vector Position=Vector Position Value 1=Value Arg 1=Argument Colour=Colour "
          "Vector Colour=Vector Colour", true},
  };
  FuncPanel *panel = Panel(0);
  // Kinds 6 to 9 are set on one panel in turn. Each grid shows Type plus only what that kind may
  // change, and the chip stays enabled with its colour tooltip except under kind 8. The final kind
  // 0 row checks that the full 2D grid comes back.
  for (const Row &r : rows) {
    SCOPED_TRACE(r.kind);
    ChangeProperty(panel, "Type", wxVariant(r.kind));
    EXPECT_EQ(Grid(panel), r.grid);
    EXPECT_EQ(panel->GetChip()->IsEnabled(), r.chip);
    EXPECT_EQ(panel->GetChip()->GetToolTipText() == "Set function colour", r.chip);
  }
}

TEST_F(Functions, DomainColouringWantsAComplexResult) {
  FuncPanel *panel = Panel(0);
  ChangeProperty(panel, "Type", wxVariant(8L));
  ClearLog();
  // Under kind 8 the argument is z, and a real result such as abs(z) is rejected in red. The
  // complex expression after it is accepted, defined as functionpanel_0_w(z) and stored in
  // value_texts[8][0], kind 8's own slot.
  Type(panel, 0, "abs(z)");
  EXPECT_NE(LogText().find("Incorrect return type: real"), std::string::npos) << LogText();
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetForegroundColour(), *wxRED);
  Type(panel, 0, "(z-1)/(z^2+1)");
  EXPECT_EQ(Definition("functionpanel_0_w"), "functionpanel_0_w(z)=(z-1)/(z^2+1)");
  EXPECT_EQ(Item(0)->value_texts[8][0], "(z-1)/(z^2+1)");
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetForegroundColour(), *wxBLACK);
}

TEST_F(Functions, SwitchingKindAndBackRestoresTheText) {
  FuncPanel *panel = Panel(0);
  Type(panel, 0, "sin(x)");
  // Texts are kept per kind. Kind 3's slot is empty, so the box clears, while sin(x) stays in kind
  // 0's slot.
  ChangeProperty(panel, "Type", wxVariant(3L));
  EXPECT_EQ(Item(0)->kind, 3);
  EXPECT_EQ(Labels(panel), "y(x,z) = ");
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetValue(), "");
  Type(panel, 0, "x*z");
  EXPECT_EQ(Definition("functionpanel_0_y"), "functionpanel_0_y(x,z)=x*z");

  // Going back to kind 0 restores sin(x), redefines functionpanel_0_y with one argument and draws
  // it again. Returning to kind 3 then brings back x*z.
  ChangeProperty(panel, "Type", wxVariant(0L));
  EXPECT_EQ(Labels(panel), "y(x) = ");
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetValue(), "sin(x)");
  EXPECT_EQ(Definition("functionpanel_0_y"), "functionpanel_0_y(x)=sin(x)");
  EXPECT_TRUE(InScene(panel));
  EXPECT_EQ(Grid(panel), "Type=Type Vector Position=Vector Position Value 1=Value Arg 1=Argument "
                         "Colour=Colour Vector Colour=Vector Colour");

  ChangeProperty(panel, "Type", wxVariant(3L));
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetValue(), "x*z");
}

TEST_F(Functions, WireframeIsTheItemsFlag) {
  FuncPanel *panel = Panel(0);
  ChangeProperty(panel, "Type", wxVariant(3L));
  Type(panel, 0, "x*z");
  ASSERT_TRUE(InScene(panel));
  // A new surface is drawn as a wireframe. Clearing the property clears both the item's flag and
  // the built graph's flag.
  EXPECT_EQ(panel->GetGraph()->wireframe, 1);
  ChangeProperty(panel, "Wireframe", wxVariant(false));
  EXPECT_FALSE(Item(0)->wireframe);
  EXPECT_EQ(panel->GetGraph()->wireframe, 0);
}

TEST_F(Functions, PaletteColoursOfPanels0To13) {
  // The table has twelve rows and panel n takes palette[n % 12], so panels 12 and 13 repeat rows 0
  // and 1.
  const unsigned char palette[12][3] = {
      {0, 0, 255},   {255, 0, 0},   {0, 255, 0},   {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
      {0, 127, 255}, {255, 0, 127}, {127, 255, 0}, {0, 255, 127}, {127, 0, 255}, {255, 127, 0},
  };
  // Thirteen adds plus the fixture's panel make 14.
  for (int n = 1; n <= 13; n++) List()->AddItem(-1);
  ASSERT_EQ(List()->ItemCount(), 14);
  for (int n = 0; n <= 13; n++) {
    const unsigned char *c = palette[n % 12];
    EXPECT_EQ(Panel(n)->GetChip()->GetColour(), wxColour(c[0], c[1], c[2])) << "panel " << n;
  }
}

TEST_F(Functions, ChipColourBecomesTheGraphsColour) {
  FuncPanel *panel = Panel(0);
  Type(panel, 0, "x");
  // Setting the chip writes the item's 0-255 colour and the graph's constants. The constants run
  // from GRAPH_R onward in order, scaled to 0..1 with alpha 1, so 51 becomes 51/255 = 0.2.
  panel->GetChip()->SetColour(wxColour(255, 0, 51));
  FuncItem *item = Item(0);
  EXPECT_EQ(item->colour.red, 255);
  EXPECT_EQ(item->colour.green, 0);
  EXPECT_EQ(item->colour.blue, 51);
  Graph *g = panel->GetGraph();
  double expected[4] = {1.0, 0.0, 0.2, 1.0};
  ASSERT_EQ(g->nconstants, 4);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(g->constants[k].component, GRAPH_R + k);
    EXPECT_DOUBLE_EQ(g->constants[k].value, expected[k]);
  }
  EXPECT_TRUE(InScene(panel));
}

TEST_F(Functions, ShowCheckBoxAndNameWriteTheItem) {
  FuncPanel *panel = Panel(0);
  Type(panel, 0, "x");
  ASSERT_TRUE(InScene(panel));
  wxCheckBox *check = static_cast<wxCheckBox *>(wx_find(panel, "check"));
  // SetValue on a check box sends no event, so the checkbox event is sent by hand. Unchecking
  // clears the item's shown flag and removes the graph; checking again draws it.
  check->SetValue(false);
  wx_command(check, wxEVT_CHECKBOX);
  EXPECT_FALSE(Item(0)->shown);
  EXPECT_FALSE(InScene(panel)) << "a hidden function is not drawn";
  check->SetValue(true);
  wx_command(check, wxEVT_CHECKBOX);
  EXPECT_TRUE(InScene(panel));

  // The name is UTF-8 text with an accented letter, and the item must hold the same bytes.
  panel->GetNameCtrl()->SetValue(wxString::FromUTF8("Wave \xc3\xa9"));
  EXPECT_EQ(Item(0)->name, "Wave \xc3\xa9");
}

TEST_F(Functions, PropertyGridShowAndHide) {
  FuncPanel *panel = Panel(0);
  wxWindow *show = panel->FindWindow(ID_FUNC_SHOW_PROPS), *hide = panel->FindWindow(ID_FUNC_HIDE_PROPS);
  // Show Properties shows the grid, sets the item's grid_shown flag and swaps the show and hide
  // buttons.
  Click(panel, ID_FUNC_SHOW_PROPS);
  EXPECT_TRUE(panel->GetPropertyGrid()->IsShown());
  EXPECT_TRUE(Item(0)->grid_shown);
  EXPECT_FALSE(show->IsShown());
  EXPECT_TRUE(hide->IsShown());
  // The grid's minimum height is its shown rows times the row height, plus 8: six rows for a 2D
  // curve and ten after switching to kind 5. With 20-pixel rows that is 128, then 208.
  int rows = panel->GetPropertyGrid()->GetRowHeight();
  EXPECT_EQ(panel->GetPropertyGrid()->GetMinSize().GetHeight(), 6 * rows + 8);
  ChangeProperty(panel, "Type", wxVariant(5L));
  EXPECT_EQ(panel->GetPropertyGrid()->GetMinSize().GetHeight(), 10 * rows + 8) << "the grid fits its rows";

  Click(panel, ID_FUNC_HIDE_PROPS);
  EXPECT_FALSE(panel->GetPropertyGrid()->IsShown());
  EXPECT_FALSE(Item(0)->grid_shown);
  EXPECT_TRUE(show->IsShown());
  EXPECT_FALSE(hide->IsShown());
}

TEST_F(Functions, CopyAppendsThePanelUnderTheNextNumber) {
  // After the fixture's panel 0 and this add, next_number is 2.
  List()->AddItem(-1);
  FuncPanel *source = Panel(1);
  ChangeProperty(source, "Type", wxVariant(1L));
  Type(source, 0, "cos(t)");
  Type(source, 1, "sin(t)");
  source->GetNameCtrl()->SetValue("Circle");
  int next = frame_->GetWorksheet()->functions.next_number;
  ASSERT_EQ(next, 2);

  // The copy is appended with number 2, and next_number moves to 3. Kind, texts, name and colour
  // are copied, and the copy's definitions exist at once under its own number.
  Click(source, ID_FUNC_COPY);
  ASSERT_EQ(List()->ItemCount(), 3);
  FuncPanel *copy = Panel(2);
  EXPECT_EQ(copy->GetNumber(), next);
  EXPECT_EQ(frame_->GetWorksheet()->functions.next_number, next + 1);
  EXPECT_EQ(Labels(copy), "x(t) = |y(t) = ");
  EXPECT_EQ(copy->GetEquation(0)->GetTextCtrl()->GetValue(), "cos(t)");
  EXPECT_EQ(copy->GetEquation(1)->GetTextCtrl()->GetValue(), "sin(t)");
  EXPECT_EQ(copy->GetNameCtrl()->GetValue(), "Circle");
  EXPECT_EQ(copy->GetChip()->GetColour(), source->GetChip()->GetColour());
  EXPECT_EQ(Definition("functionpanel_2_x"), "functionpanel_2_x(t)=cos(t)");
  // The copy is only drawn after queued events have run, hence the pump before InScene.
  wx_pump();
  EXPECT_TRUE(InScene(copy)) << "the copy is drawn once it is in the list";
  EXPECT_TRUE(InScene(source));
}

TEST_F(Functions, RemovingAPanelRebuildsWithoutIt) {
  List()->AddItem(-1);
  FuncPanel *first = Panel(0), *second = Panel(1);
  Type(first, 0, "x");
  Type(second, 0, "x*x");
  ASSERT_EQ(scene_->ngraphs, 2);
  // Removing a panel rebuilds the scene at once without its graph; the panel window itself goes
  // only after the pump.
  Click(first, ID_FUNC_REMOVE);
  EXPECT_EQ(scene_->ngraphs, 1);
  EXPECT_TRUE(InScene(second));
  wx_pump();
  ASSERT_EQ(List()->ItemCount(), 1);
  EXPECT_EQ(Panel(0), second);
  ASSERT_EQ(frame_->GetWorksheet()->functions.entries.size(), 1u);
  // The remaining entry keeps number 1, so numbers are neither reused nor shifted down.
  EXPECT_EQ(frame_->GetWorksheet()->functions.entries[0].number, 1);
  /* Later rebuilds still work without the removed panel. */
  Type(second, 0, "x/3");
  EXPECT_EQ(scene_->ngraphs, 1);
}

TEST_F(Functions, PanelsShowTheDocumentItemsState) {
  Worksheet *doc = frame_->GetWorksheet();
  // worksheet_add_function adds number 7 to the document with no panel yet; Reload then builds the
  // panels from the entries.
  FuncItem *item = worksheet_add_function(doc, 7, 0);
  item->name = "Loaded";
  item->shown = false;
  item->colour = FuncColour{10, 20, 30};
  item->grid_shown = true;
  item->kind = 4;
  item->setups[4].vector_position = 1;
  // value_texts and colour_texts are indexed by kind and then equation. Kind 4 gets a vector
  // position and a colour vector, while kind 0's slot also holds a text.
  item->value_texts[4][0] = "{t,t*t,1}";
  item->setups[4].colour_mode = 1;
  item->colour_texts[4][0] = "{1,0,0}";
  item->value_texts[0][0] = "x";
  List()->Reload();
  ASSERT_EQ(List()->ItemCount(), 2);
  FuncPanel *panel = Panel(1);
  EXPECT_EQ(panel->GetNumber(), 7);
  EXPECT_EQ(panel->GetNameCtrl()->GetValue(), "Loaded");
  EXPECT_FALSE(static_cast<wxCheckBox *>(wx_find(panel, "check"))->GetValue());
  EXPECT_EQ(panel->GetChip()->GetColour(), wxColour(10, 20, 30));
  EXPECT_TRUE(panel->GetPropertyGrid()->IsShown());
  EXPECT_FALSE(panel->FindWindow(ID_FUNC_SHOW_PROPS)->IsShown());
  // The panel takes its kind, grid visibility, name, colour and shown state from the item. With a
  // vector position and colour mode 1 it shows xyz(t) and rgb(t), the colour sitting at equation
  // index 3.
  EXPECT_EQ(panel->GetPropertyGrid()->GetPropertyValueAsString("Type"), "3D parametric curve");
  EXPECT_TRUE(panel->GetPropertyGrid()->GetPropertyValueAsBool("Vector Position"));
  EXPECT_EQ(Labels(panel), "xyz(t) = |rgb(t) = ");
  EXPECT_EQ(panel->GetEquation(0)->GetTextCtrl()->GetValue(), "{t,t*t,1}");
  EXPECT_EQ(panel->GetEquation(3)->GetTextCtrl()->GetValue(), "{1,0,0}");
  // The definition is made even though the item is hidden.
  EXPECT_EQ(Definition("functionpanel_7_xyz"), "functionpanel_7_xyz(t)={t,t*t,1}");

  /* Shown, it builds from the loaded equations. */
  wxCheckBox *check = static_cast<wxCheckBox *>(wx_find(panel, "check"));
  check->SetValue(true);
  wx_command(check, wxEVT_CHECKBOX);
  EXPECT_TRUE(InScene(panel));
  // Once shown, the graph is built from two functions: the position and the colour.
  EXPECT_EQ(panel->GetGraph()->nfunctions, 2);
}

}  // namespace
