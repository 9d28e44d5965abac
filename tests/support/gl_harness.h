/* Headless OpenGL harness for tests.

   No window system is used: the context is the offscreen renderer's
   (graph_gl_context_create: EGL on Mesa's surfaceless platform, software
   rendering with llvmpipe), so tests run without any X display. Every
   drawing goes into framebuffer objects.

   All functions run on the calling thread and use one process-wide context.
   Call gltest_context_create() before any function that touches GL (the GL
   functions below call it themselves, so calling them first is also fine).

   Functions that take a `log` or `error` pointer accept nullptr; when given,
   the string is replaced (never appended to). */
#ifndef VANTREL_TESTS_SUPPORT_GL_HARNESS_H
#define VANTREL_TESTS_SUPPORT_GL_HARNESS_H

#include <GL/glew.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

/* Makes the test context with graph_gl_context_create (an OpenGL
   compatibility context, current without any surface, its entry points
   loaded; Mesa's llvmpipe gives 4.5) and checks that it offers OpenGL 2.1
   with GLSL 1.20 and vertex arrays. Returns true on success; on failure
   returns false with a message in *error and leaves nothing behind. A
   second call while the context exists makes it current again and returns
   true without creating anything. The shader cache is off
   (gltest_shader_cache_off), so compile checks run the compiler. */
bool gltest_context_create(std::string *error);

/* Switches Mesa's shader cache off for contexts made from now on: with it,
   a source that once compiled is reported compiled again without running
   the compiler, even for the other stage, so compile checks would lie. */
void gltest_shader_cache_off();

/* Destroys the context (graph_gl_context_free); a later
   gltest_context_create() starts afresh. Harmless when no context exists. */
void gltest_context_destroy();

/* Compiles both stages and links them into a program. Returns the program
   name, or 0 on failure; the log receives the driver's info logs, each one
   after a line naming its stage ("vertex shader:", "fragment shader:",
   "program link:"), and is empty when the driver reported nothing. On
   failure every shader and program object made on the way is deleted. The
   caller owns a returned program (glDeleteProgram). */
GLuint gltest_program_build(const std::string &vertex, const std::string &fragment, std::string *log);

/* Compiles one stage only and deletes the shader again. Returns true when it
   compiles; the log receives the driver's info log (possibly empty). */
bool gltest_compile_fragment(const std::string &source, std::string *log);
bool gltest_compile_vertex(const std::string &source, std::string *log);

/* Runs a fragment expression once per input on the graphics card and reads
   the results back: "what the card computes".

   The fragment shader is exactly
       "#version 120\n" + fragment_prelude +
       "\nuniform vec4 gltest_in[W];\nvoid main(){ vec4 in0 = gltest_in[int(gl_FragCoord.x)]; gl_FragColor = " +
       body_expr + "; }\n"
   with W = min(number of inputs, 256), at least 1. So
   - the prelude starts on line 2 of the shader; it is where callers put
     "#define CALC_MACROS_GLSL\n", the macro library and translated functions
     (type definitions followed by functions such as complex_t f ( float arg0 )),
     plus any helpers, uniforms and samplers of their own;
   - body_expr is a GLSL expression of type vec4, evaluated in main() where the
     input is available as `vec4 in0`;
   - the names gltest_in and main are taken.

   How inputs travel: input i is element i % W of the uniform array while
   the pixel row i / W is drawn (one full-row quad per row, the viewport on
   exactly that row), and output i is pixel (i % W, i / W) of a GL_RGBA32F
   colour buffer, read back with glReadPixels(GL_RGBA, GL_FLOAT). Uniforms
   carry the four floats bit for bit, negative zero and subnormals included
   (a varying would not: interpolation turns -0 into +0 and flushes
   subnormals, even on a point). Colour clamping is off, so results outside
   [0, 1] (negative, huge, infinite, NaN) come back unchanged. What the
   shader's own arithmetic does is the driver's: llvmpipe treats subnormal
   operands and results of arithmetic as zero, and Mesa's compiler rewrites
   x + 0.0 and x * 1.0 as x, so -0.0 + 0.0 gives -0 on the card (+0 in C).

   Returns true with outputs->size() == inputs.size(). On failure (context,
   compilation, link or a GL error) returns false with the reason in *log and
   an empty *outputs. The shader is compiled even for an empty input list, so
   an empty list still checks that the shader builds. On success *log holds
   any compiler warnings (usually empty).

   before_draw, when given, is called once with the program in use, before
   the first draw: set the prelude's uniforms and bind its textures there
   (every texture unit is the caller's; the colour buffer is bound to none). A
   GL error it causes makes the evaluation fail. The GL state is left as the
   evaluation set it (program, framebuffer and buffers unbound and deleted). */
bool gltest_eval(const std::string &fragment_prelude, const std::string &body_expr,
                 const std::vector<std::array<float, 4>> &inputs,
                 std::vector<std::array<float, 4>> *outputs, std::string *log);
bool gltest_eval(const std::string &fragment_prelude, const std::string &body_expr,
                 const std::vector<std::array<float, 4>> &inputs,
                 std::vector<std::array<float, 4>> *outputs, std::string *log,
                 const std::function<void(GLuint program)> &before_draw);

/* True when the glslangValidator program (Debian package glslang-tools) is
   found on PATH. Tests that need it GTEST_SKIP() otherwise. */
bool gltest_glslang_available();

/* Checks a shader with glslangValidator, independently of the GL driver.
   stage is "frag" or "vert": the source is written to a fresh temporary file
   with that extension (in $TMPDIR, else /tmp), which selects the stage; the
   file is removed afterwards. The program is started directly, without a
   shell, and only the temporary path is passed to it. Returns true when the
   validator accepts the source; the log receives its output. */
bool gltest_glslang_validate(const std::string &source, const char *stage, std::string *log);

#endif
