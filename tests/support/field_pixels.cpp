/* Pixel checks for graphs drawn per pixel: pixel points, processor values, sign changes, coverage and hue. */
#include "field_pixels.h"

#include <algorithm>
#include <cmath>

#include "engine/symbol.h"

// Columns map linearly with no half-pixel offset, so column 0 gives xlo and column width would
// give xhi. Rows are flipped, so row height-1 gives ylo. Example: with xlo -1, xhi 1 and width 4,
// column 2 gives x = -1 + 2*2/4 = 0.
void field_pixel_point(const FieldView &v, int column, int row, double *x, double *y) {
  *x = v.xlo + column * (v.xhi - v.xlo) / v.width;
  *y = v.ylo + (v.height - 1 - row) * (v.yhi - v.ylo) / v.height;
}

// This is the inverse of field_pixel_point, rounded to the nearest pixel. There is no clamping, so
// points outside the view give columns or rows outside the picture. Example: x 0 with xlo -1, xhi
// 1 and width 4 gives lround(0.5*4) = 2.
void field_point_pixel(const FieldView &v, double x, double y, int *column, int *row) {
  *column = (int)std::lround((x - v.xlo) / (v.xhi - v.xlo) * v.width);
  *row = v.height - 1 - (int)std::lround((y - v.ylo) / (v.yhi - v.ylo) * v.height);
}

// On any failure program_ stays null and error_ holds the reason. Callers must check ok() before
// at(), which dereferences program_.
FieldFunction::FieldFunction(CalcEngine *engine, const char *name, Args args) : args_(args) {
  CalcSymbol *symbol = calc_symbol_lookup(engine, name);
  if (!symbol) {
    error_ = std::string("no symbol ") + name;
    return;
  }
  CalcType types[2] = {CALC_REAL_SCALAR, CALC_REAL_SCALAR};
  // REAL_XY compiles two real arguments. COMPLEX_Z and REAL_T compile one, and COMPLEX_Z makes
  // that one complex.
  int count = args == REAL_XY ? 2 : 1;
  if (args == COMPLEX_Z) types[0] = CALC_COMPLEX_SCALAR;
  CalcStream err;
  calc_stream_buffer_init(&err);
  // A nonzero return from calc_compile counts as failure. The compiler's message, or a fallback
  // text, becomes error_.
  if (calc_compile(calc_engine_compiler(engine), symbol, count, types, &program_, &err)) {
    error_ = err.text ? err.text : "compile failed";
    program_ = nullptr;
  }
  calc_stream_buffer_free(&err);
}

FieldFunction::~FieldFunction() {
  if (program_) calc_program_free(program_);
}

std::complex<double> FieldFunction::at(double x, double y) const {
  /* Arguments first, the result after them; complex values are (re, im). */
  double data[6] = {0, 0, 0, 0, 0, 0};
  // x and y sit in data[0] and data[1]. A complex z reads them as one (re, im) pair, and REAL_T
  // passes only data[0]. The result starts at data[4], leaving room for a complex pair in 4 and 5.
  CalcType arg_types[2] = {CALC_REAL_SCALAR, CALC_REAL_SCALAR};
  size_t arg_offsets[2] = {0, sizeof(double)};
  int count = 2;
  data[0] = x;
  data[1] = y;
  if (args_ == COMPLEX_Z) {
    arg_types[0] = CALC_COMPLEX_SCALAR;
    count = 1;
  } else if (args_ == REAL_T) {
    count = 1;
  }
  // The CALC_NOT_VALUE bit is cleared, so the result block describes a plain value type.
  CalcType result_type = program_->result_type & ~CALC_NOT_VALUE;
  size_t result_offset = 4 * sizeof(double);
  CalcDataBlock args{count, arg_types, arg_offsets, CALC_PRECISION_DOUBLE};
  CalcDataBlock result{1, &result_type, &result_offset, CALC_PRECISION_DOUBLE};
  // A failed run gives NaN in both parts, which sign_of then treats as no sign.
  if (calc_program_run(data, program_, &args, &result)) return {NAN, NAN};
  return {data[4], calc_type_complex(result_type) ? data[5] : 0.0};
}

// Values are stored row-major from the top at row*width+column, the same indexing field_crossings
// uses.
std::vector<std::complex<double>> field_values(const FieldFunction &f, const FieldView &view) {
  std::vector<std::complex<double>> values((size_t)view.width * view.height);
  for (int row = 0; row < view.height; row++)
    for (int column = 0; column < view.width; column++) {
      double x, y;
      field_pixel_point(view, column, row, &x, &y);
      values[(size_t)row * view.width + column] = f.at(x, y);
    }
  return values;
}

/* -1, 0 or 1; 0 for values that are not finite or within tolerance of 0. */
static int sign_of(double v, double tolerance) {
  if (!std::isfinite(v) || std::fabs(v) <= tolerance) return 0;
  return v < 0 ? -1 : 1;
}

/* Halves [a, b] (f(a), f(b) of opposite signs) keeping the sign change;
   a pole leaves ends whose values grew, a zero ends whose values shrank. */
static int classify(const FieldFunction &f, double ax, double ay, double bx, double by, double fa, double fb) {
  // start is the larger end magnitude, and 50 halvings shrink the segment by 2^50. If the final
  // ends fall below half of start, the change is a zero, else a pole. Example: f = x on [-1, 1]
  // shrinks to about 0, giving a zero; f = 1/x grows, giving a pole.
  double start = std::max(std::fabs(fa), std::fabs(fb));
  for (int i = 0; i < 50; i++) {
    double mx = 0.5 * (ax + bx), my = 0.5 * (ay + by);
    // Only the real part is bisected. A non-finite midpoint counts as a pole at once, and an exact
    // zero counts as a zero.
    double fm = f.at(mx, my).real();
    if (!std::isfinite(fm)) return FIELD_POLE;
    if (fm == 0.0) return FIELD_ZERO;
    // The midpoint replaces the end that shares its sign, so fa and fb always keep opposite signs.
    if ((fm < 0) == (fa < 0)) {
      ax = mx, ay = my, fa = fm;
    } else {
      bx = mx, by = my, fb = fm;
    }
  }
  return std::max(std::fabs(fa), std::fabs(fb)) < 0.5 * start ? FIELD_ZERO : FIELD_POLE;
}

std::vector<int> field_crossings(const FieldFunction &f, const FieldView &view,
                                 const std::vector<std::complex<double>> &values, double tolerance) {
  // The map starts at FIELD_NONE, and mark keeps the maximum, so FIELD_POLE (2) overrides
  // FIELD_ZERO (1) whichever is found first.
  std::vector<int> map((size_t)view.width * view.height, FIELD_NONE);
  auto mark = [&](int c, int r, int what) {
    int &m = map[(size_t)r * view.width + c];
    m = std::max(m, what);
  };
  for (int row = 0; row < view.height; row++)
    for (int column = 0; column < view.width; column++) {
      // Only the right and lower neighbours are checked, so each adjacent pair is examined once.
      // Pairs past the last column or row are skipped.
      const int steps[2][2] = {{1, 0}, {0, 1}};
      for (const auto &s : steps) {
        int c2 = column + s[0], r2 = row + s[1];
        if (c2 >= view.width || r2 >= view.height) continue;
        double fa = values[(size_t)row * view.width + column].real();
        double fb = values[(size_t)r2 * view.width + c2].real();
        int sa = sign_of(fa, tolerance), sb = sign_of(fb, tolerance);
        // A finite near-zero value marks its own pixel as a zero, but no pair that includes it is
        // bisected.
        if (sa == 0 && std::isfinite(fa)) mark(column, row, FIELD_ZERO); /* on the zero itself */
        if (sa == 0 || sb == 0 || sa == sb) continue;
        double ax, ay, bx, by;
        field_pixel_point(view, column, row, &ax, &ay);
        field_pixel_point(view, c2, r2, &bx, &by);
        // Both pixels of the pair receive the same verdict.
        int what = classify(f, ax, ay, bx, by, fa, fb);
        mark(column, row, what);
        mark(c2, r2, what);
      }
    }
  return map;
}

// The square window is clipped to the picture, so pixels near an edge search fewer neighbours.
// flag must match exactly, so a pole mark does not count as a zero.
bool field_near(const std::vector<int> &map, const FieldView &view, int column, int row, int radius, int flag) {
  for (int r = std::max(row - radius, 0); r <= std::min(row + radius, view.height - 1); r++)
    for (int c = std::max(column - radius, 0); c <= std::min(column + radius, view.width - 1); c++)
      if (map[(size_t)r * view.width + c] == flag) return true;
  return false;
}

// Dark backgrounds (every channel below 128) give -1 at once. The channel with the largest
// colour-minus-background gap decides, and a gap under 0.25 gives -1. The result is not clamped.
// Example: white background, colour (1, 0, 0), pixel (255, 128, 128): green wins, cover = (0.502 -
// 1) / -1 ≈ 0.5.
double field_cover(const unsigned char *pixel, const unsigned char *background, const float colour[3]) {
  if (std::max(background[0], std::max(background[1], background[2])) < 128) return -1.0;
  double best = 0.0, cover = -1.0;
  for (int i = 0; i < 3; i++) {
    double b = background[i] / 255.0, p = pixel[i] / 255.0, span = colour[i] - b;
    if (std::fabs(span) > best) {
      best = std::fabs(span);
      cover = (p - b) / span;
    }
  }
  return best < 0.25 ? -1.0 : cover;
}

// This is the hexagonal hue divided by 6 and wrapped into [0, 1). Example: (255, 255, 0) takes the
// red branch, giving h = (1 - 0) / 1 = 1, and 1/6 after dividing. Grey has chroma 0 and returns
// -1.
double field_hue(const unsigned char *p, double *chroma) {
  double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
  double hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b)), c = hi - lo;
  *chroma = c;
  if (c <= 0.0) return -1.0;
  double h;
  if (hi == r)
    h = (g - b) / c;
  else if (hi == g)
    h = 2.0 + (b - r) / c;
  else
    h = 4.0 + (r - g) / c;
  h /= 6.0;
  return h - std::floor(h);
}

double field_turn_distance(double a, double b) {
  double d = std::fabs(a - b);
  d -= std::floor(d);
  return std::min(d, 1.0 - d);
}
