/* File → Export Picture…: the picture's size, and drawing it with the worksheet modes' program. */
#include "doc/picture_export.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doc/document.h"
#include "doc/file_save.h"
#include "graphlib/image.h"
#include "graphlib/offscreen.h"

extern char **environ;

// Accepts only three conversions, so "800x600px" (four) and "800" (one) are both refused; the
// blanks in the format let "800 x 600" through. The sides are read as long long so that very long
// numbers are still compared against the limits below before being cut to int.
bool picture_size_parse(const std::string &text, int *width, int *height, std::string *reason) {
  long long w = 0, h = 0;
  char x = 0, extra = 0;
  if (sscanf(text.c_str(), " %lld %c %lld %c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) {
    *reason = "Type the size as width x height, for example 800x600";
    return false;
  }
  if (w < 1 || h < 1 || w > GRAPH_OFFSCREEN_MAX_SIDE || h > GRAPH_OFFSCREEN_MAX_SIDE) {
    *reason = "Each side is 1 to " + std::to_string((int)GRAPH_OFFSCREEN_MAX_SIDE) + " pixels";
    return false;
  }
  // With each side already at most GRAPH_OFFSCREEN_MAX_SIDE, the product fits in long long; for
  // example 800x600 gives 480000 pixels to compare with GRAPH_OFFSCREEN_MAX_PIXELS.
  if (w * h > GRAPH_OFFSCREEN_MAX_PIXELS) {
    *reason = "The picture is too large: at most " + std::to_string(GRAPH_OFFSCREEN_MAX_PIXELS) + " pixels";
    return false;
  }
  *width = (int)w;
  *height = (int)h;
  return true;
}

/* Runs argv with standard error read into err; the exit status, or -1
   when it could not run (err says why). */
static int run_reading_errors(const std::vector<std::string> &args, std::string *err) {
  // The child writes its standard error into pipe_fds[1], and the parent reads it from
  // pipe_fds[0].
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    *err = std::string("cannot start the drawing program: ") + strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard input and output go to /dev/null and standard error to the pipe, so
  // only the program's messages are collected. The child's copy of the read end is closed.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp, so args[0] must be a path to the program, because PATH is not
  // searched. Its result is an error number and is not stored in errno.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once; otherwise read below would never see end of file
  // after the child exits.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    *err = "cannot start " + args[0] + ": " + strerror(spawned);
    return -1;
  }
  char chunk[4096];
  ssize_t n;
  // The pipe is drained before waitpid, so a child that writes more than the pipe holds cannot
  // block forever. Reads interrupted by a signal are retried, and other errors end the loop.
  while ((n = read(pipe_fds[0], chunk, sizeof chunk)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    err->append(chunk, (size_t)n);
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A normal exit gives its exit code. A signal gives 128 plus the signal number, for example 137
  // for signal 9, which is always nonzero and so counts as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool picture_export(const Worksheet &ws, CalcEngine *engine, const std::string &program, const std::string &path,
                    int width, int height, std::string *reason) {
  reason->clear();
  if (program.empty()) {
    *reason = "cannot find vantrel-worksheet, which draws pictures, beside the program";
    return false;
  }
  const char *tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset, and "/tmp" is used.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-export-XXXXXX.vtws";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // The 5 keeps ".vtws" after the random part, so the temporary name still ends as a worksheet
  // file does.
  int fd = mkstemps(name.data(), 5);
  if (fd < 0) {
    *reason = std::string("cannot make a temporary file: ") + strerror(errno);
    return false;
  }
  // Only the unique name is needed; worksheet_save_file writes the file again by its path.
  close(fd);
  std::string sheet(name.data());
  CalcStream err;
  calc_stream_buffer_init(&err);
  bool ok = worksheet_save_file(ws, engine, sheet.c_str(), &err);
  if (!ok) *reason = err.text ? err.text : "cannot write the temporary worksheet";
  calc_stream_buffer_free(&err);
  if (ok) {
    std::string messages;
    int status = run_reading_errors(
        {program, "--render", sheet, "-o", path, "--size", std::to_string(width) + "x" + std::to_string(height)},
        &messages);
    ok = status == 0;
    // When the program failed without printing anything, the reason falls back to its status.
    if (!ok) *reason = messages.empty() ? "the drawing program ended with status " + std::to_string(status) : messages;
  }
  // The temporary worksheet is removed whether saving, spawning or drawing failed or succeeded.
  unlink(sheet.c_str());
  while (!reason->empty() && (reason->back() == '\n' || reason->back() == ' ')) reason->pop_back();
  return ok;
}

// Adapts FileSaveStream to GraphByteSink's callback, which reports success as 1 and failure as 0.
static int write_to_stream(void *state, const unsigned char *data, size_t size) {
  return file_save_write(static_cast<FileSaveStream *>(state), data, size) ? 1 : 0;
}

bool picture_write_png(const std::string &path, std::string *reason) {
  CalcStream read_err;
  calc_stream_buffer_init(&read_err);
  // Any reason the driver prints goes into read_err and is added in parentheses to the message
  // below.
  GraphImage *image = graph_offscreen_read(&read_err);
  if (!image) {
    *reason = "the picture could not be read back from the graphics driver";
    std::string why = read_err.text ? read_err.text : "";
    while (!why.empty() && why.back() == '\n') why.pop_back();
    if (!why.empty()) *reason += " (" + why + ")";
    calc_stream_buffer_free(&read_err);
    return false;
  }
  calc_stream_buffer_free(&read_err);
  FileSaveStream file;
  bool ok = file_save_begin(&file, path, reason);
  if (ok) {
    CalcStream why;
    calc_stream_buffer_init(&why);
    GraphByteSink sink = {write_to_stream, &file};
    ok = graph_image_write_png(image, &sink, &why) == 1;
    /* A failed write stops the encoder: the system's reason is the one to give. */
    if (!ok && !file.error) {
      *reason = why.text ? why.text : "the PNG encoder failed";
      while (!reason->empty() && reason->back() == '\n') reason->pop_back();
      file_save_abandon(&file);
    } else {
      // A write error recorded in file, and a normal finish, are both passed to file_save_commit,
      // whose result becomes ok.
      ok = file_save_commit(&file, reason);
    }
    calc_stream_buffer_free(&why);
  }
  graph_image_free(image);
  return ok;
}
