// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's whole state. One value per run; a test makes a fresh one.
//
// The station's own names, each with what it holds or does:
//   old_12, old_28  the working image (96 bytes) and the file tail (48), one block
//   old_16          where a pager read or a file load lands before it is taken
//   old_13          the agent file as read at login; its byte 100 is the agent code
//   X1, Y1          the cursor's row and column in HEWI1 (control/grid.h)
//   flagc, flagm    the capcode 1 and 2 increase switches (F1, F2 on the top row)
//   m1              capcode 2's step counter in its block of eight (image/capcode_steps.h)
//   flag1           the notice the next redraw shows (a pager read, a file load)
//   cou1            the code the last letter picker (swi, swp) returned
//   fname           the name typed at the last F4 or F5
//   Lpt_addr        the cradle's ports, as LPT1 and LPT2
//   HEWI1           the menu grid: which item each cursor place is on
//   tst_key         one key of the main loop, handed to sw1..sw5 by the row it is on
//   sw1..sw5        the keys of the grid's rows (control/key_handlers.h)
//   swi, swp        the letter pickers of display mode and message type (ui/capcode_editors.h)
//   disp_menu       draws the main screen (ui/main_screen.h)
//   getepr          F3: reads the pager; getepr1 F9: verifies it; outepr SPACE:
//                   programs it (control/pager_commands.h)
//   wrfile, refile  F4 and F5: save and load a configuration file (control/config_files.h)
//   startw, startr, W_byte, R_byte  the bus's start conditions and bytes (bus/bus.h)
//   get_h, get_d, get_c, get_keyh, get_keyd  line entry of hex, decimal, text (ui/toolkit/get.h)
//   err_sound, r_sound  the error and completion beeps (ui/toolkit/beeps.h)
//   draw_border     the frames of the screen and its boxes (ui/toolkit/border.h)

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/agent_bytes.h"
#include "image/block.h"
#include "platform/platform.h"
#include "station/link_observer.h"
#include "station/reserved_file.h"

namespace qm {

// A capcode increase switch, flipped by F1 or F2 on the grid's top row.
enum class Increase : uint8_t { on, off };

// What the next redraw tells the agent, once.
enum class Notice : uint8_t { none, pager_read, file_loaded };

// Why SPACE must not program the working image now (with --unique: its
// capcode 1 was given before), in the words of the message area's rows.
struct ProgrammingRefusal {
  std::string given;   // "capcode 1 30018 was given on TIME"
  std::string record;  // "at PORT, batch X"
  std::string heading = "Capcode 1 was given before: not programmed  !";
};

struct Station {
  explicit Station(Platform& platform) : pf(platform) {}

  Platform& pf;

  WorkingBlock block = default_block();  // old_12 then old_28, contiguous
  ReadBack old_16{};                     // pager reads and file loads land here first
  AgentFile old_13{};                    // the agent file, as read at login

  int X1 = 0;                      // cursor row in the grid
  int Y1 = 0;                      // cursor column in the grid
  Increase flagc = Increase::off;  // capcode 1 steps on after each good programming when on
  Increase flagm = Increase::off;  // capcode 2 likewise
  int m1 = 0;                      // capcode 2 step counter
  Notice flag1 = Notice::none;     // shown by the next redraw
  uint8_t cou1 = 0;                // the code the last letter picker returned
  std::string fname;
  std::array<CradlePort*, 2> Lpt_addr{};
  LinkObserver* link_observer = nullptr;     // told how each pager operation ended
  std::vector<ReservedFile> reserved_files;  // the simulated pager's file, the log, the trace
  // Asked before each SPACE; none (the default) lets every SPACE program.
  std::function<std::optional<ProgrammingRefusal>(const Station&)> refuse_programming;

  std::span<uint8_t, 96> old_12() { return std::span(block).first<96>(); }
  std::span<uint8_t, 48> old_28() { return std::span(block).subspan<96, 48>(); }
  // The configuration image (first 64 bytes) and block (first 128).
  std::span<uint8_t, kImageBytes> image() { return std::span(block).first<kImageBytes>(); }
  std::span<uint8_t, kBlockBytes> config_block() { return std::span(block).first<kBlockBytes>(); }
};

}  // namespace qm
