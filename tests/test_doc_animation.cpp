/* Animation of variables: loop and bounce values over time, changes of
   speed and mode while playing, pause and resume, the frames of a sweep,
   the frame file name pattern and which names can be swept. */
#include "doc/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine_session.h"

namespace {

/* The value t seconds after a start at low. */
double animation_value_at(double low, double high, double seconds, AnimationMode mode, double t) {
  Animation a;
  animation_set_seconds(&a, seconds);
  a.mode = mode;
  animation_start(&a, low, low, high);
  animation_advance(&a, t);
  return animation_value(a, low, high);
}

/* ======== A playing value over time ======== */

TEST(Animation, ValueOverTime) {
  struct Row {
    const char *what;
    double low, high, seconds;
    AnimationMode mode;
    double t, value;
  } rows[] = {
      {"loop: start", 0, 1, 4, ANIMATION_LOOP, 0, 0},
      {"loop: a quarter", 0, 1, 4, ANIMATION_LOOP, 1, 0.25},
      {"loop: just before the end", 0, 1, 4, ANIMATION_LOOP, 3.96, 0.99},
      {"loop: jumps back to low", 0, 1, 4, ANIMATION_LOOP, 5, 0.25},
      {"loop: many sweeps later", 0, 1, 4, ANIMATION_LOOP, 401, 0.25},
      {"loop: another range", -2, 2, 2, ANIMATION_LOOP, 0.5, -1},
      {"bounce: up", 0, 1, 4, ANIMATION_BOUNCE, 2, 0.5},
      {"bounce: at high", 0, 1, 4, ANIMATION_BOUNCE, 4, 1},
      {"bounce: coming back", 0, 1, 4, ANIMATION_BOUNCE, 5, 0.75},
      {"bounce: back at low", 0, 1, 4, ANIMATION_BOUNCE, 8, 0},
      {"bounce: up again", 0, 1, 4, ANIMATION_BOUNCE, 9, 0.25},
      {"low above high runs from low to high", 1, 0, 4, ANIMATION_LOOP, 1, 0.75},
      {"low above high, bouncing back", 1, 0, 4, ANIMATION_BOUNCE, 7, 0.75},
      {"low equals high stays", 3, 3, 4, ANIMATION_BOUNCE, 2.5, 3},
      {"a sweep time below the limit is the limit", 0, 1, 0, ANIMATION_LOOP, 0.05, 0.5},
      {"a negative time does not move", 0, 1, 4, ANIMATION_LOOP, -1, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_NEAR(animation_value_at(r.low, r.high, r.seconds, r.mode, r.t), r.value, 1e-12);
  }
}

/* Steps of a playing slider: the value follows the phase, whatever the
   ticks are, and changes of speed or mode go on from where it is. */
TEST(Animation, SpeedAndModeChangesGoOnFromTheValue) {
  struct Row {
    const char *what;
    AnimationMode mode;
    double first, seconds_after, second; /* run first s, change the sweep time, run second s */
    double value;
  } rows[] = {
      {"faster", ANIMATION_LOOP, 1, 1, 0.25, 0.5},    /* 0.25, then a quarter sweep per 0.25 s */
      {"slower", ANIMATION_LOOP, 1, 8, 2, 0.5},       /* 0.25, then 2 s of an 8 s sweep */
      {"bounce at the top", ANIMATION_BOUNCE, 4, 2, 0.5, 0.75},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Animation a;
    a.mode = r.mode;
    animation_start(&a, 0, 0, 1);
    for (int i = 0; i < 10; i++) animation_advance(&a, r.first / 10);
    animation_set_seconds(&a, r.seconds_after);
    animation_advance(&a, r.second);
    EXPECT_NEAR(animation_value(a, 0, 1), r.value, 1e-9);
  }

  /* Switching a bounce coming down to loop keeps the value and runs up. */
  Animation a;
  a.mode = ANIMATION_BOUNCE;
  animation_start(&a, 0, 0, 10);
  animation_advance(&a, 5); /* up and back to 7.5 */
  ASSERT_NEAR(animation_value(a, 0, 10), 7.5, 1e-9);
  animation_set_mode(&a, ANIMATION_LOOP);
  EXPECT_NEAR(animation_value(a, 0, 10), 7.5, 1e-9);
  animation_advance(&a, 0.4);
  EXPECT_NEAR(animation_value(a, 0, 10), 8.5, 1e-9);
}

/* Pausing keeps the value where it is; playing again starts there (and a
   bounce coming down keeps coming down). A value moved by hand while
   paused, or outside the range, is where play resumes (clamped). */
TEST(Animation, ResumeStartsFromTheValue) {
  struct Row {
    const char *what;
    AnimationMode mode;
    double played;     /* seconds before the pause */
    double paused_at;  /* the value when play resumes */
    double after;      /* seconds played after resuming */
    double value;
  } rows[] = {
      {"loop resumes where it paused", ANIMATION_LOOP, 1, 2.5, 1, 5},
      {"bounce coming down goes on down", ANIMATION_BOUNCE, 6, 5, 1, 2.5},
      {"moved by hand while paused", ANIMATION_LOOP, 1, 7.5, 0.5, 8.75},
      {"a value above the range starts at high", ANIMATION_BOUNCE, 1, 12, 1, 7.5},
      {"a value below the range starts at low", ANIMATION_LOOP, 1, -3, 1, 2.5},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Animation a;
    a.mode = r.mode;
    animation_start(&a, 0, 0, 10);
    animation_advance(&a, r.played);
    animation_start(&a, r.paused_at, 0, 10);
    if (r.paused_at >= 0 && r.paused_at <= 10) {
      EXPECT_NEAR(animation_value(a, 0, 10), r.paused_at, 1e-9) << "resuming does not move the value";
    }
    animation_advance(&a, r.after);
    EXPECT_NEAR(animation_value(a, 0, 10), r.value, 1e-9);
  }
}

/* ======== Sweeps ======== */

TEST(AnimationSweep, FrameValuesRunFromFromToToInclusive) {
  struct Row {
    const char *what;
    double from, to;
    int frames, k;
    double value;
  } rows[] = {
      {"first", 0, 1, 60, 0, 0},       {"second", 0, 1, 60, 1, 1.0 / 59},
      {"last is exactly to", 0, 0.3, 7, 6, 0.3}, {"down", 2, -2, 5, 1, 1},
      {"one frame is at from", 0.5, 1, 1, 0, 0.5}, {"two frames", -1, 1, 2, 1, 1},
      /* to - from overflows: the values between stay finite. */
      {"middle of the widest range", -1.5e308, 1.5e308, 3, 1, 0},
      {"three quarters of the widest range", -1.6e308, 1.6e308, 5, 3, 0.8e308},
      {"both ends at the top", 1.7e308, 1.79e308, 3, 1, 1.745e308},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    AnimationSweep sweep;
    sweep.from = r.from, sweep.to = r.to, sweep.frames = r.frames;
    EXPECT_DOUBLE_EQ(animation_frame_value(sweep, r.k), r.value);
  }
}

TEST(AnimationSweep, RangeAndFrameCountText) {
  struct Row {
    const char *text;
    bool ok;
    const char *variable;
    double from, to;
  } rows[] = {
      {"a=0:1", true, "a", 0, 1},
      {"speed=-2.5:1e2", true, "speed", -2.5, 100},
      {"a=1:0", true, "a", 1, 0},
      {"a=0", false, "", 0, 0},
      {"=0:1", false, "", 0, 0},
      {"a=0:", false, "", 0, 0},
      {"a=x:1", false, "", 0, 0},
      {"a=0:1:2", false, "", 0, 0},
      {"a= 0:1", false, "", 0, 0},
      {"a=0:inf", false, "", 0, 0},
      {"a=nan:1", false, "", 0, 0},
      {"a0:1", false, "", 0, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    AnimationSweep sweep;
    std::string error;
    ASSERT_EQ(animation_parse_sweep(r.text, &sweep, &error), r.ok);
    if (r.ok) {
      EXPECT_EQ(sweep.variable, r.variable);
      EXPECT_EQ(sweep.from, r.from);
      EXPECT_EQ(sweep.to, r.to);
    } else {
      EXPECT_NE(error.find(r.text), std::string::npos) << error;
      EXPECT_NE(error.find("NAME=FROM:TO"), std::string::npos) << error;
    }
  }

  struct Count {
    const char *text;
    int frames; /* 0: refused */
  } counts[] = {{"1", 1}, {"60", 60}, {"100000", 100000}, {"0", 0},     {"100001", 0},
                {"-3", 0}, {"2.5", 0}, {"", 0},           {"99999999999", 0}, {"1e3", 0}};
  for (const Count &c : counts) {
    SCOPED_TRACE(c.text);
    int frames = -1;
    std::string error;
    EXPECT_EQ(animation_parse_frames(c.text, &frames, &error), c.frames != 0);
    if (c.frames) {
      EXPECT_EQ(frames, c.frames);
    } else {
      EXPECT_NE(error.find("1 to 100000"), std::string::npos) << error;
    }
  }
}

TEST(AnimationSweep, FrameNamePattern) {
  struct Row {
    const char *pattern;
    int k;
    const char *name;  /* null: refused */
    const char *error; /* part of the message */
  } rows[] = {
      {"frames/f%04d.png", 7, "frames/f0007.png", ""},
      {"f%d.png", 12, "f12.png", ""},
      {"f%01d.png", 12, "f12.png", ""},
      {"f%09d.png", 12345, "f000012345.png", ""},
      {"f%03d.png", 12345, "f12345.png", ""},
      {"100%%/f%d-%%.png", 3, "100%/f3-%.png", ""},
      {"%d", 0, "0", ""},
      {"f.png", 0, nullptr, "no frame number"},
      {"100%%.png", 0, nullptr, "no frame number"},
      {"f%d_%d.png", 0, nullptr, "more than one"},
      {"f%s.png", 0, nullptr, "not %d"},
      {"f%n.png", 0, nullptr, "not %d"},
      {"f%4d.png", 0, nullptr, "not %d"},
      {"f%0d.png", 0, nullptr, "not %d"},
      {"f%010d.png", 0, nullptr, "not %d"},
      {"f%-4d.png", 0, nullptr, "not %d"},
      {"f%ld.png", 0, nullptr, "not %d"},
      {"f%d%", 0, nullptr, "not %d"},
      {"f%04", 0, nullptr, "not %d"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.pattern);
    FramePattern pattern;
    std::string error;
    bool ok = animation_parse_pattern(r.pattern, &pattern, &error);
    ASSERT_EQ(ok, r.name != nullptr) << error;
    if (ok) {
      EXPECT_EQ(animation_frame_name(pattern, r.k), r.name);
    } else {
      EXPECT_NE(error.find(r.error), std::string::npos) << error;
      EXPECT_NE(error.find(r.pattern), std::string::npos) << "the message names the text: " << error;
    }
  }
}

/* ======== What can be swept ======== */

class AnimationVariables : public EngineSession {};

TEST_F(AnimationVariables, OnlyRealVariablesCanBeSwept) {
  ASSERT_TRUE(run("v=0.25\nw=v*2\nc=1+2i\nm=(1,2)\nf(x)=x\n").ok);
  struct Row {
    const char *name;
    const char *error; /* null: accepted */
  } rows[] = {
      {"a", nullptr},          /* the standard variable */
      {"v", nullptr},
      {"w", nullptr},          /* a definition that computes a real number */
      {"nosuch", "not defined"},
      {"f", "is a function"},
      {"c", "not a real number"},
      {"m", "not a real number"},
      {"", "not defined"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    std::string error;
    bool ok = animation_check_variable(engine_, r.name, &error);
    EXPECT_EQ(ok, r.error == nullptr) << error;
    if (r.error) {
      EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
  }
}

}  // namespace
