/* Animation of variables: a playing slider's value over time, the frame
   values of a command-line sweep and the file names of its frames. */
#ifndef VANTREL_DOC_ANIMATION_H
#define VANTREL_DOC_ANIMATION_H

#include <string>

#include "engine/calc.h"

/* How a playing value goes on at the end of its range. */
enum AnimationMode {
  ANIMATION_LOOP = 0,   /* jumps back to low */
  ANIMATION_BOUNCE = 1, /* turns and runs back to low, and so on */
};

/* Seconds one sweep from low to high may take. */
#define ANIMATION_MIN_SECONDS 0.1
#define ANIMATION_MAX_SECONDS 3600.0
#define ANIMATION_DEFAULT_SECONDS 4.0

/* One playing value. The value is read from the phase, never accumulated
   from the values shown, so the rounding of the shown value does not
   drift. */
struct Animation {
  double seconds = ANIMATION_DEFAULT_SECONDS; /* one sweep, low to high */
  AnimationMode mode = ANIMATION_LOOP;
  double phase = 0; /* 0..1 going up; bounce: 1..2 coming back down */
};

/* Sets the sweep time, clamped to the limits above (NaN: the default). */
void animation_set_seconds(Animation *a, double seconds);
/* Switching to loop keeps the value and runs upward from it. */
void animation_set_mode(Animation *a, AnimationMode mode);
/* Starts (or resumes) from value: the phase where the range holds it
   (clamped into the range; 0 when low equals high). A bounce that was
   coming down keeps coming down. */
void animation_start(Animation *a, double value, double low, double high);
/* Moves on by dt seconds (negative or NaN dt: no move). */
void animation_advance(Animation *a, double dt);
/* The value at the current phase over [low, high] (either direction). */
double animation_value(const Animation &a, double low, double high);

/* ---- Command-line sweeps ---- */

enum { ANIMATION_MAX_FRAMES = 100000 };

/* "name=from:to": variable and range of a sweep. */
struct AnimationSweep {
  std::string variable;
  double from = 0, to = 0;
  int frames = 0; /* 0: no sweep asked for */
};

/* Parses "name=from:to" (numbers as strtod reads them, finite, no
   blanks). False with the reason in error. */
bool animation_parse_sweep(const std::string &text, AnimationSweep *sweep, std::string *error);
/* Parses a frame count: a whole number 1 to ANIMATION_MAX_FRAMES. */
bool animation_parse_frames(const std::string &text, int *frames, std::string *error);
/* Frame k of frames: from + k * (to - from) / (frames - 1), computed as
   from * (1 - t) + to * t with t = k / (frames - 1) so that it stays finite
   for any finite ends; exactly to at the last frame; a single frame is at
   from. */
double animation_frame_value(const AnimationSweep &sweep, int k);

/* The output file name pattern: the user's text around exactly one frame
   number conversion, "%d" or "%0Nd" (N 1 to 9); "%%" is a percent sign. */
struct FramePattern {
  std::string prefix, suffix; /* literal text, "%%" already made "%" */
  int width = 0;              /* digits with leading zeros; 0: as many as needed */
};

/* False with the reason in error for any other "%", no conversion or more
   than one. */
bool animation_parse_pattern(const std::string &text, FramePattern *pattern, std::string *error);
/* The file name of frame number k (k >= 0). */
std::string animation_frame_name(const FramePattern &pattern, int k);

/* True when name can be swept: a symbol without parameters whose value is
   a real number (what a slider can bind and show). Otherwise false with
   the reason in error. */
bool animation_check_variable(CalcEngine *engine, const std::string &name, std::string *error);

#endif
