/* The calculator console without its widget: the prompt and the input
   line, the history that Up and Down walk, and the stream that carries
   results and messages into the console text (each piece cut to 255
   characters). */
#ifndef VANTREL_DOC_CONSOLE_H
#define VANTREL_DOC_CONSOLE_H

#include <cstdarg>

#include <functional>
#include <string>
#include <vector>

#include "engine/calc.h"

extern const char console_prompt[]; /* "> " */
enum {
  CONSOLE_PROMPT_LENGTH = 2,
  CONSOLE_BUFFER = 256, /* one piece of output, with its NUL */
};

/* The lines entered, oldest first, and the entry Up and Down last showed. */
struct ConsoleHistory {
  std::vector<std::string> lines;
  size_t position = 0; /* lines.size() right after a line was entered */
};

/* Appends line and puts the position after it. */
void console_history_add(ConsoleHistory *history, const std::string &line);
/* Up: the previous entry. False (input unchanged) at the oldest entry. */
bool console_history_up(ConsoleHistory *history, std::string *input);
/* Down: the next entry, or the empty text past the newest one (the
   position then stays on the newest). False when the history is empty. */
bool console_history_down(ConsoleHistory *history, std::string *input);

/* The input of a finished console line: the line without its prompt. */
std::string console_input_of(const std::string &line);

/* The engine's 8-bit text of a line typed in a window: characters beyond
   8 bits become '?', which the engine refuses with a message instead of
   the whole line being lost in a failed conversion. */
std::string console_engine_text(const std::wstring &text);

/* True when text may reach the engine as one line: no line feed, carriage
   return or NUL inside (any of them would end the line or start another
   definition). Otherwise prints "<what>: ..." naming the item to err and
   returns false. */
bool console_one_line(const std::string &text, const char *what, CalcStream *err);

/* Runs one line typed in the console or a definition field: refused, with
   a message naming what, when it is not one line; else text plus a line
   feed is run (results to out, messages to err). The engine's result. */
bool console_run_line(CalcEngine *engine, const std::string &text, const char *what, CalcStream *out,
                      CalcStream *err);

/* Formats into buffer (CONSOLE_BUFFER bytes); a text longer than
   CONSOLE_BUFFER - 1 characters is cut and ends in "...\n". Returns the
   full formatted length, negative on a format failure. */
int console_format(char *buffer, const char *format, va_list args);

/* Receives each formatted piece of console output. */
typedef std::function<void(const char *text)> ConsoleWrite;

/* A stream whose sink formats with console_format and hands the piece to
   write (not owned: it must outlive the stream). */
CalcStream console_stream(ConsoleWrite *write);

#endif
