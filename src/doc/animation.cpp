/* Animation of variables: playing values, sweep frames and frame names. */
#include "doc/animation.h"

#include <cmath>
#include <cstdlib>

#include "engine/builtin.h"
#include "engine/value.h"
#include "engine/variable.h"

// The NaN test has to come first: every comparison with NaN is false, so the clamps below would
// let it through. An infinite value clamps to the nearer limit, and 0.05 becomes 0.1.
void animation_set_seconds(Animation *a, double seconds) {
  if (std::isnan(seconds)) seconds = ANIMATION_DEFAULT_SECONDS;
  if (seconds < ANIMATION_MIN_SECONDS) seconds = ANIMATION_MIN_SECONDS;
  if (seconds > ANIMATION_MAX_SECONDS) seconds = ANIMATION_MAX_SECONDS;
  a->seconds = seconds;
}

void animation_set_mode(Animation *a, AnimationMode mode) {
  // A bounce coming down at phase 1.3 shows 0.7 of the range, and 2 - 1.3 = 0.7 keeps that value.
  // Left at 1.3, the loop's period of 1 would wrap it to 0.3 on the next advance.
  if (mode == ANIMATION_LOOP && a->phase > 1) a->phase = 2 - a->phase;
  a->mode = mode;
}

void animation_start(Animation *a, double value, double low, double high) {
  // This is the fraction of the range, and it works in either direction: low 10, high 0 and value
  // 2.5 give (2.5 - 10) / -10 = 0.75. Equal ends give 0 instead of dividing by zero.
  double f = low == high ? 0 : (value - low) / (high - low);
  // The negated test is also true for NaN, which a plain f < 0 would miss.
  if (!(f > 0)) f = 0; /* also NaN */
  if (f > 1) f = 1;
  bool coming_down = a->mode == ANIMATION_BOUNCE && a->phase > 1;
  // A bounce coming down maps f to the descending half, so 0.25 becomes 1.75. A fraction of 0
  // stays 0 instead of 2, which keeps the phase below the bounce period.
  a->phase = coming_down && f > 0 ? 2 - f : f;
}

void animation_advance(Animation *a, double dt) {
  // Infinite dt is refused as well because fmod of an infinite sum is NaN.
  if (!(dt > 0) || std::isinf(dt)) return;
  double period = a->mode == ANIMATION_BOUNCE ? 2.0 : 1.0;
  // Seconds is at least ANIMATION_MIN_SECONDS when set through animation_set_seconds. With 4
  // seconds, dt 1 and phase 0.9, loop wraps 1.15 to 0.15, while bounce keeps 1.15, which reads as
  // 0.85.
  a->phase = std::fmod(a->phase + dt / a->seconds, period);
}

double animation_value(const Animation &a, double low, double high) {
  double f = a.phase <= 1 ? a.phase : 2 - a.phase;
  if (f >= 1) return high; /* low + (high - low) need not be high */
  // When low > high, the negative span makes the value run downward as the phase grows.
  return low + (high - low) * f;
}

/* {====== Command-line sweeps */

/* A whole finite number (strtod, no blanks). */
static bool parse_number(const std::string &text, double *value) {
  // strtod skips leading blanks itself, so " 1" would otherwise pass; trailing blanks fail the end
  // test below.
  if (text.empty() || isspace((unsigned char)text[0])) return false;
  char *end = nullptr;
  double v = strtod(text.c_str(), &end);
  // The end must reach the whole text, which rejects "1x" and any embedded '\0'. isfinite rejects
  // "inf", "nan" and overflow such as 1e999.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool animation_parse_sweep(const std::string &text, AnimationSweep *sweep, std::string *error) {
  size_t equals = text.find('=');
  // The colon is searched only after the '=', so the name may hold ':' but not '='. "a=0:1" gives
  // equals 1 and colon 3.
  size_t colon = equals == std::string::npos ? std::string::npos : text.find(':', equals + 1);
  double from = 0, to = 0;
  // An '=' at position 0 means an empty name. A missing '=' also leaves colon at npos, so one test
  // covers both.
  if (equals == 0 || colon == std::string::npos || !parse_number(text.substr(equals + 1, colon - equals - 1), &from) ||
      !parse_number(text.substr(colon + 1), &to)) {
    *error = "--animate takes NAME=FROM:TO, two finite numbers (for example a=0:1), not \"" + text + "\"";
    return false;
  }
  // The name is not checked here; animation_check_variable does that. Frames is left as it was.
  sweep->variable = text.substr(0, equals);
  sweep->from = from;
  sweep->to = to;
  return true;
}

bool animation_parse_frames(const std::string &text, int *frames, std::string *error) {
  long n = 0;
  // Only digits are accepted, with no sign or blanks, and at most 9 of them, so strtol cannot
  // overflow a long. "007" reads as 7.
  bool ok = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
  if (ok) n = strtol(text.c_str(), nullptr, 10);
  if (!ok || n < 1 || n > ANIMATION_MAX_FRAMES) {
    *error = "--frames takes a whole number 1 to " + std::to_string(ANIMATION_MAX_FRAMES) + ", not \"" + text + "\"";
    return false;
  }
  *frames = (int)n;
  return true;
}

double animation_frame_value(const AnimationSweep &sweep, int k) {
  if (sweep.frames <= 1 || k <= 0) return sweep.from;
  // At or beyond the last frame this returns to exactly, instead of extrapolating past it.
  if (k >= sweep.frames - 1) return sweep.to;
  /* Not from + k * (to - from) / (frames - 1): to - from overflows for ends
     near the largest double, and this form stays between them. */
  double t = (double)k / (sweep.frames - 1);
  // With frames 5, from 0, to 1 and k 2: t = 0.5, giving 0.5.
  return sweep.from * (1 - t) + sweep.to * t;
}

bool animation_parse_pattern(const std::string &text, FramePattern *pattern, std::string *error) {
  FramePattern p;
  int conversions = 0;
  // Literal text goes to the prefix until the conversion is found, then to the suffix.
  std::string *literal = &p.prefix;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%') {
      *literal += text[i];
      continue;
    }
    // substr stops at the end of text, so a trailing '%' gives an empty rest, which matches
    // nothing and is refused.
    std::string rest = text.substr(i + 1, 3);
    if (rest.compare(0, 1, "%") == 0) {
      *literal += '%';
      i += 1;
      continue;
    }
    int width = -1, length = 0;
    if (rest.compare(0, 1, "d") == 0) {
      width = 0, length = 1;
    } else if (rest.size() == 3 && rest[0] == '0' && rest[1] >= '1' && rest[1] <= '9' && rest[2] == 'd') {
      width = rest[1] - '0', length = 3;
    }
    if (width < 0) {
      *error = "the output name \"" + text +
               "\" has a \"%\" that is not %d, %0Nd (N 1 to 9) or %% (a percent sign)";
      return false;
    }
    if (++conversions > 1) {
      *error = "the output name \"" + text + "\" has more than one frame number: give one %d or %0Nd";
      return false;
    }
    p.width = width;
    literal = &p.suffix;
    // Only the conversion characters are skipped here; the loop's own i++ steps over the '%'.
    i += (size_t)length;
  }
  if (conversions == 0) {
    *error = "the output name \"" + text +
             "\" has no frame number: give one %d or %0Nd (for example frames/f%04d.png)";
    return false;
  }
  *pattern = p;
  return true;
}

std::string animation_frame_name(const FramePattern &pattern, int k) {
  std::string number = std::to_string(k);
  // Frame 7 at width 4 becomes "0007". A longer number is never cut: 12345 stays 12345.
  if ((int)number.size() < pattern.width) number.insert(0, (size_t)pattern.width - number.size(), '0');
  return pattern.prefix + number + pattern.suffix;
}

bool animation_check_variable(CalcEngine *engine, const std::string &name, std::string *error) {
  // A name holding '\0' cannot pass through c_str, so it skips the lookup and gets the "not
  // defined" message.
  CalcSymbol *symbol = name.find('\0') == std::string::npos ? calc_symbol_lookup(engine, name.c_str()) : nullptr;
  // Built-ins are checked only when no worksheet symbol has the name, so a worksheet symbol takes
  // precedence.
  if (!symbol && name.find('\0') == std::string::npos && calc_builtin_find(name.c_str()) >= 0) {
    *error = "\"" + name + "\" is a built-in function: --animate sweeps a variable such as a slider's";
    return false;
  }
  if (!symbol) {
    *error = "\"" + name + "\" is not defined in the worksheet: --animate sweeps a variable such as a slider's";
    return false;
  }
  if (symbol->param_count != 0) {
    *error = "\"" + name + "\" is a function: --animate sweeps a variable";
    return false;
  }
  double value;
  // The value is read only to test that it is real; messages go to the null stream, and a nonzero
  // return is the refusal.
  if (calc_variable_get_real(engine, symbol, &value, calc_null_stream()) != 0) {
    *error = "\"" + name + "\" is not a real number: --animate sweeps a real variable";
    return false;
  }
  return true;
}

/* }====== */
