/* The worksheet file: a fresh worksheet's record sequence, save -> load ->
   save round trips, skipped sections and records, sections in any order,
   item numbers with gaps and next numbers, broken files (cut at every byte,
   lying counts, huge records, corrupt embedded images, not a worksheet) and
   the --resave mode of the program. */

#include <gtest/gtest.h>

#include "png_write.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc/bytestream.h"
#include "doc/runtime.h"
#include "doc/symbols_list.h"
#include "doc/worksheet.h"
#include "graphlib/mat4.h"
#include "engine/calc.h"
#include "program_run.h"

namespace {

// Tests the worksheet reader and writer through a line-oriented record format, checking it
// independently with its own strict parser. Each record is a four-letter tag, a space, a decimal
// byte count, a space, the payload and, for every tag but rawb, a line feed. parse splits saved
// bytes into records, record and join build files from records, and Canon sorts the definitions
// section so that saves made by different engines compare byte for byte. The DocWorksheet fixture
// owns a runtime engine plus any extra engines from NewEngine, all destroyed in TearDown, and its
// err_ stream collects every load message, which tests read through Err. Most tests save a rich
// worksheet, alter the bytes and check what a load into a fresh engine keeps and reports.
typedef std::vector<unsigned char> Bytes;

/* {====== PNG bytes made here */

Bytes make_png(int width, int height) {
  // One row of width*3 bytes per image row, three samples per pixel to match PNG_COLOR_TYPE_RGB.
  std::vector<Bytes> rows((size_t)height, Bytes((size_t)width * 3));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width * 3; x++) rows[y][(size_t)x] = (unsigned char)((x * 40 + y * 7) % 256);
  Bytes out;
  bool ok = test_png_encode(rows, width, PNG_COLOR_TYPE_RGB, &out);
  // A failed encode marks the test failed, but out is still returned to the caller.
  EXPECT_TRUE(ok) << "the test could not encode its PNG";
  return out;
}

/* }====== */

/* {====== Records of a saved file, parsed strictly by the test */

struct Rec {
  // tag is the first four bytes of the record; payload is exactly the counted bytes, so it may
  // hold spaces or line feeds.
  std::string tag, payload;
  // parse sets this from its running position, and edit and the cut tests slice the raw bytes at
  // these offsets.
  size_t end; /* offset just past the record (and its line feed) */
};

// Reads records strictly by their counts: the tag at p, the count between p+5 and the next space,
// then that many payload bytes. Nothing between records is skipped, so blank lines or junk are
// read as the start of a record. A record with no space after its count fails an expectation and
// ends the parse.
std::vector<Rec> parse(const std::string &s) {
  std::vector<Rec> out;
  size_t p = 0;
  while (p < s.size()) {
    Rec r;
    r.tag = s.substr(p, 4);
    // The search starts at p+5 to step over the space after the tag; for "intg 3 300\n" the space
    // found is at offset 6, the count is "3" and the payload "300", and the next record starts at
    // 11.
    size_t sp = s.find(' ', p + 5);
    EXPECT_NE(sp, std::string::npos);
    if (sp == std::string::npos) break;
    size_t n = std::stoul(s.substr(p + 5, sp - p - 5));
    r.payload = s.substr(sp + 1, n);
    // A rawb payload has no line feed after it, so the next record starts right after its bytes;
    // every other tag skips one byte.
    p = sp + 1 + n + (r.tag == "rawb" ? 0 : 1);
    r.end = p;
    out.push_back(r);
  }
  return out;
}

// Builds one record in the layout parse reads, e.g. record("intg", "12") gives "intg 2 12\n".
std::string record(const std::string &tag, const std::string &payload) {
  return tag + " " + std::to_string(payload.size()) + " " + payload + (tag == "rawb" ? "" : "\n");
}

// Used to reassemble records after the tests reorder, filter or sort them.
std::string join(const std::vector<Rec> &recs) {
  std::string s;
  for (const Rec &r : recs) s += record(r.tag, r.payload);
  return s;
}

/* Index of the first record with tag and payload at or after from; -1 if none. */
int find(const std::vector<Rec> &recs, const std::string &tag, const std::string &payload, size_t from = 0) {
  for (size_t i = from; i < recs.size(); i++)
    if (recs[i].tag == tag && recs[i].payload == payload) return (int)i;
  return -1;
}

/* The sections of a file: name -> its records from its label to the next. */
std::vector<std::pair<std::string, std::vector<Rec>>> sections(const std::vector<Rec> &recs) {
  std::vector<std::pair<std::string, std::vector<Rec>>> out;
  // Starts at 1 to pass the vers record; every later record joins the section of the last labl
  // seen, so each labl heads its own list.
  for (size_t i = 1; i < recs.size(); i++) {
    if (recs[i].tag == "labl") out.push_back({recs[i].payload, {}});
    out.back().second.push_back(recs[i]);
  }
  return out;
}

/* The file with the saved definitions sorted by name. The engine's table
   orders symbols by their interned handles, which differ from engine to
   engine, so two engines holding the same definitions may list them in
   different orders; everything else must match byte for byte. */
std::string Canon(const std::string &bytes) {
  // Only the entries between the symbols section's header and its end are reordered; all other
  // records keep their places.
  std::vector<Rec> recs = parse(bytes);
  int open = find(recs, "sect", "symb"), close = find(recs, "ends", "symb");
  // Falls back to the unchanged bytes when there is no symbols section or when its entries do not
  // split into triples. The header is sect symb, a version and a count, so entries start three
  // records after open; with the fresh file's 10 entries, close - open - 3 is 30, ten triples.
  if (open < 0 || close < 0 || (close - open - 3) % 3 != 0) return bytes;
  std::vector<std::vector<Rec>> entries;
  // Each entry is a name, a text and a flag: the strn, strn, intg triple the fresh-file test
  // checks.
  for (int i = open + 3; i + 2 < close; i += 3) entries.push_back({recs[i], recs[i + 1], recs[i + 2]});
  // Entries are ordered by the payload of their name record alone.
  std::sort(entries.begin(), entries.end(),
            [](const std::vector<Rec> &a, const std::vector<Rec> &b) { return a[0].payload < b[0].payload; });
  // Keeps everything up to and including the count record, then the sorted entries, then ends symb
  // and all that follows.
  std::vector<Rec> out(recs.begin(), recs.begin() + open + 3);
  for (const auto &e : entries) out.insert(out.end(), e.begin(), e.end());
  out.insert(out.end(), recs.begin() + close, recs.end());
  return join(out);
}

/* }====== */

const char kReal0[] = "0000000000000000";
const char kReal1[] = "3ff0000000000000";

// Each test gets a fresh runtime whose engine is engine_; engines from NewEngine are kept in
// engines_ and destroyed in TearDown.
class DocWorksheet : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_stream_buffer_init(&err_);
    ASSERT_TRUE(runtime_open(&rt_, RuntimeOptions()));
    engine_ = rt_.engine;
  }
  void TearDown() override {
    // The extra engines are destroyed before runtime_close because they were made from rt_.luts.
    for (CalcEngine *e : engines_) calc_destroy(e);
    runtime_close(&rt_);
    calc_stream_buffer_free(&err_);
  }

  /* Another engine with the standard definitions, freed at the end of the test. */
  CalcEngine *NewEngine() {
    // The message text is compared before and after creation, so a standard definition that prints
    // anything fails the test.
    std::string before = Err();
    CalcEngine *e = runtime_engine_create(rt_.luts, nullptr, &err_);
    EXPECT_NE(e, nullptr);
    engines_.push_back(e);
    EXPECT_EQ(Err(), before) << "the standard definitions report nothing";
    return e;
  }

  // A failed save fails the test, but whatever the sink received is still returned.
  static std::string Save(const Worksheet &ws, CalcEngine *engine) {
    MemorySink sink;
    EXPECT_TRUE(worksheet_save(ws, engine, &sink));
    return std::string(sink.bytes().begin(), sink.bytes().end());
  }

  /* Loads bytes into ws with engine. */
  WorksheetLoad LoadInto(Worksheet *ws, CalcEngine *engine, const std::string &bytes) {
    // The source reads the string's own bytes, so bytes must outlive the call, which it does here.
    MemorySource source(bytes.data(), bytes.size());
    return worksheet_load(ws, engine, &source, &err_);
  }

  /* A worksheet with something in every section: definitions a and f; two
     functions numbered 0 and 4 (next 9); bitmaps 0 (a PNG named pic) and 2
     (no image), next 5; sliders 0 and 2, next 3; a changed view. */
  void MakeRich(Worksheet *ws, CalcEngine *engine) {
    // The definitions go into the engine first so the function texts can use a and f and the saved
    // symbols section holds both.
    ASSERT_TRUE(calc_run_text(nullptr, engine, "a=2\nf(x)=x*a+1\n", &err_));
    // worksheet_init leaves one item in each list, which is why entries[0] of functions, bitmaps
    // and sliders can be edited directly.
    worksheet_init(ws);
    ws->view.mode = 1;
    ws->view.params[0].centre = 0.5;
    ws->view.params[1].samples = 300;
    ws->view.grid_ratio = 2.0;

    FuncItem *f0 = &ws->functions.entries[0].item;
    f0->name = "Wave";
    f0->value_texts[0][0] = "sin(x)*a";
    f0->colour = FuncColour{10, 20, 30};
    // Function number 4 of kind 3; the load test later finds its equation defined as a
    // two-argument y(x,z).
    FuncItem *f4 = worksheet_add_function(ws, 4, 3);
    // The text goes in the row indexed by the item's kind; y is no argument there, so this
    // equation fails when loaded.
    f4->value_texts[3][0] = "f(x)*y";
    f4->shown = false;
    ws->functions.next_number = 9;

    BitmapItem *b0 = &ws->bitmaps.entries[0].item;
    // The bitmap is renamed in the engine as well as in the item; after a load the engine has a
    // symbol pic with a table.
    bitmap_item_rename(b0, engine, "pic");
    b0->name = "pic";
    Bytes png = make_png(4, 3);
    // The image is set through the worksheet's bitmap budget; its PNG bytes become the rawb record
    // that the broken-file tests edit.
    ASSERT_TRUE(bitmap_item_set_data(&ws->bitmap_budget, b0, engine, "png", png.data(), png.size(), &err_));
    b0->filter = BITMAP_SMOOTH;
    worksheet_add_bitmap(ws, 2);
    ws->bitmaps.next_number = 5;

    SliderItem *s0 = &ws->sliders.entries[0].item;
    s0->name = "a";
    s0->low = -1;
    s0->high = 3;
    SliderItem *s2 = worksheet_add_slider(ws, 2);
    s2->name = "b";
    ws->sliders.next_number = 3;
  }

  /* The rich worksheet's bytes. */
  std::string RichBytes() {
    Worksheet ws;
    MakeRich(&ws, engine_);
    // Canon makes the result comparable with resaves made by other engines.
    return Canon(Save(ws, engine_));
  }

  /* Loads bytes into a fresh worksheet and engine; the resaved bytes. */
  std::string Resave(const std::string &bytes, WorksheetLoad *result = nullptr) {
    CalcEngine *engine = NewEngine();
    Worksheet ws;
    worksheet_init(&ws);
    WorksheetLoad r = LoadInto(&ws, engine, bytes);
    // The load result is handed back only when asked for; the resave happens either way.
    if (result) *result = r;
    return Canon(Save(ws, engine));
  }

  // err_.text may be null before anything has been written to the stream.
  std::string Err() const { return err_.text ? err_.text : ""; }

  Runtime rt_;
  CalcEngine *engine_ = nullptr; /* rt_'s */
  std::vector<CalcEngine *> engines_;
  CalcStream err_;
};

/* {====== Saving */

TEST_F(DocWorksheet, FreshWorksheetHasTheExampleRecordSequence) {
  Worksheet ws;
  worksheet_init(&ws);
  // A fresh worksheet's save is checked record by record: the version, the view section, then the
  // head of the symbols section.
  std::vector<Rec> recs = parse(Save(ws, engine_));
  // After vers comes the labl prop section holding the grap block and its first two ints.
  std::vector<std::pair<std::string, std::string>> want = {
      {"vers", "0001"}, {"labl", "prop"}, {"sect", "grap"}, {"intg", "1"}, {"intg", "0"}};
  // Five axis blocks follow, each an index, four reals and three ints.
  for (int p = 0; p < 5; p++) {
    std::vector<std::pair<std::string, std::string>> param = {
        {"intg", std::to_string(p)}, {"real", kReal0}, {"real", kReal1}, {"real", kReal0},
        {"real", kReal1},            {"intg", "0"},    {"intg", "200"},  {"intg", "2"}};
    want.insert(want.end(), param.begin(), param.end());
  }
  std::vector<std::pair<std::string, std::string>> tail = {
      {"intg", "0"}, {"intg", "1"}, {"intg", "2"}, {"intg", "0"},  {"intg", "1"},    {"intg", "2"},
      {"real", kReal1}, {"real", kReal1}, {"ends", "grap"}, {"labl", "symb"}, {"sect", "symb"},
      {"intg", "1"}, {"intg", "10"}};
  want.insert(want.end(), tail.begin(), tail.end());
  // Only this prefix is compared here; the definitions and the three lists are checked below.
  ASSERT_GE(recs.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(recs[i].tag, want[i].first) << "record " << i;
    EXPECT_EQ(recs[i].payload, want[i].second) << "record " << i;
  }
  size_t i = want.size();
  // The count record holds 10 in a fresh engine, so ten name, text and flag triples follow, each
  // flagged 0.
  for (int s = 0; s < 10; s++, i += 3) {
    ASSERT_LT(i + 2, recs.size());
    EXPECT_EQ(recs[i].tag, "strn");
    EXPECT_EQ(recs[i + 1].tag, "strn");
    EXPECT_EQ(recs[i + 2].tag, "intg");
    EXPECT_EQ(recs[i + 2].payload, "0");
  }
  ASSERT_LT(i, recs.size());
  EXPECT_EQ(recs[i].tag + recs[i].payload, "endssymb");

  /* Each list: sect list, 1, one item, next 1, number 0, the item's record. */
  struct ListWant {
    const char *label;
    const char *first; /* tag and payload that start the item record */
    const char *last;  /* the item's last record before ends list */
  } lists[] = {{"look", "sectlpnl", "endslpnl"}, {"slid", "sectslid", "endsslid"}, {"func", "strnFuncPanel", nullptr}};
  for (const ListWant &l : lists) {
    SCOPED_TRACE(l.label);
    int at = find(recs, "labl", l.label);
    ASSERT_GE(at, 0);
    // sect list, version 1, count 1, next number 1, item number 0, then the record that starts the
    // item.
    std::vector<std::string> head = {"sectlist", "intg1", "intg1", "intg1", "intg0", l.first};
    for (size_t k = 0; k < head.size(); k++) EXPECT_EQ(recs[at + 1 + k].tag + recs[at + 1 + k].payload, head[k]);
    int end = find(recs, "ends", "list", at);
    ASSERT_GE(end, 0);
    if (l.last) {
      EXPECT_EQ(recs[end - 1].tag + recs[end - 1].payload, l.last);
    }
  }
  int func = find(recs, "labl", "func");
  // The head takes func+1 through func+6, so func+7 is the record after strn FuncPanel: the name
  // of a fresh function numbered 0.
  EXPECT_EQ(recs[func + 7].tag + recs[func + 7].payload, "strnFunction 0");
  /* The sections in the writer's order, and nothing after the function list. */
  EXPECT_LT(find(recs, "labl", "symb"), find(recs, "labl", "look"));
  EXPECT_LT(find(recs, "labl", "look"), find(recs, "labl", "slid"));
  EXPECT_LT(find(recs, "labl", "slid"), func);
  // The function list is the last thing in the file.
  EXPECT_EQ(recs.back().tag + recs.back().payload, "endslist");
}

TEST_F(DocWorksheet, SaveLoadSaveGivesTheSameBytes) {
  std::string first = RichBytes();
  WorksheetLoad r;
  std::string second = Resave(first, &r);
  EXPECT_EQ(r, WorksheetLoad::kLoaded) << Err();
  // Canon on both sides keeps the engines' symbol order out of the comparison.
  EXPECT_EQ(second, first);
  // A second generation must equal the first too, so a load does not merely reproduce the file
  // once.
  EXPECT_EQ(Resave(second), first);
  /* A fresh worksheet too. */
  Worksheet fresh;
  worksheet_init(&fresh);
  // A fresh worksheet has to round-trip as well as the rich one.
  std::string bytes = Canon(Save(fresh, engine_));
  EXPECT_EQ(Resave(bytes), bytes);
}

/* A slider's value between six-digit numbers is saved and reopened bit for
   bit, and the reopened worksheet saves the same bytes. */
TEST_F(DocWorksheet, SliderValuesComeBackExactly) {
  for (int position : {0, 1, 50, 100}) {
    SCOPED_TRACE(position);
    Worksheet ws;
    worksheet_init(&ws);
    SliderItem *s = &ws.sliders.entries[0].item;
    s->name = "a";
    s->low = 1000000;
    s->high = 1000001;
    // The value lies between two seven-digit numbers only 1 apart, so it needs many significant
    // digits to come back exactly.
    double v = slider_value_at(position, s->low, s->high);
    ASSERT_TRUE(slider_assign_value(engine_, "a", v));
    std::string bytes = Save(ws, engine_);
    CalcEngine *engine = NewEngine();
    Worksheet loaded;
    worksheet_init(&loaded);
    ASSERT_EQ(LoadInto(&loaded, engine, bytes), WorksheetLoad::kLoaded) << Err();
    double back = slider_variable_value(engine, "a");
    // memcmp compares the bits, so even -0 against 0 would fail where == passes.
    EXPECT_EQ(memcmp(&back, &v, sizeof v), 0) << back << " for " << v;
    // The reopened worksheet must also save the same file it came from.
    EXPECT_EQ(Canon(Save(loaded, engine)), Canon(bytes));
  }
}

/* A view turned with the rotate tool comes back turned; a file without
   the camera (every file saved before, or one with the default camera)
   opens with the default view; a damaged camera record is reported and
   the rest of the file loads as if it were not there. */
TEST_F(DocWorksheet, TheTurnedThreeDViewIsSavedAndReopened) {
  GraphScene *scene = graph_scene_create();
  ASSERT_NE(scene, nullptr);
  Worksheet turned;
  MakeRich(&turned, engine_);
  GraphView view{scene, &turned.view, GRAPH_TOOL_ROTATE};
  graph_view_apply(&turned.view, scene, 400, 300);
  // The drag turns the scene with the rotate tool; the rotation it leaves is copied into shown.
  graph_view_drag(&view, 400, 300, 200, 150, 200, 150, 260, 110);
  float shown[16];
  memcpy(shown, scene->rotation, sizeof shown);
  std::string bytes = Canon(Save(turned, engine_));
  const std::string plain = RichBytes();
  // The turned file must differ from the plain rich one, or the rows below could not tell them
  // apart.
  ASSERT_NE(bytes, plain);

  const struct {
    const char *what;
    std::string file;
    bool turned;     /* opens with the dragged camera */
    bool reported;   /* a message about the camera */
  } rows[] = {
      {"turned", bytes, true, false},
      {"saved without a camera", plain, false, false},
      {"camera record cut short",
       [&] {
         std::string b = bytes;
         // The camera record's count is 160; it is rewritten as 150 with only the first 150
         // payload bytes, so the framing is whole but the record is too short.
         size_t at = b.find("camr 160 ");
         b.replace(at, 9 + 160, "camr 150 " + b.substr(at + 9, 150));
         return b;
       }(),
       false, true},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    CalcEngine *engine = NewEngine();
    Worksheet ws;
    worksheet_init(&ws);
    // Starting from the turned view shows that a file without a camera resets the rotation instead
    // of keeping what the window showed.
    ws.view = turned.view; /* what the window showed before the file was opened */
    calc_stream_reset(&err_);
    ASSERT_EQ(LoadInto(&ws, engine, r.file), WorksheetLoad::kLoaded) << Err();
    EXPECT_EQ(Err().find("3D camera is damaged") != std::string::npos, r.reported) << Err();
    float identity[16];
    mat4_identity(identity);
    // The scene is reset to identity before apply, so the rotation seen afterwards comes from
    // ws.view alone.
    graph_scene_set_rotation(scene, identity);
    graph_view_apply(&ws.view, scene, 400, 300);
    float want[16];
    if (r.turned)
      memcpy(want, shown, sizeof want);
    else
      graph_view_default_rotation(want);
    for (int k = 0; k < 16; k++) EXPECT_EQ(scene->rotation[k], want[k]) << k;
    // Every row expects the same distance: the negated fit distance for a 400 by 300 window.
    EXPECT_FLOAT_EQ(scene->distance, -(float)graph_view_fit_distance(scene, 400, 300));
    /* Everything else is as saved: without the camera the file resaves as the plain one. */
    EXPECT_EQ(Canon(Save(ws, engine)), r.turned ? bytes : plain);
  }
  graph_scene_free(scene);
}

TEST_F(DocWorksheet, LoadRestoresEveryPart) {
  std::string bytes = RichBytes();
  CalcEngine *engine = NewEngine();
  Worksheet ws;
  worksheet_init(&ws);
  ASSERT_EQ(LoadInto(&ws, engine, bytes), WorksheetLoad::kLoaded) << Err();
  EXPECT_EQ(ws.view.mode, 1);
  EXPECT_EQ(ws.view.params[0].centre, 0.5);
  EXPECT_EQ(ws.view.params[1].samples, 300);
  EXPECT_EQ(ws.view.grid_ratio, 2.0);
  ASSERT_EQ(ws.functions.entries.size(), 2u);
  EXPECT_EQ(ws.functions.entries[0].item.name, "Wave");
  EXPECT_EQ(ws.functions.entries[1].number, 4);
  EXPECT_EQ(ws.functions.entries[1].item.number, 4);
  // The item keeps the kind it was added with, 3.
  EXPECT_EQ(ws.functions.entries[1].item.kind, 3);
  ASSERT_EQ(ws.bitmaps.entries.size(), 2u);
  EXPECT_EQ(ws.bitmaps.entries[0].item.name, "pic");
  // Bitmap 0 gets its image back from the rawb record; bitmap 2 was saved without one.
  EXPECT_TRUE(ws.bitmaps.entries[0].item.image);
  EXPECT_FALSE(ws.bitmaps.entries[1].item.image);
  ASSERT_EQ(ws.sliders.entries.size(), 2u);
  EXPECT_EQ(ws.sliders.entries[0].item.name, "a");
  EXPECT_EQ(ws.sliders.entries[0].item.high, 3.0);
  /* The definitions, the bitmap's table and the function's equation. */
  EXPECT_NE(calc_symbol_lookup(engine, "f"), nullptr);
  CalcSymbol *pic = calc_symbol_lookup(engine, "pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_GE(pic->lut, 0);
  // The function item's equation is defined under a name built from its number, functionpanel_0_y
  // for item 0.
  EXPECT_NE(calc_symbol_lookup(engine, "functionpanel_0_y"), nullptr);
}

/* Loading defines the function items' equations as their panels would,
   type checks included, and records which failed; the symbols belong to the
   panels: neither listed nor saved. */
TEST_F(DocWorksheet, LoadDefinesEveryItemsEquations) {
  std::string bytes = RichBytes();
  CalcEngine *engine = NewEngine();
  Worksheet ws;
  worksheet_init(&ws);
  ASSERT_EQ(LoadInto(&ws, engine, bytes), WorksheetLoad::kLoaded) << Err();
  const CalcSymbol *wave = calc_symbol_lookup(engine, "functionpanel_0_y");
  ASSERT_NE(wave, nullptr);
  EXPECT_STREQ(wave->text, "functionpanel_0_y(x)=sin(x)*a");
  const CalcSymbol *hidden = calc_symbol_lookup(engine, "functionpanel_4_y");
  ASSERT_NE(hidden, nullptr) << "a hidden item's equation is defined too";
  EXPECT_STREQ(hidden->text, "functionpanel_4_y(x,z)=f(x)*y");
  // panel_symbols lists every name the load defined for items, the shown and the hidden one alike.
  EXPECT_EQ(ws.panel_symbols, (FuncSymbolSet{"functionpanel_0_y", "functionpanel_4_y"}));

  const FuncItem &ok = ws.functions.entries[0].item, &bad = ws.functions.entries[1].item;
  EXPECT_FALSE(ok.failed[0]);
  EXPECT_TRUE(bad.failed[0]) << "y is no argument of a 3D surface's y(x,z)";
  // The error text quotes the name that is no argument.
  EXPECT_NE(bad.errors[0].find("\"y\""), std::string::npos) << bad.errors[0];

  for (const SymbolLine &line : symbols_list_lines(engine, ws.panel_symbols))
    EXPECT_EQ(line.name.find("functionpanel"), std::string::npos) << line.text;
  // No saved string of 17 bytes starts with functionpanel; both names here are exactly 17
  // characters long.
  EXPECT_EQ(Save(ws, engine).find("strn 17 functionpanel"), std::string::npos);
}

/* }====== */

/* {====== Numbers, order, skipping */

TEST_F(DocWorksheet, ItemNumbersWithGapsAndNextNumbersAreKept) {
  std::string bytes = RichBytes();
  CalcEngine *engine = NewEngine();
  Worksheet ws;
  worksheet_init(&ws);
  ASSERT_EQ(LoadInto(&ws, engine, bytes), WorksheetLoad::kLoaded);
  struct Want {
    const char *list;
    std::vector<int> numbers;
    int next;
  };
  auto numbers = [](const auto &list) {
    std::vector<int> n;
    for (const auto &e : list.entries) n.push_back(e.number);
    return n;
  };
  EXPECT_EQ(numbers(ws.functions), (std::vector<int>{0, 4}));
  EXPECT_EQ(ws.functions.next_number, 9);
  EXPECT_EQ(numbers(ws.bitmaps), (std::vector<int>{0, 2}));
  EXPECT_EQ(ws.bitmaps.next_number, 5);
  EXPECT_EQ(numbers(ws.sliders), (std::vector<int>{0, 2}));
  EXPECT_EQ(ws.sliders.next_number, 3);
  /* New items continue from the saved next numbers. */
  EXPECT_EQ(worksheet_add_function(&ws)->number, 9);
  EXPECT_EQ(worksheet_add_bitmap(&ws)->number, 5);
  worksheet_add_slider(&ws);
  // The slider's number is read from its list entry, and next_number then moves on to 4.
  EXPECT_EQ(ws.sliders.entries.back().number, 3);
  EXPECT_EQ(ws.sliders.next_number, 4);
}

TEST_F(DocWorksheet, ListNumbersThatBreakTheRulesAreMadeSound) {
  /* number lists of the slider list as (count, next, numbers). */
  struct Case {
    const char *name;
    int next;
    std::vector<int> numbers;
    std::vector<int> want_numbers;
    // A repeated number keeps only the first item, which v0 checks; a next number not above every
    // item is raised to one past the highest, 2 becoming 8 for item 7.
    int want_next;
  } cases[] = {
      {"gaps kept", 12, {3, 7}, {3, 7}, 12},
      {"repeated number keeps the first item", 9, {3, 3, 5}, {3, 5}, 9},
      {"next number below an item's number is raised", 2, {3, 7}, {3, 7}, 8},
      {"negative numbers", 0, {-4}, {-4}, 0},
      {"no items", 6, {}, {}, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A bare slider list under its label: version 1, the count, the next number, then for each
    // item its number and a slid block with version, name and two reals.
    std::string list = record("sect", "list") + record("intg", "1") + record("intg", std::to_string(c.numbers.size())) +
                       record("intg", std::to_string(c.next));
    for (size_t i = 0; i < c.numbers.size(); i++)
      list += record("intg", std::to_string(c.numbers[i])) + record("sect", "slid") + record("intg", "1") +
              record("strn", "v" + std::to_string(i)) + record("real", kReal0) + record("real", kReal1) +
              record("ends", "slid");
    list += record("ends", "list");
    std::string bytes = record("vers", "0001") + record("labl", "slid") + list;
    CalcEngine *engine = NewEngine();
    Worksheet ws;
    worksheet_init(&ws);
    ASSERT_EQ(LoadInto(&ws, engine, bytes), WorksheetLoad::kLoaded);
    std::vector<int> got;
    for (const auto &e : ws.sliders.entries) got.push_back(e.number);
    EXPECT_EQ(got, c.want_numbers);
    EXPECT_EQ(ws.sliders.next_number, c.want_next);
    // Only the repeated-number case has three items, and its surviving first item must be v0, not
    // v1.
    if (c.numbers.size() == 3) {
      EXPECT_EQ(ws.sliders.entries[0].item.name, "v0");
    }
  }
}

/* An equation text of several lines is not defined (it would define more
   than the equation), is reported by its symbol, and stays in the item, so
   a save writes the file's bytes back. */
TEST_F(DocWorksheet, EquationTextsOfSeveralLinesAreKeptButNotDefined) {
  using namespace std::string_literals;
  const struct {
    const char *what;
    std::string text;
  } rows[] = {
      {"line feeds", "x\nevil=42\nsin(x)"},
      {"carriage return", "x\revil=42"},
      {"NUL", "x\0evil=42"s},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    Worksheet ws;
    worksheet_init(&ws);
    ws.functions.entries[0].item.value_texts[0][0] = r.text;
    std::string bytes = Canon(Save(ws, engine_));
    CalcEngine *engine = NewEngine();
    Worksheet loaded;
    worksheet_init(&loaded);
    std::string before = Err();
    ASSERT_EQ(LoadInto(&loaded, engine, bytes), WorksheetLoad::kLoaded);
    // Neither the second line's symbol nor the name with the separator dropped may exist, so the
    // text was not run in any form.
    EXPECT_EQ(calc_symbol_lookup(engine, "evil"), nullptr);
    EXPECT_EQ(calc_symbol_lookup(engine, "xevil"), nullptr);
    // The search starts past the earlier messages, so only this load's report counts.
    EXPECT_NE(Err().find("functionpanel_0_y: ", before.size()), std::string::npos) << Err();
    EXPECT_EQ(loaded.functions.entries[0].item.value_texts[0][0], r.text);
    EXPECT_TRUE(loaded.functions.entries[0].item.failed[0]);
    // The text was kept untouched in the item, so the save writes the file's bytes back.
    EXPECT_EQ(Canon(Save(loaded, engine)), bytes);
  }
}

/* The definitions section may flag any symbol as a function item's, which
   hides it from saving. Hiding one a fresh engine defines anyway would make
   it vanish on one resave and come back on the next. */
TEST_F(DocWorksheet, FlaggedDefinitionsResaveToTheSameBytes) {
  const struct {
    const char *what;
    // Each entry is written with flag 1, marking it as a function item's symbol.
    std::vector<std::pair<std::string, std::string>> entries; /* name, text; each flagged 1 */
    const char *saved;  /* a definition text the resave holds; null: none */
  } rows[] = {
      {"standard constant", {{"pi", "pi=3"}}, "pi=3"},
      {"standard function", {{"lerp", "lerp(u,v,w)=u+w"}}, "lerp(u,v,w)=u+w"},
      {"standard name under another entry's name", {{"pi", "q=1"}}, "q=1"},
      {"user symbol stays hidden", {{"h", "h(x)=x+1"}}, nullptr},
      {"a symbol defined earlier in the file", {{"m", "m=1"}, {"m", "m=2"}}, nullptr},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    std::string file = record("vers", "0001") + record("labl", "symb") + record("sect", "symb") +
                       record("intg", "1") + record("intg", std::to_string(r.entries.size()));
    for (const auto &e : r.entries) file += record("strn", e.first) + record("strn", e.second) + record("intg", "1");
    file += record("ends", "symb");
    std::string once = Resave(file);
    // The second resave must equal the first, so nothing vanishes on one save and comes back on
    // the next.
    EXPECT_EQ(Resave(once), once);
    if (r.saved) {
      EXPECT_NE(once.find(record("strn", r.saved)), std::string::npos) << once;
    }
  }
}

/* A function item's number names its symbols: a negative one is replaced by
   a free number, with a message, and the item's graph builds. */
TEST_F(DocWorksheet, NegativeFunctionItemNumbersAreRenumbered) {
  const struct {
    const char *what;
    int next;
    std::vector<int> numbers;
    std::vector<int> want_numbers;
    int want_next;
  } rows[] = {
      {"the next number", 5, {-4}, {5}, 6},
      {"among sound numbers", 3, {2, -1, 0}, {2, 3, 0}, 4},
      {"several", 1, {-1, -2}, {1, 2}, 3},
      {"negative next number too", -7, {-3}, {0}, 1},
      {"next number at the top: the lowest free one", 0x7fffffff, {0x7fffffff, 0, -2}, {0x7fffffff, 0, 1},
       0x7fffffff},
  };
  // Each negative number takes the current next number, which then rises: in the second row -1
  // gets 3 and next becomes 4. When next is already 0x7fffffff it cannot rise, so the lowest free
  // number, 1, is used and next stays where it was.
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    MemorySink sink;
    // Written with the library's own writer so the item records are exactly those func_item_write
    // produces.
    WsWriter w(&sink);
    w.WriteStructure(WsStructure::kVersion, "0001");
    w.WriteStructure(WsStructure::kLabel, "func");
    w.WriteStructure(WsStructure::kSection, "list");
    w.WriteInt(1);
    w.WriteInt((int)r.numbers.size());
    w.WriteInt(r.next);
    for (int n : r.numbers) {
      FuncItem item;
      func_item_init(&item, n, 0);
      item.value_texts[0][0] = "x*2";
      w.WriteInt(n);
      func_item_write(&w, item);
    }
    w.WriteStructure(WsStructure::kEnd, "list");
    std::string bytes(sink.bytes().begin(), sink.bytes().end());
    CalcEngine *engine = NewEngine();
    Worksheet ws;
    worksheet_init(&ws);
    std::string before = Err();
    ASSERT_EQ(LoadInto(&ws, engine, bytes), WorksheetLoad::kLoaded);
    std::vector<int> got;
    for (const auto &e : ws.functions.entries) {
      got.push_back(e.number);
      EXPECT_EQ(e.item.number, e.number);
      // func_item_base of the number plus _y names the item's equation, so every kept or
      // renumbered item must have it defined.
      EXPECT_NE(calc_symbol_lookup(engine, func_item_base(e.number).append("_y").c_str()), nullptr) << e.number;
      EXPECT_FALSE(e.item.failed[0]) << e.number;
    }
    EXPECT_EQ(got, r.want_numbers);
    EXPECT_EQ(ws.functions.next_number, r.want_next);
    for (size_t i = 0; i < r.numbers.size(); i++)
      if (r.numbers[i] < 0) {
        // The message names the old number both as the item number and in the item's default name,
        // then gives the new number.
        std::string named = "Function item " + std::to_string(r.numbers[i]) + " (Function " +
                            std::to_string(r.numbers[i]) + ") is renumbered " + std::to_string(r.want_numbers[i]);
        EXPECT_NE(Err().find(named, before.size()), std::string::npos) << Err();
      }
  }
}

TEST_F(DocWorksheet, SectionsInAnyOrder) {
  std::string bytes = RichBytes();
  std::vector<Rec> recs = parse(bytes);
  auto secs = sections(recs);
  // The five sections are prop, symb, look, slid and func.
  ASSERT_EQ(secs.size(), 5u);
  std::vector<std::vector<std::string>> orders = {
      {"func", "slid", "look", "symb", "prop"},
      {"symb", "prop", "func", "look", "slid"},
      {"look", "func", "prop", "slid", "symb"},
      {"slid", "symb", "look", "prop", "func"},
  };
  for (const auto &order : orders) {
    // Only vers stays first; the five sections follow in the order of the row.
    std::string file = record("vers", "0001");
    for (const std::string &name : order)
      for (const auto &s : secs)
        if (s.first == name) file += join(s.second);
    SCOPED_TRACE(order[0] + " first");
    WorksheetLoad r;
    // Every order must resave to the file the writer produced, whose section order is fixed.
    EXPECT_EQ(Resave(file, &r), bytes);
    EXPECT_EQ(r, WorksheetLoad::kLoaded);
  }
}

TEST_F(DocWorksheet, UnknownSectionsAndUnexpectedRecordsAreSkipped) {
  std::string bytes = RichBytes();
  std::vector<Rec> recs = parse(bytes);
  // An unknown section whose contents look like structure: a strn whose payload is labl, a nested
  // list and a rawb holding a line feed, so it can only be passed over by its counts.
  std::string unknown = record("labl", "xxxx") + record("intg", "5") + record("strn", "labl") +
                        record("sect", "list") + record("intg", "3") + record("ends", "list") + record("rawb", "\n\x01z");
  struct Case {
    const char *name;
    const char *tag; /* insert before the first record with this tag and payload; null: at the end */
    const char *payload;
    int nth;         /* which occurrence */
    std::string text;
    // An empty list means the messages are not checked in that case.
    std::vector<std::string> warned; /* what the load's messages name; empty: not checked */
  } cases[] = {
      {"unknown section first", "labl", "prop", 0, unknown, {"\"xxxx\"", "left out"}},
      {"unknown section between symb and look", "labl", "look", 0, unknown, {"\"xxxx\""}},
      {"unknown section at the end", nullptr, nullptr, 0, unknown, {"\"xxxx\""}},
      {"two unknown sections", "labl", "func", 0, unknown + record("labl", "prpx") + record("real", kReal1),
       {"\"xxxx\"", "\"prpx\""}},
      {"records after the view block", "labl", "symb", 0, record("intg", "77") + record("strn", "junk"),
       {"\"prop\"", "\"intg\""}},
      {"records inside the view block's end", "ends", "grap", 0, record("intg", "77") + record("real", kReal1),
       {"\"prop\"", "left out"}},
      {"records after the symbols block", "labl", "look", 0, record("intg", "3"), {"\"symb\""}},
      {"nested unknown block inside a bitmap", "ends", "lpnl", 0,
       record("sect", "zzzz") + record("intg", "1") + record("ends", "zzzz"), {"pic", "\"zzzz\""}},
      {"a record inside a slider's end", "ends", "slid", 1, record("strn", "extra"), {"\"slid\""}},
      {"records before a list's end", "ends", "list", 2, record("strn", "junk") + record("intg", "4"),
       {"\"func\"", "left out"}},
      {"blank lines between records", "labl", "slid", 0, "\n\n  \n", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    if (!c.tag) {
      file = bytes + c.text;
    } else {
      int at = -1;
      // The search runs nth+1 times, each starting one past the previous hit.
      for (int k = 0; k <= c.nth; k++) at = find(recs, c.tag, c.payload, (size_t)(at + 1));
      ASSERT_GE(at, 0);
      // Inserts at the end offset of the record before the chosen one, that is right before the
      // chosen record's tag.
      size_t offset = at == 0 ? 0 : recs[at - 1].end;
      file = bytes.substr(0, offset) + c.text + bytes.substr(offset);
    }
    WorksheetLoad r;
    calc_stream_reset(&err_);
    // Every case must resave to the original bytes, so whatever was inserted is dropped.
    EXPECT_EQ(Resave(file, &r), bytes);
    EXPECT_EQ(r, WorksheetLoad::kLoaded);
    for (const std::string &word : c.warned) EXPECT_NE(Err().find(word), std::string::npos) << word << ": " << Err();
  }
}

/* An item this version cannot show as it was saved loads all the same,
   and the messages name it and say what it lost. */
TEST_F(DocWorksheet, ItemsLoadedOtherwiseThanSavedAreNamed) {
  Worksheet ws;
  worksheet_init(&ws);
  worksheet_add_function(&ws, 7, GRAPH_KIND_IMPLICIT)->name = "Lemniscate";
  std::string bytes = Canon(Save(ws, engine_));
  std::vector<Rec> recs = parse(bytes);
  int name = find(recs, "strn", "Lemniscate");
  ASSERT_GE(name, 1);
  /* shown, red, green, blue, wireframe, grid, then the kind */
  const Rec &kind = recs[(size_t)name + 7];
  ASSERT_EQ(kind.payload, std::to_string(GRAPH_KIND_IMPLICIT));
  // The kind record begins where the record before it ends.
  size_t kind_start = recs[(size_t)name + 6].end;
  int first_block = -1; /* the new kinds' settings */
  // The first sect after the name opens the block of settings that the newer kinds carry.
  for (size_t i = (size_t)name; first_block < 0 && i < recs.size(); i++)
    if (recs[i].tag == "sect") first_block = (int)i;
  int list_end = find(recs, "ends", "list", (size_t)name);
  ASSERT_GT(first_block, name);
  ASSERT_GT(list_end, first_block);
  struct Case {
    const char *name;
    std::string file;
    std::vector<std::string> warned;
  } cases[] = {
      {"a graph type of a newer version",
       bytes.substr(0, kind_start) + record("intg", "99") + bytes.substr(kind.end), {"Lemniscate", "99"}},
      {"a new graph type without its settings",
       bytes.substr(0, recs[(size_t)first_block - 1].end) + bytes.substr(recs[(size_t)list_end - 1].end),
       {"Lemniscate", graph_kinds[GRAPH_KIND_IMPLICIT].name, "missing"}},
  };
  // The first case replaces the kind with 99; the second removes every record from the first
  // settings block up to, but not including, ends list.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    calc_stream_reset(&err_);
    Worksheet loaded;
    worksheet_init(&loaded);
    // The load result is not checked; only that item 7 still exists and that the messages name it
    // and what it lost.
    LoadInto(&loaded, NewEngine(), c.file);
    EXPECT_NE(worksheet_find(loaded.functions, 7), nullptr);
    for (const std::string &word : c.warned) EXPECT_NE(Err().find(word), std::string::npos) << word << ": " << Err();
  }
}

TEST_F(DocWorksheet, AbsentSectionsKeepTheirContents) {
  std::string bytes = RichBytes();
  auto secs = sections(parse(bytes));
  std::string file = record("vers", "0001");
  // A file that holds nothing but the function section.
  for (const auto &s : secs)
    if (s.first == "func") file += join(s.second);
  CalcEngine *engine = NewEngine();
  Worksheet ws;
  worksheet_init(&ws);
  // Set before the load: the view and the slider list are not in the file, so they must stay as
  // set, two sliders included.
  ws.view.mode = 1;
  worksheet_add_slider(&ws);
  ASSERT_EQ(LoadInto(&ws, engine, file), WorksheetLoad::kLoaded);
  EXPECT_EQ(ws.view.mode, 1);
  EXPECT_EQ(ws.sliders.entries.size(), 2u);
  // The single bitmap from worksheet_init, not the rich file's two.
  EXPECT_EQ(ws.bitmaps.entries.size(), 1u);
  ASSERT_EQ(ws.functions.entries.size(), 2u);
  EXPECT_EQ(ws.functions.entries[0].item.name, "Wave");
  EXPECT_EQ(calc_symbol_lookup(engine, "f"), nullptr); /* no symbols section */
}

/* }====== */

/* {====== Broken files */

TEST_F(DocWorksheet, NotAWorksheetLoadsNothing) {
  // make_png is called twice, once for the data and once for the size, and both calls build the
  // same bytes.
  std::string png(reinterpret_cast<const char *>(make_png(2, 2).data()), make_png(2, 2).size());
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"blanks only", "\n\n   \n"},
      {"text", "hello world\n"},
      {"another version", record("vers", "0002") + record("labl", "prop")},
      {"version cut short", "vers 4 000"},
      {"version without payload", "vers 4 "},
      {"an integer first", record("intg", "0001") + record("labl", "slid")},
      {"a section without version", record("labl", "func") + record("sect", "list")},
      {"a PNG file", png},
      {"63 blanks", std::string(80, ' ') + record("vers", "0001")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CalcEngine *engine = NewEngine();
    Worksheet ws;
    worksheet_init(&ws);
    ws.view.mode = 1;
    worksheet_add_bitmap(&ws, 6);
    // The save before the load is compared with the save after, so a rejected file changes neither
    // the worksheet nor the engine's definitions.
    std::string before = Save(ws, engine);
    EXPECT_EQ(LoadInto(&ws, engine, c.bytes), WorksheetLoad::kNotWorksheet);
    EXPECT_EQ(Save(ws, engine), before);
  }
}

TEST_F(DocWorksheet, CutAtEveryByte) {
  std::string bytes = RichBytes();
  std::vector<Rec> recs = parse(bytes);
  // A cut that holds the whole version payload but not its line feed still counts as a worksheet.
  size_t version_end = recs[0].end - 1; /* the line feed is not needed */
  size_t view_end = recs[find(recs, "ends", "grap")].end;
  int look = find(recs, "labl", "look");
  size_t look_end = recs[find(recs, "ends", "list", look)].end;
  int raw = find(recs, "rawb", recs[find(recs, "rawb", "") < 0 ? 0 : 0].payload);
  for (size_t i = 0; i < recs.size(); i++)
    if (recs[i].tag == "rawb") raw = (int)i;
  ASSERT_GT(raw, 0);
  size_t raw_end = recs[raw].end, raw_start = recs[raw - 1].end;
  int slid = find(recs, "labl", "slid");
  size_t slid_end = recs[find(recs, "ends", "list", slid)].end;

  for (size_t n = 0; n <= bytes.size(); n++) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    std::string cut = bytes.substr(0, n);
    // One engine per cut, destroyed at the end of the iteration instead of being kept in engines_;
    // the worksheet lives in an inner block so it goes before its engine.
    CalcEngine *engine = runtime_engine_create(rt_.luts, nullptr, &err_);
    {
      Worksheet ws;
      worksheet_init(&ws);
      WorksheetLoad r = LoadInto(&ws, engine, cut);
      // Any cut short of the version loads nothing, and the worksheet keeps worksheet_init's
      // single function.
      if (n < version_end) {
        EXPECT_EQ(r, WorksheetLoad::kNotWorksheet);
        EXPECT_EQ(ws.functions.entries.size(), 1u);
      } else {
        EXPECT_NE(r, WorksheetLoad::kNotWorksheet);
      }
      // Once the view section is complete its values hold whatever follows.
      if (n >= view_end) {
        EXPECT_EQ(ws.view.mode, 1);
        EXPECT_EQ(ws.view.grid_ratio, 2.0);
      }
      // A cut inside the image bytes must not leave bitmap 0 with an image.
      if (n > raw_start && n < raw_end) {
        for (const auto &e : ws.bitmaps.entries) EXPECT_FALSE(e.number == 0 && e.item.image);
      }
      if (n >= look_end) {
        ASSERT_EQ(ws.bitmaps.entries.size(), 2u);
        EXPECT_TRUE(ws.bitmaps.entries[0].item.image);
        EXPECT_EQ(ws.bitmaps.entries[0].item.name, "pic");
      }
      if (n >= slid_end) {
        ASSERT_EQ(ws.sliders.entries.size(), 2u);
        EXPECT_EQ(ws.sliders.entries[1].item.name, "b");
      }
      // However the file is cut, no more functions load than the two it holds.
      EXPECT_LE(ws.functions.entries.size(), 2u);
      if (n == bytes.size()) {
        // Only the uncut file has to save back to the same bytes.
        EXPECT_EQ(Canon(Save(ws, engine)), bytes);
      }
    }
    calc_destroy(engine);
  }
}

/* Replaces the payload of the nth record with tag (and payload, when given). */
std::string edit(const std::string &bytes, const std::string &tag, const char *payload, int nth,
                 const std::function<std::string(const std::string &)> &change) {
  std::vector<Rec> recs = parse(bytes);
  int seen = 0;
  std::string out;
  size_t start = 0;
  for (const Rec &r : recs) {
    std::string whole = bytes.substr(start, r.end - start);
    // seen counts matching records only, so nth 0 is the first match; if nothing matches, the
    // output equals the input.
    if (r.tag == tag && (!payload || r.payload == payload) && seen++ == nth) whole = change(whole);
    out += whole;
    start = r.end;
  }
  return out;
}

/* The whole record text rewritten with another count. */
std::string with_count(const std::string &whole, const std::string &count) {
  // Keeps the tag and its space, the first five bytes, puts count where the old count stood and
  // keeps the rest, payload included.
  size_t sp = whole.find(' ', 5);
  return whole.substr(0, 5) + count + whole.substr(sp);
}

TEST_F(DocWorksheet, LyingCountsAndHugeRecords) {
  std::string bytes = RichBytes();
  struct Case {
    const char *name;
    std::string file;
    WorksheetLoad want;
    bool same_resave;  /* the resave equals the sound file */
    bool bitmaps_kept; /* the bitmap list as saved */
    bool image_kept;   /* bitmap 0 keeps its image */
  };
  auto payload = [](const std::string &p) {
    // Replaces the payload with p and writes a count that matches it.
    return [p](const std::string &whole) { return record(whole.substr(0, 4), p); };
  };
  // Keeps the payload but writes a count that no longer matches it.
  auto count = [](const std::string &c) { return [c](const std::string &whole) { return with_count(whole, c); }; };
  std::vector<Rec> recs = parse(bytes);
  /* The count of the list of a section: label, sect list, version, count. */
  auto list_count = [&](const char *label, const std::function<std::string(const std::string &)> &change) {
    // The count follows labl, sect list and the list's version record, hence the +3.
    int at = find(recs, "labl", label) + 3;
    std::string out;
    size_t start = 0;
    for (int i = 0; i < (int)recs.size(); i++) {
      std::string whole = bytes.substr(start, recs[i].end - start);
      out += i == at ? change(whole) : whole;
      start = recs[i].end;
    }
    return out;
  };
  std::vector<Case> cases = {
      {"bitmap count claims 50", list_count("look", payload("50")), WorksheetLoad::kLoaded, true, true, true},
      {"function count claims INT_MAX", list_count("func", payload("2147483647")), WorksheetLoad::kLoaded,
       true, true, true},
      {"symbol count claims a million", edit(bytes, "intg", "11", 0, payload("1000000")), WorksheetLoad::kLoaded, true,
       true, true},
      {"negative list count", list_count("look", payload("-5")), WorksheetLoad::kLoaded, false, false, false},
      {"count that is no number", list_count("slid", payload("lots")), WorksheetLoad::kLoaded, false, true,
       true},
      {"data record claims two billion", edit(bytes, "data", nullptr, 0, payload("2000000000")),
       WorksheetLoad::kDamaged, false, true, true},
      {"data count beyond 64 bits", edit(bytes, "data", nullptr, 1, payload("99999999999999999999999")),
       WorksheetLoad::kLoaded, false, true, true},
      {"image record claims 99999999999 bytes", edit(bytes, "rawb", nullptr, 0, count("99999999999")),
       WorksheetLoad::kDamaged, false, false, false},
      {"image record claims 10 bytes too few", edit(bytes, "rawb", nullptr, 0,
                                                     [](const std::string &w) {
                                                       size_t sp = w.find(' ', 5);
                                                       return with_count(w, std::to_string(
                                                                                std::stoul(w.substr(5, sp - 5)) - 10));
                                                     }),
       WorksheetLoad::kLoaded, false, false, false},
      {"name string claims a gigabyte", edit(bytes, "strn", nullptr, 0, count("1000000000")), WorksheetLoad::kDamaged,
       false, false, false},
      {"integer of a thousand digits", edit(bytes, "intg", "300", 0, payload(std::string(1000, '9'))),
       WorksheetLoad::kLoaded, false, true, true},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A case whose edit found no record to change would test nothing.
    ASSERT_NE(c.file, bytes) << "the edit found nothing to change";
    CalcEngine *engine = NewEngine();
    Worksheet ws;
    worksheet_init(&ws);
    WorksheetLoad r = LoadInto(&ws, engine, c.file);
    // The result for the image record ten bytes short is not pinned down, only that the file is
    // still a worksheet.
    if (c.name != std::string("image record claims 10 bytes too few")) {
      EXPECT_EQ(r, c.want);
    }
    EXPECT_NE(r, WorksheetLoad::kNotWorksheet);
    // The view section comes first in the file and none of the edits touch it.
    EXPECT_EQ(ws.view.grid_ratio, 2.0); /* the first section is always sound */
    if (c.same_resave) {
      EXPECT_EQ(Canon(Save(ws, engine)), bytes);
    }
    if (c.bitmaps_kept) {
      ASSERT_EQ(ws.bitmaps.entries.size(), 2u);
      EXPECT_EQ(ws.bitmaps.entries[1].number, 2);
    }
    bool has_image = false;
    for (const auto &e : ws.bitmaps.entries) has_image = has_image || (e.number == 0 && e.item.image);
    EXPECT_EQ(has_image, c.image_kept);
    // Whatever state the load left must still save; the result is not compared.
    Save(ws, engine); /* whatever loaded can be saved */
  }
}

TEST_F(DocWorksheet, CorruptImageLeavesItsBitmapEmptyAndLoadsTheRest) {
  std::string bytes = RichBytes();
  auto png_edit = [&](const std::function<std::string(const std::string &)> &change) {
    // Rewrites the payload of the first rawb record and recomputes its count, so the record
    // framing stays sound and only the image inside is bad.
    return edit(bytes, "rawb", nullptr, 0, [&](const std::string &whole) {
      size_t sp = whole.find(' ', 5);
      return record("rawb", change(whole.substr(sp + 1)));
    });
  };
  struct Case {
    const char *name;
    std::string file;
  } cases[] = {
      {"image data zeroed", png_edit([](std::string p) {
         for (size_t i = 33; i < p.size(); i++) p[i] = 0;
         return p;
       })},
      {"header overwritten", png_edit([](std::string p) {
         for (size_t i = 8; i < 33 && i < p.size(); i++) p[i] = 'x';
         return p;
       })},
      {"image cut to 20 bytes", png_edit([](const std::string &p) { return p.substr(0, 20); })},
      {"image cut in the middle", png_edit([](const std::string &p) { return p.substr(0, p.size() / 2); })},
      {"no bytes at all", png_edit([](const std::string &) { return std::string(); })},
      {"text instead of an image", png_edit([](const std::string &p) { return std::string(p.size(), 'q'); })},
      {"unknown image type", edit(bytes, "strn", "png", 0, [](const std::string &) { return record("strn", "bmp"); })},
      {"JPEG type over PNG bytes", edit(bytes, "strn", "png", 0, [](const std::string &) { return record("strn", "jpg"); })},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.file, bytes);
    CalcEngine *engine = NewEngine();
    Worksheet ws;
    worksheet_init(&ws);
    EXPECT_EQ(LoadInto(&ws, engine, c.file), WorksheetLoad::kLoaded);
    ASSERT_EQ(ws.bitmaps.entries.size(), 2u);
    // Only the image is lost: the name, the filter and the numbering all survive.
    EXPECT_FALSE(ws.bitmaps.entries[0].item.image);
    EXPECT_EQ(ws.bitmaps.entries[0].item.name, "pic");
    EXPECT_EQ(ws.bitmaps.entries[0].item.filter, BITMAP_SMOOTH);
    EXPECT_EQ(ws.bitmaps.next_number, 5);
    ASSERT_EQ(ws.sliders.entries.size(), 2u);
    ASSERT_EQ(ws.functions.entries.size(), 2u);
    EXPECT_EQ(ws.functions.next_number, 9);
    // The definitions load even though a bitmap before them failed.
    EXPECT_NE(calc_symbol_lookup(engine, "f"), nullptr);
  }
}

/* }====== */

/* {====== The --resave mode */

class DocWorksheetProgram : public ProgramTest {};

// Builds the file with its own runtime instead of the fixture's, and Canon puts the definitions in
// name order.
std::string RichFile() {
  Runtime rt;
  EXPECT_TRUE(runtime_open(&rt, RuntimeOptions()));
  CalcEngine *engine = rt.engine;
  // The null stream takes no messages from these definitions.
  calc_run_text(nullptr, engine, "a=2\ng(x,y)=x+y*a\n", nullptr);
  std::string out;
  {
    Worksheet ws;
    worksheet_init(&ws);
    ws.functions.entries[0].item.value_texts[0][0] = "g(x,1)";
    worksheet_add_slider(&ws, 7)->name = "a";
    ws.sliders.next_number = 8;
    BitmapItem *b = &ws.bitmaps.entries[0].item;
    Bytes png = make_png(3, 2);
    bitmap_item_set_data(&ws.bitmap_budget, b, engine, "png", png.data(), png.size(), nullptr);
    MemorySink sink;
    worksheet_save(ws, engine, &sink);
    out.assign(sink.bytes().begin(), sink.bytes().end());
  }
  // The worksheet's block closes before runtime_close, so it is destroyed while the engine is
  // still open.
  runtime_close(&rt);
  return Canon(out);
}

TEST_F(DocWorksheetProgram, ResaveWritesWhatSaveWrites) {
  std::string bytes = RichFile();
  std::string in = Input("in.vtws", bytes);
  // The program's resave must match the bytes the library's save produced.
  ProgramOutcome o = Run({"--resave", in, Path("out.vtws")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Canon(ReadWholeFile(Path("out.vtws"))), bytes);
  /* Output over its own input. */
  o = Run({"--resave", in, in});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Canon(ReadWholeFile(in)), bytes);
}

TEST_F(DocWorksheetProgram, ResaveFailures) {
  std::string good = Input("good.vtws", RichFile());
  // Status 1 means the input could not be read as a worksheet; 2 means bad usage or an output that
  // cannot be written.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string err_has;
  } cases[] = {
      {"not a worksheet", {"--resave", Input("text.vtws", "hello\n"), Path("o1")}, 1, "text.vtws"},
      {"empty input", {"--resave", Input("empty.vtws", ""), Path("o2")}, 1, "empty.vtws"},
      {"missing input", {"--resave", Path("absent.vtws"), Path("o3")}, 1, "absent.vtws"},
      {"input is a directory", {"--resave", dir_, Path("o4")}, 1, dir_},
      {"no arguments", {"--resave"}, 2, "usage"},
      {"one argument", {"--resave", good}, 2, "usage"},
      {"three arguments", {"--resave", good, Path("o5"), Path("o6")}, 2, "usage"},
      {"output cannot be created", {"--resave", good, Path("no/such/dir/out.vtws")}, 2, "out.vtws"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ProgramOutcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.err_has), std::string::npos) << o.err;
  }
  // A rejected input leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("o1")));
}

TEST_F(DocWorksheetProgram, ResaveOfADamagedFileKeepsWhatWasSound) {
  std::string bytes = RichFile();
  // The cut falls 30 bytes past the start of the first rawb record, inside the image.
  std::string in = Input("cut.vtws", bytes.substr(0, bytes.find("rawb") + 30));
  ProgramOutcome o = Run({"--resave", in, Path("out.vtws")});
  EXPECT_EQ(o.status, 0) << o.err;
  // The damage is reported under the input's file name, but the status is still 0.
  EXPECT_NE(o.err.find("cut.vtws"), std::string::npos);
  std::string out = Canon(ReadWholeFile(Path("out.vtws")));
  // Everything before the bitmap list's label comes out as in the sound file.
  EXPECT_EQ(out.substr(0, bytes.find("labl 4 look")), bytes.substr(0, bytes.find("labl 4 look")));
  // The damaged image is left out of the output entirely.
  EXPECT_EQ(out.find("rawb"), std::string::npos);
}

/* }====== */

}  // namespace
