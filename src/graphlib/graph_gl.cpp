/* The GL context as the graph library sees it: current or not, entry points loaded once, error names. */
#include "graphlib/graph_gl.h"

#include <GL/glew.h>

#include <cstdio>

/* The GL library's no-context stubs return null. */
int graph_gl_current() { return glGetString(GL_VERSION) != nullptr; }

// Set only after a full success, so a failed load leaves it false and the next graph_gl_load call
// tries glewInit again.
static bool gl_loaded = false;

int graph_gl_load_entry_points(CalcStream *err) {
  // A null err becomes the null stream, so the prints below need no check of their own.
  if (!err) err = calc_null_stream();
  glewExperimental = GL_TRUE;
  GLenum status = glewInit();
  if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
    calc_print(err, "cannot load the OpenGL entry points: GLEW error %u (%s)\n", (unsigned)status,
               (const char *)glewGetErrorString(status));
    return 0;
  }
  /* GLEW's probing may leave an error behind. */
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
  }
  // glewInit can succeed on a context that lacks shaders or buffer mapping; a null pointer for
  // either function means that context cannot draw graphs.
  if (!glCreateProgram || !glMapBuffer) {
    calc_print(err, "cannot load the OpenGL entry points: missing functions (OpenGL %s)\n",
               graph_gl_current() ? (const char *)glGetString(GL_VERSION) : "with no context");
    return 0;
  }
  gl_loaded = true;
  return 1;
}

int graph_gl_load(CalcStream *err) { return gl_loaded ? 1 : graph_gl_load_entry_points(err); }

const char *gl_error_name(unsigned code) {
  switch (code) {
  case GL_NO_ERROR: return "No Error";
  case GL_INVALID_ENUM: return "Invalid Enum";
  case GL_INVALID_VALUE: return "Invalid Value";
  case GL_INVALID_OPERATION: return "Invalid Operation";
  case GL_STACK_OVERFLOW: return "Stack Overflow";
  case GL_STACK_UNDERFLOW: return "Stack Underflow";
  case GL_OUT_OF_MEMORY: return "Out Of Memory";
  case GL_TABLE_TOO_LARGE: return "Table Too Large";
  default: return "Unknown";
  }
}

void gl_report_error(unsigned code, const char *place, CalcStream *err) {
  // %#x prints the code in hex with its prefix, for example 0x500 for GL_INVALID_ENUM.
  calc_print(err ? err : calc_null_stream(), "%s : error %#x \"%s\"\n", place, code, gl_error_name(code));
}
