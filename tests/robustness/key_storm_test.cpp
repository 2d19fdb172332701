// SPDX-License-Identifier: GPL-2.0-or-later
// A million random keys against the whole station and a pager that fails at
// random, in virtual time, on the printer port and on a USB adapter. Between keys: the carried bits of the image change
// only by an accepted read or load, the screen at every item wait shows the
// image, and the pager changes only while a programming run writes to it.
//
//   QM_STORM_SEED=n QM_STORM_KEYS=n  repeat or lengthen a run
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "control/login.h"
#include "control/main_loop.h"
#include "doubles/virtual_clock.h"
#include "image/fields.h"
#include "robustness/image_invariants.h"
#include "robustness/storm_cradle.h"
#include "robustness/storm_keyboard.h"
#include "support/agent_dir.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"
#include "support/rig.h"

namespace qm::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kDefaultKeys = 250000;  // each key costs some six times more there
#else
constexpr uint64_t kDefaultKeys = 1000000;
#endif
// The USB adapter's pins are simulated byte by byte, a hundred bytes for
// each millisecond of a transfer: its storm is shorter, and still reaches
// every path.
constexpr uint64_t kUsbShare = 4;
constexpr uint64_t kDefaultSeed = 20240606;

constexpr uint8_t kAgentCode = 0x5A;
constexpr std::string_view kPassword = "5A1234";
constexpr uint8_t kOtherAgent = 0x33;

uint64_t from_env(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

class SilentSpeaker : public Speaker {
 public:
  void sound(unsigned) override {}
  void nosound() override {}
};

struct StormFailure {
  std::string what;
};

// Files the name entry picks from; some exist from the start, oddly shaped.
const std::vector<std::string> kNames = {"CFG1", "CFG2", "SHORT", "EMPTY", "FFFIRST", "JUNK",
                                         "ADIR", "MISSING", "VERYLONGNAME0123456789"};

void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> file_head(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::vector<uint8_t> bytes(kBlockBytes, 0xFF);
  if (!in || std::filesystem::is_directory(name)) return bytes;
  in.read(reinterpret_cast<char*>(bytes.data()), kBlockBytes);
  return bytes;
}

class Storm {
 public:
  // folder is the station's working folder.
  Storm(StormPort kind, uint64_t seed, uint64_t keys, const std::filesystem::path& folder)
      : kb_(seed, keys), rng_(kb_.rng()), folder_(folder),
        cradle_(make_storm_cradle(kind, clock_, (cradle_dir_.path / "pager.bin").string(), files_)),
        pager_(cradle_->pager()) {
    pf_.lpt[0] = &cradle_->port();
    pf_.on_exit = [](int status) { throw StationExit{status}; };
    cradle_->after_write = [this] { watch_pager(); };
    cradle_->on_death = [this] {
      if (write_phase_shown()) leftover_ = pager_part(st_->block);
    };
    kb_.before_read = [this] { before_key(); };
    prepare_files();
    seen_ = pager_.memory();
  }

  void run() {
    for (;;) {
      start_station();
      try {
        for (;;) pass();
      } catch (const StationExit& e) {
        if (e.status != 1) fail("exit status " + std::to_string(e.status));
        ++counts_["F10 restarts"];
      }
    }
  }

  uint64_t keys() const { return kb_.served(); }
  std::string failed_message() const { return cradle_->failed_message(); }
  const std::map<std::string, long>& counts() const { return counts_; }

 private:
  void prepare_files() {
    std::vector<uint8_t> junk(200);
    for (auto& b : junk) b = static_cast<uint8_t>(rng_());
    write_file(folder_ / "JUNK", junk);
    write_file(folder_ / "EMPTY", {});
    write_file(folder_ / "SHORT", {0x00, 0x61, 0x00, 0x00, 0x5A, 0x96, 0x11, 0x22, 0x33, 0x44});
    std::vector<uint8_t> ff(kBlockBytes, 0x00);
    ff[0] = 0xFF;
    write_file(folder_ / "FFFIRST", ff);
    std::filesystem::create_directory(folder_ / "ADIR");
  }

  void start_station() {
    st_.emplace(pf_);
    in_pass_ = false;
    for (char c : kPassword) kb_.queued.push_back(ascii_key(c));
    login(*st_, ".");
    // What run_station does after the login.
    set(st_->image(), field::agent_code, agent_code(st_->old_13));
    st_->Lpt_addr = pf_.lpt;
    if (agent_code(st_->old_13) != kAgentCode) fail("login did not take the agent file");
    shadow_ = st_->block;
  }

  void pass() {
    if (rng_() % 16 == 0) change_cradle();
    item_wait_read_ = st_->flag1 != Notice::none ? 1 : 0;  // a pending notice takes a key first
    reads_in_pass_ = 0;
    in_pass_ = true;
    main_pass(*st_);
    in_pass_ = false;
    after_pass();
  }

  // One change to what sits in the cradle or to how the line behaves.
  void change_cradle() {
    switch (rng_() % 9) {
      case 0:
      case 1:
        set_empty(false);
        pager_.set_writes_fail(false);
        pager_.set_stuck_byte(std::nullopt);
        set_flip(-1, 0);
        cradle_->die_after(std::nullopt);
        break;
      case 2: set_empty(!empty_); break;
      case 3: pager_.set_writes_fail(rng_() % 2 == 0); break;
      case 4: pager_.set_stuck_byte(static_cast<int>(rng_() % 48)); break;
      case 5: set_flip(static_cast<int>(rng_() % 48), static_cast<uint8_t>(1u << (rng_() % 8))); break;
      case 6: cradle_->die_after(static_cast<long>(rng_() % 8000)); break;
      default: swap_pager(); break;
    }
  }

  void set_empty(bool empty) {
    if (empty != empty_) leftover_.reset();  // the pager taken out loses a half-sent row
    pager_.set_cradle_empty(empty);
    empty_ = empty;
  }

  void set_flip(int index, uint8_t mask) {
    pager_.set_read_flip(index, mask);
    flip_index_ = index;
    flip_mask_ = mask;
  }

  // Another pager in the cradle: a fresh one of some agent, or a garbled one.
  void swap_pager() {
    SimulatedPager::Memory m = SimulatedPager::kFactoryMemory;
    switch (rng_() % 5) {
      case 0: m[kPagerAgentByte] = kAgentCode; break;
      case 1: m[kPagerAgentByte] = 0; break;
      case 2: m[kPagerAgentByte] = kOtherAgent; break;
      case 3: m[kPagerAgentByte] = m[kPagerAgentByte + 1] = 0xFF; break;
      default:
        for (auto& b : m) b = static_cast<uint8_t>(rng_());
        if (rng_() % 2) m[kPagerAgentByte] = kAgentCode;
    }
    if (pager_.set_memory(m)) fail("pager file unusable");
    seen_ = pager_.memory();
  }

  // What a complete read of the pager delivers.
  SimulatedPager::Memory read_of_pager() const {
    SimulatedPager::Memory m = pager_.memory();
    if (empty_) m.fill(0xFF);
    if (!empty_ && flip_index_ >= 0) m[static_cast<size_t>(flip_index_)] ^= flip_mask_;
    return m;
  }

  void before_key() {
    const Console& con = console_;
    if (in_pass_ && reads_in_pass_++ == item_wait_read_) {
      if (auto wrong = screen_differs_from_image(con, *st_); !wrong.empty()) fail("item wait: " + wrong);
    }
    std::string prompt = con.text(12, 18, 30);
    bool name_prompt = prompt == "Please enter write file name :" || prompt == "Please enter read  file name :";
    if (name_prompt && con.wherex() == 42 && con.wherey() == 18 && kb_.queued.empty() && rng_() % 8 != 0) {
      for (char c : kNames[rng_() % kNames.size()]) kb_.queued.push_back(ascii_key(c));
      kb_.queued.push_back(key::kEnter);
    }
    count_message(con.row(18));
  }

  // Tallies each result message once, to show which paths the storm reached.
  void count_message(const std::string& row18) {
    if (row18 == last_row18_) return;
    last_row18_ = row18;
    static const char* const kResults[] = {
        "Program data is complete  !", "Program data is failure  !", "The printer port failed during transfer  !",
        "The USB adapter failed during transfer  !",
        "AGENT'S PASS WORDS ERROR   !", "Pager is not in proper position  !", "Verify  data is right !",
        "Verify  data is error    !", "Write file complete  !", "Write file is failure  !",
        "Read data is complete   !", "Read from file is complete  !", "Input data error !"};
    for (const char* r : kResults)
      if (row18.find(r) != std::string::npos) ++counts_[r];
    // A verify right after a good programming is the one way to see it agree.
    if (row18.find("Program data is complete  !") != std::string::npos && kb_.queued.empty() && rng_() % 2) {
      kb_.queued.push_back(key::kEnter);
      kb_.queued.push_back(key::kF9);
    }
    if (console_.row(19).find("File name cannot be found !") != std::string::npos) ++counts_["File name cannot be found !"];
  }

  bool write_phase_shown() const {
    return console_.text(11, 20, 48) == "Transfer data to pager now , Waiting a moument !";
  }

  // After every write to the port: has the pager changed, and may it?
  void watch_pager() {
    const SimulatedPager::Memory& now = pager_.memory();
    // A row cut short when the port went away lands at the first start or
    // stop condition the pager sees next: the opening of a later transaction,
    // after at most nine pulses that free the line, 21 writes in all.
    bool opening = cradle_->writes() <= 21;
    if (now != seen_) {
      // A programming run writes from its first transaction on, so a
      // leftover may land while the write phase already shows.
      std::vector<SimulatedPager::Memory> sent;
      if (write_phase_shown()) sent.push_back(pager_part(st_->block));
      if (leftover_ && opening) sent.push_back(*leftover_);
      if (sent.empty()) fail("the pager changed outside the write phase of a programming run");
      for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != seen_[i] &&
            std::none_of(sent.begin(), sent.end(), [&](const SimulatedPager::Memory& m) { return now[i] == m[i]; }))
          fail("pager byte " + std::to_string(i) + " took a value the station did not send");
      seen_ = now;
    }
    if (leftover_ && !opening && !empty_ && !write_phase_shown()) leftover_.reset();
  }

  void after_pass() {
    Station& st = *st_;
    if (pager_.memory() != seen_) fail("the pager changed between transactions");
    if (st.flag1 == Notice::pager_read) {
      ++counts_["accepted reads checked"];
      if (pager_part(st.block) != read_of_pager()) fail("an accepted read does not hold the pager's bytes");
      WorkingBlock tail_only = shadow_;
      std::copy_n(st.block.begin(), kImageBytes, tail_only.begin());
      if (auto wrong = carried_bits_changed(tail_only, st.block); !wrong.empty()) fail("read: " + wrong);
      shadow_ = st.block;
    } else if (st.flag1 == Notice::file_loaded) {
      ++counts_["accepted loads checked"];
      std::vector<uint8_t> file = file_head(folder_ / st.fname);
      if (!std::equal(file.begin(), file.end(), st.block.begin())) fail("a load does not hold the file " + st.fname);
      WorkingBlock spare_only = shadow_;
      std::copy_n(st.block.begin(), kBlockBytes, spare_only.begin());
      if (auto wrong = carried_bits_changed(spare_only, st.block); !wrong.empty()) fail("load: " + wrong);
      shadow_ = st.block;
    } else if (auto wrong = carried_bits_changed(shadow_, st.block); !wrong.empty()) {
      fail(wrong);
    }
  }

  [[noreturn]] void fail(const std::string& what) { throw StormFailure{what}; }

  StormKeyboard kb_;
  std::mt19937_64& rng_;
  VirtualClock clock_;
  SilentSpeaker speaker_;
  Console console_{0x07};
  std::filesystem::path folder_;
  TestFiles files_{folder_.string()};
  Platform pf_{console_, kb_, clock_, speaker_, files_};
  TempDir cradle_dir_;
  std::unique_ptr<StormCradle> cradle_;
  SimulatedPager& pager_;
  std::optional<Station> st_;

  WorkingBlock shadow_{};
  SimulatedPager::Memory seen_{};
  std::optional<SimulatedPager::Memory> leftover_;  // what a cut-short write phase was sending
  bool empty_ = false;
  int flip_index_ = -1;
  uint8_t flip_mask_ = 0;
  bool in_pass_ = false;
  int reads_in_pass_ = 0;
  int item_wait_read_ = 0;
  std::string last_row18_;
  std::map<std::string, long> counts_;
};

// The storm's files live in a folder of their own, the station's working
// folder. Memory-backed where the machine has it: every save syncs, and
// thousands of syncs to a disk would be most of the run.
class StormFolder {
 public:
  StormFolder() {
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                            : std::filesystem::temp_directory_path();
    std::random_device rd;
    do path_ = base / ("qm-storm-" + std::to_string(rd()) + std::to_string(rd()));
    while (!std::filesystem::create_directory(path_));
    write_file(path_ / agent_file::kName, agent_file(kAgentCode, 0x12, 0x34));
  }
  ~StormFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  StormFolder(const StormFolder&) = delete;
  StormFolder& operator=(const StormFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class KeyStorm : public ::testing::TestWithParam<StormPort> {};

TEST_P(KeyStorm, RandomKeysAgainstAFailingPagerKeepTheInvariants) {
  uint64_t seed = from_env("QM_STORM_SEED", kDefaultSeed);
  uint64_t keys = from_env("QM_STORM_KEYS", GetParam() == StormPort::usb ? kDefaultKeys / kUsbShare : kDefaultKeys);
  StormFolder folder;
  Storm storm(GetParam(), seed, keys, folder.path());
  try {
    storm.run();
  } catch (const KeysExhausted&) {
  } catch (const StormFailure& f) {
    FAIL() << "QM_STORM_SEED=" << seed << ", at key " << storm.keys() << ": " << f.what;
  } catch (const std::exception& e) {
    FAIL() << "QM_STORM_SEED=" << seed << ", at key " << storm.keys() << ": exception " << e.what();
  }
  EXPECT_EQ(storm.keys(), keys);
  std::cout << "seed " << seed << ", " << storm.keys() << " keys\n";
  for (const auto& [what, n] : storm.counts()) std::cout << "  " << n << "  " << what << "\n";
  // A storm that never reached a path proves nothing about it.
  const std::string port_failed = storm.failed_message();
  for (const char* path : {"Program data is complete  !", "Program data is failure  !", port_failed.c_str(),
                           "AGENT'S PASS WORDS ERROR   !", "Verify  data is right !", "Verify  data is error    !",
                           "accepted reads checked", "accepted loads checked", "File name cannot be found !",
                           "Write file complete  !"}) {
    EXPECT_GT(storm.counts().count(path) ? storm.counts().at(path) : 0, 0) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, KeyStorm, ::testing::Values(StormPort::printer, StormPort::usb),
                         [](const auto& info) { return std::string(info.param == StormPort::usb ? "Usb" : "PrinterPort"); });

}  // namespace
}  // namespace qm::test
