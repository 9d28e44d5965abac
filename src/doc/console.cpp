/* The calculator console's history, input line and output stream. */
#include "doc/console.h"

#include <cstdio>
#include <cstring>

const char console_prompt[] = "> ";

void console_history_add(ConsoleHistory *h, const std::string &line) {
  h->lines.push_back(line);
  // The position goes past the newest line, so the first Up shows the newest.
  h->position = h->lines.size();
}

bool console_history_up(ConsoleHistory *h, std::string *input) {
  if (h->position == 0) return false;
  h->position--;
  *input = h->lines[h->position];
  return true;
}

bool console_history_down(ConsoleHistory *h, std::string *input) {
  if (h->position + 1 < h->lines.size()) {
    h->position++;
    *input = h->lines[h->position];
    return true;
  }
  if (h->position + 1 == h->lines.size()) {
    input->clear();
    return true;
  }
  return false;
}

std::string console_input_of(const std::string &line) {
  // The input loses the prompt only when the line starts with the whole "> ".
  if (line.compare(0, CONSOLE_PROMPT_LENGTH, console_prompt) == 0) return line.substr(CONSOLE_PROMPT_LENGTH);
  return line;
}

std::string console_engine_text(const std::wstring &text) {
  std::string out;
  out.reserve(text.size());
  // Code points 0 to 255 become one byte each, and anything else becomes '?'.
  for (wchar_t c : text) out += (unsigned long)c < 256 ? (char)(unsigned char)c : '?';
  return out;
}

bool console_one_line(const std::string &text, const char *what, CalcStream *err) {
  // The explicit length 3 keeps the NUL in the search set; built from a plain literal, the set
  // would stop before the NUL.
  size_t at = text.find_first_of(std::string("\n\r\0", 3));
  if (at == std::string::npos) return true;
  const char *cause = text[at] == '\0' ? "a NUL byte" : "a line break";
  // The reported character position counts from 1.
  calc_print(err, "%s: the text holds %s at character %d; it is not run\n", what, cause, (int)at + 1);
  return false;
}

bool console_run_line(CalcEngine *engine, const std::string &text, const char *what, CalcStream *out,
                      CalcStream *err) {
  if (!console_one_line(text, what, err)) return false;
  return calc_run_text(out, engine, (text + "\n").c_str(), err);
}

int console_format(char *buffer, const char *format, va_list args) {
  int length = vsnprintf(buffer, CONSOLE_BUFFER, format, args);
  if (length < 0) {
    buffer[0] = 0;
    return length;
  }
  // vsnprintf returns the uncut length. With a 256-byte buffer, the 5 bytes "...\n" and NUL
  // overwrite indexes 251 to 255.
  if (length > CONSOLE_BUFFER - 1) memcpy(buffer + CONSOLE_BUFFER - 5, "...\n", 5);
  return length;
}

static int console_sink(void *user, const char *format, va_list args) {
  char buffer[CONSOLE_BUFFER];
  int length = console_format(buffer, format, args);
  /* Never CALC_STREAM_AGAIN: that would format the text forever. */
  if (length < 0) return -1;
  (*static_cast<ConsoleWrite *>(user))(buffer);
  // Returns the uncut length, even when the piece handed to write was cut.
  return length;
}

// write becomes the sink's user pointer, and console_sink casts it back.
CalcStream console_stream(ConsoleWrite *write) { return CalcStream{console_sink, write, nullptr, 0, 0, true}; }
