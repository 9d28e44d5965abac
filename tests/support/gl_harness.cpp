/* Headless OpenGL harness for tests: the test context (made by the offscreen
   renderer), program building, one-pixel-per-input evaluation and
   glslangValidator checks. See gl_harness.h for the contracts. */
#include "gl_harness.h"

#include "engine/stream.h"
#include "graphlib/offscreen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Spawned programs receive this process's environment, including the Mesa cache variables set by
// gltest_shader_cache_off.
extern char **environ;

namespace {

// The one shared context is created on first use by gltest_context_create and made current again
// on later calls. Only gltest_context_destroy frees it.
GraphGlContext *g_context = nullptr;

// This makes every output text pointer optional: a null out is ignored.
void set_text(std::string *out, const std::string &text) {
  if (out)
    *out = text;
}

// Formats GL enums and statuses with at least four hex digits, for example 1282 as 0x0502.
std::string hex(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", value);
  return buf;
}

/* Reads "major.minor" at the start of text, after any non-digit prefix
   (GL_SHADING_LANGUAGE_VERSION on ES drivers starts with words). */
bool parse_version(const char *text, int *major, int *minor) {
  // Null text, which glGetString can return, fails the parse.
  if (!text)
    return false;
  while (*text && (*text < '0' || *text > '9'))
    ++text;
  // Example: "OpenGL ES GLSL ES 3.00" skips to "3.00", giving 3 and 0. Text with no digits fails.
  return std::sscanf(text, "%d.%d", major, minor) == 2;
}

void drain_gl_errors() {
  // Reads are capped at 64, so a driver that keeps reporting errors cannot loop forever.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

/* Collects pending GL errors as text; empty when there are none. */
std::string gl_errors() {
  std::string text;
  // The same 64 cap applies here; codes are joined as "GL error 0x0500, 0x0502".
  for (int i = 0; i < 64; ++i) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR)
      break;
    text += (text.empty() ? "GL error " : ", ") + hex(e);
  }
  return text;
}

std::string shader_info_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // A zero or negative length means there is no log. The buffer is then trimmed to what the driver
  // wrote, dropping the terminating NUL counted in the length.
  if (length <= 0)
    return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  glGetShaderInfoLog(shader, length, &written, &text[0]);
  text.resize(static_cast<size_t>(written > 0 ? written : 0));
  return text;
}

// Uses the same pattern as shader_info_log, for a program's link log.
std::string program_info_log(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0)
    return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  glGetProgramInfoLog(program, length, &written, &text[0]);
  text.resize(static_cast<size_t>(written > 0 ? written : 0));
  return text;
}

/* Appends "<stage>:\n<driver log>" to log when the driver said something. */
void append_log(std::string *log, const char *stage, const std::string &driver_log) {
  if (driver_log.empty())
    return;
  *log += stage;
  *log += ":\n";
  *log += driver_log;
  // A missing newline is added, so the next stage's heading starts on its own line.
  if (driver_log.back() != '\n')
    *log += '\n';
}

/* Compiles one shader; returns its name, or 0 (shader deleted) on failure.
   The driver's info log is appended to log under the stage's heading. */
GLuint compile_shader(GLenum type, const std::string &source, std::string *log) {
  const char *stage = type == GL_VERTEX_SHADER ? "vertex shader" : "fragment shader";
  GLuint shader = glCreateShader(type);
  // Without a shader object there is no driver log, so the failure is written here by hand.
  if (shader == 0) {
    *log += std::string(stage) + ": glCreateShader failed\n";
    return 0;
  }
  const GLchar *text = source.c_str();
  // The explicit length makes GL read exactly source.size() bytes.
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // The log is kept even on success, so driver warnings reach the caller.
  const std::string driver_log = shader_info_log(shader);
  append_log(log, stage, driver_log);
  if (ok != GL_TRUE) {
    // This ensures a failed compile always leaves some text in log.
    if (driver_log.empty())
      *log += std::string(stage) + ": compilation failed without a driver log\n";
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

struct AttribBinding {
  GLuint index;
  const char *name;
};

/* Compiles, binds the given attribute locations, links. The shaders are
   deleted in every case (a linked program keeps what it needs). */
GLuint build_program(const std::string &vertex, const std::string &fragment,
                     const std::vector<AttribBinding> &bindings, std::string *log) {
  // log is cleared, so it holds only this build's messages. Both shaders are compiled even if the
  // first fails, so both logs appear.
  log->clear();
  const GLuint vs = compile_shader(GL_VERTEX_SHADER, vertex, log);
  const GLuint fs = compile_shader(GL_FRAGMENT_SHADER, fragment, log);
  // A half-compiled pair is released before returning 0.
  if (vs == 0 || fs == 0) {
    if (vs)
      glDeleteShader(vs);
    if (fs)
      glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  if (program == 0) {
    glDeleteShader(vs);
    glDeleteShader(fs);
    *log += "program link: glCreateProgram failed\n";
    return 0;
  }
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Attribute locations take effect at link time, so they are bound before glLinkProgram.
  for (const AttribBinding &b : bindings)
    glBindAttribLocation(program, b.index, b.name);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  const std::string driver_log = program_info_log(program);
  append_log(log, "program link", driver_log);
  // Shaders are detached and deleted whatever the link outcome; the program keeps the linked code.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  if (ok != GL_TRUE) {
    if (driver_log.empty())
      *log += "program link: failed without a driver log\n";
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Compiles one stage without linking. log, when given, receives the driver log or the context
// error, replacing what it held.
bool compile_only(GLenum type, const std::string &source, std::string *log) {
  std::string error;
  // Makes the shared context current first, creating it on the first call.
  if (!gltest_context_create(&error)) {
    set_text(log, error);
    return false;
  }
  const GLuint shader = glCreateShader(type);
  if (shader == 0) {
    set_text(log, "glCreateShader failed");
    return false;
  }
  const GLchar *src = source.c_str();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &src, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  set_text(log, shader_info_log(shader));
  glDeleteShader(shader);
  return ok == GL_TRUE;
}

/* Inputs per uniform upload: one output row. Small enough to leave the
   caller's prelude most of the uniform space. */
const size_t kRowWidth = 256;
// glUniform4fv reads the inputs as one flat float array, which needs each element to be exactly
// four packed floats.
static_assert(sizeof(std::array<float, 4>) == 4 * sizeof(float), "inputs are uploaded as packed vec4s");

/* A quad over the whole viewport; the viewport is one row of pixels. */
const char kEvalVertexShader[] =
    "#version 120\n"
    "attribute vec2 gltest_pos;\n"
    "void main(){ gl_Position = vec4(gltest_pos, 0.0, 1.0); }\n";

/* GL objects of one evaluation, released in every case. */
struct EvalObjects {
  // Zero means not created. The destructor frees only what exists, unbinding each object first, so
  // every early return from gltest_eval leaves no GL objects behind.
  GLuint program = 0, texture = 0, framebuffer = 0, buffer = 0, vertex_array = 0;
  ~EvalObjects() {
    if (vertex_array) {
      glBindVertexArray(0);
      glDeleteVertexArrays(1, &vertex_array);
    }
    if (buffer) {
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glDeleteBuffers(1, &buffer);
    }
    if (framebuffer) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &framebuffer);
    }
    if (texture)
      glDeleteTextures(1, &texture);
    if (program) {
      glUseProgram(0);
      glDeleteProgram(program);
    }
  }
};

/* Puts the fixed-function stages that could touch a fragment or a point out
   of the way, whatever an earlier test left behind. */
void set_plain_pipeline_state() {
  // Each of these stages can drop, blend or change a fragment's value, so all are switched off
  // before evaluating.
  const GLenum disabled[] = {GL_BLEND,        GL_DEPTH_TEST,   GL_STENCIL_TEST, GL_SCISSOR_TEST,
                             GL_CULL_FACE,    GL_ALPHA_TEST,   GL_DITHER,       GL_COLOR_LOGIC_OP,
                             GL_POINT_SMOOTH, GL_POINT_SPRITE, GL_MULTISAMPLE,  GL_VERTEX_PROGRAM_POINT_SIZE,
                             GL_RASTERIZER_DISCARD, GL_FRAMEBUFFER_SRGB};
  for (GLenum cap : disabled)
    glDisable(cap);
  // User clip planes are disabled one by one, up to the implementation's count.
  GLint clip_planes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &clip_planes);
  for (GLint i = 0; i < clip_planes; ++i)
    glDisable(static_cast<GLenum>(GL_CLIP_PLANE0 + i));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPointSize(1.0f);
  /* Keep values outside [0, 1]: no clamping anywhere on the way. */
  if (glClampColor) {
    glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
  } else if (glClampColorARB) {
    glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
    glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
    glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
  }
  // Pack state is reset, with no pixel buffer bound, so glReadPixels writes tightly packed rows
  // into client memory. Alignment 4 adds no padding to rows of 16-byte float pixels.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
}

/* Full path of an executable named name on PATH, or empty. */
std::string find_on_path(const char *name) {
  const char *path = std::getenv("PATH");
  // An unset or empty PATH falls back to a fixed list. An empty entry, as in "a::b" or a trailing
  // colon, means the current directory.
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing empty entry be visited; start then passes the size and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty())
      dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat st;
    // Only regular files this process may execute count, and the first match in PATH order wins.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::string();
}

// Loops because write may write fewer bytes than asked. EINTR retries, and any other error returns
// false with errno left set for the caller.
bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

/* Runs program with the one argument arg (no shell), standard input from
   /dev/null, standard output and error collected into *output. Returns the
   exit status, or -1 when the program could not be run or did not exit. */
int run_program(const std::string &program, const std::string &arg, std::string *output) {
  output->clear();
  int fds[2];
  // With O_CLOEXEC, the child gets the write end only through the dup2 actions. No stray copy
  // stays open, so the read loop sees end of file once the child exits.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *output = std::string("pipe failed: ") + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // posix_spawn takes non-const char pointers, so program and arg are copied into writable,
  // NUL-terminated buffers.
  std::vector<char> prog_buf(program.begin(), program.end());
  prog_buf.push_back('\0');
  std::vector<char> arg_buf(arg.begin(), arg.end());
  arg_buf.push_back('\0');
  char *argv[] = {prog_buf.data(), arg_buf.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, prog_buf.data(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed right after spawning; left open, read would never see end of
  // file.
  close(fds[1]);
  // posix_spawn returns the error number itself rather than setting errno, hence strerror(rc).
  if (rc != 0) {
    close(fds[0]);
    *output = "cannot run " + program + ": " + std::strerror(rc);
    return -1;
  }
  char buf[4096];
  // Reads until end of file. EINTR retries, and any other error stops reading, keeping what had
  // arrived.
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      output->append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  // Waits for the child after the pipe closes, retrying on EINTR. A child killed by a signal gives
  // -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

void gltest_shader_cache_off() {
  // Both variables are overwritten, so shaders are compiled afresh rather than taken from a disk
  // cache. gltest_context_create calls this before creating the context, and spawned programs
  // inherit the variables.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("MESA_GLSL_CACHE_DISABLE", "true", 1); /* older Mesa's name */
}

bool gltest_context_create(std::string *error) {
  // error is cleared first, so on success it is empty or holds only what make-current wrote.
  set_text(error, std::string());
  CalcStream why;
  calc_stream_buffer_init(&why);
  bool ok = true;
  // Later calls only make the existing context current. They return true when that call gives 1,
  // and copy its message into error either way.
  if (g_context) {
    ok = graph_gl_context_make_current(g_context, &why) == 1;
    set_text(error, why.text);
    calc_stream_buffer_free(&why);
    return ok;
  }
  gltest_shader_cache_off();
  g_context = graph_gl_context_create(&why);
  std::string text = why.text;
  calc_stream_buffer_free(&why);
  if (!g_context) {
    set_text(error, text);
    return false;
  }

  int gl_major = 0, gl_minor = 0, sl_major = 0, sl_minor = 0;
  const char *gl_version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  const char *sl_version = reinterpret_cast<const char *>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  // Versions compare as major*100+minor: OpenGL 2.1 is 201 and GLSL 1.20 is 120, so 3.0 (300)
  // passes and 2.0 (200) fails. A failed check destroys the context, so the next call starts anew.
  if (!parse_version(gl_version, &gl_major, &gl_minor) || gl_major * 100 + gl_minor < 201 ||
      !parse_version(sl_version, &sl_major, &sl_minor) || sl_major * 100 + sl_minor < 120) {
    set_text(error, std::string("need OpenGL 2.1 with GLSL 1.20; got OpenGL ") +
                        (gl_version ? gl_version : "(none)") + ", GLSL " + (sl_version ? sl_version : "(none)"));
    gltest_context_destroy();
    return false;
  }
  // These entry points are tested as pointers, since a new enough version does not guarantee they
  // were loaded.
  if (!glCreateShader || !glGenFramebuffers || !glGenVertexArrays) {
    set_text(error, "GL entry points for shaders, framebuffer objects or vertex arrays are missing");
    gltest_context_destroy();
    return false;
  }
  return true;
}

void gltest_context_destroy() {
  graph_gl_context_free(g_context);
  g_context = nullptr;
}

// Build messages, warnings included, go to log. A return of 0 means the context or the build
// failed.
GLuint gltest_program_build(const std::string &vertex, const std::string &fragment, std::string *log) {
  std::string text;
  if (!gltest_context_create(&text)) {
    set_text(log, text);
    return 0;
  }
  const GLuint program = build_program(vertex, fragment, {}, &text);
  set_text(log, text);
  return program;
}

bool gltest_compile_fragment(const std::string &source, std::string *log) {
  return compile_only(GL_FRAGMENT_SHADER, source, log);
}

bool gltest_compile_vertex(const std::string &source, std::string *log) {
  return compile_only(GL_VERTEX_SHADER, source, log);
}

bool gltest_eval(const std::string &fragment_prelude, const std::string &body_expr,
                 const std::vector<std::array<float, 4>> &inputs,
                 std::vector<std::array<float, 4>> *outputs, std::string *log) {
  // The short form runs with no before_draw hook.
  return gltest_eval(fragment_prelude, body_expr, inputs, outputs, log, nullptr);
}

bool gltest_eval(const std::string &fragment_prelude, const std::string &body_expr,
                 const std::vector<std::array<float, 4>> &inputs,
                 std::vector<std::array<float, 4>> *outputs, std::string *log,
                 const std::function<void(GLuint program)> &before_draw) {
  std::string text;
  // outputs is cleared before any check, so every failure leaves it empty.
  if (outputs)
    outputs->clear();
  auto fail = [&](const std::string &why) {
    set_text(log, why);
    return false;
  };
  if (!outputs)
    return fail("gltest_eval: outputs is null");
  if (!gltest_context_create(&text))
    return fail(text);
  /* Some of these capabilities are unknown to older contexts; their errors
     say nothing about the evaluation, so they are dropped. */
  set_plain_pipeline_state();
  // Errors from disabling capabilities the context lacks are discarded, so the check after
  // glReadPixels sees only this evaluation's errors.
  drain_gl_errors();

  /* Layout: rows of up to kRowWidth pixels; input i goes to pixel
     (i % width, i / width), which is where it sits in the read-back. */
  const size_t count = inputs.size();
  // Example: 600 inputs give width 256 and height 3, with 88 in the last row. Zero inputs still
  // give a 1 x 1 layout.
  const size_t width = std::max<size_t>(1, std::min(count, kRowWidth));
  const size_t height = std::max<size_t>(1, (count + width - 1) / width);

  // The uniform array holds one row. gl_FragCoord.x is a pixel centre (0.5, 1.5, ...), so int()
  // truncates it to the index. body_expr sees the input as in0 and must yield a vec4.
  const std::string fragment = "#version 120\n" + fragment_prelude + "\nuniform vec4 gltest_in[" +
                               std::to_string(width) +
                               "];\nvoid main(){ vec4 in0 = gltest_in[int(gl_FragCoord.x)]; gl_FragColor = " +
                               body_expr + "; }\n";
  EvalObjects objects;
  /* Attribute 0 provokes vertices in a compatibility context: the position. */
  objects.program = build_program(kEvalVertexShader, fragment, {{0, "gltest_pos"}}, &text);
  // A failed build returns with the driver log.
  if (objects.program == 0)
    return fail(text);
  // Warnings from a successful build are kept, to hand back on success.
  const std::string warnings = text;
  // With no inputs, only the build is checked: no framebuffer is made and outputs stays empty.
  if (count == 0) {
    set_text(log, warnings);
    return true;
  }

  GLint max_texture = 0;
  GLint max_viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
  // The rows must fit both the texture and the viewport height limits; width never exceeds 256.
  if (height > static_cast<size_t>(std::min(max_texture, max_viewport[1])))
    return fail("gltest_eval: " + std::to_string(count) + " inputs do not fit into one framebuffer");
  const GLsizei w = static_cast<GLsizei>(width);
  const GLsizei h = static_cast<GLsizei>(height);

  glGenTextures(1, &objects.texture);
  glBindTexture(GL_TEXTURE_2D, objects.texture);
  // Nearest filtering and a single level keep the texture complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // A 32-bit float RGBA target keeps results outside [0, 1] at full precision; no data is
  // uploaded.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);

  glGenFramebuffers(1, &objects.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, objects.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, objects.texture, 0);
  const GLenum fb_status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Drivers without renderable float textures fail here, with the status in hex.
  if (fb_status != GL_FRAMEBUFFER_COMPLETE)
    return fail("gltest_eval: float framebuffer incomplete, status " + hex(fb_status));
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, w, h);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Clearing to zero means the unused tail of the last row reads back as zeros, which are then
  // dropped.
  glClear(GL_COLOR_BUFFER_BIT);

  // Two triangles drawn as a fan cover clip space from -1 to 1; the viewport then limits them to
  // one row.
  const float quad[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
  glGenVertexArrays(1, &objects.vertex_array);
  glBindVertexArray(objects.vertex_array);
  glGenBuffers(1, &objects.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, objects.buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  // Attribute 0 was bound to gltest_pos at link time, so the position feeds it.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);

  glUseProgram(objects.program);
  // A shader that never reads in0 lets the compiler drop gltest_in. Its location is then -1 and
  // the upload is skipped.
  const GLint inputs_location = glGetUniformLocation(objects.program, "gltest_in");
  // The hook runs with the program in use, so it can set the prelude's own uniforms before the
  // first draw.
  if (before_draw)
    before_draw(objects.program);

  /* One row per draw: its inputs in the uniform array, the viewport on
     exactly its pixels, so gl_FragCoord.x is the index into the array. */
  for (size_t row = 0; row < height; ++row) {
    const size_t first = row * width;
    // The last row may be partial: with 600 inputs, row 2 gets n = 88 and only 88 pixels are
    // drawn.
    const size_t n = std::min(width, count - first);
    if (inputs_location >= 0)
      glUniform4fv(inputs_location, static_cast<GLsizei>(n), inputs[first].data());
    // With viewport x 0, width n and height 1 at y = row, this draw's fragments are exactly pixels
    // 0 to n-1 of that row.
    glViewport(0, static_cast<GLint>(row), static_cast<GLsizei>(n), 1);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }

  std::vector<float> pixels(width * height * 4);
  // Reads the whole width x height block into a buffer sized for it.
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
  // Any GL error during setup, drawing or read-back fails the call, even though pixels were read.
  const std::string errors = gl_errors();
  if (!errors.empty())
    return fail("gltest_eval: " + errors);

  outputs->resize(count);
  // Pixel i of the read-back is column i % width of row i / width, exactly where input i was
  // drawn.
  for (size_t i = 0; i < count; ++i)
    for (size_t c = 0; c < 4; ++c)
      (*outputs)[i][c] = pixels[i * 4 + c]; /* rows are packed: pixel i is at i */
  set_text(log, warnings);
  return true;
}

// True when an executable glslangValidator is found on PATH; nothing is run.
bool gltest_glslang_available() {
  return !find_on_path("glslangValidator").empty();
}

bool gltest_glslang_validate(const std::string &source, const char *stage, std::string *log) {
  // The stage also becomes the file suffix, from which glslangValidator picks the shader stage, so
  // only these two are accepted.
  if (!stage || (std::strcmp(stage, "frag") != 0 && std::strcmp(stage, "vert") != 0)) {
    set_text(log, std::string("gltest_glslang_validate: stage must be \"frag\" or \"vert\", not \"") +
                      (stage ? stage : "(null)") + "\"");
    return false;
  }
  const std::string validator = find_on_path("glslangValidator");
  if (validator.empty()) {
    set_text(log, "glslangValidator not found on PATH (Debian package glslang-tools)");
    return false;
  }
  const char *tmpdir = std::getenv("TMPDIR");
  // TMPDIR is used when set and not empty.
  std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/gltest_XXXXXX." + stage;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  // mkstemps replaces the six X's before the 5-character suffix; name then holds the real path.
  const int fd = mkstemps(name.data(), 5); /* ".frag" / ".vert" */
  if (fd < 0) {
    set_text(log, "cannot create a temporary file like " + path + ": " + std::strerror(errno));
    return false;
  }
  path = name.data();
  const bool written = write_all(fd, source);
  // errno is saved before close, which could change it.
  const int write_errno = errno;
  close(fd);
  if (!written) {
    // The temporary file is removed on every path after it was created.
    unlink(path.c_str());
    set_text(log, "cannot write " + path + ": " + std::strerror(write_errno));
    return false;
  }
  std::string output;
  // The validator's combined output becomes the log. Exit status 0 means the source validated; any
  // other status, or a failed run, means it did not.
  const int status = run_program(validator, path, &output);
  unlink(path.c_str());
  set_text(log, output);
  return status == 0;
}
