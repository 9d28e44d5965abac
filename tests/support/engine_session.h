/* A test fixture holding an engine with the standard definitions and a
   3 x 2 RGB look-up table bound to the name img; out and err captured in
   growable buffers (which point at themselves, so they stay members). */
#ifndef VANTREL_TESTS_ENGINE_SESSION_H
#define VANTREL_TESTS_ENGINE_SESSION_H

#include <gtest/gtest.h>

#include <string>

#include "engine/calc.h"
#include "engine/engine_internal.h"
#include "test_luts.h"

struct Outcome {
  bool ok;
  std::string out;
  std::string err;
};

/* The image bound to img, top row first. With nearest sampling, texel row 0
   is the bottom image row. */
const unsigned char kPixels[] = {
    255, 0,   0,   0,   255, 0,  0,   0,  255, /* top row */
    51,  102, 153, 204, 255, 0,  102, 51, 204, /* bottom row */
};

inline CalcImageDesc RgbDesc() {
  CalcImageDesc desc{};
  desc.format = CALC_CHANNEL_U8;
  desc.channels = 3;
  desc.stride = 3;
  desc.offsets[0] = 0;
  desc.offsets[1] = 1;
  desc.offsets[2] = 2;
  return desc;
}

class EngineSession : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_lut_clear_all(test_luts());
    ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
    calc_stream_buffer_init(&out_);
    calc_stream_buffer_init(&err_);
    Fresh();
  }

  void TearDown() override {
    calc_destroy(engine_);
    engine_ = nullptr;
    calc_stream_buffer_free(&out_);
    calc_stream_buffer_free(&err_);
    calc_lut_clear_all(test_luts());
  }

  /* A new engine: standard definitions, then img bound to a new table. */
  void Fresh() {
    if (engine_) calc_destroy(engine_); /* releases the old img table */
    engine_ = calc_create(test_luts());
    Outcome std = run(calc_standard_definitions);
    ASSERT_TRUE(std.ok);
    ASSERT_EQ(std.out, "");
    ASSERT_EQ(std.err, "");
    img_ = calc_lut_alloc(test_luts());
    CalcImageDesc desc = RgbDesc();
    calc_lut_set(test_luts(), img_, 3, 2, 9, &desc, kPixels);
    calc_symbol_bind_lut("img", engine_, img_);
  }

  Outcome run(const std::string &text) {
    calc_stream_reset(&out_);
    calc_stream_reset(&err_);
    bool ok = calc_run_text(&out_, engine_, text.c_str(), &err_);
    return Outcome{ok, out_.text ? out_.text : "", err_.text ? err_.text : ""};
  }

  CalcSymbol *sym(const char *name) { return calc_symbol_lookup(engine_, name); }
  CalcName intern(const std::string &s) { return calc_intern(engine_->pool, s.data(), s.size()); }

  CalcEngine *engine_ = nullptr;
  CalcStream out_;
  CalcStream err_;
  int img_ = -1;
};

#endif
