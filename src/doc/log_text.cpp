/* The text of one log record. */
#include "doc/log_text.h"

#include <cstring>

std::string log_text_prepare(const char *formatted, bool error_log) {
  std::string text(formatted, strnlen(formatted, LOG_TEXT_MAX));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (error_log) {
    static const char tag[] = "error:";
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) text.erase(at, sizeof tag - 1);
  }
  return text;
}
