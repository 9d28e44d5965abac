/* Offscreen rendering: owns the displayless EGL contexts, the framebuffer object drawn into and PNG output. */
#include "graphlib/offscreen.h"

#include "graphlib/graph_gl.h"
#include "graphlib/program_cache.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

// Every message this file prints to err starts with this text.
static const char *const PREFIX = "vantrel offscreen";

/* {====== Context */

struct GraphGlContext {
  // display and context hold the EGL "none" values until made, so graph_gl_context_free can clean
  // up from any failure point in creation.
  EGLDisplay display;
  EGLContext context;
  // This is set only when this code's eglInitialize brought the display up. A display that was
  // already initialised is left initialised on free.
  bool terminate; /* the display was initialised here */
  /* what was current before the context was made */
  EGLDisplay prev_display;
  // These are recorded at creation and made current again on free, so a caller's own EGL context
  // comes back afterwards.
  EGLContext prev_context;
  EGLSurface prev_draw, prev_read;
};

/* True when the space-separated extension list names ext exactly. */
static bool has_extension(const char *list, const char *ext) {
  // A null list, which eglQueryString returns on failure, counts as having no extensions.
  if (!list) return false;
  const size_t n = strlen(ext);
  // strstr alone would also match a longer name with the same start. A hit counts only when it is
  // bounded by the list start or a space and by the end or a space. For example, searching "X_foo
  // X" for "X" rejects the first hit and accepts the last.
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
  // The main program has an empty name and is skipped.
  if (!name || !*name) return 0;
  const char *base = strrchr(name, '/');
  base = base ? base + 1 : name;
  const size_t n = strlen(base);
  // This matches base names ending in "_dri.so" or starting with "libgallium". The n > 7 test
  // keeps the suffix comparison inside the string.
  if ((n > 7 && strcmp(base + n - 7, "_dri.so") == 0) || strncmp(base, "libgallium", 10) == 0) {
    // RTLD_NOLOAD gives a handle only for a module that is already loaded, and RTLD_NODELETE keeps
    // it from ever unloading. The dlclose only drops the reference this dlopen took.
    if (void *handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
  // Returning 0 continues the walk over all loaded modules.
  return 0;
}

void graph_gl_context_free(GraphGlContext *c) {
  if (!c) return;
  if (c->display != EGL_NO_DISPLAY) {
    // The context is released before it is destroyed, so it is not current at eglDestroyContext.
    eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (c->context != EGL_NO_CONTEXT) eglDestroyContext(c->display, c->context);
    if (c->terminate) {
      // Pinning must come before eglTerminate, which may unload the driver.
      dl_iterate_phdr(pin_driver_module, nullptr);
      eglTerminate(c->display);
    }
  }
  if (c->prev_context != EGL_NO_CONTEXT)
    eglMakeCurrent(c->prev_display, c->prev_draw, c->prev_read, c->prev_context);
  free(c);
}

static GraphGlContext *context_fail(GraphGlContext *c, const char *what, CalcStream *err) {
  // eglGetError reports the last EGL call's error. It is read here, before graph_gl_context_free
  // makes further EGL calls that would replace it.
  calc_print(err, "%s: %s (EGL error 0x%04X)\n", PREFIX, what, (unsigned)eglGetError());
  graph_gl_context_free(c);
  return nullptr;
}

/* GL entry points the framebuffer needs, as GLEW loaded them. */
static const char *missing_entry_point() {
  // GLEW entry points are function pointers, null when the driver gave none. Each one the
  // framebuffer code calls is checked here, before any call is made.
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
  // Gives the first missing name in table order, or null when all are present.
  for (const auto &n : needed)
    if (!n.fn) return n.name;
  return nullptr;
}

GraphGlContext *graph_gl_context_create(CalcStream *err) {
  // A null err becomes the null stream, so none of the calc_print calls below need a check.
  if (!err) err = calc_null_stream();
  GraphGlContext *c = static_cast<GraphGlContext *>(calloc(1, sizeof(GraphGlContext)));
  if (!c) {
    calc_print(err, "%s: out of memory making a context\n", PREFIX);
    return nullptr;
  }
  // The "none" values are set before any failure path, so graph_gl_context_free destroys nothing
  // that was not made.
  c->display = EGL_NO_DISPLAY;
  c->context = EGL_NO_CONTEXT;
  c->terminate = false;

  // The previous state is recorded before this function makes its own context current.
  c->prev_display = eglGetCurrentDisplay();
  c->prev_context = eglGetCurrentContext();
  c->prev_draw = eglGetCurrentSurface(EGL_DRAW);
  c->prev_read = eglGetCurrentSurface(EGL_READ);

  // Client extensions are queried with EGL_NO_DISPLAY. The surfaceless platform gives a display
  // without any window system.
  const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_MESA_platform_surfaceless"))
    return context_fail(c,
                        "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); "
                        "Mesa's EGL (libegl-mesa0) is needed",
                        err);
  PFNEGLGETPLATFORMDISPLAYEXTPROC get_platform_display =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  if (!get_platform_display) return context_fail(c, "cannot load eglGetPlatformDisplayEXT", err);
  c->display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (c->display == EGL_NO_DISPLAY) return context_fail(c, "no surfaceless EGL display", err);

  /* Querying an uninitialised display fails with EGL_NOT_INITIALIZED. */
  bool was_initialised = eglQueryString(c->display, EGL_VERSION) != nullptr;
  // Clears the EGL_NOT_INITIALIZED error the probe may have left, so a later context_fail reports
  // only a real failure.
  eglGetError();
  EGLint major = 0, minor = 0;
  if (!eglInitialize(c->display, &major, &minor)) return context_fail(c, "eglInitialize failed", err);
  // Only a display brought up by this call is terminated when the context is freed.
  c->terminate = !was_initialised;

  const char *ext = eglQueryString(c->display, EGL_EXTENSIONS);
  // Either extension allows EGL_NO_CONFIG_KHR in eglCreateContext. No config is needed because
  // nothing is drawn to an EGL surface.
  if (!has_extension(ext, "EGL_KHR_no_config_context") && !has_extension(ext, "EGL_MESA_configless_context"))
    return context_fail(c, "EGL cannot make a context without a config (EGL_KHR_no_config_context)", err);
  // This extension is needed for eglMakeCurrent with EGL_NO_SURFACE; all drawing goes to the
  // framebuffer object.
  if (!has_extension(ext, "EGL_KHR_surfaceless_context"))
    return context_fail(c, "EGL cannot make a context current without surfaces (EGL_KHR_surfaceless_context)",
                        err);
  // Selects desktop OpenGL rather than OpenGL ES for the context created next.
  if (!eglBindAPI(EGL_OPENGL_API)) return context_fail(c, "EGL has no desktop OpenGL", err);
  c->context = eglCreateContext(c->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  if (c->context == EGL_NO_CONTEXT) return context_fail(c, "eglCreateContext failed", err);
  if (!eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->context))
    return context_fail(c, "eglMakeCurrent failed", err);

  // GL entry points are loaded only once the context is current, which is when the driver can
  // resolve them.
  if (!graph_gl_load_entry_points(err)) {
    graph_gl_context_free(c);
    return nullptr;
  }
  if (const char *name = missing_entry_point()) {
    calc_print(err, "%s: cannot load the OpenGL entry point %s (OpenGL %s)\n", PREFIX, name,
               (const char *)glGetString(GL_VERSION));
    graph_gl_context_free(c);
    return nullptr;
  }
  return c;
}

int graph_gl_context_make_current(GraphGlContext *c, CalcStream *err) {
  if (!c) return 0;
  // If this context is already current, the EGL call is skipped.
  if (eglGetCurrentContext() == c->context) return 1;
  if (eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->context)) return 1;
  calc_print(err ? err : calc_null_stream(), "%s: eglMakeCurrent failed (EGL error 0x%04X)\n", PREFIX,
             (unsigned)eglGetError());
  return 0;
}

/* }====== */

/* The one offscreen target. */
static struct {
  // This is the single file-wide state. The context lives across begin calls, while the
  // framebuffer and its renderbuffers are remade by each begin.
  GraphGlContext *context;
  GLuint framebuffer, colour, depth;
  int width, height;
} target = {nullptr, 0, 0, 0, 0, 0};

/* {====== Framebuffer */

static void framebuffer_delete() {
  // The framebuffer is unbound before deletion, so drawing falls back to the default framebuffer.
  if (target.framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &target.framebuffer);
  }
  if (target.colour) glDeleteRenderbuffers(1, &target.colour);
  if (target.depth) glDeleteRenderbuffers(1, &target.depth);
  // Zeroing the names makes a repeated call harmless and marks "no framebuffer" for
  // graph_offscreen_read.
  target.framebuffer = target.colour = target.depth = 0;
  target.width = target.height = 0;
}

static int framebuffer_create(int width, int height, CalcStream *err) {
  GLint max_renderbuffer = 0, max_viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
  // Both limits must hold because the viewport covers the whole target. The message reports the
  // smaller of the two limits for each side.
  if (width > max_renderbuffer || height > max_renderbuffer || width > max_viewport[0] ||
      height > max_viewport[1]) {
    calc_print(err, "%s: %d x %d pixels is beyond the driver's limits (%d x %d)\n", PREFIX, width, height,
            max_renderbuffer < max_viewport[0] ? max_renderbuffer : max_viewport[0],
            max_renderbuffer < max_viewport[1] ? max_renderbuffer : max_viewport[1]);
    return 0;
  }
  // Drains stale GL errors, so the glGetError after the attachments reports only this setup.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenRenderbuffers(1, &target.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, target.colour);
  // The colour buffer is 8 bits per channel RGBA, matching the GL_RGBA, GL_UNSIGNED_BYTE read. A
  // 24-bit depth buffer serves depth testing.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &target.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  // Unbinding the renderbuffer leaves the attachments still referring to both buffers.
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &target.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  GLenum error = glGetError();
  if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
    calc_print(err, "%s: cannot make a %d x %d framebuffer (status 0x%04X, GL error 0x%04X)\n", PREFIX, width,
            height, (unsigned)status, (unsigned)error);
    // Objects from a half-made setup are deleted, so a failed begin leaves no framebuffer behind.
    framebuffer_delete();
    return 0;
  }
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // The viewport is set to the whole target here, so drawing code does not need to set it.
  glViewport(0, 0, width, height);
  target.width = width;
  target.height = height;
  return 1;
}

/* }====== */

int graph_offscreen_begin(int width, int height, CalcStream *err) {
  if (!err) err = calc_null_stream();
  // Sizes are checked before any EGL or GL work, so a bad size creates no context.
  if (width < 1 || height < 1 || width > GRAPH_OFFSCREEN_MAX_SIDE || height > GRAPH_OFFSCREEN_MAX_SIDE) {
    calc_print(err, "%s: %d x %d pixels: each side must be 1 to %d\n", PREFIX, width, height,
            (int)GRAPH_OFFSCREEN_MAX_SIDE);
    return 0;
  }
  // The product is computed in long long, so it cannot overflow int.
  if ((long long)width * height > GRAPH_OFFSCREEN_MAX_PIXELS) {
    calc_print(err, "%s: %d x %d pixels is too large: at most %lld pixels\n", PREFIX, width, height,
            GRAPH_OFFSCREEN_MAX_PIXELS);
    return 0;
  }
  // The first call creates the context. Later calls reuse it and only make it current again, in
  // case another context became current meanwhile.
  if (!target.context) {
    target.context = graph_gl_context_create(err);
    if (!target.context) return 0;
  } else if (!graph_gl_context_make_current(target.context, err)) {
    return 0;
  }
  // The previous framebuffer is dropped even for an unchanged size; each begin gets a fresh, empty
  // target.
  framebuffer_delete();
  return framebuffer_create(width, height, err);
}

GraphImage *graph_offscreen_read(CalcStream *err) {
  if (!err) err = calc_null_stream();
  if (!target.framebuffer) {
    calc_print(err, "%s: nothing to read: no offscreen framebuffer\n", PREFIX);
    return nullptr;
  }
  GraphImage *image = static_cast<GraphImage *>(calloc(1, sizeof(GraphImage)));
  // 4 bytes per pixel for RGBA, multiplied in size_t.
  size_t row_bytes = (size_t)target.width * 4;
  unsigned char *pixels = static_cast<unsigned char *>(malloc(row_bytes * (size_t)target.height));
  // row is scratch space for the vertical flip below.
  unsigned char *row = static_cast<unsigned char *>(malloc(row_bytes));
  if (!image || !pixels || !row) {
    calc_print(err, "%s: out of memory reading %d x %d pixels\n", PREFIX, target.width, target.height);
    free(image);
    free(pixels);
    free(row);
    return nullptr;
  }

  // The caller's pack state and bindings are saved, and restored after glReadPixels. Meanwhile,
  // alignment 1, row length 0 and no skips keep rows exactly width x 4 apart. Unbinding the pixel
  // pack buffer makes glReadPixels write to client memory.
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
  // GL_READ_BUFFER belongs to the bound read framebuffer, so it is saved only after that binding
  // and restored before the binding is.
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

void graph_offscreen_end() {
  if (!target.context) return;
  // The context must be current for its GL objects to be deleted. If it cannot be made current,
  // they end with the context.
  bool current = graph_gl_context_make_current(target.context, nullptr);
  graph_release_programs(); /* without the context, only forgotten: they end with it */
  if (current) framebuffer_delete();
  // The names are zeroed even when nothing was deleted, so the next begin does not touch names
  // from a destroyed context.
  target.framebuffer = target.colour = target.depth = 0;
  target.width = target.height = 0;
  // Freeing the context makes whatever was current before its creation current again.
  graph_gl_context_free(target.context);
  target.context = nullptr;
}
