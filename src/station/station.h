// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's whole state. One value per run; a test makes a fresh one.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/agent_file.h"
#include "image/block.h"
#include "platform/platform.h"
#include "station/kept_file.h"
#include "station/link_observer.h"

namespace qm {

// Why SPACE must not program the working image now (with --unique: its
// capcode 1 was given before), in the words of the message area's rows.
struct ProgrammingRefusal {
  std::string given;   // "capcode 1 30018 was given on TIME"
  std::string record;  // "at PORT, batch X"
};

struct Station {
  explicit Station(Platform& platform) : pf(platform) {}

  Platform& pf;

  WorkingBlock block = default_block();  // old_12 then old_28, contiguous
  ReadBack old_16{};                     // pager reads and file loads land here first
  AgentFile old_13{};                    // the agent file, as read at login

  int X1 = 0;     // cursor row in the grid
  int Y1 = 0;     // cursor column in the grid
  int flagc = 1;  // capcode 1 steps on after each good programming when 0 (ON); F1 flips it
  int flagm = 1;  // capcode 2 likewise; F2 flips it
  int m1 = 0;     // capcode 2 step counter
  int flag1 = 0;  // pending notice: 1 pager read, 2 file load
  uint8_t cou1 = 0;  // the code the last letter picker returned
  std::string fname;
  std::array<CradlePort*, 2> Lpt_addr{};
  LinkObserver* link_observer = nullptr;  // told how each pager operation ended
  std::vector<KeptFile> kept_files;       // the simulated pager's file, the log, the trace
  // Asked before each SPACE; none (the default) lets every SPACE program.
  std::function<std::optional<ProgrammingRefusal>(const Station&)> refuse_programming;

  std::span<uint8_t, 96> old_12() { return std::span(block).first<96>(); }
  std::span<uint8_t, 48> old_28() { return std::span(block).subspan<96, 48>(); }
  // The configuration image (first 64 bytes) and block (first 128).
  std::span<uint8_t, kImageBytes> image() { return std::span(block).first<kImageBytes>(); }
  std::span<uint8_t, kBlockBytes> config_block() { return std::span(block).first<kBlockBytes>(); }
};

}  // namespace qm
