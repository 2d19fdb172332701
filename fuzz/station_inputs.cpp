// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over what reaches the station from outside: the first
// byte chooses a configuration file, an agent file, a pager memory or a
// programming log, the rest is its content. Same checks as the seeded fuzz
// loop in the tests; a log's report must be JSON in UTF-8 and text without
// control characters, and its rows come back the same once written out.
// QM_FUZZ_KIND=config, agent, memory or log keeps a run to one kind.
//
//   CXX=clang++ scripts/build.sh build-fuzz
//   QM_FUZZ_KIND=agent build-fuzz/fuzz_station_inputs -max_len=256 -max_total_time=600
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/log_report.h"
#include "platform/host/posix_file_system.h"
#include "records/csv_rows.h"
#include "records/log_csv.h"
#include "robustness/input_checks.h"
#include "support/text_checks.h"

namespace {

// Made at the first input, removed with all in it when the run ends.
struct FuzzFolder {
  FuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

const std::filesystem::path& agent_folder() {
  static const FuzzFolder folder;
  return folder.path;
}

// -1: the first byte chooses.
int fixed_kind() {
  static const int kind = [] {
    const char* name = std::getenv("QM_FUZZ_KIND");
    if (!name) return -1;
    std::string_view k = name;
    if (k == "config") return 0;
    if (k == "agent") return 1;
    if (k == "memory") return 2;
    if (k == "log") return 3;
    std::fprintf(stderr, "QM_FUZZ_KIND must be config, agent, memory or log\n");
    std::abort();
  }();
  return kind;
}

std::string hex(std::span<const uint8_t> content, size_t at) {
  char s[8];
  auto b = [&](size_t i) { return at + i < content.size() ? content[at + i] : 0xFF; };
  std::snprintf(s, sizeof s, "%02X%02X%02X", b(0), b(1), b(2));
  return s;
}

// RFC 8259's grammar, strictly: whether text is one JSON value.
class JsonCheck {
 public:
  explicit JsonCheck(std::string_view text) : t_(text) {}
  bool document() {
    bool ok = value();
    space();
    return ok && at_ == t_.size();
  }

 private:
  void space() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t')) ++at_;
  }
  bool eat(char c) {
    space();
    if (at_ < t_.size() && t_[at_] == c) return ++at_, true;
    return false;
  }
  bool word(std::string_view w) {
    if (t_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool string() {
    if (!eat('"')) return false;
    while (at_ < t_.size()) {
      auto c = static_cast<unsigned char>(t_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (at_ >= t_.size()) return false;
      char e = t_[at_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k)
          if (at_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[at_++]))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool value() {
    space();
    if (at_ >= t_.size()) return false;
    char c = t_[at_];
    if (c == '{') {
      ++at_;
      if (eat('}')) return true;
      do {
        if (!string() || !eat(':') || !value()) return false;
      } while (eat(','));
      return eat('}');
    }
    if (c == '[') {
      ++at_;
      if (eat(']')) return true;
      do {
        if (!value()) return false;
      } while (eat(','));
      return eat(']');
    }
    if (c == '"') return string();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      if (c == '-') ++at_;
      size_t digits = 0;
      while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_]))) ++at_, ++digits;
      return digits > 0;
    }
    return word("true") || word("false") || word("null");
  }
  std::string_view t_;
  size_t at_ = 0;
};

std::string csv_text(const std::vector<qm::CsvRow>& rows) {
  std::string text;
  for (const qm::CsvRow& row : rows) {
    // A row of one empty field is written quoted: bare, it is a blank line.
    if (row.fields.size() == 1 && row.fields[0].empty()) {
      text += "\"\"\r\n";
      continue;
    }
    for (size_t i = 0; i < row.fields.size(); ++i) text += (i ? "," : "") + qm::csv_field(row.fields[i]);
    text += "\r\n";
  }
  return text;
}

std::string check_log(std::span<const uint8_t> content) {
  std::string text(reinterpret_cast<const char*>(content.data()), content.size());
  std::vector<qm::CsvRow> rows;
  qm::CsvReader reader([&](const qm::CsvRow& row) { rows.push_back(row); });
  reader.feed(text);
  reader.finish();
  if (!reader.open_quote_line()) {
    std::vector<qm::CsvRow> again = qm::csv_rows(csv_text(rows));
    if (again.size() != rows.size()) return "rows written out and read back are " + std::to_string(again.size());
    for (size_t i = 0; i < rows.size(); ++i)
      if (again[i].fields != rows[i].fields) return "row " + std::to_string(i) + " changed on the way round";
  }
  std::string path = (agent_folder() / "fuzz-log.csv").string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  qm::PosixFileSystem fs;
  qm::CommandResult json = qm::log_command(fs, {"log", "--json", path});
  if (!qm::test::valid_utf8(json.out)) return "qmprog log --json is not UTF-8";
  if (!JsonCheck(json.out).document()) return "qmprog log --json is not JSON";
  qm::CommandResult shown = qm::log_command(fs, {"log", path});
  for (char c : shown.out + shown.err)
    if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) return "a control character in the report";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t choice = data[0];
  std::span<const uint8_t> content(data + 1, size - 1);
  std::string wrong;
  switch (fixed_kind() >= 0 ? fixed_kind() : choice % 4) {
    case 0: wrong = qm::test::check_config_file(content); break;
    case 1: {
      // Bits 4 and 5 say whether each try types the file's own password.
      std::string right = hex(content, 100);
      std::string first = choice & 0x10 ? right : hex(content, 0);
      std::string second = choice & 0x20 ? right : hex(content, 3);
      wrong = qm::test::check_agent_file(agent_folder(), content, first, second);
      break;
    }
    case 3: wrong = check_log(content); break;
    default: {
      qm::SimulatedPager::Memory m;
      m.fill(0xFF);
      for (size_t i = 0; i < m.size() && i < content.size(); ++i) m[i] = content[i];
      wrong = qm::test::check_pager_memory(m);
    }
  }
  if (!wrong.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", wrong.c_str());
    std::abort();
  }
  return 0;
}
