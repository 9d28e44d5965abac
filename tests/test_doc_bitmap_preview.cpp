/* What the bitmap and slider panels compute without a widget: the preview
   (its width, the source pixel of each preview pixel, its colours), the
   type text of a file name, reading a file, moving a bitmap's name past
   names held by other tables, and a slider's range texts and variable
   values. */
#include "doc/bitmap_item.h"
#include "test_luts.h"
#include "doc/slider_item.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_session.h"
#include "png_write.h"

namespace {

typedef std::vector<unsigned char> Bytes;

/* {====== Preview */

TEST(DocBitmapPreview, WidthKeepsTheAspectWithinLimits) {
  struct Row {
    int width, height; /* the image */
    int preview;       /* its preview width */
  } rows[] = {
      {160, 40, 320}, {40, 160, 20},    {1, 1, 80},     {3, 2, 120},
      {2, 3, 53},     /* 53.33 rounds down */
      {1, 96, 1},     /* 0.833 rounds up */
      {1, 160, 1},    /* exactly 0.5 rounds up */
      {1, 161, 1},    /* would round to 0: one column */
      {1, 16384, 1},  {16384, 1, BITMAP_PREVIEW_MAX_WIDTH}, {52, 1, 4096}, {51, 1, 4080},
      {0, 5, 0},      {5, 0, 0},        {-1, 4, 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(bitmap_preview_width(r.width, r.height), r.preview) << r.width << " x " << r.height;
}

TEST(DocBitmapPreview, SourceRowsAndColumns) {
  struct Row {
    int i, source, preview; /* preview index, source side, preview side */
    int expected;
  } rows[] = {
      /* 40 rows shown on 80: each twice. */
      {0, 40, 80, 0}, {1, 40, 80, 0}, {2, 40, 80, 1}, {79, 40, 80, 39},
      /* 160 columns shown on 20: every eighth, from the middle of each run. */
      {0, 160, 20, 4}, {1, 160, 20, 12}, {19, 160, 20, 156},
      /* 3 rows on 80. */
      {0, 3, 80, 0}, {26, 3, 80, 0}, {27, 3, 80, 1}, {53, 3, 80, 2}, {79, 3, 80, 2},
      /* One column shows the middle one. */
      {0, 3, 1, 1}, {0, 161, 1, 80},
      /* Out of range asks stay inside the image. */
      {80, 40, 80, 39}, {-5, 40, 80, 0}, {0, 0, 80, 0}, {0, 5, 0, 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(bitmap_preview_source(r.i, r.source, r.preview), r.expected)
        << "index " << r.i << " of " << r.preview << " over " << r.source;
}

/* An image record over pixels held by the test. */
GraphImage image_of(int width, int height, int format, Bytes *pixels) {
  int bpp = graph_pixel_formats[format].bytes_per_pixel;
  EXPECT_EQ(pixels->size(), (size_t)(width * height * bpp));
  return GraphImage{width, height, width * bpp, bpp, format, pixels->data()};
}

/* The preview pixel (x, y) as r, g, b, a. */
std::vector<int> pixel(const BitmapPreview &p, int x, int y) {
  size_t i = (size_t)y * p.width + x;
  return {p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2], p.alpha[i]};
}

TEST(DocBitmapPreview, PixelsComeFromTheSourceByItsFormat) {
  /* Two columns: red and blue; no alpha. */
  Bytes rgb = {255, 0, 0, 0, 0, 255};
  GraphImage wide = image_of(2, 1, GRAPH_PIXEL_RGB, &rgb);
  /* Two rows of one pixel, stored B, G, R, A: top dark green half
     transparent, bottom white opaque. */
  Bytes bgra = {0, 100, 0, 128, 255, 255, 255, 255};
  GraphImage tall = image_of(1, 2, GRAPH_PIXEL_BGRA, &bgra);
  struct Row {
    const char *what;
    const GraphImage *image;
    int width;
    int x, y;
    std::vector<int> rgba;
  } rows[] = {
      {"wide, left", &wide, 160, 0, 0, {255, 0, 0, 255}},
      {"wide, left edge", &wide, 160, 79, 79, {255, 0, 0, 255}},
      {"wide, right", &wide, 160, 80, 40, {0, 0, 255, 255}},
      {"wide, last", &wide, 160, 159, 79, {0, 0, 255, 255}},
      {"tall, top", &tall, 40, 0, 0, {0, 100, 0, 128}},
      {"tall, top edge", &tall, 40, 39, 39, {0, 100, 0, 128}},
      {"tall, bottom", &tall, 40, 20, 40, {255, 255, 255, 255}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    BitmapPreview p = bitmap_preview(r.image);
    ASSERT_EQ(p.width, r.width);
    ASSERT_EQ(p.height, BITMAP_PREVIEW_SIZE);
    ASSERT_EQ(p.rgb.size(), (size_t)r.width * BITMAP_PREVIEW_SIZE * 3);
    ASSERT_EQ(p.alpha.size(), (size_t)r.width * BITMAP_PREVIEW_SIZE);
    EXPECT_EQ(pixel(p, r.x, r.y), r.rgba);
  }
}

TEST(DocBitmapPreview, NoImageOrNoPixelsGivesNoPreview) {
  EXPECT_EQ(bitmap_preview(nullptr).width, 0);
  GraphImage empty{0, 0, 0, 3, GRAPH_PIXEL_RGB, nullptr};
  BitmapPreview p = bitmap_preview(&empty);
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
  EXPECT_TRUE(p.rgb.empty());
}

/* }====== */

/* {====== Files */

TEST(DocBitmapFile, TypeIsTheLastThreeCharacters) {
  struct Row {
    const char *path, *type;
  } rows[] = {
      {"/tmp/a.png", "png"}, {"photo.jpeg", "peg"}, {"photo.jpg", "jpg"},
      {"X.PNG", "PNG"},      {"ab", "ab"},          {"", ""},
      {"png", "png"},        {"dir.png/file", "ile"},
  };
  for (const Row &r : rows) EXPECT_EQ(bitmap_type_of_path(r.path), r.type) << r.path;
}

class DocBitmapRead : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel_read_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string &f : files_) remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string Write(const std::string &name, const Bytes &bytes) {
    std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    files_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(DocBitmapRead, ReadsWholeFilesAndRefusesWhatIsNoFile) {
  Bytes big(200000);
  for (size_t i = 0; i < big.size(); i++) big[i] = (unsigned char)(i * 7 + i / 300);
  struct Row {
    const char *what;
    std::string path;
    bool ok;
    Bytes bytes;
  } rows[] = {
      {"small", Write("small.png", {1, 2, 3}), true, {1, 2, 3}},
      {"larger than one read", Write("big.png", big), true, big},
      {"empty", Write("empty.png", {}), true, {}},
      {"missing", dir_ + "/missing.png", false, {}},
      {"a directory", dir_, false, {}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Bytes bytes = {9, 9};
    EXPECT_EQ(bitmap_read_file(r.path.c_str(), &bytes), r.ok);
    EXPECT_EQ(bytes, r.bytes);
  }
}

/* }====== */

/* {====== Names shared with other tables */

class DocBitmapRename : public EngineSession {};

TEST_F(DocBitmapRename, PassingThroughAnotherTablesNameLeavesIt) {
  /* img is bound to the session's table. */
  Bytes png;
  ASSERT_TRUE(test_png_encode({{1, 2, 3, 4, 5, 6}}, 2, PNG_COLOR_TYPE_RGB, &png));
  CalcStream err = calc_stream_null();
  BitmapBudget budget;

  /* An item without a table typed through "img". */
  BitmapItem empty;
  bitmap_item_init(&empty, 4);
  for (const char *name : {"i", "im", "img", "im"}) bitmap_item_rename(&empty, engine_, name);
  ASSERT_TRUE(sym("img"));
  EXPECT_EQ(sym("img")->lut, img_) << "a table-less item never unbinds a name";

  /* An item with a table takes "img" over while it is typed, and gives
     back only what it holds. */
  BitmapItem item;
  bitmap_item_init(&item, 5);
  ASSERT_TRUE(bitmap_item_set_data(&budget, &item, engine_, "png", png.data(), png.size(), &err));
  bitmap_item_rename(&item, engine_, "img");
  EXPECT_EQ(sym("img")->lut, item.table);
  bitmap_item_rename(&item, engine_, "pic");
  EXPECT_EQ(sym("img"), nullptr) << "its own binding goes with it";
  EXPECT_EQ(sym("pic")->lut, item.table);

  /* A name bound to another table meanwhile is not the item's to unbind. */
  calc_symbol_bind_lut("pic", engine_, img_);
  bitmap_item_rename(&item, engine_, "other");
  ASSERT_TRUE(sym("pic"));
  EXPECT_EQ(sym("pic")->lut, img_);
  EXPECT_EQ(sym("other")->lut, item.table);
}

/* A name redefined by text releases its table; the id may then serve
   another table, which the first item must leave alone. */
TEST_F(DocBitmapRename, ATableReleasedByARedefinitionIsNoLongerTheItems) {
  Bytes png;
  ASSERT_TRUE(test_png_encode({{1, 2, 3, 4, 5, 6}}, 2, PNG_COLOR_TYPE_RGB, &png));
  CalcStream err = calc_stream_null();
  BitmapBudget budget;
  BitmapItem first, second;
  bitmap_item_init(&first, 5);
  bitmap_item_init(&second, 6);
  ASSERT_TRUE(bitmap_item_set_data(&budget, &first, engine_, "png", png.data(), png.size(), &err));
  const int released = first.table;
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "T5=5\n", nullptr));
  ASSERT_EQ(calc_lut_record(test_luts(), released), nullptr) << "the redefinition released the table";
  ASSERT_TRUE(bitmap_item_set_data(&budget, &second, engine_, "png", png.data(), png.size(), &err));
  ASSERT_EQ(second.table, released) << "the id serves the next table";
  const unsigned flags = calc_lut_record(test_luts(), second.table)->flags;

  first.uv_limits = 1;
  first.filter = 2;
  bitmap_item_apply_flags(first, engine_);
  EXPECT_EQ(calc_lut_record(test_luts(), second.table)->flags, flags) << "the other table's flags stay";
  bitmap_item_rename(&first, engine_, "pic");
  EXPECT_TRUE(!sym("pic") || sym("pic")->lut != second.table) << "the new name is not bound to the other table";
  EXPECT_EQ(first.table, -1);
  EXPECT_EQ(sym("T6")->lut, second.table);
  EXPECT_EQ(sym("T5")->lut, -1);
}

/* }====== */

/* {====== Slider texts and values */

TEST(DocSliderText, RangeTextsShowWholeNumbersWithAPoint) {
  struct Row {
    double value;
    const char *text;
  } rows[] = {
      {0, "0.0"},      {1, "1.0"},          {-2, "-2.0"},         {0.5, "0.5"},    {-0.25, "-0.25"},
      {1e20, "1e+20"}, {2.5e-7, "2.5e-07"}, {123456, "123456.0"}, {1.0 / 3, "0.3333333333333333"},
      {1234567, "1234567.0"}, {1000000.5, "1000000.5"},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(slider_range_text(r.value), r.text) << r.value;
    double back = 0;
    EXPECT_TRUE(slider_parse(r.text, &back)) << r.text;
    EXPECT_EQ(back, r.value) << r.text << " reads back as the range end";
  }
}

class DocSliderValue : public EngineSession {};

TEST_F(DocSliderValue, VariablesGiveTheirRealValueOthersZero) {
  ASSERT_TRUE(run("p=0.1\nq=p*3+1\nv={1,2}\nf(x)=x\nbroken=nosuch+1\n").ok);
  struct Row {
    const char *name;
    double value;
  } rows[] = {
      {"a", 0},       /* a standard variable */
      {"p", 0.1},     /* in double precision */
      {"q", 1.3},     /* computed from another variable */
      {"v", 0},       /* a vector */
      {"f", 0},       /* a function */
      {"lerp", 0},    /* a standard function */
      {"broken", 0},  /* does not compile */
      {"img", 0},     /* a table without a definition */
      {"nosuch", 0},  /* no symbol */
      {"", 0},
  };
  for (const Row &r : rows) EXPECT_DOUBLE_EQ(slider_variable_value(engine_, r.name), r.value) << r.name;
  EXPECT_EQ(slider_variable_value(engine_, "p"), 0.1) << "not rounded to a float";
}

/* }====== */

}  // namespace
