/* Pixel checks for graphs drawn per pixel (implicit curves, regions,
   domain colouring) and for curves: the graph point under each pixel of a
   2D picture, the processor's values of the same user function there
   (through the engine's compiled programs), where f changes sign through a
   zero or through a pole, how much of a pure colour a pixel holds over
   the picture drawn without the graph, and hue on the colour wheel.
   Independent of how the picture was made (graph_scene_draw offscreen, or
   a picture written by the program), so any picture of a known view can be
   checked. */
#ifndef VANTREL_TESTS_SUPPORT_FIELD_PIXELS_H
#define VANTREL_TESTS_SUPPORT_FIELD_PIXELS_H

#include <complex>
#include <string>
#include <vector>

#include "engine/calc.h"
#include "engine/eval.h"

/* A width x height picture of the 2D sheet showing x from xlo to xhi and
   y from ylo to yhi (x horizontal). */
struct FieldView {
  double xlo, xhi, ylo, yhi;
  int width, height;
};

/* The graph point the sheet puts at the centre of pixel (column, row from
   the top); the 2D projection shifts the sheet by half a pixel, so column 0
   is x = xlo. */
void field_pixel_point(const FieldView &view, int column, int row, double *x, double *y);
/* The pixel (column, row from the top) nearest a graph point, possibly outside the picture. */
void field_point_pixel(const FieldView &view, double x, double y, int *column, int *row);

/* A user function compiled for the processor: f(x, y) real, f(z) complex
   (z = x + iy), or f(angle) real. */
class FieldFunction {
 public:
  enum Args { REAL_XY, COMPLEX_Z, REAL_T };
  FieldFunction(CalcEngine *engine, const char *name, Args args);
  ~FieldFunction();
  FieldFunction(const FieldFunction &) = delete;
  FieldFunction &operator=(const FieldFunction &) = delete;
  bool ok() const { return program_ != nullptr; }
  const std::string &error() const { return error_; }
  /* The value at (x, y) (REAL_T: at t = x); a real result has imaginary part 0. */
  std::complex<double> at(double x, double y = 0.0) const;

 private:
  CalcProgram *program_ = nullptr;
  Args args_;
  std::string error_;
};

/* Values of f at every pixel centre, row-major from the top row. */
std::vector<std::complex<double>> field_values(const FieldFunction &f, const FieldView &view);

/* What lies between two horizontally or vertically neighbouring pixel
   centres where a real f has opposite signs, found by halving the segment
   with the processor: a zero, or a pole (|f| grows without bound). */
enum { FIELD_NONE = 0, FIELD_ZERO = 1, FIELD_POLE = 2 };
/* Per pixel: FIELD_ZERO when a zero lies between it and a neighbour or f
   is within tolerance of zero there,
   FIELD_POLE when a pole does (a pole wins), else FIELD_NONE. Values that
   are not finite, or within tolerance of zero, count as no sign. */
std::vector<int> field_crossings(const FieldFunction &f, const FieldView &view,
                                 const std::vector<std::complex<double>> &values, double tolerance);

/* True when some pixel within Chebyshev distance radius of (column, row) has flag set in map. */
bool field_near(const std::vector<int> &map, const FieldView &view, int column, int row, int radius, int flag);

/* An RGBA picture, rows from the top (GraphImage's layout). */
struct FieldPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char *at(int column, int row) const { return &rgba[((size_t)row * width + column) * 4]; }
};

/* How much of colour (0..1 each) a pixel holds over the background pixel,
   by the blend pixel = a colour + (1 - a) background, from the channel
   where they differ most; -1 when the background is too close to the
   colour on every channel to tell, or dark (axes and labels, which the
   sheet draws over its graphs). */
double field_cover(const unsigned char *pixel, const unsigned char *background, const float colour[3]);

/* Hue of an RGB pixel on the wheel red 0, green 1/3, blue 2/3 (turns in
   [0, 1)); *chroma := max - min of the channels (0..1), -1 hue for grey. */
double field_hue(const unsigned char *pixel, double *chroma);
/* Distance of two turns around the wheel, 0 to 0.5. */
double field_turn_distance(double a, double b);

#endif
