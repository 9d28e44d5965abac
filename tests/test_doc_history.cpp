/* The undo history: every kind of edit undone and redone exactly (the
   worksheet bytes, the engine's definitions and the bitmaps' tables),
   random sequences of edits undone and redone, bursts of typing and drags
   as single steps, unsaved changes following undo, and the limits on
   steps and memory. */

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "doc/console.h"
#include "doc/doc_history.h"
#include "doc/document.h"
#include "doc/symbols_section.h"
#include "doc_sample.h"

namespace {

// The document's clock is set to FakeClock in SetUp, so each test sets fake_now to choose the
// time, in milliseconds, that document_changed sees. Grouping quick edits into one step depends on
// that time.
int64_t fake_now = 0;
int64_t FakeClock() { return fake_now; }

/* An RGB PNG of random pixels: it does not compress, so it is larger than
   a shared piece. */
Bytes NoisePng(int side, unsigned seed) {
  // A fixed seed gives the same pixels, and so the same PNG bytes, on every run. Different seeds
  // give different images, so two loads never share their bytes.
  std::mt19937 rng(seed);
  std::vector<Bytes> rows((size_t)side, Bytes((size_t)side * 3));
  for (Bytes &row : rows)
    for (unsigned char &c : row) c = (unsigned char)rng();
  Bytes out;
  // A failed encode marks the test as failed but still returns whatever was written to out.
  EXPECT_TRUE(test_png_encode(rows, side, PNG_COLOR_TYPE_RGB, &out));
  return out;
}

class DocHistoryTest : public DocSample {
 protected:
  void SetUp() override {
    DocSample::SetUp();
    quiet_ = calc_stream_null();
    // fake_now is a namespace global, so a value left by an earlier test is reset here before the
    // clock is attached.
    fake_now = 0;
    doc_.clock = FakeClock;
  }

  /* The definitions (symbols with a text) and the bindings of the bitmap
     items' names with their tables' sizes. A name left bound to the table
     of a bitmap item that was removed is no definition: a restored state
     does not have it. */
  std::string Definitions() const {
    // Joining the lines into one string lets a whole set of definitions be compared in one
    // EXPECT_EQ, and a mismatch prints both sides.
    std::string all;
    for (const std::string &line : Lines()) all += line + "\n";
    return all;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // Each line of Symbols() is taken to start with the symbol's name followed by " |"; the name
    // is cut off there.
    std::istringstream in(Symbols());
    for (std::string line; std::getline(in, line);) {
      // A line with no text is kept only while some current bitmap item has that name. A name left
      // bound after its item was removed is skipped, so the state after an undo can equal the
      // state before the edit.
      if (line.find("| (no text) |") != std::string::npos) {
        std::string name = line.substr(0, line.find(" |"));
        bool item = false;
        // Every entry is checked, with no early stop; item ends true if any entry has the name.
        for (const auto &e : ws_.bitmaps.entries) item = item || e.item.name == name;
        if (!item) continue;
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Build does what a panel rebuild does. It defines the equations into the worksheet's panel
  // symbol set and then builds a graph that is thrown away. The engine's definitions after an edit
  // then match what the program would hold.
  void Build(FuncItem *item) {
    Graph *graph = graph_create();
    // Both streams go to quiet_. Some edits set texts that fail to define, and their messages are
    // not checked.
    func_item_define(item, engine_, &ws_.panel_symbols, &quiet_, &quiet_);
    func_item_build_graph(item, graph, nullptr, engine_, &quiet_);
    graph_free(graph);
  }

  /* Every kind of edit the panels make, through the doc layer's own calls;
     r picks what to change. */
  struct Edit {
    const char *label;
    // apply changes ws_ or engine_ using choices drawn from r. label is what document_changed
    // records, and the undo and redo labels are compared with it.
    std::function<void(std::mt19937 &r)> apply;
  };
  std::vector<Edit> Edits() {
    // pick returns r() mod n; for example, r() = 10 and n = 3 give 1. With n = 0 it takes the
    // modulus 1 and returns 0, so it never divides by zero.
    auto pick = [](std::mt19937 &r, size_t n) { return (size_t)(r() % (n ? n : 1)); };
    // Some texts cannot be defined, such as "x+", so failed equations are part of the states being
    // undone and redone.
    static const char *texts[] = {"x*x", "cos(x)+a", "f(x)", "x*b", "pic(x,x)", "x+", "[x,x*2]"};
    static const char *names[] = {"pic", "pic2", "tex", "T0"};
    return {
        {"Typing",
         [=](std::mt19937 &r) {
           // [=] captures this, so the lambdas reach the fixture's ws_ and engine_ and must not
           // outlive the fixture.
           FuncItem &f = ws_.functions.entries[pick(r, ws_.functions.entries.size())].item;
           // func_item_text with a pointer gives a writable reference to the text of panel 0, 1 or
           // 2 under the item's current kind.
           func_item_text(&f, (int)pick(r, 3)) = texts[pick(r, 7)];
           Build(&f);
         }},
        {"Colour",
         [=](std::mt19937 &r) {
           ws_.functions.entries[pick(r, ws_.functions.entries.size())].item.colour =
               FuncColour{(int)pick(r, 256), (int)pick(r, 256), (int)pick(r, 256)};
         }},
        {"Graph Type",
         [=](std::mt19937 &r) {
           FuncItem &f = ws_.functions.entries[pick(r, ws_.functions.entries.size())].item;
           // The kind picked may equal the current one, which leaves the bytes unchanged; the
           // first test then expects no step.
           func_item_set_property(&f, "Type", (int)pick(r, GRAPH_KIND_COUNT));
           Build(&f);
         }},
        {"Add Function", [=](std::mt19937 &r) { Build(worksheet_add_function(&ws_, -1, (int)pick(r, 6))); }},
        {"Remove Function",
         [=](std::mt19937 &r) {
           // One function is always kept, so the edits that index the function list without a
           // check stay in range.
           if (ws_.functions.entries.size() > 1)
             worksheet_remove(ws_.functions, ws_.functions.entries[pick(r, ws_.functions.entries.size())].number);
         }},
        {"Copy Function",
         [=](std::mt19937 &r) {
           FuncItem *f = worksheet_copy_function(&ws_, ws_.functions.entries[pick(r, ws_.functions.entries.size())].number);
           // worksheet_copy_function can return null; only a copy that was made is built.
           if (f) Build(f);
         }},
        {"Bitmap Filter",
         [=](std::mt19937 &r) {
           if (ws_.bitmaps.entries.empty()) return;
           BitmapItem &b = ws_.bitmaps.entries[pick(r, ws_.bitmaps.entries.size())].item;
           // The filter flips between its two values, then bitmap_item_apply_flags passes the
           // change on to the item's table.
           b.filter = b.filter == BITMAP_SMOOTH ? BITMAP_POINT : BITMAP_SMOOTH;
           bitmap_item_apply_flags(b, engine_);
         }},
        {"Rename Bitmap",
         [=](std::mt19937 &r) {
           if (ws_.bitmaps.entries.empty()) return;
           bitmap_item_rename(&ws_.bitmaps.entries[pick(r, ws_.bitmaps.entries.size())].item, engine_, names[pick(r, 4)]);
         }},
        {"Load Bitmap",
         [=](std::mt19937 &r) {
           if (ws_.bitmaps.entries.empty()) return;
           BitmapItem &b = ws_.bitmaps.entries[pick(r, ws_.bitmaps.entries.size())].item;
           // Each side is 2 to 6 pixels and the pattern seed is 0 to 99, so successive loads
           // mostly decode to different tables.
           Bytes png = SamplePng(2 + (int)pick(r, 5), 2 + (int)pick(r, 5), (int)pick(r, 100));
           // The load goes through the document's own budget, which the first test reads before
           // the edit and after the undo.
           bitmap_item_set_data(&ws_.bitmap_budget, &b, engine_, "png", png.data(), png.size(), &quiet_);
         }},
        {"Add Bitmap", [=](std::mt19937 &) { worksheet_add_bitmap(&ws_); }},
        {"Remove Bitmap",
         [=](std::mt19937 &r) {
           if (!ws_.bitmaps.entries.empty())
             worksheet_remove(ws_.bitmaps, ws_.bitmaps.entries[pick(r, ws_.bitmaps.entries.size())].number);
         }},
        {"Slider Range",
         [=](std::mt19937 &r) {
           if (ws_.sliders.entries.empty()) return;
           SliderItem &s = ws_.sliders.entries[pick(r, ws_.sliders.entries.size())].item;
           s.low = -(double)pick(r, 10);
           s.high = (double)pick(r, 10) + 0.25;
         }},
        {"Slider Change",
         [=](std::mt19937 &r) { slider_assign_value(engine_, "a", (double)pick(r, 100) / 8); }},
        {"Add Slider", [=](std::mt19937 &) { worksheet_add_slider(&ws_)->name = "b"; }},
        {"Definition",
         [=](std::mt19937 &r) {
           std::string line = pick(r, 2) ? "c=" + std::to_string(pick(r, 50)) : "g(x)=x*" + std::to_string(pick(r, 9));
           console_run_line(engine_, line, "test", &quiet_, &quiet_);
         }},
        {"Remove Definition",
         [=](std::mt19937 &r) {
           // Only symbols that would be saved are candidates, so removing one changes the saved
           // state. The const_cast is needed because symbols_to_save hands out const pointers.
           std::vector<const CalcSymbol *> saved = symbols_to_save(engine_, ws_.panel_symbols);
           if (saved.empty()) return;
           CalcSymbolTable *t = calc_engine_symbols(engine_);
           calc_symbol_remove(t, const_cast<CalcSymbol *>(saved[pick(r, saved.size())]));
         }},
        {"View",
         [=](std::mt19937 &r) {
           // The centre moves in quarter steps from 0 to 9.75, and one time in three the view mode
           // flips between 0 and 1.
           ws_.view.params[pick(r, GRAPH_VIEW_PARAM_COUNT)].centre = (double)pick(r, 40) / 4;
           if (pick(r, 3) == 0) ws_.view.mode = 1 - ws_.view.mode;
         }},
    };
  }

  CalcStream quiet_;
};

/* {====== Exact undo and redo */

TEST_F(DocHistoryTest, EveryKindOfEditIsUndoneAndRedoneExactly) {
  // The sample is built once. Each edit and seed then starts from whatever the earlier runs left
  // behind.
  MakeSample();
  for (const Edit &edit : Edits()) {
    for (unsigned seed = 0; seed < 4; seed++) {
      SCOPED_TRACE(std::string(edit.label) + " seed " + std::to_string(seed));
      // Attaching again makes the current state the start of the history, so one undo goes back to
      // exactly before this edit.
      document_attach(&doc_, &ws_, engine_); /* this edit's steps only */
      const std::string start = Saved(), start_defs = Definitions();
      // The pixels in use are counted here so the test can see that an undone load or add gives
      // its pixels back.
      const long long start_texels = bitmap_texels_in_use(&ws_.bitmap_budget, engine_);
      std::mt19937 r(seed);
      edit.apply(r);
      document_changed(&doc_, edit.label, "");
      const std::string end = Saved(), end_defs = Definitions();
      // An edit can change nothing: a guarded edit on an empty list, or a random choice equal to
      // the old value. document_changed must then record no step.
      if (end == start) {
        EXPECT_FALSE(document_undo(&doc_)) << "no change, no step";
        continue;
      }
      EXPECT_EQ(document_undo_label(doc_), edit.label);
      ASSERT_TRUE(document_undo(&doc_));
      // After the undo, the worksheet bytes, the engine's definitions and the pixel count must all
      // equal those at the start.
      EXPECT_EQ(Saved(), start);
      EXPECT_EQ(Definitions(), start_defs);
      EXPECT_EQ(bitmap_texels_in_use(&ws_.bitmap_budget, engine_), start_texels) << "no table is left behind";
      EXPECT_EQ(document_redo_label(doc_), edit.label);
      // Redo must bring back the same bytes and definitions as right after the edit.
      ASSERT_TRUE(document_redo(&doc_));
      EXPECT_EQ(Saved(), end);
      EXPECT_EQ(Definitions(), end_defs);
    }
  }
}

TEST_F(DocHistoryTest, RandomEditsUndoToTheStartAndRedoToTheEnd) {
  const int kEdits = 40;
  for (unsigned seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // document_new empties the history before the sample is built, so the sample itself is the
    // saved, unmodified state.
    document_new(&doc_);
    MakeSample();
    std::vector<Edit> edits = Edits();
    const std::string start = Saved(), start_defs = Definitions();
    std::mt19937 r(seed);
    std::vector<std::string> labels;
    // r drives both the choice of edit and each edit's own choices, so one seed replays one whole
    // sequence.
    for (int k = 0; k < kEdits; k++) {
      const Edit &edit = edits[r() % edits.size()];
      edit.apply(r);
      document_changed(&doc_, edit.label, "");
      labels.push_back(edit.label);
    }
    const std::string end = Saved(), end_defs = Definitions();
    // Edits that changed nothing recorded no step, so some of these undo calls return false and do
    // nothing.
    for (int k = 0; k < kEdits; k++) document_undo(&doc_);
    EXPECT_EQ(Saved(), start);
    EXPECT_EQ(Definitions(), start_defs);
    // Once the document is back at the saved bytes, it counts as unmodified again.
    EXPECT_FALSE(document_modified(doc_));
    for (int k = 0; k < kEdits; k++) document_redo(&doc_);
    EXPECT_EQ(Saved(), end);
    EXPECT_EQ(Definitions(), end_defs);
    // An empty redo label shows that every step was redone.
    EXPECT_EQ(document_redo_label(doc_), "");
  }
}

TEST_F(DocHistoryTest, UndoOfAnEditElsewhereKeepsTheBitmapsTables) {
  struct Case {
    const char *name;
    const char *definition; /* run before the bitmap takes the name; null: none */
    bool kept;              /* the table survives the undo (not decoded again) */
  } cases[] = {
      {"pic", nullptr, true},
      {"c", "c=5", false}, /* loading the definitions would release a kept table */
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    document_new(&doc_);
    MakeSample();
    // With a definition, the name already has a text before the bitmap takes it.
    if (c.definition) {
      ASSERT_TRUE(calc_run_text(nullptr, engine_, (std::string(c.definition) + "\n").c_str(), &err_));
    }
    bitmap_item_rename(&ws_.bitmaps.entries[0].item, engine_, c.name);
    document_attach(&doc_, &ws_, engine_);
    const std::string start = Saved(), defs = Definitions();
    // The serial tells one decoded table from another. If it is equal after the undo, the table
    // was kept rather than decoded again.
    const uint64_t serial = ws_.bitmaps.entries[0].item.table_serial;
    // Only the view changes, so the bitmap item is the same in both states.
    ws_.view.params[0].centre = 7;
    document_changed(&doc_, "View", "");
    ASSERT_TRUE(document_undo(&doc_));
    EXPECT_EQ(Saved(), start);
    EXPECT_EQ(Definitions(), defs);
    // For "pic" the table is kept. For "c" a new table is expected, because restoring the
    // definitions would release the kept one.
    EXPECT_EQ(ws_.bitmaps.entries[0].item.table_serial == serial, c.kept);
    // In both cases the name ends up bound to the item's current table.
    EXPECT_EQ(calc_symbol_lookup(engine_, c.name)->lut, ws_.bitmaps.entries[0].item.table);
    ASSERT_TRUE(document_redo(&doc_));
    EXPECT_EQ(ws_.view.params[0].centre, 7);
    EXPECT_EQ(Definitions(), defs);
  }
}

TEST_F(DocHistoryTest, ANewEditDropsTheRedoSteps) {
  MakeSample();
  ws_.view.grid_ratio = 2;
  document_changed(&doc_, "Grid Ratio", "");
  // After this undo one redo step exists; the rename below must drop it.
  ASSERT_TRUE(document_undo(&doc_));
  ws_.functions.entries[0].item.name = "Other";
  document_changed(&doc_, "Rename", "");
  EXPECT_EQ(document_redo_label(doc_), "");
  EXPECT_FALSE(document_redo(&doc_));
  EXPECT_EQ(document_undo_label(doc_), "Rename");
}

TEST_F(DocHistoryTest, UnsavedChangesFollowUndoBackToTheSavedState) {
  MakeSample();
  EXPECT_FALSE(document_modified(doc_));
  // Nothing changed, so no step is recorded and the document stays unmodified.
  document_changed(&doc_, "Nothing", ""); /* told of a change that changed nothing */
  EXPECT_FALSE(document_modified(doc_));
  EXPECT_EQ(document_undo_label(doc_), "");

  ws_.sliders.entries[0].item.high = 9;
  document_changed(&doc_, "Slider Range", "");
  EXPECT_TRUE(document_modified(doc_));
  // With no key, this change is a step of its own. document_modified compares the bytes with those
  // saved, not the number of steps, so two steps can still leave it false.
  ws_.sliders.entries[0].item.high = 3; /* typed back by hand */
  document_changed(&doc_, "Slider Range", "");
  EXPECT_FALSE(document_modified(doc_)) << "the bytes are those saved";
  // The first undo goes back to high = 9, which differs from the saved bytes.
  document_undo(&doc_);
  EXPECT_TRUE(document_modified(doc_));
  document_undo(&doc_);
  EXPECT_FALSE(document_modified(doc_));
}

/* }====== */

/* {====== Bursts and drags */

TEST_F(DocHistoryTest, QuickEditsOfOneFieldAreOneStep) {
  // key says which field an edit belongs to; ms is the fake clock's time for the change.
  struct Event {
    const char *key; /* "eq": the first equation, "name": the name field, "": none */
    int64_t ms;
    const char *text;
  };
  struct Case {
    const char *name;
    std::vector<Event> events;
    std::vector<std::string> undone; /* "equation|name" after each undo, newest first */
  } cases[] = {
      {"typing", {{"eq", 0, "s"}, {"eq", 500, "si"}, {"eq", 1000, "sin"}}, {"sin(x)*a|Wave"}},
      {"a pause", {{"eq", 0, "s"}, {"eq", 2500, "si"}}, {"s|Wave", "sin(x)*a|Wave"}},
      {"small gaps go on", {{"eq", 0, "s"}, {"eq", 1900, "si"}, {"eq", 3800, "sin"}, {"eq", 5700, "sinh"}},
       {"sin(x)*a|Wave"}},
      {"another field", {{"eq", 0, "s"}, {"name", 100, "N"}, {"eq", 200, "si"}},
       {"s|N", "s|Wave", "sin(x)*a|Wave"}},
      {"no key", {{"", 0, "s"}, {"", 100, "si"}}, {"s|Wave", "sin(x)*a|Wave"}},
      {"clock going back", {{"eq", 5000, "s"}, {"eq", 1000, "si"}}, {"s|Wave", "sin(x)*a|Wave"}},
  };
  // Changes with the same key merge while each comes soon after the one before it. "small gaps go
  // on" merges four changes spread over 5700 ms because each gap is only 1900 ms, while the 2500
  // ms gap in "a pause" splits the steps. A different key, an empty key or a clock going back
  // starts a new step; in "another field" the return to "eq" is a third step.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    document_new(&doc_);
    MakeSample();
    FuncItem &f = ws_.functions.entries[0].item;
    for (const Event &e : c.events) {
      // The time is set before document_changed so the document reads this event's time.
      fake_now = e.ms;
      if (std::string(e.key) == "name")
        f.name = e.text;
      else
        func_item_text(&f, 0) = e.text;
      document_changed(&doc_, "Typing", e.key);
    }
    std::vector<std::string> undone;
    // Undo runs until nothing is left, and each state is recorded after its undo, newest first.
    // The sample's first function starts as "sin(x)*a", named "Wave".
    while (document_undo(&doc_)) {
      FuncItem &g = ws_.functions.entries[0].item;
      undone.push_back(func_item_text(g, 0) + "|" + g.name);
    }
    EXPECT_EQ(undone, c.undone);
  }
}

TEST_F(DocHistoryTest, ADragIsOneStep) {
  MakeSample();
  const std::string start = Saved();
  // All changes between drag begin and drag end become one step, with the label given at begin.
  document_drag_begin(&doc_, "Slider Change");
  for (int i = 1; i <= 20; i++) {
    // a moves through 0.15, 0.30 and so on, up to 3.
    slider_assign_value(engine_, "a", i * 0.15);
    document_changed(&doc_, "Slider Change", "slider 0");
  }
  document_drag_end(&doc_);
  const std::string end = Saved();
  EXPECT_EQ(document_undo_label(doc_), "Slider Change");
  ASSERT_TRUE(document_undo(&doc_));
  EXPECT_EQ(Saved(), start);
  // The undo also restores the engine's definition of a to its sample text.
  EXPECT_STREQ(calc_symbol_lookup(engine_, "a")->text, "a=2");
  // The drag was the only step.
  EXPECT_FALSE(document_undo(&doc_));
  ASSERT_TRUE(document_redo(&doc_));
  EXPECT_EQ(Saved(), end);

  /* A drag that changed nothing leaves no step; an undo during a drag ends it first. */
  document_drag_begin(&doc_, "Move View");
  // A drag that changed nothing leaves the slider drag as the newest step.
  document_drag_end(&doc_);
  EXPECT_EQ(document_undo_label(doc_), "Slider Change");
  document_drag_begin(&doc_, "Move View");
  // This change is not yet a step. The undo below first ends the drag, which records "Move View",
  // and then undoes it. The centre goes back to the sample's 0.5 and "Move View" becomes the redo
  // label.
  ws_.view.params[0].centre = 4;
  EXPECT_TRUE(document_undo(&doc_));
  EXPECT_EQ(ws_.view.params[0].centre, 0.5);
  EXPECT_EQ(document_redo_label(doc_), "Move View");
}

/* }====== */

/* {====== Limits */

TEST_F(DocHistoryTest, TheOldestStepsGoBeyondTheStepLimit) {
  MakeSample();
  // Eight changes give centres 0 to 8. The limit keeps only the last five steps, from 3 to 8, so
  // five undos end at centre 3.
  doc_.history.limits.max_steps = 5;
  for (int i = 1; i <= 8; i++) {
    ws_.view.params[1].centre = i;
    document_changed(&doc_, "View", "");
  }
  int undone = 0;
  while (document_undo(&doc_)) undone++;
  EXPECT_EQ(undone, 5);
  EXPECT_EQ(ws_.view.params[1].centre, 3);
}

TEST_F(DocHistoryTest, ImagesAreSharedAndTheMemoryLimitHolds) {
  MakeSample();
  BitmapItem &b = ws_.bitmaps.entries[0].item;
  Bytes big = NoisePng(64, 1);
  // The image must be larger than DOC_SHARED_PIECE for sharing between steps to be exercised.
  ASSERT_GT(big.size(), (size_t)DOC_SHARED_PIECE);
  ASSERT_TRUE(bitmap_item_set_data(&ws_.bitmap_budget, &b, engine_, "png", big.data(), big.size(), &err_));
  document_changed(&doc_, "Load Bitmap", "");

  /* Edits elsewhere keep one copy of the image: the steps hold the text. */
  const size_t text = Saved().size() - big.size();
  // text is the size of the saved state without the image bytes; each of the 30 renames records a
  // state that holds the same image.
  for (int i = 0; i < 30; i++) {
    ws_.functions.entries[0].item.name = "Name " + std::to_string(i);
    document_changed(&doc_, "Rename", "");
  }
  // The bound grows with the text, about one text per step, and not with the size of the image.
  EXPECT_LT(doc_history_bytes(doc_.history), 32 * text);

  /* Each new image costs a step its bytes: the oldest go first. */
  doc_.history.limits.max_bytes = 5 * big.size();
  // The limit is five images' worth. Each new noise image has bytes of its own, so each step costs
  // a whole image, and the oldest steps are dropped to stay within the limit.
  for (unsigned i = 2; i < 12; i++) {
    Bytes png = NoisePng(64, i);
    ASSERT_TRUE(bitmap_item_set_data(&ws_.bitmap_budget, &ws_.bitmaps.entries[0].item, engine_, "png", png.data(), png.size(), &err_));
    document_changed(&doc_, "Load Bitmap", "");
    EXPECT_LE(doc_history_bytes(doc_.history), doc_.history.limits.max_bytes);
  }
  /* The newest step stays, whatever it costs. */
  doc_.history.limits.max_bytes = 1;
  // With a limit of one byte, no step fits, yet the newest step stays while every older one goes.
  Bytes last = NoisePng(64, 99);
  ASSERT_TRUE(bitmap_item_set_data(&ws_.bitmap_budget, &ws_.bitmaps.entries[0].item, engine_, "png", last.data(), last.size(), &err_));
  document_changed(&doc_, "Load Bitmap", "");
  EXPECT_EQ(doc_.history.undo.size(), 1u);
  ASSERT_TRUE(document_undo(&doc_));
  // The single undo goes back to the image loaded before the last one.
  EXPECT_NE(ws_.bitmaps.entries[0].item.bytes, Bytes(last.begin(), last.end()));
}

/* }====== */

}  // namespace
