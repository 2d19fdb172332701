// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over what reaches the station from outside: the first
// byte chooses a configuration file, an agent file or a pager memory, the
// rest is its content. Same checks as the seeded fuzz loop in the tests.
// QM_FUZZ_KIND=config, agent or memory keeps a run to one kind.
//
//   CXX=clang++ scripts/build.sh build-fuzz
//   QM_FUZZ_KIND=agent build-fuzz/fuzz_station_inputs -max_len=256 -max_total_time=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "robustness/input_checks.h"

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
    std::fprintf(stderr, "QM_FUZZ_KIND must be config, agent or memory\n");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t choice = data[0];
  std::span<const uint8_t> content(data + 1, size - 1);
  std::string wrong;
  switch (fixed_kind() >= 0 ? fixed_kind() : choice % 3) {
    case 0: wrong = qm::test::check_config_file(content); break;
    case 1: {
      // Bits 4 and 5 say whether each try types the file's own password.
      std::string right = hex(content, 100);
      std::string first = choice & 0x10 ? right : hex(content, 0);
      std::string second = choice & 0x20 ? right : hex(content, 3);
      wrong = qm::test::check_agent_file(agent_folder(), content, first, second);
      break;
    }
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
