/* Nested blocks of worksheet records ("sect" NAME ... "ends" NAME): opening
   one only when it is really next, and finding its end past records that a
   newer or damaged file put inside. Shared by the item and section readers. */
#ifndef VANTREL_DOC_WSBLOCK_H
#define VANTREL_DOC_WSBLOCK_H

#include "doc/wsrecord.h"

/* Reads the next record when it is a structure of the given kind; name, when
   given, receives its 4 characters. Any other record is left unread: false. */
bool ws_read_structure_if(WsReader *reader, WsStructure kind, std::string *name);

/* Reads the "sect" name record when it is next; false (nothing read) otherwise. */
bool ws_open_block(WsReader *reader, const char *name);

/* How the rest of a block went. */
enum class WsBlockEnd {
  kClean,   /* the closing "ends" came first */
  kSkipped, /* the closing "ends" came after records that were skipped */
  kCut,     /* a "labl" (left unread) or the end of the data came first */
};

/* Reads up to and including the "ends" that closes the block just opened:
   other records are skipped, nested blocks are skipped whole. Stops before a
   "labl" (a new section: the block was cut short) and at the end of the
   data. The closing "ends" may have any name. */
WsBlockEnd ws_skip_block(WsReader *reader);

/* ws_skip_block, true only when it ended clean. */
bool ws_close_block(WsReader *reader);

/* Typed reads that never consume a structure record: a missing value must
   not swallow the "ends" or "labl" that follows it. False, nothing read,
   when the next record is a structure (or the reader stopped). */
bool ws_at_structure(WsReader *reader);
bool ws_read_int(WsReader *reader, int *value);
bool ws_read_real(WsReader *reader, double *value);
bool ws_read_string(WsReader *reader, std::string *text);

/* A 4-character name read from a file, fit for a message: bytes that are
   not printable ASCII become "?". */
std::string ws_printable(const std::string &name);

#endif
