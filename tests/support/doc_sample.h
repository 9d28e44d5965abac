/* A test fixture for the document layer: a run (engine with the standard
   definitions), a worksheet with definitions, functions, a bitmap with an
   image and sliders, a Document over them, a temporary directory and
   helpers that read what the document holds. */
#ifndef VANTREL_TESTS_DOC_SAMPLE_H
#define VANTREL_TESTS_DOC_SAMPLE_H

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/runtime.h"
#include "doc/worksheet.h"
#include "engine/calc.h"
#include "png_write.h"

typedef std::vector<unsigned char> Bytes;

/* A width x height RGB PNG whose pixels depend on seed. */
inline Bytes SamplePng(int width, int height, int seed = 0) {
  std::vector<Bytes> rows((size_t)height, Bytes((size_t)width * 3));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width * 3; x++) rows[y][(size_t)x] = (unsigned char)((x * 40 + y * 7 + seed * 13) % 256);
  Bytes out;
  EXPECT_TRUE(test_png_encode(rows, width, PNG_COLOR_TYPE_RGB, &out)) << "the test could not encode its PNG";
  return out;
}

inline std::string ReadFileText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFileText(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

/* Defines the equations of every function item, as the panels do. */
inline void DefineFunctions(Worksheet *ws, CalcEngine *engine, CalcStream *err) {
  for (auto &e : ws->functions.entries) func_item_define(&e.item, engine, &ws->panel_symbols, err, err);
}

class DocSample : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_stream_buffer_init(&err_);
    ASSERT_TRUE(runtime_open(&rt_, RuntimeOptions()));
    engine_ = rt_.engine;
    char pattern[] = "/tmp/vantrel_doc_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    worksheet_init(&ws_);
    document_attach(&doc_, &ws_, engine_);
  }
  void TearDown() override {
    ws_ = Worksheet();
    runtime_close(&rt_);
    calc_stream_buffer_free(&err_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  /* Fills the worksheet with something in every part: definitions a and
     f, functions 0 (y = sin(x)*a) and 4 (a 3D height surface using f), a bitmap
     "pic" with a png_side x png_side image, bitmap 2 without one, sliders
     over a and b, a changed view. The document then starts anew from it. */
  void MakeSample(int png_side = 4) {
    ASSERT_TRUE(calc_run_text(nullptr, engine_, "a=2\nb=0.5\nf(x)=x*a+1\n", &err_));
    ws_.view.mode = 1;
    ws_.view.params[0].centre = 0.5;
    FuncItem *f0 = &ws_.functions.entries[0].item;
    f0->name = "Wave";
    f0->value_texts[0][0] = "sin(x)*a";
    FuncItem *f4 = worksheet_add_function(&ws_, 4, 3);
    f4->value_texts[3][0] = "f(x)*z";
    ws_.functions.next_number = 9;
    BitmapItem *b0 = &ws_.bitmaps.entries[0].item;
    bitmap_item_rename(b0, engine_, "pic");
    Bytes png = SamplePng(png_side, png_side);
    ASSERT_TRUE(bitmap_item_set_data(&ws_.bitmap_budget, b0, engine_, "png", png.data(), png.size(), &err_));
    worksheet_add_bitmap(&ws_, 2);
    ws_.bitmaps.next_number = 3;
    ws_.sliders.entries[0].item.name = "a";
    ws_.sliders.entries[0].item.low = -1;
    ws_.sliders.entries[0].item.high = 3;
    worksheet_add_slider(&ws_)->name = "b";
    DefineFunctions(&ws_, engine_, &err_);
    ASSERT_EQ(Err(), "");
    document_attach(&doc_, &ws_, engine_);
  }

  /* The worksheet file the document would write now. */
  std::string Saved() const {
    MemorySink sink;
    EXPECT_TRUE(worksheet_save(ws_, engine_, &sink));
    return std::string(sink.bytes().begin(), sink.bytes().end());
  }

  /* Every symbol: name, text, 1 for a panel symbol (else 0), and for a bound table
     its size; one line each, sorted. */
  std::string Symbols() const {
    std::vector<std::string> lines;
    const CalcSymbolTable &t = *calc_engine_symbols(engine_);
    for (int i = 0; i < t.count; i++) {
      const CalcSymbol *s = t.entries[i];
      std::string line = std::string(s->name) + " | " + (s->text ? s->text : "(no text)") + " | " +
                         std::to_string(ws_.panel_symbols.count(s->name));
      if (const CalcLutRecord *r = s->lut >= 0 ? calc_lut_record(rt_.luts, s->lut) : nullptr)
        line += " | table " + std::to_string(r->width) + "x" + std::to_string(r->height);
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    return all;
  }

  std::string Err() const { return err_.text ? err_.text : ""; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

  Runtime rt_;
  CalcEngine *engine_ = nullptr; /* rt_'s */
  Worksheet ws_;
  Document doc_;
  CalcStream err_;
  std::string dir_;
};

#endif
