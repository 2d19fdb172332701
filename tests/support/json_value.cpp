// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/json_value.h"

#include <gtest/gtest.h>

#include <charconv>

namespace qm::test {

namespace {

// Reads one JSON text into a tree of JsonValue by recursive descent, with lookups by name on the
// result. parse_json() makes a Reader, and document() calls value(), which picks a parser by the
// first character; array() and object() call value() again for what they hold. The parsers share
// the position and the first error, and a false from one is passed straight up, so the position
// stays near the trouble. Neither is reset, so a Reader serves for one text.
class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  std::optional<JsonValue> document(std::string& why) {
    JsonValue v;
    // Blanks are skipped only after a good value, so an empty error_ means that the value was fine
    // and something followed it: "1 2" gives "at byte 2: trailing text".
    bool ok = value(v, 0) && (blanks(), pos_ == t_.size());
    if (!ok) {
      why = "at byte " + std::to_string(pos_) + ": " + (error_.empty() ? "trailing text" : error_);
      return std::nullopt;
    }
    return v;
  }

 private:
  // Keeps the first message, and returns false so that a parser can fail in one statement.
  bool fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return false;
  }
  void blanks() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\t' || t_[pos_] == '\r')) ++pos_;
  }
  // At the end of the text substr() gives an empty view, so a missing word is an ordinary failure.
  // The position moves only on a match.
  bool word(std::string_view w) {
    if (t_.substr(pos_, w.size()) != w) return fail("expected " + std::string(w));
    pos_ += w.size();
    return true;
  }
  bool value(JsonValue& v, int depth) {
    // Bounds the recursion, and so the stack. The outermost value has depth 0: a value inside 64
    // arrays is read, one inside 65 is refused.
    if (depth > 64) return fail("nested too deep");
    blanks();
    if (pos_ >= t_.size()) return fail("unexpected end");
    char c = t_[pos_];
    if (c == '{') return object(v, depth);
    if (c == '[') return array(v, depth);
    // The comma operator sets the kind, then returns the parser's answer. null sets none, as a new
    // JsonValue is null already.
    if (c == '"') return v.kind = JsonValue::Kind::string, string(v.string);
    if (c == 't') return v.kind = JsonValue::Kind::boolean, v.boolean = true, word("true");
    if (c == 'f') return v.kind = JsonValue::Kind::boolean, word("false");
    if (c == 'n') return word("null");
    return number(v);
  }
  bool number(JsonValue& v) {
    size_t start = pos_;
    if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
    // Any character that starts no other value ends up here too, hence the general message.
    if (pos_ >= t_.size() || t_[pos_] < '0' || t_[pos_] > '9') return fail("expected a value");
    if (t_[pos_] == '0' && pos_ + 1 < t_.size() && t_[pos_ + 1] >= '0' && t_[pos_ + 1] <= '9')
      return fail("a number with a leading zero");
    while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
    if (pos_ < t_.size() && (t_[pos_] == '.' || t_[pos_] == 'e' || t_[pos_] == 'E'))
      return fail("a number that is not whole");
    v.kind = JsonValue::Kind::number;
    // from_chars reads the minus sign itself and reports overflow: 9223372036854775808, one past
    // the int64_t range, is refused and not wrapped.
    auto r = std::from_chars(t_.data() + start, t_.data() + pos_, v.number);
    return r.ec == std::errc() || fail("a number out of range");
  }
  bool string(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < t_.size()) {
      // Unsigned, or UTF-8 bytes from 0x80 up could be negative and be taken for control
      // characters below.
      auto c = static_cast<unsigned char>(t_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      // A backslash as the last byte leaves the loop, for the unterminated string error.
      if (pos_ >= t_.size()) break;
      char e = t_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          auto r = std::from_chars(t_.data() + pos_, t_.data() + std::min(pos_ + 4, t_.size()), code, 16);
          // All four digits must be used: from_chars reads "00g1" as 0 after two digits and
          // reports no error, so the end pointer has to be checked as well.
          if (r.ec != std::errc() || r.ptr != t_.data() + pos_ + 4) return fail("a bad \\u escape");
          if (code >= 0x80) return fail("a \\u escape beyond ASCII");  // the commands escape only control characters
          pos_ += 4;
          out += static_cast<char>(code);
          break;
        }
        default: return fail("a bad escape");
      }
    }
    return fail("an unterminated string");
  }
  bool array(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::array;
    ++pos_;
    blanks();
    // The empty array is settled here, so that after a comma a value is required: "[1,]" fails
    // with "expected a value".
    if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, true;
    for (;;) {
      v.array.emplace_back();
      // The reference to the new element stays good during the call, because nested values go into
      // the element's own vectors and not into this one.
      if (!value(v.array.back(), depth + 1)) return false;
      blanks();
      if (pos_ < t_.size() && t_[pos_] == ',') {
        ++pos_;
        continue;
      }
      return word("]");
    }
  }
  bool object(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::object;
    ++pos_;
    blanks();
    if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, true;
    for (;;) {
      blanks();
      if (pos_ >= t_.size() || t_[pos_] != '"') return fail("expected a member name");
      std::string key;
      if (!string(key)) return false;
      if (v.has(key)) return fail("member " + key + " twice");
      blanks();
      if (!word(":")) return false;
      // The name goes in ahead of its value, in the order read; the check above has made sure that
      // it is new.
      v.object.push_back(JsonMember{key, {}});
      if (!value(v.object.back().value, depth + 1)) return false;
      blanks();
      if (pos_ < t_.size() && t_[pos_] == ',') {
        ++pos_;
        continue;
      }
      return word("}");
    }
  }

  std::string_view t_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool JsonValue::has(std::string_view key) const {
  for (const auto& [k, v] : object)
    if (k == key) return true;
  return false;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
  for (const auto& [k, v] : object)
    if (k == key) return v;
  ADD_FAILURE() << "no member " << key;
  // Static, so that the reference outlives the call. It has no members, so a further lookup by
  // name fails the test again and returns it once more.
  static const JsonValue none;
  return none;
}

// The result holds its own strings, so `text` need not outlive the call.
std::optional<JsonValue> parse_json(std::string_view text, std::string& why) { return Reader(text).document(why); }

}  // namespace qm::test
