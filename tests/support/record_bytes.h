/* Worksheet record bytes in tests: edits of the bytes a writer made, to
   show what a reader does with damage. */
#ifndef VANTREL_TESTS_RECORD_BYTES_H
#define VANTREL_TESTS_RECORD_BYTES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

/* Replaces the first occurrence of from by to in the record bytes. */
inline Bytes patched(const Bytes &bytes, const std::string &from, const std::string &to) {
  std::string s(bytes.begin(), bytes.end());
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return Bytes(s.begin(), s.end());
}

#endif
