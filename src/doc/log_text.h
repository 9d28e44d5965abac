/* The text of one log record as the log window shows it: what an engine or
   graph-library message becomes before it reaches the toolkit's log. */
#ifndef VANTREL_DOC_LOG_TEXT_H
#define VANTREL_DOC_LOG_TEXT_H

#include <string>

enum { LOG_TEXT_MAX = 511 }; /* longer messages are cut */

/* formatted cut to LOG_TEXT_MAX bytes, one trailing newline removed, and,
   for the error log, every "error:" removed. */
std::string log_text_prepare(const char *formatted, bool error_log);

#endif
