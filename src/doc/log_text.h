/* Log records as the log window shows them: the text an engine or
   graph-library message becomes, repeated records collapsed into one with
   a count, and the messages kept for the item they concern. */
#ifndef VANTREL_DOC_LOG_TEXT_H
#define VANTREL_DOC_LOG_TEXT_H

#include <string>
#include <vector>

#include "engine/stream.h"

enum { LOG_TEXT_MAX = 511 }; /* longer messages are cut */

/* formatted cut to LOG_TEXT_MAX bytes, one trailing newline removed, and,
   for the error log, every "error:" removed. */
std::string log_text_prepare(const char *formatted, bool error_log);

/* {====== Collapsing repeats */

/* One record of the log window: a level (the toolkit's, opaque here), its
   text, and how many identical records in a row it stands for. */
struct LogRecord {
  int level;
  std::string text;
  int count;
};

/* The records in order; a record equal to the last one (same level and
   text) only raises that one's count. */
struct LogHistory {
  std::vector<LogRecord> records;
};

/* Adds a record; true when it repeated the last one. */
bool log_history_add(LogHistory *history, int level, const std::string &text);
/* Forgets every record: the next one starts a new line. */
void log_history_clear(LogHistory *history);

/* The record's text, then " (×N)" (UTF-8) when it stands for N > 1. */
std::string log_record_text(const LogRecord &record);

/* }====== */

/* {====== Messages kept for an item */

/* A stream that passes every message on to another stream and also keeps
   it, so that an item can show its own messages beside it. Several tees
   may keep into one text (messages and errors, in the order printed). */
struct MessageTee {
  CalcStream stream; /* print to this */
  CalcStream *next;  /* passed on to; null: kept only */
  std::string *kept; /* not owned */
};

/* Makes tee print into kept and on to next. The tee must not move while
   its stream is in use. */
void message_tee_init(MessageTee *tee, CalcStream *next, std::string *kept);

/* Kept text as an item shows it: each line prepared as an error-log record
   (no "error:"), empty lines dropped, lines joined by line feeds. */
std::string message_text(const std::string &kept);

/* The first line of a message text: the short form shown beside an item. */
std::string message_first_line(const std::string &text);

/* }====== */

#endif
