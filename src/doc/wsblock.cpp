/* Nested blocks of worksheet records: opening and closing them robustly. */
#include "doc/wsblock.h"

#include <cstring>

// Compares only the four tag bytes; the NUL at tag[4] is not looked at.
static bool tag_is(const WsHeader &header, WsStructure kind) {
  return memcmp(header.tag, ws_structure_tag(kind), 4) == 0;
}

// Peeks first so that a record of another tag is never consumed. The check on got covers a record
// that carries the tag but fails ReadStructure (a count other than 4): that one is consumed, and
// the result is false.
bool ws_read_structure_if(WsReader *reader, WsStructure kind, std::string *name) {
  WsHeader header;
  if (!reader->PeekHeader(&header) || !tag_is(header, kind)) return false;
  WsStructure got;
  std::string text;
  if (!reader->ReadStructure(&got, &text) || got != kind) return false;
  if (name) *name = text;
  return true;
}

bool ws_open_block(WsReader *reader, const char *name) {
  WsHeader header;
  if (!reader->PeekHeader(&header) || !tag_is(header, WsStructure::kSection)) return false;
  std::string text;
  if (!ws_read_structure_if(reader, WsStructure::kSection, &text)) return false;
  // Only the first four characters count, as a saved name holds four: "funcs" opens a block named
  // "func".
  if (text.compare(0, 4, std::string(name).substr(0, 4)) == 0) return true;
  // A block of another name counts as one skipped record and is stepped over whole, so the caller
  // is left past it with false.
  reader->CountSkipped();
  ws_close_block(reader); /* another block: step over it */
  return false;
}

WsBlockEnd ws_skip_block(WsReader *reader) {
  int depth = 0; /* nested blocks opened while skipping */
  bool clean = true;
  WsHeader header;
  while (reader->PeekHeader(&header)) {
    // A "labl" ends the skip even inside nested blocks, since top-level sections never sit inside
    // a block.
    if (tag_is(header, WsStructure::kLabel)) return WsBlockEnd::kCut;
    if (tag_is(header, WsStructure::kEnd)) {
      /* A peeked structure tag is always consumed, also when malformed. */
      if (!ws_read_structure_if(reader, WsStructure::kEnd, nullptr)) {
        clean = false;
        continue;
      }
      // Depth 0 means this is the "ends" of the block the caller opened.
      if (depth == 0) return clean ? WsBlockEnd::kClean : WsBlockEnd::kSkipped;
      depth--;
      continue;
    }
    clean = false;
    reader->CountSkipped();
    if (tag_is(header, WsStructure::kSection)) {
      if (ws_read_structure_if(reader, WsStructure::kSection, nullptr)) depth++;
      continue;
    }
    // SkipRecord fails only when the reader stopped, so nothing more can be read.
    if (!reader->SkipRecord()) return WsBlockEnd::kCut;
  }
  return WsBlockEnd::kCut;
}

bool ws_close_block(WsReader *reader) { return ws_skip_block(reader) == WsBlockEnd::kClean; }

bool ws_at_structure(WsReader *reader) {
  WsHeader header;
  // True at the end of the data or a stopped reader too, so the typed reads below refuse to read.
  if (!reader->PeekHeader(&header)) return true;
  for (WsStructure kind : {WsStructure::kLabel, WsStructure::kSection, WsStructure::kEnd, WsStructure::kVersion})
    if (tag_is(header, kind)) return true;
  return false;
}

bool ws_read_int(WsReader *reader, int *value) { return !ws_at_structure(reader) && reader->ReadInt(value); }

bool ws_read_real(WsReader *reader, double *value) {
  return !ws_at_structure(reader) && reader->ReadReal(value);
}

bool ws_read_string(WsReader *reader, std::string *text) {
  return !ws_at_structure(reader) && reader->ReadString(text);
}

std::string ws_printable(const std::string &name) {
  std::string out = name;
  for (char &c : out)
    if (c < 0x20 || c > 0x7e) c = '?';
  return out;
}
