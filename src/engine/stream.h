/* Text output streams: printf-style text delivered to a pluggable sink. */
#ifndef VANTREL_ENGINE_STREAM_H
#define VANTREL_ENGINE_STREAM_H

#include <cstdarg>
#include <cstdio>

/* write returns the characters delivered, a negative number on failure,
   or exactly CALC_STREAM_AGAIN when the sink grew and wants the same
   text formatted again. */
enum { CALC_STREAM_AGAIN = -2 };

typedef int (*CalcStreamWrite)(void *user, const char *format, va_list args);

struct CalcStream {
  CalcStreamWrite write;
  void *user;        /* passed unchanged to write */
  char *text;        /* growable buffer only: owned by the stream */
  unsigned length;   /* growable buffer only: bytes used, counting the NUL */
  unsigned capacity; /* growable buffer only: bytes allocated */
  /* The scanner does not echo characters that make no token here: a
     stream shown in a window (the console, the log) shows messages only. */
  bool drops_echo = false;
};

int calc_print(CalcStream *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int calc_vprint(CalcStream *stream, const char *format, va_list args);

/* Sink constructors. */
CalcStream calc_stream_null();
CalcStream calc_stream_file(FILE *file);
CalcStream calc_stream_debugger();
void calc_stream_buffer_init(CalcStream *stream); /* capacity 1, empty text */
void calc_stream_buffer_free(CalcStream *stream);
void calc_stream_reset(CalcStream *stream);

/* The shared null stream used wherever a caller passes none. */
CalcStream *calc_null_stream();

/* The debugger channel: on this platform a debug log on standard error,
   switched on with VANTREL_DEBUG=1 (or calc_debug_enable). */
void calc_debug_output(const char *text);
void calc_debug_enable(int on);
int calc_debug_enabled();

#endif
