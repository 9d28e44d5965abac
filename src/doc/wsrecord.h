/* Worksheet records: the tagged, self-describing records that worksheet
   files and in-memory copies of list items are made of, and their writer
   and reader.

   A record is: a 4-character tag, a blank, the payload length in decimal
   digits, a blank, the payload bytes, and a line feed after the payload for
   every kind except "rawb" (the line feed is not counted). Payloads are
   ASCII text except inside "rawb":

     vers labl sect ends   4 characters: version, section label, nested
                           block start and end names
     intg                  a signed 32-bit integer as "%d" text
     real                  16 lowercase hex digits: the bit pattern of a
                           double, most significant byte first
     strn                  the bytes of an 8-bit string, possibly empty
     rawb                  raw bytes (embedded files)
     data                  an element count as "%d" text; that many "intg"
                           records follow
     camr                  the 3D camera: its rotation (the 3 x 3 part,
                           column by column) and its distance, ten doubles
                           as in "real", 160 hex digits in all

   Reading trusts nothing: a worksheet may come from anyone. Every count is
   checked against the bytes that remain before anything is allocated or
   skipped, a record cut short stops the reader with a status the caller can
   see, and every read says whether it set its target. */
#ifndef VANTREL_DOC_WSRECORD_H
#define VANTREL_DOC_WSRECORD_H

#include "doc/bytestream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* The four structure records. */
enum class WsStructure {
  kLabel,   /* "labl": start of a top-level section */
  kSection, /* "sect": start of a nested block */
  kEnd,     /* "ends": end of a nested block */
  kVersion, /* "vers": the format version, "0001" */
};

/* Tag of a structure kind ("labl", ...). */
const char *ws_structure_tag(WsStructure kind);

/* Writes records to a sink. After the sink fails once the writer is no
   longer ok and every write does nothing and returns false. */
class WsWriter {
 public:
  explicit WsWriter(ByteSink *sink) : sink_(sink) {} /* sink: the caller's */

  bool ok() const { return ok_; }

  /* name: its first 4 characters; a shorter name is padded with blanks. */
  bool WriteStructure(WsStructure kind, const char *name);
  bool WriteInt(int value);
  bool WriteReal(double value);
  bool WriteString(const std::string &text);
  bool WriteString(const char *text, size_t size);
  bool WriteRaw(const void *bytes, size_t size); /* no line feed after it */
  /* "data" with n, then n "intg" records. n < 0 writes nothing, false. */
  bool WriteIntArray(const int *values, int n);
  /* A record of tag whose payload is the n doubles, 16 hex digits each as
     in "real" ("camr" holds WS_CAMERA_REALS of them). */
  bool WriteRealList(const char *tag, const double *values, int n);

 private:
  bool Put(const void *bytes, size_t size);
  bool Record(const char *tag, const void *payload, size_t size, bool line_feed);

  ByteSink *sink_;
  bool ok_ = true;
};

/* Doubles in a "camr" record. */
enum { WS_CAMERA_REALS = 10 };

/* How a read of a record of a given tag went. */
enum class WsRead {
  kRead,    /* the target is set */
  kOther,   /* the next record has another tag: nothing consumed */
  kDamaged, /* the record has the tag but the wrong size or not a number: it
               is consumed, the target keeps its value, the reader goes on */
  kStopped, /* the reader stopped (or had) */
};

/* Why a reader stopped. */
enum class WsStatus {
  kOk,        /* still reading */
  kEnd,       /* the data ended where a record could start */
  kTruncated, /* the data ended inside a record, or a count claims more
                 bytes than remain */
  kBadHeader, /* 63 characters without the start of a tag */
  kReadError, /* the source failed */
};

/* One record header. */
struct WsHeader {
  char tag[5];    /* 4 characters and a NUL; any bytes but the first */
  uint64_t count; /* payload length, saturated at UINT64_MAX */
};

/* Reads records from a source. Use only the reader once it wraps a source:
   it takes look-ahead bytes back into the source.

   ok is true at the start and turns false for good when the status leaves
   kOk; from then on every read returns false and changes nothing.

   Typed reads (ReadInt ... ReadIntArray) read one record. A record of
   another kind is skipped: its payload is stepped over by its count and the
   target keeps its value (false, reader still ok). A record of the expected
   kind whose payload is not a valid value (an "intg" that is not a decimal
   32-bit integer, a "real" that is not 16 hex digits, a "data" count that
   is not a decimal count) is consumed and the target keeps its value
   (false, reader still ok). A payload that claims more bytes than remain
   stops the reader (kTruncated). */
class WsReader {
 public:
  explicit WsReader(ByteSource *source) : source_(source) {} /* source: the caller's */

  bool ok() const { return status_ == WsStatus::kOk; }
  WsStatus status() const { return status_; }

  /* Scans to the next tag and reads its count; the one separator after the
     count digits is consumed. Blanks, line feeds and any other
     non-alphanumeric bytes before the tag are passed over, but at most 63
     characters are examined for a whole header. Without count digits the
     count is 0. False (and the reader stops) at the end of the data, when
     the data ends inside the header, or when no tag starts within 63
     characters. */
  bool ReadHeader(WsHeader *header);
  /* ReadHeader, then takes the header's characters back into the source. */
  bool PeekHeader(WsHeader *header);
  /* Reads a header and steps over its payload. */
  bool SkipRecord();

  /* Reads a structure record. Any other tag is left alone: its header has
     been read but its payload is not skipped, and false is returned. A
     structure record whose count is not 4 is skipped, false. */
  bool ReadStructure(WsStructure *kind, std::string *name);
  /* True while a block read with ReadStructure since the last label has
     not been closed: data that ends then was cut short. */
  bool InsideBlock() const { return depth_ > 0; }
  /* Records stepped over inside blocks (ws_skip_block counts them), so that
     what a load leaves out can be told; Forget takes back those already told. */
  uint64_t Skipped() const { return skipped_; }
  void CountSkipped() { skipped_++; }
  void ForgetSkipped(uint64_t n) { skipped_ -= n < skipped_ ? n : skipped_; }

  bool ReadInt(int *value);
  bool ReadReal(double *value);
  bool ReadString(std::string *text);
  bool ReadRaw(std::vector<unsigned char> *bytes);
  /* Reads a "data" record and its elements into values[0 .. capacity-1].
     Elements past capacity are read and dropped (clamping); declared, when
     given, receives the element count the record states (set once the count
     is read). Each element is a ReadInt: an element record of another kind
     is skipped and its slot keeps its value. True when the record and every
     element were read as integers, clamped or not. A count of more elements
     than the remaining bytes could hold, or data ending before the last
     element, stops the reader (kTruncated) and leaves values unchanged. */
  bool ReadIntArray(int *values, int capacity, int *declared = nullptr);
  /* Reads a record of tag holding exactly n doubles as WriteRealList writes
     them into values; a record of another tag is left unread. */
  WsRead ReadRealList(const char *tag, double *values, int n);

  /* Moves to the next "labl" record, skipping other records by their
     counts, and leaves it unread: true when found. False at the end of the
     data or when the reader stops. */
  bool FindLabel();

 private:
  bool Stop(WsStatus status);
  int depth_ = 0; /* "sect" records read minus "ends" records read, since the last "labl" */
  uint64_t skipped_ = 0; /* see Skipped */
  bool ReadPayload(uint64_t count, std::vector<unsigned char> *out);
  bool ReadSmallPayload(uint64_t count, char *out, size_t capacity, size_t *length);
  bool SkipPayload(uint64_t count);
  bool ReadTypedHeader(const char *tag, WsHeader *header);

  ByteSource *source_;
  WsStatus status_ = WsStatus::kOk;
  unsigned char scan_[64]; /* the last header's characters, for PeekHeader */
  size_t scan_length_ = 0;
};

#endif
