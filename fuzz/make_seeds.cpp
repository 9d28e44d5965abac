// Writes the seed corpora of the fuzz targets into DIR/run_text,
// DIR/translate, DIR/image, DIR/worksheet, DIR/render and DIR/render_args:
// a few definition texts, small PNG and JPEG files made with libpng and
// libjpeg, small worksheets written with WsWriter, whole saved worksheets
// with a graph of every kind, and command lines. Usage: make_seeds DIR
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "doc/bitmap_item.h"
#include "doc/function_item.h"
#include "doc/runtime.h"
#include "doc/slider_item.h"
#include "doc/symbols_section.h"
#include "doc/view.h"
#include "doc/worksheet.h"
#include "doc/wsrecord.h"

static std::string root;

// Makes root/dir and writes one file into it. The mkdir result is ignored, so an existing
// directory is simply reused. A failed open or a short write stops the whole program with status
// 1, so a partly written corpus is never reported as a success.
static void put(const std::string &dir, const std::string &name, const void *data, size_t size) {
  std::string d = root + "/" + dir;
  mkdir(d.c_str(), 0777);
  std::string path = d + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
  fclose(f);
}

// Each text ends in a line end. main writes each one, without its NUL, to both the run_text and
// translate corpora as text0, text1 and so on, in array order.
static const char *const texts[] = {
    "1+2*3\n",
    "a=2\nb=a*3\nb\n",
    "f(x)=x*x+1\nf(3)\n",
    "g(x,y)=sin(x)*cos(y)+sqrt(x*x+y*y)\ng(1,2)\n",
    "h(x)={x,1;2,x}*{x;1}\nh(2)\n",
    "v(x)=(x;2*x;3)[2]\n",
    "c(x)=x+2i\nc(1)\n|3+4i|\n",
    "k(x)=lerp(0,x,0.5)+clamp(0,1,x)+step(x,0.5)+mag2(x,1)\n",
    "apply(f,x)=f(x)\napply(cos,0)\nd(x)=deriv(sin,x)\n",
    "m(t)={cos(t),sin(t),t}\nn(s,t)=m(s)+m(t)\n",
    "q(x)=x<=1\nr(x)=x>=2\n",
    "w(x)=x # comment\n  b = 2  # two\n",
    "bad(f)=f+1\nbad(sin)\n(1;2)*{3,4}\n",
    "p(x,y)={x,y,x*y,1}\ncol(x)=(x;x)\n",
};

// Encodes a PNG entirely in memory. libpng hands the encoded bytes to the write callback, which
// appends them to out through the io pointer. Any libpng error longjmps back to the setjmp and
// exits with status 1.
static std::vector<unsigned char> png_bytes(int width, int height, int colour_type, int depth, bool trns) {
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) exit(1);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto *v = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette is set only for palette images. Masking 8-bit palette rows with 3 below keeps
  // every index within these four entries.
  png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
  // For palette images, tRNS gives the first two entries the alphas 0 and 128. For other colour
  // types it names one transparent colour instead.
  if (trns) {
    png_byte alpha[2] = {0, 128};
    png_color_16 grey = {};
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
      png_set_tRNS(png, info, alpha, 2, nullptr);
    else
      png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  // The row size is in bits rounded up to whole bytes. For example, grey4 with width 7 is
  // (7*1*4+7)/8 = 4 bytes, and rgb16 with width 2 is (2*3*16+7)/8 = 12 bytes.
  int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : colour_type == PNG_COLOR_TYPE_RGBA ? 4
               : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  size_t row_bytes = ((size_t)width * channels * depth + 7) / 8;
  std::vector<unsigned char> row(row_bytes);
  for (int y = 0; y < height; y++) {
    // The pixel bytes come from a fixed formula truncated to a byte. Every run therefore writes
    // identical seed files.
    for (size_t i = 0; i < row_bytes; i++) row[i] = (unsigned char)(i * 37 + y * 11);
    if (colour_type == PNG_COLOR_TYPE_PALETTE && depth == 8)
      for (size_t i = 0; i < row_bytes; i++) row[i] &= 3;
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Compresses with libjpeg into a buffer that jpeg_mem_dest allocates and grows. The bytes are
// copied into a vector and that buffer is freed. The standard error manager exits the process on a
// fatal error.
static std::vector<unsigned char> jpeg_bytes(int width, int height, int components, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  // Three components are encoded as RGB and any other count as grayscale. progressive adds
  // libjpeg's simple progression script on top of the defaults.
  c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row((size_t)width * components);
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); i++) row[i] = (unsigned char)(i * 13 + c.next_scanline * 7);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<unsigned char> out(mem, mem + size);
  free(mem);
  return out;
}

// Opens a runtime whose messages are discarded and defines f, speed and g in its engine. The
// symbols section written below is taken from that engine. If the runtime cannot open, no
// worksheet or render seeds are written, yet main still returns 0.
static void worksheet_seeds(const std::vector<unsigned char> &png, const std::vector<unsigned char> &jpg) {
  Runtime rt;
  RuntimeOptions options;
  options.out = options.err = calc_null_stream();
  if (!runtime_open(&rt, options)) return;
  CalcEngine *engine = rt.engine;
  calc_run_text(calc_null_stream(), engine, "f(x)=x*x\nspeed=2\ng(s,t)={s,t,s*t}\n", calc_null_stream());

  // variant selects the function kind and, through bit 0, the view mode. Variant 2 adds a colour
  // function and a JPEG bitmap, variant 3 refers to T1, and variants 1 to 3 each get a bitmap
  // block.
  for (int variant = 0; variant < 4; variant++) {
    MemorySink sink;
    WsWriter w(&sink);
    w.WriteStructure(WsStructure::kVersion, "0001");
    w.WriteStructure(WsStructure::kLabel, "symb");
    symbols_section_write(&w, engine, FuncSymbolSet());
    w.WriteStructure(WsStructure::kLabel, "grap");
    GraphViewSettings view;
    graph_view_defaults(&view);
    view.mode = variant & 1;
    ws_write_view_settings(&w, &view);
    w.WriteStructure(WsStructure::kLabel, "func");
    FuncItem item;
    func_item_init(&item, 1, variant);
    item.value_texts[variant][0] = "sin(x)*speed";
    item.value_texts[variant][1] = "x*y";
    item.value_texts[variant][2] = "s+t";
    if (variant == 2) {
      item.setups[variant].colour_mode = 1;
      item.colour_texts[variant][0] = "{1,0.5,x}";
    }
    if (variant == 3) item.value_texts[variant][0] = "T1(x)";
    func_item_write(&w, item);
    w.WriteStructure(WsStructure::kLabel, "slid");
    SliderItem slider;
    slider.name = "speed";
    slider.low = -1;
    slider.high = 3;
    slider_item_write(&w, slider);
    if (variant >= 1) {
      w.WriteStructure(WsStructure::kLabel, "lpnl");
      BitmapItem bitmap;
      BitmapBudget budget;
      bitmap_item_init(&bitmap, 1);
      if (variant == 2)
        bitmap_item_set_data(&budget, &bitmap, engine, "jpg", jpg.data(), jpg.size(), calc_null_stream());
      else
        bitmap_item_set_data(&budget, &bitmap, engine, "png", png.data(), png.size(), calc_null_stream());
      bitmap_item_write(&w, bitmap);
    }
    // These records follow the last block. The reader has to pass over them as stray records.
    int values[3] = {1, -2, 3};
    w.WriteIntArray(values, 3);
    w.WriteReal(0.25);
    w.WriteRaw("xy", 2);
    put("worksheet", "sheet" + std::to_string(variant), sink.data(), sink.size());
  }

  /* Whole worksheets as the program saves them. */
  for (int variant = 0; variant < 2; variant++) {
    // These are full saves made by worksheet_save. Variant 0 is kind 0 with "x*speed"; variant 1
    // is kind 3 with "sin(x)*cos(z)" in view mode 1. Each goes into both the worksheet and render
    // corpora.
    Worksheet ws;
    worksheet_init(&ws);
    ws.view.mode = variant;
    FuncItem *f = worksheet_add_function(&ws, -1, variant ? 3 : 0);
    f->value_texts[f->kind][0] = variant ? "sin(x)*cos(z)" : "x*speed";
    BitmapItem *b = worksheet_add_bitmap(&ws);
    bitmap_item_set_data(&ws.bitmap_budget, b, engine, "png", png.data(), png.size(), calc_null_stream());
    SliderItem *s = worksheet_add_slider(&ws);
    s->name = "speed";
    s->low = 0;
    s->high = 4;
    MemorySink sink;
    worksheet_save(ws, engine, &sink);
    put("worksheet", "saved" + std::to_string(variant), sink.data(), sink.size());
    put("render", "saved" + std::to_string(variant), sink.data(), sink.size());
  }

  /* One worksheet per graph kind, each equation valid for the kind's
     arguments, in both modes, with colour functions and a bitmap sampled. */
  for (int kind = 0; kind < GRAPH_KIND_COUNT; kind++) {
    Worksheet ws;
    worksheet_init(&ws);
    // The view mode is 1 for kinds from 2 upward that are not new kinds, and 0 for all others.
    ws.view.mode = kind >= 2 && !func_kind_is_new(kind); /* the new kinds draw in 2D */
    FuncItem *f = worksheet_add_function(&ws, -1, kind);
    // The colour mode cycles through kind % 3, but only for old kinds and the polar kind. The
    // relation cycles with the kind.
    if (!func_kind_is_new(kind) || kind == GRAPH_KIND_POLAR) f->setups[kind].colour_mode = kind % 3;
    f->setups[kind].relation = kind % GRAPH_RELATION_COUNT;
    FuncEquation eqs[FUNC_EQUATIONS];
    func_item_equations(*f, eqs);
    // Each shown equation's argument text is split at its first comma, and a stands in for b when
    // there is none. Example: args "x,y" with 3 components gives
    // "{sin(x)*speed+y*T1(x),y*0.5,y*0.5}". For complex equations the T1 term is left out.
    for (int e = 0; e < FUNC_EQUATIONS; e++) {
      if (!eqs[e].shown) continue;
      size_t comma = eqs[e].args.find(',');
      std::string a = eqs[e].args.substr(0, comma);
      std::string b = comma == std::string::npos ? a : eqs[e].args.substr(comma + 1);
      /* A bitmap is sampled at real coordinates only. */
      std::string scalar = "sin(" + a + ")*speed+" + b + (eqs[e].complex ? "" : "*T1(" + a + ")");
      std::string text = scalar;
      if (eqs[e].components > 1) {
        text = "{" + scalar;
        for (int c = 1; c < eqs[e].components; c++) text += "," + b + "*0.5";
        text += "}";
      }
      func_item_text(f, e) = text;
    }
    // Every kind's worksheet also gets the PNG bitmap and a slider named speed, so the equations'
    // T1 and speed both refer to something.
    BitmapItem *bm = worksheet_add_bitmap(&ws);
    bitmap_item_set_data(&ws.bitmap_budget, bm, engine, "png", png.data(), png.size(), calc_null_stream());
    SliderItem *s = worksheet_add_slider(&ws);
    s->name = "speed";
    MemorySink sink;
    worksheet_save(ws, engine, &sink);
    put("render", "kind" + std::to_string(kind), sink.data(), sink.size());
    /* The loader meets every kind's records too (implicit curve, region, domain colouring, polar). */
    put("worksheet", "kind" + std::to_string(kind), sink.data(), sink.size());
  }
  runtime_close(&rt);
}

// Exactly one argument, the output directory, is required; anything else exits with status 2.
int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  root = argv[1];
  mkdir(root.c_str(), 0777);
  int n = 0;
  for (const char *t : texts) {
    put("run_text", "text" + std::to_string(n), t, strlen(t));
    put("translate", "text" + std::to_string(n), t, strlen(t));
    n++;
  }
  // The PNG cases cover colour types, bit depths 4, 8 and 16, and tRNS; the JPEG cases cover grey,
  // RGB and progressive. worksheet_seeds takes images[0] (rgb.png) and images[7] (rgb.jpg) by
  // position, so reordering this array changes which images the worksheets embed.
  struct { const char *name; std::vector<unsigned char> bytes; } images[] = {
      {"rgb.png", png_bytes(5, 3, PNG_COLOR_TYPE_RGB, 8, false)},
      {"rgba.png", png_bytes(4, 4, PNG_COLOR_TYPE_RGBA, 8, false)},
      {"grey.png", png_bytes(3, 2, PNG_COLOR_TYPE_GRAY, 8, true)},
      {"grey4.png", png_bytes(7, 2, PNG_COLOR_TYPE_GRAY, 4, false)},
      {"grey_alpha16.png", png_bytes(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false)},
      {"palette.png", png_bytes(4, 3, PNG_COLOR_TYPE_PALETTE, 8, true)},
      {"rgb16.png", png_bytes(2, 3, PNG_COLOR_TYPE_RGB, 16, true)},
      {"rgb.jpg", jpeg_bytes(8, 8, 3, false)},
      {"grey.jpg", jpeg_bytes(9, 5, 1, false)},
      {"progressive.jpg", jpeg_bytes(16, 9, 3, true)},
  };
  for (auto &i : images) put("image", i.name, i.bytes.data(), i.bytes.size());
  /* Command lines of --render and --resave, words split by NUL bytes. */
  const std::vector<std::vector<std::string>> lines = {
      {"w.vtws", "-o", "out.png", "--size", "640x480"},
      {"w.vtws", "-o", "out.SVG"},
      {"w.vtws", "-o", "f%04d.png", "--animate", "a=0:1", "--frames", "60"},
      {"--frames", "3", "-o", "x%%%d.PNG", "w", "--animate", "k=-1.5e308:1.5e308"},
      {"in.vtws", "out.vtws"},
  };
  // The words of each line are joined by single NUL bytes, with none at the end. For example,
  // {"in.vtws","out.vtws"} becomes 7+1+8 = 16 bytes.
  n = 0;
  for (const auto &words : lines) {
    std::string l;
    for (const std::string &w : words) l += (l.empty() ? "" : std::string(1, '\0')) + w;
    put("render_args", "line" + std::to_string(n++), l.data(), l.size());
  }
  // The worksheet seeds are written last and need the image bytes built above.
  worksheet_seeds(images[0].bytes, images[7].bytes);
  return 0;
}
