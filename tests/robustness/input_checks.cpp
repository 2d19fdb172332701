// SPDX-License-Identifier: GPL-2.0-or-later
#include "robustness/input_checks.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "control/login.h"
#include "control/main_loop.h"
#include "control/config_files.h"
#include "control/pager_commands.h"
#include "robustness/image_invariants.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"
#include "support/rig.h"

namespace qm::test {

namespace {

// Configuration files in the rig's folder, read and written for real.
void put_file(const Rig& r, const char* name, std::span<const uint8_t> bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the station opens it.
  std::ofstream(r.dir.path / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
std::vector<uint8_t> file_bytes(const Rig& r, const char* name) {
  // A file that cannot be opened gives an empty vector, which the size check in check_config_file
  // reports as a bad save.
  std::ifstream in(r.dir.path / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool shows(const Rig& r, const std::string& text) {
  for (int y = 18; y <= 22; ++y)
    if (r.row(y).find(text) != std::string::npos) return true;
  return false;
}

// One pass of the main loop: the notice's key if one is pending, and ESC in
// the item wait, which changes nothing but the error line. The values it
// drew must be the image's.
std::string redraw(Rig& r) {
  // Keys left from the step before would be read first and upset the order this pass counts on.
  r.keys.clear();
  if (r.st.flag1 != Notice::none) r.keys.press(key::kEnter);
  r.keys.press(key::kEsc);
  WorkingBlock before = r.st.block;
  r.run([&] { main_pass(r.st); });
  if (r.st.flag1 != Notice::none) return "the notice is still pending after a redraw";
  if (auto wrong = carried_bits_changed(before, r.st.block); !wrong.empty()) return "redraw: " + wrong;
  return screen_values_differ(r.console, r.st);
}

uint8_t hex_byte(const std::string& digits, size_t at) {
  // stoul takes both cases, so 5a and 5A match the same byte; it throws if no digit can be read,
  // so callers pass six hexadecimal digits.
  return static_cast<uint8_t>(std::stoul(digits.substr(at, 2), nullptr, 16));
}

bool password_matches(const std::string& typed, const std::array<uint8_t, 3>& want) {
  for (size_t i = 0; i < 3; ++i)
    if (hex_byte(typed, 2 * i) != want[i]) return false;
  return true;
}

}  // namespace

std::string check_config_file(std::span<const uint8_t> file) {
  Rig r;
  put_file(r, "CFG", file);
  WorkingBlock before = r.st.block;
  r.keys.type("CFG\r\r");  // the name, and a key for a refusal
  r.run([&] { refile(r.st); });

  // The rule for a refusal: an empty file or a first byte of 0xFF. Both must leave the block as it
  // was.
  bool accepted = !file.empty() && file[0] != 0xFF;
  WorkingBlock want = before;
  if (accepted) {
    // A short file is filled up with 0xFF and a long one cut at kBlockBytes; a 10-byte file leaves
    // 0xFF from byte 10 up to that limit. Whatever the block holds beyond it must keep its old
    // value.
    std::fill_n(want.begin(), kBlockBytes, uint8_t{0xFF});
    std::copy_n(file.begin(), std::min(file.size(), size_t{kBlockBytes}), want.begin());
  }
  if (r.st.block != want) return accepted ? "the load does not hold the file" : "a refused load changed the image";
  if (r.st.flag1 != (accepted ? Notice::file_loaded : Notice::none))
    return "flag1 is " + std::to_string(static_cast<int>(r.st.flag1));
  if (!accepted && r.text(24, 19, 27) != "File name cannot be found !") return "no refusal: " + r.row(19);

  if (auto wrong = redraw(r); !wrong.empty()) return wrong;

  r.keys.clear();
  // Saved under another name, so the bytes put into CFG cannot pass for the station's own output.
  r.keys.type("OUT\r\r");
  r.run([&] { wrfile(r.st); });
  std::vector<uint8_t> saved = file_bytes(r, "OUT");
  if (!std::equal(saved.begin(), saved.end(), r.st.block.begin()) || saved.size() != kBlockBytes)
    return "the save does not hold the image";
  return "";
}

std::string check_agent_file(const std::filesystem::path& folder, std::span<const uint8_t> file,
                             const std::string& first, const std::string& second) {
  std::ofstream(folder / agent_file::kName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::array<uint8_t, 128> padded;
  // Missing bytes count as 0xFF, both for the password at 100 to 102 and for the comparison with
  // old_13.
  padded.fill(0xFF);
  std::copy_n(file.begin(), std::min(file.size(), padded.size()), padded.begin());
  std::array<uint8_t, 3> want{padded[100], padded[101], padded[102]};

  Rig r;
  r.keys.type(first + second);
  // Set only if login returns; a refusal leaves through the station's exit, whose status run hands
  // back.
  bool in = false;
  int status = r.run([&] {
    login(r.st, folder);
    in = true;
  });
  // A file too short to hold the password lets nobody in.
  bool should = file.size() >= kAgentFileShortest && (password_matches(first, want) || password_matches(second, want));
  if (should != in) return should ? "the right password was refused" : "a wrong password was let in";
  if (in && r.st.old_13 != padded) return "old_13 does not hold the agent file";
  if (!in && status != 1) return "a refusal ended with status " + std::to_string(status);
  return "";
}

std::string check_pager_memory(const SimulatedPager::Memory& memory) {
  PagerRig r;
  if (r.pager.set_memory(memory)) return "pager file unusable";
  WorkingBlock before = r.st.block;
  uint8_t code = memory[kPagerAgentByte];
  bool ours = code == kAgent || code == 0;
  // A code of 0xFF alone counts as another agent's pager; only FF FF reads as an empty cradle. So
  // FF 00 must bring the password error.
  bool absent = code == 0xFF && memory[kPagerAgentByte + 1] == 0xFF;
  const char* refusal = absent ? "Pager is not in proper position  !" : "AGENT'S PASS WORDS ERROR   !";

  r.keys.press(key::kEnter);
  r.run([&] { getepr(r.st); });
  if (ours) {
    if (pager_part(r.st.block) != memory) return "an accepted read does not hold the pager";
    // Taking the first kImageBytes from the new block hides the part the read may replace, so the
    // check covers just the bytes behind it.
    WorkingBlock rest = before;
    std::copy_n(r.st.block.begin(), kImageBytes, rest.begin());
    if (auto wrong = carried_bits_changed(rest, r.st.block); !wrong.empty()) return "read: " + wrong;
    if (r.st.flag1 != Notice::pager_read) return "no notice after an accepted read";
  } else {
    if (r.st.block != before || r.st.flag1 != Notice::none) return "a refused read changed the station";
    if (!shows(r, refusal)) return std::string("no refusal ") + refusal;
  }
  if (auto wrong = redraw(r); !wrong.empty()) return wrong;

  // After an accepted read the two agree; after a refused one the block still has its starting
  // values, so the pager's bytes decide which message is right.
  bool same = pager_part(r.st.block) == memory;
  r.keys.clear();
  r.keys.press(key::kEnter);
  r.run([&] { getepr1(r.st); });
  if (!shows(r, same ? "Verify  data is right !" : "Verify  data is error    !")) return "wrong verify result";
  if (r.pager.memory() != memory) return "a verify changed the pager";

  // Copied before programming, so a run that altered the block as well as the pager could not hide
  // it.
  SimulatedPager::Memory sent = pager_part(r.st.block);
  r.keys.clear();
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  // Programming overwrites whatever pager is in the cradle.
  if (!shows(r, "Program data is complete  !") || r.pager.memory() != sent) return "programming the pager failed";
  // Checked last, so it covers the read, the verify and the programming run together.
  if (!r.pager.protocol_errors().empty()) return "bus misused: " + r.pager.protocol_errors().front();
  return "";
}

}  // namespace qm::test
