// SPDX-License-Identifier: GPL-2.0-or-later
// Seeded random inputs from outside the station: configuration files,
// agent files and pager memories, random or mutated from real ones.
//
//   QM_FUZZ_SEED=n  repeat a run
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "image/block.h"
#include "robustness/input_checks.h"
#include "support/agent_dir.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"

namespace qm::test {
namespace {

uint64_t seed() {
  const char* v = std::getenv("QM_FUZZ_SEED");
  return v && *v ? std::strtoull(v, nullptr, 0) : 6;
}

using Bytes = std::vector<uint8_t>;

// A few bit flips, a cut or an extension of a real input, or noise.
Bytes mutate(std::mt19937_64& rng, Bytes b) {
  switch (rng() % 5) {
    case 0: b.resize(rng() % (b.size() + 1)); break;
    case 1: b.resize(b.size() + rng() % 64, static_cast<uint8_t>(rng())); break;
    case 2: for (auto& x : b) x = static_cast<uint8_t>(rng()); break;
    default:
      for (int n = 1 + static_cast<int>(rng() % 8); n > 0 && !b.empty(); --n)
        b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
  }
  return b;
}

std::string hex_digits(std::mt19937_64& rng) {
  static const char kHex[] = "0123456789ABCDEFabcdef";
  std::string s;
  for (int i = 0; i < 6; ++i) s += kHex[rng() % 22];
  return s;
}

std::string password_of(const Bytes& agent) {
  char s[8];
  auto at = [&](size_t i) { return i < agent.size() ? agent[i] : 0xFF; };
  std::snprintf(s, sizeof s, "%02X%02X%02X", at(100), at(101), at(102));
  return s;
}

TEST(FuzzLoop, ConfigurationFiles) {
  std::mt19937_64 rng(seed());
  WorkingBlock block = default_block();
  Bytes saved(block.begin(), block.begin() + kBlockBytes);
  for (int i = 0; i < 2000; ++i) {
    Bytes file = mutate(rng, saved);
    if (rng() % 8 == 0 && !file.empty()) file[0] = 0xFF;
    std::string wrong = check_config_file(file);
    ASSERT_EQ(wrong, "") << "QM_FUZZ_SEED=" << seed() << ", input " << i << ", " << file.size() << " bytes";
  }
}

TEST(FuzzLoop, AgentFiles) {
  std::mt19937_64 rng(seed());
  AgentDir dir;
  Bytes real = agent_file(0x5A, 0x12, 0x34);
  for (int i = 0; i < 1000; ++i) {
    Bytes file = mutate(rng, real);
    std::string right = password_of(file);
    // Right at once, right the second time, or wrong twice.
    std::string first = rng() % 3 == 0 ? right : hex_digits(rng);
    std::string second = rng() % 2 == 0 ? right : hex_digits(rng);
    std::string wrong = check_agent_file(dir.path(), file, first, second);
    ASSERT_EQ(wrong, "") << "QM_FUZZ_SEED=" << seed() << ", input " << i << ", typed " << first << " " << second;
  }
}

TEST(FuzzLoop, PagerMemories) {
  std::mt19937_64 rng(seed());
  const Bytes factory(SimulatedPager::kFactoryMemory.begin(), SimulatedPager::kFactoryMemory.end());
  for (int i = 0; i < 150; ++i) {
    Bytes b = mutate(rng, factory);
    b.resize(factory.size(), 0xFF);
    // Whose pager: ours, nobody's, another agent's, or nothing in the cradle.
    static constexpr uint8_t kCodes[] = {kAgent, 0x00, 0x33, 0xFF};
    if (rng() % 2) b[kPagerAgentByte] = kCodes[rng() % 4];
    if (b[kPagerAgentByte] == 0xFF && rng() % 2) b[kPagerAgentByte + 1] = 0xFF;
    SimulatedPager::Memory m;
    std::copy(b.begin(), b.end(), m.begin());
    std::string wrong = check_pager_memory(m);
    ASSERT_EQ(wrong, "") << "QM_FUZZ_SEED=" << seed() << ", input " << i;
  }
}

}  // namespace
}  // namespace qm::test
