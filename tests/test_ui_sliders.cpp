/* The sliders page: binding a name, typing values and ranges, moving the
   slider, what the document keeps, panels made for a loaded worksheet,
   removing a slider, and playing sliders. */
#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/slider.h>
#include <wx/textctrl.h>

#include <wx/choice.h>
#include <wx/utils.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "events.h"
#include "graph_window.h"
#include "ids.h"
#include "main_frame.h"
#include "var_list_panel.h"
#include "var_slider_panel.h"
#include "ui_harness.h"

namespace {

// Fixture for the slider list. Like the graph tests, it records the kind of each graph update that
// reaches the frame, in order, and lets the frame's own handling run.
class Sliders : public WxApp {
 protected:
  void SetUp() override {
    WxApp::SetUp();
    frame_->Bind(EVT_GRAPH_UPDATE_TYPE, [this](wxCommandEvent &event) {
      updates_.push_back(event.GetInt());
      event.Skip();
    });
  }

  VarListPanel *List() { return frame_->GetSliderList(); }
  // Assumes that every item window in the list is a VarSliderPanel. Asking for item i's window is
  // also how the large-list test gets an item's window made.
  VarSliderPanel *Panel(int i = 0) { return static_cast<VarSliderPanel *>(List()->ItemWindow(i)); }
  // Looks up the document's slider record by its number, not by its row in the list.
  SliderItem *Item(int number = 0) { return worksheet_find(frame_->GetWorksheet()->sliders, number); }
  wxTextCtrl *Field(int id, int i = 0) { return static_cast<wxTextCtrl *>(Panel(i)->FindWindow(id)); }
  wxSlider *Slider(int i = 0) { return static_cast<wxSlider *>(Panel(i)->FindWindow(VarSliderPanel::ID_SLIDER)); }
  /* Types text into a field, as the user does (a text-changed event). */
  void Type(int id, const char *text, int i = 0) { Field(id, i)->SetValue(text); }
  /* Moves the slider to position with one scroll event of type. */
  void Move(int position, wxEventType type = wxEVT_SCROLL_THUMBTRACK) {
    wxSlider *slider = Slider();
    slider->SetValue(position);
    wxScrollEvent event(type, slider->GetId(), position, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }
  std::string Definition(const char *name) {
    CalcSymbol *s = calc_symbol_lookup(engine_, name);
    return s && s->text ? s->text : "<none>";
  }
  // The slider runs from 0 to 100, so position is the value's percentage along low to high.
  void ExpectFields(const char *value, const char *low, const char *high, int position) {
    EXPECT_EQ(Field(VarSliderPanel::ID_VALUE)->GetValue(), value);
    EXPECT_EQ(Field(VarSliderPanel::ID_LOW)->GetValue(), low);
    EXPECT_EQ(Field(VarSliderPanel::ID_HIGH)->GetValue(), high);
    EXPECT_EQ(Slider()->GetValue(), position);
  }

  std::vector<int> updates_;
};

// A fresh worksheet has one slider: no name, an empty value field, the range 0.0 to 1.0, and the
// thumb in the middle.
TEST_F(Sliders, ANewSliderIsUnboundInTheMiddleOfZeroToOne) {
  ASSERT_EQ(List()->ItemCount(), 1);
  EXPECT_EQ(Panel()->GetId(), ID_FUNC_LIST);
  EXPECT_FALSE(Panel()->IsBound());
  EXPECT_EQ(Field(VarSliderPanel::ID_NAME)->GetValue(), "");
  ExpectFields("", "0.0", "1.0", 50);
  EXPECT_EQ(Slider()->GetMin(), 0);
  EXPECT_EQ(Slider()->GetMax(), 100);
}

// Only variables bind, whether standard or user-defined; functions and unknown or empty names do
// not. An unbound name turns the name field red and leaves the value field and slider where the
// last bound name put them (0.25, at 25). The document's slider name still follows whatever was
// typed.
TEST_F(Sliders, OnlyVariablesBind) {
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "v=0.25\nf(x)=x\n", calc_null_stream()));
  struct Row {
    const char *name;
    bool bound;
    const char *value; /* the value field afterwards */
    int position;
  } rows[] = {
      {"a", true, "0", 0},         /* the standard variable */
      {"lerp", false, "0", 0},     /* a standard function */
      {"v", true, "0.25", 25},     /* a user variable */
      {"f", false, "0.25", 25},    /* a user function */
      {"nosuch", false, "0.25", 25},
      {"", false, "0.25", 25},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Type(VarSliderPanel::ID_NAME, r.name);
    EXPECT_EQ(Panel()->IsBound(), r.bound);
    EXPECT_EQ(Field(VarSliderPanel::ID_NAME)->GetForegroundColour(), r.bound ? *wxBLACK : *wxRED);
    EXPECT_EQ(Item()->name, r.name);
    ExpectFields(r.value, "0.0", "1.0", r.position);
  }
}

// Typing 2 into the range 0 to 1 widens high to 2 and puts the thumb at 100. Typing -0.5 widens
// low, putting the thumb at 0. Each typed value defines the variable and ends with a definitions
// update.
TEST_F(Sliders, TypedValuesWidenTheRangeAndDefineTheVariable) {
  Type(VarSliderPanel::ID_NAME, "a");
  updates_.clear();
  Type(VarSliderPanel::ID_VALUE, "2");
  ExpectFields("2", "0.0", "2", 100);
  EXPECT_EQ(Definition("a"), "a=2");
  EXPECT_EQ(Eval("a"), "2\n");
  EXPECT_EQ(Item()->high, 2.0) << "the document follows the range";
  ASSERT_FALSE(updates_.empty());
  EXPECT_EQ(updates_.back(), UPDATE_DEFINITIONS);

  Type(VarSliderPanel::ID_VALUE, "-0.5");
  ExpectFields("-0.5", "-0.5", "2", 0);
  EXPECT_EQ(Item()->low, -0.5);
  EXPECT_EQ(Eval("a"), "-0.5\n");

  /* Not a number: nothing happens. */
  Type(VarSliderPanel::ID_VALUE, "2x");
  EXPECT_EQ(Slider()->GetValue(), 0);
  EXPECT_EQ(Eval("a"), "-0.5\n");
}

// Unbound, a typed 5 still widens the range and moves the thumb, but no symbol is created and no
// update is raised.
TEST_F(Sliders, TypingAValueUnboundMovesTheSliderOnly) {
  Type(VarSliderPanel::ID_NAME, "nosuch");
  updates_.clear();
  Type(VarSliderPanel::ID_VALUE, "5");
  ExpectFields("5", "0.0", "5", 100);
  EXPECT_EQ(calc_symbol_lookup(engine_, "nosuch"), nullptr);
  EXPECT_TRUE(updates_.empty());
}

// value = low + (high - low) * position / 100. Worked rows: 0..2 at 25 gives 0.5; the reversed
// range 1..0 at 25 gives 0.75; -1..1 at 100 gives 1; 0..0.3 at 33 gives 0.099. Each move raises
// exactly one definitions update.
TEST_F(Sliders, MovingTheSliderAssignsAlongTheRange) {
  Type(VarSliderPanel::ID_NAME, "a");
  struct Row {
    const char *low, *high;
    int position;
    const char *value;
  } rows[] = {
      {"0", "2", 25, "0.5"}, {"1", "0", 25, "0.75"}, {"-1", "1", 100, "1"}, {"0", "0.3", 33, "0.099"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.low) + ".." + r.high);
    Type(VarSliderPanel::ID_LOW, r.low);
    Type(VarSliderPanel::ID_HIGH, r.high);
    updates_.clear();
    Move(r.position);
    EXPECT_EQ(Field(VarSliderPanel::ID_VALUE)->GetValue(), r.value);
    EXPECT_EQ(Definition("a"), std::string("a=") + r.value);
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0], UPDATE_DEFINITIONS);
  }
  /* Every kind of scroll event moves it. */
  const wxEventType kinds[] = {wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
                               wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
                               wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
  // Over 0..100 the position equals the value, so each of the nine event types, moving one step
  // further, must assign that step's number.
  Type(VarSliderPanel::ID_LOW, "0");
  Type(VarSliderPanel::ID_HIGH, "100");
  int position = 0;
  for (wxEventType kind : kinds) {
    Move(++position, kind);
    EXPECT_EQ(Eval("a"), std::to_string(position) + "\n") << "event " << kind;
  }
}

// Moving the slider while it is bound to a function leaves the function's definition alone and
// writes nothing into the value field.
TEST_F(Sliders, AMovedSliderOfAnUnboundNameDefinesNothing) {
  Type(VarSliderPanel::ID_NAME, "lerp");
  std::string before = Definition("lerp");
  Move(10);
  EXPECT_EQ(Definition("lerp"), before);
  EXPECT_EQ(Field(VarSliderPanel::ID_VALUE)->GetValue(), "");
}

// With a at 2, a high of 10 puts the thumb at 20. A high of 1 clamps the field to 1, at 100, while
// the engine keeps 2. A low of 3 above the high of 1 is accepted as a reversed range, with 1 still
// at the thumb position 100.
TEST_F(Sliders, ChangingTheRangeClampsTheFieldButNotTheVariable) {
  Type(VarSliderPanel::ID_NAME, "a");
  Type(VarSliderPanel::ID_VALUE, "2");
  Type(VarSliderPanel::ID_HIGH, "10");
  ExpectFields("2", "0.0", "10", 20);
  Type(VarSliderPanel::ID_HIGH, "1");
  ExpectFields("1", "0.0", "1", 100);
  EXPECT_EQ(Eval("a"), "2\n") << "the engine keeps its value until the slider moves";
  Type(VarSliderPanel::ID_LOW, "3");
  ExpectFields("1", "3", "1", 100);

  /* A range field that is not a number leaves the stored end as it was. */
  Type(VarSliderPanel::ID_LOW, "abc");
  EXPECT_EQ(Item()->low, 3.0);
  EXPECT_EQ(Item()->high, 1.0);
  Type(VarSliderPanel::ID_LOW, "");
  EXPECT_EQ(Item()->low, 3.0);

  /* An empty range puts the slider at 0. */
  Type(VarSliderPanel::ID_LOW, "1");
  EXPECT_EQ(Slider()->GetValue(), 0);
}

// The binding survives the symbol being removed from the engine: the next move defines zz again,
// here 0.5 at position 50.
TEST_F(Sliders, AVariableRemovedElsewhereIsDefinedAgainByTheSlider) {
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "zz=1\n", calc_null_stream()));
  Type(VarSliderPanel::ID_NAME, "zz");
  ASSERT_TRUE(Panel()->IsBound());
  calc_symbol_remove(calc_engine_symbols(engine_), calc_symbol_lookup(engine_, "zz"));
  Move(50);
  EXPECT_EQ(Definition("zz"), "zz=0.5");
}

// Each row replaces the slider record and reloads the list, as loading a worksheet would. w is 2:
// inside -1..3 it sits at 75; over 0..0.5 the field is clamped to 0.5; over 4..0 it sits at 50.
// Range fields show one decimal place. The unbound row shows no value, with the thumb in the
// middle.
TEST_F(Sliders, APanelMadeForALoadedItemBindsAndShowsTheValue) {
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "w=2\n", calc_null_stream()));
  struct Row {
    const char *what;
    SliderItem item;
    const char *value, *low, *high;
    int position;
    bool bound;
  } rows[] = {
      {"inside the range", {"w", -1, 3}, "2", "-1.0", "3.0", 75, true},
      {"outside: the saved range stands, the field is clamped", {"w", 0, 0.5}, "0.5", "0.0", "0.5", 100, true},
      {"reversed", {"w", 4, 0}, "2", "4.0", "0.0", 50, true},
      {"unbound", {"nosuch", 0.25, 7.5}, "", "0.25", "7.5", 50, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    *Item() = r.item;
    List()->Reload();
    ASSERT_EQ(List()->ItemCount(), 1);
    EXPECT_EQ(Field(VarSliderPanel::ID_NAME)->GetValue(), r.item.name);
    EXPECT_EQ(Panel()->IsBound(), r.bound);
    ExpectFields(r.value, r.low, r.high, r.position);
    EXPECT_EQ(Eval("w"), "2\n") << "showing a value does not assign it";
    EXPECT_EQ(Item()->low, r.item.low) << "the saved range is kept";
    EXPECT_EQ(Item()->high, r.item.high);
  }
  // These are the ends of the last row, which stay in the document after the loop.
  EXPECT_EQ(Item()->low, 0.25);
  EXPECT_EQ(Item()->high, 7.5);
}

// Position 75 over -2..2 gives a value of 1. Between the save and the load the name is cleared and
// 9 is typed, so the name, range and value checked afterwards must come from the file. The save
// goes into a fresh directory from mkdtemp, and the file and directory are removed after loading.
TEST_F(Sliders, AWorksheetKeepsNameAndRange) {
  Type(VarSliderPanel::ID_NAME, "a");
  Type(VarSliderPanel::ID_LOW, "-2");
  Type(VarSliderPanel::ID_HIGH, "2");
  Move(75);
  char pattern[] = "/tmp/vantrel_sliders_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string sheet = std::string(pattern) + "/s.vtws";
  ASSERT_TRUE(frame_->SaveWorksheet(sheet));
  Type(VarSliderPanel::ID_NAME, "");
  Type(VarSliderPanel::ID_VALUE, "9");
  frame_->LoadWorksheet(sheet);
  wx_pump();
  remove(sheet.c_str());
  rmdir(pattern);
  ASSERT_EQ(List()->ItemCount(), 1);
  EXPECT_TRUE(Panel()->IsBound());
  EXPECT_EQ(Field(VarSliderPanel::ID_NAME)->GetValue(), "a");
  ExpectFields("1", "-2.0", "2.0", 75);
}

// Removing the slider removes its record from the worksheet but leaves the value it assigned in
// the engine.
TEST_F(Sliders, TheRemoveButtonRemovesTheSliderAndKeepsTheValue) {
  Type(VarSliderPanel::ID_NAME, "a");
  Type(VarSliderPanel::ID_VALUE, "0.5");
  wx_command(Panel()->FindWindow(VarSliderPanel::ID_REMOVE), wxEVT_BUTTON);
  wx_pump();
  EXPECT_EQ(List()->ItemCount(), 0);
  EXPECT_TRUE(frame_->GetWorksheet()->sliders.entries.empty());
  EXPECT_EQ(Eval("a"), "0.5\n");
}

/* Each item asking for a layout of the whole list made opening and undoing
   quadratic: 1000 sliders took minutes to open. A long list makes the
   windows of items out of view when they come into it. */
TEST_F(Sliders, AWorksheetOfThousandsOfSlidersOpensAndUndoesInOneLayout) {
  const int kSliders = 1000;
  std::string defs;
  // Defines v0 to v999 with vi = i. The existing first slider takes v0, and each added slider gets
  // the range -1 to 1000.
  for (int i = 0; i < kSliders; i++) defs += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  ASSERT_TRUE(calc_run_text(nullptr, engine_, defs.c_str(), calc_null_stream()));
  Worksheet *ws = frame_->GetWorksheet();
  Item()->name = "v0";
  for (int i = 1; i < kSliders; i++) {
    SliderItem *item = worksheet_add_slider(ws);
    item->name = "v" + std::to_string(i);
    item->low = -1;
    item->high = kSliders;
  }
  char pattern[] = "/tmp/vantrel_sliders_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string sheet = std::string(pattern) + "/many.vtws";
  ASSERT_TRUE(frame_->SaveWorksheet(sheet));
  frame_->LoadWorksheet(sheet);
  wx_pump();
  remove(sheet.c_str());
  rmdir(pattern);
  ASSERT_EQ(List()->ItemCount(), kSliders);
  const int last = kSliders - 1;
  // Only windows in view are made after the load: the first exists, and the last does not exist
  // until the list scrolls to the end.
  EXPECT_NE(List()->MadeWindow(0), nullptr);
  EXPECT_EQ(List()->MadeWindow(last), nullptr) << "made when it comes into view";
  List()->Scroll(0, List()->GetVirtualSize().y);
  wx_pump();
  ASSERT_NE(List()->MadeWindow(last), nullptr) << "seen at the end of the list";
  // Scrolling to the end makes the last window but not the one in the middle. Reading the middle
  // one's field then makes it on request.
  EXPECT_EQ(List()->MadeWindow(last / 2), nullptr);
  EXPECT_EQ(Field(VarSliderPanel::ID_VALUE, last)->GetValue(), std::to_string(last));
  EXPECT_EQ(Field(VarSliderPanel::ID_VALUE, last / 2)->GetValue(), std::to_string(last / 2)) << "made when asked for";
  EXPECT_GT(Panel(last)->GetPosition().y, Panel(last - 1)->GetPosition().y) << "laid out in order";

  // One edit on the last slider and then one undo must restore v999 to 999, keep all 1000 items,
  // show the restored value in the panel, and keep the panels in order.
  Type(VarSliderPanel::ID_VALUE, "7", last);
  wx_pump();
  ASSERT_TRUE(frame_->Undo());
  wx_pump();
  ASSERT_EQ(List()->ItemCount(), kSliders);
  EXPECT_EQ(Eval(("v" + std::to_string(last)).c_str()), std::to_string(last) + "\n");
  EXPECT_EQ(Field(VarSliderPanel::ID_VALUE, last)->GetValue(), std::to_string(last)) << "the panel shows the undo";
  EXPECT_GT(Panel(last)->GetPosition().y, Panel(last - 1)->GetPosition().y);
}

/* ======== Playing ======== */

class Playing : public Sliders {
 protected:
  // Answers No to any save question the frame asks while a test replaces the document, so no
  // dialog opens. TearDown puts the previous handler back.
  void SetUp() override {
    Sliders::SetUp();
    saved_ask_ = MainFrame::ask_save;
    MainFrame::ask_save = [](wxWindow *, const wxString &) { return wxNO; };
  }
  void TearDown() override {
    Sliders::TearDown();
    MainFrame::ask_save = saved_ask_;
  }

  wxWindow *PlayButton(int i = 0) { return Panel(i)->FindWindow(VarSliderPanel::ID_PLAY); }
  void Press(int i = 0) {
    wx_command(PlayButton(i), wxEVT_BUTTON);
    wx_pump();
  }
  /* Runs the event loop (the play timer with it) until done() holds; false
     when it never did. */
  bool RunUntil(const std::function<bool()> &done) {
    // Polls for about five seconds at most, in 5 ms steps. The last check of done() counts, so a
    // condition met on the final pass still succeeds.
    for (int i = 0; i < 1000 && !done(); i++) {
      wx_pump();
      wxMilliSleep(5);
    }
    return done();
  }
  /* Runs the event loop for a while: what a timer would change by then. */
  void RunAWhile() {
    // About 100 ms of sleeping with events pumped, enough for a running play timer to make visible
    // changes.
    for (int i = 0; i < 20; i++) {
      wx_pump();
      wxMilliSleep(5);
    }
  }
  /* Binds slider i to name over [low, high] and records what that was. */
  void Setup(const char *name, const char *low, const char *high, int i = 0) {
    Type(VarSliderPanel::ID_NAME, name, i);
    Type(VarSliderPanel::ID_LOW, low, i);
    Type(VarSliderPanel::ID_HIGH, high, i);
    wx_pump();
  }
  Document *Doc() { return frame_->GetDocumentState(); }

  std::function<int(wxWindow *, const wxString &)> saved_ask_;
};

// Play changes the button label and steps the variable, raising a definitions update on each step,
// with no undo step while running. A left-button release on the graph view during play must not
// split the played stretch. Pausing freezes the value and records the whole stretch as one
// modifying step labelled "Slider Change". That step undoes to a=0, with the fields at 0 over
// 0.0..10.0, and redoes to the paused value.
TEST_F(Playing, PlayMovesTheValueAndPauseMakesOneUndoStep) {
  Setup("a", "0", "10");
  size_t steps = Doc()->history.undo.size();
  Press();
  ASSERT_TRUE(Panel()->IsPlaying());
  EXPECT_EQ(PlayButton()->GetLabel(), "Pause");
  updates_.clear();
  ASSERT_TRUE(RunUntil([&] { return Definition("a") != "a=0" && updates_.size() >= 3; })) << Definition("a");
  EXPECT_EQ(updates_.front(), UPDATE_DEFINITIONS) << "a step rebuilds as a slider move does";
  /* Value field, slider and variable agree at every step. */
  double shown;
  ASSERT_TRUE(Field(VarSliderPanel::ID_VALUE)->GetValue().ToCDouble(&shown));
  EXPECT_EQ(Definition("a"), "a=" + Field(VarSliderPanel::ID_VALUE)->GetValue().ToStdString());
  // slider_position converts the shown value over 0..10 into the thumb position the panel must
  // show.
  EXPECT_EQ(Slider()->GetValue(), slider_position(shown, 0, 10));
  EXPECT_EQ(Doc()->history.undo.size(), steps) << "playing records no step of its own";
  /* An edit elsewhere while playing (a click in the view) makes no step
     that holds part of what was played. */
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetEventObject(frame_->GetGraphWindow());
  frame_->GetGraphWindow()->GetEventHandler()->ProcessEvent(up);
  RunAWhile();

  Press();
  EXPECT_FALSE(Panel()->IsPlaying());
  EXPECT_EQ(PlayButton()->GetLabel(), "Play");
  std::string paused = Definition("a");
  RunAWhile();
  EXPECT_EQ(Definition("a"), paused) << "pausing leaves the value where it is";
  ASSERT_EQ(Doc()->history.undo.size(), steps + 1) << "the whole stretch is one step";
  EXPECT_EQ(document_undo_label(*Doc()), "Slider Change");
  EXPECT_TRUE(document_modified(*Doc()));

  ASSERT_TRUE(frame_->Undo());
  wx_pump();
  EXPECT_EQ(Eval("a"), "0\n");
  ExpectFields("0", "0.0", "10.0", 0);
  ASSERT_TRUE(frame_->Redo());
  wx_pump();
  EXPECT_EQ(Definition("a"), paused);
}

/* Several sliders play at once, each in its own mode; Play on a slider
   that binds nothing does nothing. */
TEST_F(Playing, SeveralSlidersPlayAtOnce) {
  // Three sliders: a over 0..1, b over the reversed range 5..-5, and the unbound name nosuch.
  // wxChoice::SetSelection sends no event, so the choice event is sent by hand to make mode 1
  // reach the panel.
  List()->AddItem(-1);
  List()->AddItem(-1);
  ASSERT_EQ(List()->ItemCount(), 3);
  Setup("a", "0", "1", 0);
  Setup("b", "5", "-5", 1);
  Setup("nosuch", "0", "1", 2);
  wxChoice *mode = static_cast<wxChoice *>(Panel(1)->FindWindow(VarSliderPanel::ID_MODE));
  mode->SetSelection(1);
  wx_command(mode, wxEVT_CHOICE, 1);
  Press(0);
  Press(1);
  Press(2);
  EXPECT_FALSE(Panel(2)->IsPlaying());
  ASSERT_TRUE(RunUntil([&] { return Definition("a") != "a=0" && Definition("b") != "b=0"; }));
  double b;
  ASSERT_TRUE(wxString(Definition("b").substr(2)).ToCDouble(&b)) << Definition("b");
  // A value below 5 shows that b starts at low, 5, and moves toward high, -5.
  EXPECT_LT(b, 5) << "runs from low (5) toward high (-5)";
  EXPECT_EQ(Definition("nosuch"), "<none>");
  EXPECT_TRUE(List()->PauseAll());
  EXPECT_FALSE(List()->IsPlaying());
}

/* Playing stops cleanly, leaving the value alone, when its slider goes or
   the document is replaced; Undo while playing undoes what was played. */
TEST_F(Playing, PlayingStopsWhenTheSliderOrTheDocumentGoes) {
  std::string sheet = Path("saved.vtws");
  ASSERT_TRUE(frame_->SaveWorksheet(sheet));
  struct Row {
    const char *what;
    std::function<void()> act;
    const char *value; /* of a afterwards; null: where playing left it */
    const char *redo;  /* the redo step afterwards */
  } rows[] = {
      {"remove the slider", [this] { wx_command(Panel()->FindWindow(VarSliderPanel::ID_REMOVE), wxEVT_BUTTON); },
       nullptr, ""},
      {"Edit > Undo",
       [this] {
         wxCommandEvent undo(wxEVT_MENU, wxID_UNDO);
         undo.SetEventObject(frame_);
         frame_->ProcessWindowEvent(undo);
       },
       "0\n", "Slider Change"},
      {"new worksheet", [this] { frame_->NewDocument(); }, nullptr, ""},
      {"open a worksheet", [&] { frame_->LoadWorksheet(sheet); }, nullptr, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    frame_->NewDocument();
    wx_pump();
    ASSERT_TRUE(calc_run_text(nullptr, engine_, "a=0\n", calc_null_stream()));
    ASSERT_EQ(List()->ItemCount(), 1);
    Setup("a", "0", "10");
    Press();
    ASSERT_TRUE(RunUntil([&] { return Definition("a") != "a=0"; }));
    r.act();
    wx_pump();
    EXPECT_FALSE(List()->IsPlaying());
    std::string left = Eval("a");
    if (r.value) {
      EXPECT_EQ(left, r.value);
    }
    EXPECT_EQ(document_redo_label(*Doc()), r.redo) << "what was played is the step undone";
    RunAWhile();
    EXPECT_EQ(Eval("a"), left) << "nothing plays any more";
  }
}

/* Saving while sliders play keeps them playing, but what they played
   until then is a step of its own: Undo goes back to the saved value
   first, then to where playing began. */
TEST_F(Playing, SavingWhilePlayingEndsTheStepSoFar) {
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "a=0\n", calc_null_stream()));
  Setup("a", "0", "10");
  const std::string sheet = Path("played.vtws");
  ASSERT_TRUE(frame_->SaveWorksheet(sheet));
  ASSERT_TRUE(frame_->OpenDocument(sheet)); /* Save then needs no dialog */
  wx_pump();
  const size_t steps = Doc()->history.undo.size();
  Press();
  ASSERT_TRUE(RunUntil([&] { return Definition("a") != "a=0"; }));
  wxCommandEvent save(wxEVT_MENU, wxID_SAVE);
  save.SetEventObject(frame_);
  frame_->ProcessWindowEvent(save);
  const std::string saved = Definition("a");
  EXPECT_TRUE(Panel()->IsPlaying()) << "saving does not stop playing";
  EXPECT_EQ(Doc()->history.undo.size(), steps + 1);
  EXPECT_EQ(document_undo_label(*Doc()), "Slider Change");
  ASSERT_TRUE(RunUntil([&] { return Definition("a") != saved; }));
  Press();
  EXPECT_EQ(Doc()->history.undo.size(), steps + 2) << "what was played after the save is another step";
  EXPECT_TRUE(document_modified(*Doc()));

  ASSERT_TRUE(frame_->Undo());
  wx_pump();
  EXPECT_EQ(Definition("a"), saved);
  EXPECT_FALSE(document_modified(*Doc())) << "back to what was saved";
  ASSERT_TRUE(frame_->Undo());
  wx_pump();
  EXPECT_EQ(Eval("a"), "0\n");
}

/* Speed and mode belong to the session's sliders: Undo keeps them, but the
   first slider of a new or opened worksheet starts with the defaults, not
   those of the slider that had its number before. */
TEST_F(Playing, SpeedAndModeGoWithTheWorksheet) {
  std::string sheet = Path("speeds.vtws");
  ASSERT_TRUE(frame_->SaveWorksheet(sheet));
  auto mode = [this] { return static_cast<wxChoice *>(Panel()->FindWindow(VarSliderPanel::ID_MODE)); };
  auto speed = [this] { return Field(VarSliderPanel::ID_SPEED)->GetValue().ToStdString(); };
  frame_->NewDocument();
  wx_pump();
  const std::string default_speed = speed();
  const struct {
    const char *what;
    std::function<void()> replace;
  } rows[] = {
      {"new worksheet", [this] { frame_->NewDocument(); }},
      {"open a worksheet", [&] { frame_->LoadWorksheet(sheet); }},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    frame_->NewDocument();
    wx_pump();
    ASSERT_EQ(List()->ItemCount(), 1);
    mode()->SetSelection(1);
    wx_command(mode(), wxEVT_CHOICE, 1);
    Type(VarSliderPanel::ID_SPEED, "9");
    wx_pump();
    r.replace();
    wx_pump();
    ASSERT_EQ(List()->ItemCount(), 1);
    EXPECT_EQ(mode()->GetSelection(), 0);
    EXPECT_EQ(speed(), default_speed);
  }
}

}  // namespace
