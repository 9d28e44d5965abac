/* A 2D view as an SVG picture, computed on the processor. */
#include "doc/svg_export.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "doc/file_save.h"
#include "doc/item_eval.h"
#include "doc/view.h"
#include "graphlib/graph.h"
#include "graphlib/graph_program.h"
#include "graphlib/ticks.h"

namespace {

/* The picture's frame: graph units on the two axes to SVG pixels (y down). */
struct Frame {
  double lo[2], hi[2];
  int axes[2];          /* component shown horizontally, vertically */
  double width, height; /* pixels */
  double px(double g) const { return (g - lo[0]) / (hi[0] - lo[0]) * width; }
  double py(double g) const { return height - (g - lo[1]) / (hi[1] - lo[1]) * height; }
};

const char kFont[] = "DejaVu Sans, sans-serif";
const double kSmall = 11.0, kLarge = 16.0; /* the window's label fonts, pixels */

/* A text's width in the window's label font, near enough to keep it inside the picture. */
double text_width(const char *text, double size) { return 0.62 * size * (double)strlen(text); }

void append(std::string *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string *out, const char *format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out->append(buffer, std::min((size_t)n, sizeof buffer - 1));
}

/* A path element of the given stroke, its data d (any length). */
void path(std::string *out, const std::string &d, const char *stroke, const char *attributes) {
  if (d.empty()) return;
  *out += "<path d=\"";
  *out += d;
  append(out, "\" stroke=\"%s\" %s/>\n", stroke, attributes);
}

/* Text content with the characters XML reserves escaped. */
std::string xml_text(const char *text) {
  std::string out;
  for (const char *p = text; *p; p++) {
    switch (*p) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += *p;
    }
  }
  return out;
}

void grid_lines(std::string *out, const Frame &f, double spacing, const char *colour) {
  std::string d;
  for (int a = 0; a < 2; a++) {
    GraphTicks t = graph_ticks(f.lo[a], f.hi[a], a == 0 ? f.width : f.height, spacing);
    for (int k = 0; k < t.count; k++) {
      double g = t.first + k * t.step;
      if (g < f.lo[a] || g > f.hi[a]) continue;
      if (a == 0)
        append(&d, "M%.1f 0V%g", std::floor(f.px(g)) + 0.5, f.height);
      else
        append(&d, "M0 %.1fH%g", std::floor(f.py(g)) + 0.5, f.width);
    }
  }
  path(out, d, colour, "stroke-width=\"1\" fill=\"none\"");
}

/* {====== Curves */

/* The two shown components of a point, in pixels, and whether it is drawable. */
struct Sample {
  double x, y;
  bool good;
};

/* As the card reads a point: the axes' components, pixels per unit for x,
   y and z only (others do not count towards a jump). */
struct CurveView {
  const ItemEval *eval;
  const Frame *frame;
  double k[2]; /* pixels per unit of the shown components */
  double w;    /* how far beyond the ends a value between them must run to be a pole */
};

void point(const CurveView &c, double u, double g[2]) {
  double all[GRAPH_COMPONENT_COUNT];
  item_eval_point(*c.eval, u, 0.0, all);
  g[0] = all[c.frame->axes[0]];
  g[1] = all[c.frame->axes[1]];
}

bool bad(const double g[2]) { return !(std::fabs(g[0]) + std::fabs(g[1]) < 1.0e30); }

double pixels(const CurveView &c, const double a[2], const double b[2]) {
  return std::hypot((b[0] - a[0]) * c.k[0], (b[1] - a[1]) * c.k[1]);
}

/* The card's test of a piece a..b: halves it levels times keeping the half
   with more of the jump. 0: joins; 1: a pole or a value that is not
   finite; 2: the jump stays whole. */
int split(const CurveView &c, double a, double b, const double pa[2], const double pb[2], int levels) {
  double whole = pixels(c, pa, pb);
  if (whole < 3.0) return 0;
  double lo[2], hi[2], qa[2] = {pa[0], pa[1]}, qb[2] = {pb[0], pb[1]};
  for (int i = 0; i < 2; i++) {
    lo[i] = std::min(pa[i], pb[i]) * c.k[i];
    hi[i] = std::max(pa[i], pb[i]) * c.k[i];
  }
  for (int level = 0; level < levels; level++) {
    double m = 0.5 * (a + b), q[2];
    point(c, m, q);
    if (bad(q)) return 1;
    for (int i = 0; i < 2; i++)
      if (std::max(lo[i] - q[i] * c.k[i], q[i] * c.k[i] - hi[i]) > c.w) return 1;
    if (pixels(c, qa, q) >= pixels(c, q, qb)) {
      b = m;
      qb[0] = q[0], qb[1] = q[1];
    } else {
      a = m;
      qa[0] = q[0], qa[1] = q[1];
    }
  }
  return pixels(c, qa, qb) >= 0.5 * whole ? 2 : 0;
}

/* The card's verdict on segment i of n over arguments us: a gap at a pole,
   a step far longer than its neighbours, or an end that is not finite;
   equations that cannot jump are not tested. */
bool gap(const CurveView &c, const std::vector<double> &us, const std::vector<std::array<double, 2>> &ps, size_t i) {
  const double *pa = ps[i].data(), *pb = ps[i + 1].data();
  if (bad(pa) || bad(pb)) return true;
  if (!c.eval->jumps) return false;
  int verdict = split(c, us[i], us[i + 1], pa, pb, 12);
  if (verdict != 2) return verdict == 1;
  double beside = 0.0;
  if (i > 0 && !bad(ps[i - 1].data())) beside = pixels(c, ps[i - 1].data(), pa);
  if (i + 2 < ps.size() && !bad(ps[i + 2].data())) beside = std::max(beside, pixels(c, pb, ps[i + 2].data()));
  return pixels(c, pa, pb) > 4.0 * beside;
}

/* Samples along the argument as the card spaces them: one every so many
   pixels on a variably sampled axis, else the parameter's count. */
int intervals(const GraphScene *scene, const Frame &f, int arg) {
  const GraphParam &p = scene->params[arg];
  long long n = (long long)p.samples - 1;
  for (int a = 0; a < 2; a++)
    if (f.axes[a] == arg && p.sampling == 1 && p.pixels_per_sample > 0)
      n = (long long)std::ceil((a == 0 ? f.width : f.height) / (unsigned)p.pixels_per_sample);
  return (int)std::max(1LL, std::min(n, (long long)GRAPH_MAX_INTERVALS));
}

int channel(double v) {
  if (!(v > 0.0)) return 0;
  return v >= 1.0 ? 255 : (int)std::lround(v * 255.0);
}

void curve(std::string *out, const FuncItem &item, const ItemEval &eval, const GraphScene *scene, const Frame &f) {
  const int arg = eval.setup.args[0];
  const GraphParam &p = scene->params[arg];
  const int n = intervals(scene, f, arg);
  std::vector<double> us((size_t)n + 1);
  std::vector<std::array<double, 2>> ps((size_t)n + 1);
  for (int i = 0; i <= n; i++) {
    us[(size_t)i] = p.minimum + (p.maximum - p.minimum) * ((double)i / n);
  }
  CurveView c{&eval, &f, {0.0, 0.0}, std::max(f.width, f.height)};
  for (int a = 0; a < 2; a++)
    if (f.axes[a] >= GRAPH_X && f.axes[a] <= GRAPH_Z) c.k[a] = (a == 0 ? f.width : f.height) / (f.hi[a] - f.lo[a]);
  /* Every sample as one block; the break test's halvings go one by one. */
  std::vector<double> all(us.size() * GRAPH_COMPONENT_COUNT);
  item_eval_points(eval, us.data(), nullptr, us.size(), all.data());
  for (size_t i = 0; i < us.size(); i++) {
    ps[i][0] = all[i * GRAPH_COMPONENT_COUNT + f.axes[0]];
    ps[i][1] = all[i * GRAPH_COMPONENT_COUNT + f.axes[1]];
  }

  char colour[32];
  snprintf(colour, sizeof colour, "#%02x%02x%02x", item.colour.red & 255, item.colour.green & 255,
           item.colour.blue & 255);
  const char *attributes = "fill=\"none\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
  if (!eval.colour) {
    /* One colour: runs of joined segments as one path. */
    std::string d;
    bool open = false;
    for (int i = 0; i < n; i++) {
      if (gap(c, us, ps, (size_t)i)) {
        open = false;
        continue;
      }
      if (!open) append(&d, "M%.2f %.2f", f.px(ps[(size_t)i][0]), f.py(ps[(size_t)i][1]));
      append(&d, "L%.2f %.2f", f.px(ps[(size_t)i + 1][0]), f.py(ps[(size_t)i + 1][1]));
      open = true;
    }
    path(out, d, colour, attributes);
    return;
  }
  /* Colours computed along the curve: a line per segment in its start's colour. */
  append(out, "<g %s>\n", attributes);
  for (int i = 0; i < n; i++) {
    if (gap(c, us, ps, (size_t)i)) continue;
    const double *at = &all[(size_t)i * GRAPH_COMPONENT_COUNT];
    int rgb[3] = {item.colour.red & 255, item.colour.green & 255, item.colour.blue & 255};
    for (int k = 0; k < 3; k++)
      if (!std::isnan(at[GRAPH_R + k])) rgb[k] = channel(at[GRAPH_R + k]);
    double alpha = std::isnan(at[GRAPH_A]) ? 1.0 : std::max(0.0, std::min(1.0, at[GRAPH_A]));
    append(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#%02x%02x%02x\"", f.px(ps[(size_t)i][0]),
           f.py(ps[(size_t)i][1]), f.px(ps[(size_t)i + 1][0]), f.py(ps[(size_t)i + 1][1]), rgb[0], rgb[1], rgb[2]);
    if (alpha < 1.0) append(out, " stroke-opacity=\"%.3f\"", alpha);
    out->append("/>\n");
  }
  out->append("</g>\n");
}

/* }====== */

/* {====== Axes and labels */

/* Where axis a runs: 0 on the other axis when in range, else its nearer edge. */
double axis_position(const Frame &f, int a) {
  double lo = f.lo[1 - a], hi = f.hi[1 - a];
  if (lo <= 0.0 && 0.0 <= hi) return 0.0;
  return lo > 0.0 ? lo : hi;
}

void axes(std::string *out, const Frame &f) {
  std::string d;
  for (int a = 0; a < 2; a++) {
    double pos = axis_position(f, a);
    GraphTicks t = graph_ticks(f.lo[a], f.hi[a], a == 0 ? f.width : f.height, 40.0);
    if (a == 0) {
      double y = std::floor(f.py(pos)) + 0.5;
      append(&d, "M0 %.1fH%g", y, f.width);
      for (int k = 0; k < t.count; k++) {
        double g = t.first + k * t.step;
        if (g >= f.lo[0] && g <= f.hi[0]) append(&d, "M%.1f %.1fv8", std::floor(f.px(g)) + 0.5, y - 4);
      }
    } else {
      double x = std::floor(f.px(pos)) + 0.5;
      append(&d, "M%.1f 0V%g", x, f.height);
      for (int k = 0; k < t.count; k++) {
        double g = t.first + k * t.step;
        if (g >= f.lo[1] && g <= f.hi[1]) append(&d, "M%.1f %.1fh8", x - 4, std::floor(f.py(g)) + 0.5);
      }
    }
  }
  path(out, d, "#000000", "stroke-width=\"1\" fill=\"none\"");
}

void labels(std::string *out, const GraphScene *scene, const Frame &f) {
  append(out, "<g font-family=\"%s\" font-size=\"%g\" fill=\"#000000\">\n", kFont, kSmall);
  for (int a = 0; a < 2; a++) {
    double pos = axis_position(f, a);
    GraphTicks t = graph_ticks(f.lo[a], f.hi[a], a == 0 ? f.width : f.height, 40.0);
    for (int k = 0; k < t.count; k++) {
      double g = t.first + k * t.step;
      if (g < f.lo[a] || g > f.hi[a]) continue;
      char text[128];
      graph_tick_label(text, sizeof text, g, t.step);
      double w = text_width(text, kSmall), x, y;
      if (a == 0) {
        /* Centred below the axis (above it at the bottom edge), kept inside. */
        x = std::max(w / 2, std::min(f.width - w / 2, f.px(g)));
        y = f.py(pos) + 4 + kSmall;
        if (y > f.height) y = f.py(pos) - 4 - 2;
        append(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", x, y, xml_text(text).c_str());
      } else {
        /* Left of the axis (right of it at the left edge), kept inside. */
        x = f.px(pos) - 8;
        const char *anchor = "end";
        if (x - w < 0) {
          x = f.px(pos) + 8;
          anchor = "start";
        }
        y = std::max(kSmall, std::min(f.height - 2, f.py(g) + kSmall * 0.35));
        append(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\">%s</text>\n", x, y, anchor, xml_text(text).c_str());
      }
    }
  }
  out->append("</g>\n");
  append(out, "<g font-family=\"%s\" font-size=\"%g\" fill=\"#000000\">\n", kFont, kLarge);
  for (int a = 0; a < 2; a++) {
    double lo = f.lo[a], hi = f.hi[a], pos = axis_position(f, a);
    double c = lo * hi > 0.0 ? (lo + hi) / 2.0 : hi > -lo ? hi / 2.0 : lo / 2.0;
    const char *name = graph_axis_name(scene, a);
    double x, y;
    if (a == 0) {
      /* Beyond the tick labels, below the axis (above it at the bottom edge). */
      x = f.px(c);
      y = f.py(pos) + 4 + kSmall + 4 + kLarge;
      if (y > f.height) y = f.py(pos) - 4 - kSmall - 8;
    } else {
      x = f.px(pos) - 8 - text_width("000", kSmall) - 8;
      if (x - text_width(name, kLarge) < 0) x = f.px(pos) + 8 + text_width("000", kSmall) + 8 + text_width(name, kLarge);
      y = f.py(c) + kLarge * 0.35;
    }
    append(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\">%s</text>\n", x, y, a == 0 ? "middle" : "end",
           xml_text(name).c_str());
  }
  out->append("</g>\n");
}

/* }====== */

}  // namespace

/* Writes the picture to emit piece by piece (each piece a bounded part: the
   grid, one curve, the axes and labels), stopping with a message once it
   would pass limit bytes; false when refused or emit fails. */
static bool svg_write(const std::function<bool(const std::string &)> &emit, const Worksheet &ws, CalcEngine *engine,
                      const GraphScene *scene, int width, int height, size_t limit, CalcStream *err) {
  if (scene->mode != 0) {
    calc_print(err, "An SVG picture shows a 2D view; export a 3D view as PNG\n");
    return false;
  }
  std::string why;
  if (!graph_view_check_ranges(scene, &why)) {
    calc_print(err, "Cannot draw the picture: %s\n", why.c_str());
    return false;
  }
  Frame f;
  f.width = width;
  f.height = height;
  bool ranges = width > 0 && height > 0;
  for (int a = 0; a < 2 && ranges; a++) {
    f.axes[a] = scene->axes[a];
    ranges = graph_scene_axis_range(scene, a, &f.lo[a], &f.hi[a]) && f.hi[a] > f.lo[a] &&
             std::isfinite(f.hi[a] - f.lo[a]) && f.axes[a] >= 0 && f.axes[a] < GRAPH_COMPONENT_COUNT;
  }
  if (!ranges) {
    calc_print(err, "An SVG picture needs a window and ranges of positive size\n");
    return false;
  }

  size_t total = 0;
  std::string out;
  /* Hands over what is built so far, unless the picture grows too large. */
  auto spill = [&]() {
    total += out.size();
    if (total > limit) {
      calc_print(err, "The SVG picture would be larger than %zu MB; export it as PNG, or show fewer curves\n",
                 limit >> 20);
      return false;
    }
    bool ok = out.empty() || emit(out);
    out.clear();
    return ok;
  };
  append(&out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
         width, height, width, height);
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  grid_lines(&out, f, 8.0, "#e6e6ff");
  grid_lines(&out, f, 40.0, "#ccccff");
  if (!spill()) return false;
  for (const auto &entry : ws.functions.entries) {
    const FuncItem &item = entry.item;
    if (!item.shown) continue;
    if (graph_kinds[item.kind].draw != GRAPH_DRAW_MESH) {
      calc_print(err, "%s is left out of the SVG picture: it is coloured per pixel; export it as PNG\n",
                 item.name.c_str());
      continue;
    }
    ItemEval eval;
    if (!item_eval_open(&eval, item, engine)) continue; /* no graph: its panel says why */
    if (eval.setup.arg_count != 1) {
      calc_print(err, "%s is left out of the SVG picture: only curves are drawn as vectors\n", item.name.c_str());
      continue;
    }
    curve(&out, item, eval, scene, f);
    if (!spill()) return false;
  }
  axes(&out, f);
  labels(&out, scene, f);
  out += "</svg>\n";
  return spill();
}

bool svg_export(std::string *svg, const Worksheet &ws, CalcEngine *engine, const GraphScene *scene, int width,
                int height, CalcStream *err, size_t limit) {
  std::string whole;
  auto keep = [&](const std::string &piece) {
    whole += piece;
    return true;
  };
  if (!svg_write(keep, ws, engine, scene, width, height, limit, err)) return false;
  svg->swap(whole);
  return true;
}

SvgExportResult svg_export_file(const std::string &path, const Worksheet &ws, CalcEngine *engine,
                                const GraphScene *scene, int width, int height, CalcStream *err, std::string *reason,
                                size_t limit) {
  FileSaveStream file;
  if (!file_save_begin(&file, path, reason)) return SvgExportResult::kWriteFailed;
  /* A write that fails stops the picture at once; the reason comes with the commit. */
  auto write = [&](const std::string &piece) { return file_save_write(&file, piece.data(), piece.size()); };
  if (!svg_write(write, ws, engine, scene, width, height, limit, err) && !file.error) {
    file_save_abandon(&file); /* refused: no partial picture is left */
    return SvgExportResult::kRefused;
  }
  return file_save_commit(&file, reason) ? SvgExportResult::kWritten : SvgExportResult::kWriteFailed;
}
