/* The symbols panel in the running frame: defining and replacing from the
   edit box, expression and error lines, picking an item up, and removing
   a symbol through the list's remove command. */
#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "events.h"
#include "ids.h"
#include "main_frame.h"
#include "symbol_win.h"
#include "ui_harness.h"

namespace {

// Fixture over the main frame's symbols panel: SetUp finds the edit box, the apply button and the
// list by their window names, fails the test at once if any is missing, and records every graph
// update the frame receives.
class Symbols : public WxApp {
 protected:
  void SetUp() override {
    WxApp::SetUp();
    panel_ = frame_->GetSymbols();
    edit_ = dynamic_cast<wxTextCtrl *>(wx_find(panel_, "text"));
    button_ = dynamic_cast<wxBitmapButton *>(wx_find(panel_, "button"));
    list_ = dynamic_cast<wxListBox *>(wx_find(panel_, "listBox"));
    ASSERT_NE(edit_, nullptr);
    ASSERT_NE(button_, nullptr);
    ASSERT_NE(list_, nullptr);
    // Bound on the frame rather than the panel, so each update is recorded wherever it is raised;
    // Skip lets the frame's own handlers still run after the integer payload is stored.
    frame_->Bind(EVT_GRAPH_UPDATE_TYPE, [this](wxCommandEvent &e) {
      updates_.push_back(e.GetInt());
      e.Skip();
    });
  }

  /* Applies line with Enter or with the button. */
  void Apply(const std::string &line, bool by_button) {
    // ChangeValue sets the text without sending a text-changed event, so only the simulated Enter
    // or button command applies the line; wx_pump then delivers queued events, such as the graph
    // update, before the caller checks anything.
    edit_->ChangeValue(line);
    if (by_button)
      wx_command(button_, wxEVT_BUTTON);
    else
      wx_command(edit_, wxEVT_TEXT_ENTER);
    wx_pump();
  }

  // Snapshot of every list string as UTF-8, in list order, so a test can compare whole lists
  // before and after a line.
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (unsigned i = 0; i < list_->GetCount(); i++) items.push_back(std::string(list_->GetString(i).utf8_str()));
    return items;
  }

  // The second argument makes the match case-sensitive, and the whole item must match; the result
  // is wxNOT_FOUND when no item matches.
  int IndexOf(const std::string &text) const { return list_->FindString(text, true); }

  SymbolWin *panel_ = nullptr;
  wxTextCtrl *edit_ = nullptr;
  wxBitmapButton *button_ = nullptr;
  wxListBox *list_ = nullptr;
  // Payloads of the graph-update events in arrival order; tests clear it before the step they
  // measure.
  std::vector<int> updates_;
};

TEST_F(Symbols, ListsTheStandardDefinitions) {
  EXPECT_NE(IndexOf("lerp(a,b,t)=a*(1-t)+b*t"), wxNOT_FOUND);
  EXPECT_NE(IndexOf("a=0"), wxNOT_FOUND);
  EXPECT_EQ(button_->GetToolTipText(), "Add or apply changes");
  EXPECT_EQ(button_->GetSize(), wxSize(28, 28));
  EXPECT_NE(wx_find(panel_, "staticText", "Define :"), nullptr);
}

// The same steps run once for Enter and once for the button; each pass ends by removing v straight
// from the engine and refilling the panel, so the second pass starts without v. The replacement
// keeps the spacing the user typed ("v = 4").
TEST_F(Symbols, DefineThenReplace) {
  for (bool by_button : {false, true}) {
    SCOPED_TRACE(by_button ? "button" : "Enter");
    Apply("v=3", by_button);
    EXPECT_NE(IndexOf("v=3"), wxNOT_FOUND);
    size_t count = Items().size();
    Apply("v = 4", by_button);
    EXPECT_EQ(Items().size(), count) << "the same symbol";
    EXPECT_EQ(IndexOf("v=3"), wxNOT_FOUND);
    EXPECT_NE(IndexOf("v = 4"), wxNOT_FOUND);
    calc_symbol_remove(calc_engine_symbols(engine_), calc_symbol_lookup(engine_, "v"));
    panel_->Refill();
  }
}

TEST_F(Symbols, ApplyOneItemPerName) {
  Apply("a=3", false);
  Apply("a = 4", false);
  int items_of_a = 0;
  // Counts items that start with "a" and have their '=' at index 2 or less: "a=0" (index 1) and "a
  // = 4" (index 2) both count, while a longer name such as "ab(x)=..." puts '=' further in and
  // does not.
  for (const std::string &item : Items()) items_of_a += item.compare(0, 1, "a") == 0 && item.find('=') <= 2;
  EXPECT_EQ(items_of_a, 1);
  EXPECT_NE(IndexOf("a = 4"), wxNOT_FOUND);
}

/* Lines that change no definition leave the list as it was, and are still
   announced. */
TEST_F(Symbols, ExpressionAndErrorLines) {
  // Each row pairs an input line with text its log must contain; the syntax-error row gives an
  // empty text, which find always matches, so for it only a non-empty log is required.
  struct Row {
    const char *line;
    const char *logged;
  } rows[] = {
      {"2+2", "4"},
      {"q*2", "Symbol \"q\" not found"},
      {"z=(", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.line);
    std::vector<std::string> before = Items();
    ClearLog();
    updates_.clear();
    Apply(r.line, false);
    EXPECT_EQ(Items(), before);
    std::string log = LogText();
    EXPECT_FALSE(log.empty());
    EXPECT_NE(log.find(r.logged), std::string::npos) << log;
    // Even a line that defines nothing is announced as exactly one UPDATE_DEFINITIONS update.
    EXPECT_EQ(updates_, std::vector<int>{UPDATE_DEFINITIONS});
  }
}

TEST_F(Symbols, SelectingPicksTheLineUp) {
  int index = IndexOf("lerp(a,b,t)=a*(1-t)+b*t");
  ASSERT_NE(index, wxNOT_FOUND);
  // The selection is set before the event is sent, and the event carries the same index, as a real
  // click gives both.
  list_->SetSelection(index);
  wx_command(list_, wxEVT_LISTBOX, index);
  EXPECT_EQ(edit_->GetValue(), "lerp(a,b,t)=a*(1-t)+b*t");
}

TEST_F(Symbols, RemoveThroughTheMenuCommand) {
  int index = IndexOf("lerp(a,b,t)=a*(1-t)+b*t");
  ASSERT_NE(index, wxNOT_FOUND);
  size_t count = Items().size();

  /* Without an open context menu the command removes nothing. */
  wxCommandEvent stray(wxEVT_MENU, ID_SYMBOL_REMOVE);
  // Sent straight to the panel with no context menu open; the item count must stay the same.
  panel_->GetEventHandler()->ProcessEvent(stray);
  EXPECT_EQ(Items().size(), count);

  updates_.clear();
  // RemoveItem takes the list index directly; it is expected to drop the symbol from the engine as
  // well as from the list and to announce one definitions update.
  panel_->RemoveItem(index);
  wx_pump();
  EXPECT_EQ(calc_symbol_lookup(engine_, "lerp"), nullptr);
  EXPECT_EQ(IndexOf("lerp(a,b,t)=a*(1-t)+b*t"), wxNOT_FOUND);
  EXPECT_EQ(Items().size(), count - 1);
  EXPECT_EQ(updates_, std::vector<int>{UPDATE_DEFINITIONS});

  /* Its users now fail with the engine's message. */
  ClearLog();
  Apply("lerp(1,2,0.5)", false);
  EXPECT_NE(LogText().find("Symbol \"lerp\" not found"), std::string::npos) << LogText();
}

// The engine loses w while the list still shows it, so the index now names a stale item;
// RemoveItem must still leave the list refilled without w and with every other item kept.
TEST_F(Symbols, RemoveFromAListThatFellBehind) {
  Apply("w=1", false);
  int index = IndexOf("w=1");
  ASSERT_NE(index, wxNOT_FOUND);
  /* Removed elsewhere, the list not yet refilled. */
  calc_symbol_remove(calc_engine_symbols(engine_), calc_symbol_lookup(engine_, "w"));
  panel_->RemoveItem(index);
  wx_pump();
  EXPECT_EQ(IndexOf("w=1"), wxNOT_FOUND) << "refilled";
  EXPECT_NE(IndexOf("lerp(a,b,t)=a*(1-t)+b*t"), wxNOT_FOUND) << "nothing else removed";
  // Indexes below zero and past the end are passed only to check that the calls return.
  panel_->RemoveItem(-1);
  panel_->RemoveItem(100000);
}

}  // namespace
