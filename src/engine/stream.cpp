/* Text output streams and their sinks: null, file, debugger, growable buffer. */
#include "engine/stream.h"

#include <cstdlib>
#include <cstring>

#include "engine/grow.h"

// Each attempt formats from its own copy of args, because a va_list is used up by formatting, and
// the loop repeats for as long as the sink answers CALC_STREAM_AGAIN. A missing stream or write
// function gives 0.
int calc_vprint(CalcStream *stream, const char *format, va_list args) {
  if (!stream || !stream->write) return 0;
  int r;
  do {
    va_list again;
    va_copy(again, args);
    r = stream->write(stream->user, format, again);
    va_end(again);
  } while (r == CALC_STREAM_AGAIN);
  return r;
}

int calc_print(CalcStream *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int r = calc_vprint(stream, format, args);
  va_end(args);
  return r;
}

static int null_write(void *, const char *, va_list) { return 0; }

static int file_write(void *user, const char *format, va_list args) {
  int r = vfprintf(static_cast<FILE *>(user), format, args);
  return r < 0 ? -1 : r;
}

// The environment is read once, on the first call to calc_debug_enabled; calc_debug_enable sets
// the state directly, so the environment is never consulted after it.
static int debug_state = -1; /* -1: not yet read from the environment */

int calc_debug_enabled() {
  if (debug_state < 0) {
    const char *v = getenv("VANTREL_DEBUG");
    // Only the exact text "1" turns the channel on; "true", "yes" or "01" leave it off.
    debug_state = v && strcmp(v, "1") == 0;
  }
  return debug_state;
}

void calc_debug_enable(int on) { debug_state = on ? 1 : 0; }

void calc_debug_output(const char *text) {
  if (!calc_debug_enabled()) return;
  fputs(text, stderr);
  fflush(stderr);
}

static int debugger_write(void *, const char *format, va_list args) {
  char buffer[1024];
  int r = vsnprintf(buffer, sizeof buffer, format, args);
  // Text past 1023 bytes is cut off, but r is still the full formatted length.
  buffer[sizeof buffer - 1] = 0;
  calc_debug_output(buffer);
  return r;
}

/* A text that finds no memory is dropped: the write fails with -1 and the
   buffer keeps what it had. */
static int buffer_write(void *user, const char *format, va_list args) {
  CalcStream *s = static_cast<CalcStream *>(user);
  if (!s->text) {
    calc_stream_reset(s);
    if (!s->text) return -1;
  }
  // length counts the NUL, so new text starts on that NUL at length - 1 and may use the rest of
  // the buffer plus the NUL's byte. With capacity 8 and "ab" (length 3), writing starts at offset
  // 2 with avail 6.
  unsigned avail = s->capacity - s->length + 1;
  int r = vsnprintf(s->text + s->length - 1, avail, format, args);
  // After the write, the new NUL lies at offset length - 1 + r, so the bytes used become length +
  // r.
  if (r >= 0 && (unsigned)r < avail) {
    if (!calc_grow(s->text, s->capacity, s->length + (unsigned)r)) return -1;
    s->length += (unsigned)r;
    return r;
  }
  // A failed format gives no size, so the room is doubled. Otherwise the full size is asked for.
  // Taking "hello world" (r = 11) into the example above needs 3 + 11 + 1 = 15 bytes; after the
  // growth, calc_vprint formats again and the text fits.
  unsigned needed = r < 0 ? s->length + 2 * avail : s->length + (unsigned)r + 1;
  return calc_grow(s->text, s->capacity, needed) ? CALC_STREAM_AGAIN : -1;
}

CalcStream calc_stream_null() { return CalcStream{null_write, nullptr, nullptr, 0, 0}; }

CalcStream calc_stream_file(FILE *file) { return CalcStream{file_write, file, nullptr, 0, 0}; }

CalcStream calc_stream_debugger() { return CalcStream{debugger_write, nullptr, nullptr, 0, 0}; }

void calc_stream_buffer_init(CalcStream *stream) {
  *stream = CalcStream{buffer_write, stream, nullptr, 0, 0};
  calc_stream_reset(stream);
}

void calc_stream_buffer_free(CalcStream *stream) {
  free(stream->text);
  stream->text = nullptr;
  stream->length = stream->capacity = 0;
}

void calc_stream_reset(CalcStream *stream) {
  stream->length = 0;
  // If the first byte for the NUL cannot be had, text stays null and length 0. buffer_write tries
  // again on its next write.
  if (stream->capacity == 0 && !calc_grow(stream->text, stream->capacity, 1u)) return;
  stream->length = 1;
  stream->text[0] = 0;
}

CalcStream *calc_null_stream() {
  static CalcStream null_stream = calc_stream_null();
  return &null_stream;
}
