// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A small JSON reader for tests that read what the commands print: enough
// of RFC 8259 for their output (no floating point), and strict, so that
// output a script's parser would refuse fails the test.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

struct JsonMember;

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  int64_t number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::vector<JsonMember> object;  // in order

  bool has(std::string_view key) const;
  // The member, or a failed test and a null value.
  const JsonValue& operator[](std::string_view key) const;
  const JsonValue& operator[](size_t i) const { return array.at(i); }
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// The document, or nothing with where it went wrong in `why`.
std::optional<JsonValue> parse_json(std::string_view text, std::string& why);

}  // namespace qm::test
