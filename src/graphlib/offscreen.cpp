/* Offscreen rendering: owns the displayless EGL context, its framebuffer object and PNG output. */
#include "graphlib/offscreen.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <png.h>
#include <sys/stat.h>

static const char *const PREFIX = "vantrel offscreen";

/* The one offscreen target. */
static struct {
  EGLDisplay display;
  EGLContext context;
  bool terminate;        /* the display was initialised here */
  /* what was current before the context was made */
  EGLDisplay prev_display;
  EGLContext prev_context;
  EGLSurface prev_draw, prev_read;
  GLuint framebuffer, colour, depth;
  int width, height;
} target = {EGL_NO_DISPLAY, EGL_NO_CONTEXT, false, EGL_NO_DISPLAY, EGL_NO_CONTEXT,
            EGL_NO_SURFACE, EGL_NO_SURFACE, 0, 0, 0, 0, 0};

/* {====== Context */

/* True when the space-separated extension list names ext exactly. */
static bool has_extension(const char *list, const char *ext) {
  if (!list) return false;
  const size_t n = strlen(ext);
  for (const char *p = list; (p = strstr(p, ext)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' ')) return true;
  return false;
}

/* Keeps the Mesa driver module loaded after eglTerminate. The driver keeps
   process-wide allocations that only its own globals reach; unloaded, they
   would show as leaks of an unknown module, and the next context would load
   it again. Only modules already loaded are touched (RTLD_NOLOAD). */
static int pin_driver_module(struct dl_phdr_info *info, size_t, void *) {
  const char *name = info->dlpi_name;
  if (!name || !*name) return 0;
  const char *base = strrchr(name, '/');
  base = base ? base + 1 : name;
  const size_t n = strlen(base);
  if ((n > 7 && strcmp(base + n - 7, "_dri.so") == 0) || strncmp(base, "libgallium", 10) == 0) {
    if (void *handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
  return 0;
}

/* Undoes context_create in any state it reached. */
static void context_destroy() {
  if (target.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(target.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (target.context != EGL_NO_CONTEXT) eglDestroyContext(target.display, target.context);
    if (target.terminate) {
      dl_iterate_phdr(pin_driver_module, nullptr);
      eglTerminate(target.display);
    }
  }
  if (target.prev_context != EGL_NO_CONTEXT)
    eglMakeCurrent(target.prev_display, target.prev_draw, target.prev_read, target.prev_context);
  target.display = EGL_NO_DISPLAY;
  target.context = EGL_NO_CONTEXT;
  target.terminate = false;
  target.prev_display = EGL_NO_DISPLAY;
  target.prev_context = EGL_NO_CONTEXT;
  target.prev_draw = target.prev_read = EGL_NO_SURFACE;
}

static int context_fail(const char *what) {
  fprintf(stderr, "%s: %s (EGL error 0x%04X)\n", PREFIX, what, (unsigned)eglGetError());
  context_destroy();
  return 0;
}

/* GL entry points the framebuffer needs, as GLEW loaded them. */
static const char *missing_entry_point() {
  struct {
    const void *fn;
    const char *name;
  } needed[] = {
      {(const void *)glGenFramebuffers, "glGenFramebuffers"},
      {(const void *)glBindFramebuffer, "glBindFramebuffer"},
      {(const void *)glDeleteFramebuffers, "glDeleteFramebuffers"},
      {(const void *)glFramebufferRenderbuffer, "glFramebufferRenderbuffer"},
      {(const void *)glCheckFramebufferStatus, "glCheckFramebufferStatus"},
      {(const void *)glGenRenderbuffers, "glGenRenderbuffers"},
      {(const void *)glBindRenderbuffer, "glBindRenderbuffer"},
      {(const void *)glDeleteRenderbuffers, "glDeleteRenderbuffers"},
      {(const void *)glRenderbufferStorage, "glRenderbufferStorage"},
      {(const void *)glBindBuffer, "glBindBuffer"},
  };
  for (const auto &n : needed)
    if (!n.fn) return n.name;
  return nullptr;
}

static int context_create() {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("MESA_GLSL_CACHE_DISABLE", "true", 1); /* older Mesa's name */

  target.prev_display = eglGetCurrentDisplay();
  target.prev_context = eglGetCurrentContext();
  target.prev_draw = eglGetCurrentSurface(EGL_DRAW);
  target.prev_read = eglGetCurrentSurface(EGL_READ);

  const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_MESA_platform_surfaceless"))
    return context_fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); "
                        "Mesa's EGL (libegl-mesa0) is needed");
  PFNEGLGETPLATFORMDISPLAYEXTPROC get_platform_display =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  if (!get_platform_display) return context_fail("cannot load eglGetPlatformDisplayEXT");
  target.display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (target.display == EGL_NO_DISPLAY) return context_fail("no surfaceless EGL display");

  /* Querying an uninitialised display fails with EGL_NOT_INITIALIZED. */
  bool was_initialised = eglQueryString(target.display, EGL_VERSION) != nullptr;
  eglGetError();
  EGLint major = 0, minor = 0;
  if (!eglInitialize(target.display, &major, &minor)) return context_fail("eglInitialize failed");
  target.terminate = !was_initialised;

  const char *ext = eglQueryString(target.display, EGL_EXTENSIONS);
  if (!has_extension(ext, "EGL_KHR_no_config_context") && !has_extension(ext, "EGL_MESA_configless_context"))
    return context_fail("EGL cannot make a context without a config (EGL_KHR_no_config_context)");
  if (!has_extension(ext, "EGL_KHR_surfaceless_context"))
    return context_fail("EGL cannot make a context current without surfaces (EGL_KHR_surfaceless_context)");
  if (!eglBindAPI(EGL_OPENGL_API)) return context_fail("EGL has no desktop OpenGL");
  target.context = eglCreateContext(target.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  if (target.context == EGL_NO_CONTEXT) return context_fail("eglCreateContext failed");
  if (!eglMakeCurrent(target.display, EGL_NO_SURFACE, EGL_NO_SURFACE, target.context))
    return context_fail("eglMakeCurrent failed");

  /* Without a GLX display GLEW reports GLEW_ERROR_NO_GLX_DISPLAY (4) after
     loading every GL entry point: success here. */
  glewExperimental = GL_TRUE;
  GLenum status = glewInit();
  if (status != GLEW_OK && status != 4) {
    fprintf(stderr, "%s: cannot load the OpenGL entry points: GLEW error %u (%s)\n", PREFIX, (unsigned)status,
            (const char *)glewGetErrorString(status));
    context_destroy();
    return 0;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  if (const char *name = missing_entry_point()) {
    fprintf(stderr, "%s: cannot load the OpenGL entry point %s (OpenGL %s)\n", PREFIX, name,
            (const char *)glGetString(GL_VERSION));
    context_destroy();
    return 0;
  }
  return 1;
}

/* }====== */

/* {====== Framebuffer */

static void framebuffer_delete() {
  if (target.framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &target.framebuffer);
  }
  if (target.colour) glDeleteRenderbuffers(1, &target.colour);
  if (target.depth) glDeleteRenderbuffers(1, &target.depth);
  target.framebuffer = target.colour = target.depth = 0;
  target.width = target.height = 0;
}

static int framebuffer_create(int width, int height) {
  GLint max_renderbuffer = 0, max_viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
  if (width > max_renderbuffer || height > max_renderbuffer || width > max_viewport[0] ||
      height > max_viewport[1]) {
    fprintf(stderr, "%s: %d x %d pixels is beyond the driver's limits (%d x %d)\n", PREFIX, width, height,
            max_renderbuffer < max_viewport[0] ? max_renderbuffer : max_viewport[0],
            max_renderbuffer < max_viewport[1] ? max_renderbuffer : max_viewport[1]);
    return 0;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenRenderbuffers(1, &target.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, target.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &target.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &target.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  GLenum error = glGetError();
  if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
    fprintf(stderr, "%s: cannot make a %d x %d framebuffer (status 0x%04X, GL error 0x%04X)\n", PREFIX, width,
            height, (unsigned)status, (unsigned)error);
    framebuffer_delete();
    return 0;
  }
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, width, height);
  target.width = width;
  target.height = height;
  return 1;
}

/* }====== */

int graph_offscreen_begin(int width, int height) {
  if (width < 1 || height < 1 || width > GRAPH_OFFSCREEN_MAX_SIDE || height > GRAPH_OFFSCREEN_MAX_SIDE) {
    fprintf(stderr, "%s: %d x %d pixels: each side must be 1 to %d\n", PREFIX, width, height,
            (int)GRAPH_OFFSCREEN_MAX_SIDE);
    return 0;
  }
  if (target.context == EGL_NO_CONTEXT) {
    if (!context_create()) return 0;
  } else if (!eglMakeCurrent(target.display, EGL_NO_SURFACE, EGL_NO_SURFACE, target.context)) {
    fprintf(stderr, "%s: eglMakeCurrent failed (EGL error 0x%04X)\n", PREFIX, (unsigned)eglGetError());
    return 0;
  }
  framebuffer_delete();
  return framebuffer_create(width, height);
}

GraphImage *graph_offscreen_read() {
  if (!target.framebuffer) {
    fprintf(stderr, "%s: nothing to read: no offscreen framebuffer\n", PREFIX);
    return nullptr;
  }
  GraphImage *image = static_cast<GraphImage *>(calloc(1, sizeof(GraphImage)));
  size_t row_bytes = (size_t)target.width * 4;
  unsigned char *pixels = static_cast<unsigned char *>(malloc(row_bytes * (size_t)target.height));
  unsigned char *row = static_cast<unsigned char *>(malloc(row_bytes));
  if (!image || !pixels || !row) {
    fprintf(stderr, "%s: out of memory reading %d x %d pixels\n", PREFIX, target.width, target.height);
    free(image);
    free(pixels);
    free(row);
    return nullptr;
  }

  GLint alignment = 0, row_length = 0, skip_rows = 0, skip_pixels = 0, pack_buffer = 0, read_fb = 0, read_buf = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
  glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip_pixels);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  glGetIntegerv(GL_READ_BUFFER, &read_buf);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glReadBuffer((GLenum)read_buf);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read_fb);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, (GLuint)pack_buffer);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
  glPixelStorei(GL_PACK_SKIP_ROWS, skip_rows);
  glPixelStorei(GL_PACK_SKIP_PIXELS, skip_pixels);

  /* GL's row 0 is the bottom. */
  for (int y = 0; y < target.height / 2; y++) {
    unsigned char *a = pixels + (size_t)y * row_bytes;
    unsigned char *b = pixels + (size_t)(target.height - 1 - y) * row_bytes;
    memcpy(row, a, row_bytes);
    memcpy(a, b, row_bytes);
    memcpy(b, row, row_bytes);
  }
  free(row);
  image->width = target.width;
  image->height = target.height;
  image->row_bytes = (int)row_bytes;
  image->bytes_per_pixel = 4;
  image->format = GRAPH_PIXEL_RGBA;
  image->pixels = pixels;
  return image;
}

/* {====== PNG output */

/* WARNING: libpng reports errors by longjmp back into png_write; what it
   needs afterwards is set up before setjmp and never changed after. */
struct PngOut {
  FILE *file;
  const char *path;
};

static void png_fail(png_structp png, png_const_charp message) {
  const PngOut *out = static_cast<const PngOut *>(png_get_error_ptr(png));
  fprintf(stderr, "%s: cannot write %s: libpng: %s\n", PREFIX, out->path, message);
  png_longjmp(png, 1);
}

static void png_warn(png_structp, png_const_charp) {}

static void png_write_file(png_structp png, png_bytep data, size_t length) {
  PngOut *out = static_cast<PngOut *>(png_get_io_ptr(png));
  if (fwrite(data, 1, length, out->file) != length) png_error(png, strerror(errno));
}

static void png_flush_file(png_structp png) {
  PngOut *out = static_cast<PngOut *>(png_get_io_ptr(png));
  if (fflush(out->file) != 0) png_error(png, strerror(errno));
}

/* Writes image into the open file; 1 on success. */
static int png_write(PngOut *out, png_structp png, png_infop info, const GraphImage *image, png_bytep *rows) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_write_fn(png, out, png_write_file, png_flush_file);
  png_set_IHDR(png, info, (png_uint_32)image->width, (png_uint_32)image->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_write_flush(png);
  return 1;
}

int graph_offscreen_write_png(const char *path) {
  if (!path || !*path) {
    fprintf(stderr, "%s: no file name for the PNG\n", PREFIX);
    return 0;
  }
  GraphImage *image = graph_offscreen_read();
  if (!image) return 0;
  png_bytep *rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * (size_t)image->height));
  if (!rows) {
    fprintf(stderr, "%s: out of memory writing %s\n", PREFIX, path);
    graph_image_free(image);
    return 0;
  }
  for (int y = 0; y < image->height; y++) rows[y] = image->pixels + (size_t)y * image->row_bytes;

  PngOut out = {nullptr, path};
  out.file = fopen(path, "wb");
  if (!out.file) {
    fprintf(stderr, "%s: cannot create %s: %s\n", PREFIX, path, strerror(errno));
    free(rows);
    graph_image_free(image);
    return 0;
  }
  /* Only a regular file is removed after a failure (never a device such as /dev/full). */
  struct stat st;
  const bool regular = fstat(fileno(out.file), &st) == 0 && S_ISREG(st.st_mode);
  int ok = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, png_fail, png_warn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info)
    fprintf(stderr, "%s: cannot write %s: libpng could not start\n", PREFIX, path);
  else
    ok = png_write(&out, png, info, image, rows);
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (fclose(out.file) != 0 && ok) {
    fprintf(stderr, "%s: cannot write %s: %s\n", PREFIX, path, strerror(errno));
    ok = 0;
  }
  if (!ok && regular) remove(path);
  free(rows);
  graph_image_free(image);
  return ok;
}

/* }====== */

void graph_offscreen_end() {
  if (target.context == EGL_NO_CONTEXT && target.display == EGL_NO_DISPLAY) return;
  if (target.context != EGL_NO_CONTEXT &&
      eglMakeCurrent(target.display, EGL_NO_SURFACE, EGL_NO_SURFACE, target.context))
    framebuffer_delete();
  target.framebuffer = target.colour = target.depth = 0;
  target.width = target.height = 0;
  context_destroy();
}
