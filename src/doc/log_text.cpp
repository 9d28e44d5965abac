/* Log records: their text, collapsed repeats, and messages kept per item. */
#include "doc/log_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Keeps at most LOG_TEXT_MAX bytes and drops one trailing newline. For the error log it removes
// every "error:" tag, resuming the search where the erase happened, so "error:error:x" becomes
// "x".
std::string log_text_prepare(const char *formatted, bool error_log) {
  std::string text(formatted, strnlen(formatted, LOG_TEXT_MAX));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (error_log) {
    static const char tag[] = "error:";
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) text.erase(at, sizeof tag - 1);
  }
  return text;
}

/* {====== Collapsing repeats */

bool log_history_add(LogHistory *h, int level, const std::string &text) {
  // A record equal in level and text to the last one only raises its count and returns true;
  // otherwise a record with count 1 is appended and false returned.
  if (!h->records.empty()) {
    LogRecord &last = h->records.back();
    if (last.level == level && last.text == text) {
      last.count++;
      return true;
    }
  }
  h->records.push_back(LogRecord{level, text, 1});
  return false;
}

void log_history_clear(LogHistory *h) { h->records.clear(); }

std::string log_record_text(const LogRecord &r) {
  // A count of 3 appends the sign and 3 in parentheses after the text.
  if (r.count <= 1) return r.text;
  return r.text + " (\xC3\x97" + std::to_string(r.count) + ")";
}

/* }====== */

/* {====== Messages kept for an item */

static int tee_sink(void *user, const char *format, va_list args) {
  MessageTee *tee = static_cast<MessageTee *>(user);
  va_list again;
  // The sizing call consumes args, so the second vsnprintf needs its own copy.
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, format, args);
  if (length > 0) {
    // One extra byte holds the terminator vsnprintf writes, popped afterwards; empty output
    // appends nothing.
    std::string text((size_t)length + 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    text.pop_back();
    tee->kept->append(text);
  }
  va_end(again);
  return length;
}

/* Every message printed to the tee reaches both sinks: the stream's own
   formatting is done twice, once for each. */
static int tee_write(void *user, const char *format, va_list args) {
  MessageTee *tee = static_cast<MessageTee *>(user);
  va_list copy;
  // tee_sink consumes args, so the next stream is handed a fresh copy.
  va_copy(copy, args);
  int length = tee_sink(user, format, args);
  if (tee->next) calc_vprint(tee->next, format, copy);
  va_end(copy);
  return length;
}

void message_tee_init(MessageTee *tee, CalcStream *next, std::string *kept) {
  tee->stream = CalcStream{tee_write, tee, nullptr, 0, 0, true};
  tee->next = next;
  tee->kept = kept;
}

// Each newline-separated line is cleaned as error-log text and stripped of leading spaces. Lines
// left blank are dropped, and the rest are joined by single newlines.
std::string message_text(const std::string &kept) {
  std::string out;
  size_t start = 0;
  while (start < kept.size()) {
    size_t end = kept.find('\n', start);
    if (end == std::string::npos) end = kept.size();
    std::string line = log_text_prepare(kept.substr(start, end - start).c_str(), true);
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) {
      if (!out.empty()) out += '\n';
      out += line.substr(first);
    }
    start = end + 1;
  }
  return out;
}

// With no newline, npos keeps the whole text.
std::string message_first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

/* }====== */
