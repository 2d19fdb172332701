// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/production_rig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "image/block.h"
#include "image/fields.h"
#include "platform/cradle/printer_port.h"
#include "sim/cradle_fault.h"
#include "support/agent_dir.h"

namespace qm::test {

namespace {

using namespace std::chrono_literals;

// A simulated pager whose presence follows a script on the cradle's clock.
class ScriptedCradle : public PrinterPort {
 public:
  ScriptedCradle(VirtualClock& clock, const std::string& file, FileSystem& fs, CradleScript& script,
                 ProductionRig& rig)
      : clock_(clock), pager_(clock, file, fs), script_(script), rig_(rig), rng_(script.seed) {
    pager_.set_cradle_empty(!script.stays);
    if (script.memory) pager_.set_memory(*script.memory);
    if (!script.fault.empty()) {
      std::string why;
      pager_.set_fault(parse_cradle_fault(script.fault, why).value());
    }
    present_ = script.stays;
    insert_at_ = clock_.now() + wait(0, 3000);
  }

  // The script gets the protocol errors only here, so a test can read them once the cradle is
  // destroyed. The script lives in the rig's map and must outlast this object.
  ~ScriptedCradle() override { script_.protocol_errors = pager_.protocol_errors(); }

  std::string device() const override { return pager_.device(); }
  std::optional<PortError> claim() override {
    auto now = clock_.now();
    // The agent plugs the port back in before swapping pagers.
    if (unplugged_) {
    } else if (present_ && remove_at_ && now >= *remove_at_) {
      script_.taken_out.push_back(pager_.memory());
      pager_.set_cradle_empty(true);
      pager_.set_writes_fail(false);
      present_ = false;
      remove_at_.reset();
      insert_at_ = now + wait(0, 3000);
    } else if (!present_ && !script_.never_a_pager && now >= insert_at_) {
      // Never in the claim that took one out: that probe sees the cradle empty.
      ++script_.inserted;
      pager_.set_cradle_empty(false);
      // The first pager taken out, put back in where the script says so.
      bool back = std::count(script_.put_back.begin(), script_.put_back.end(), script_.inserted) > 0 &&
                  !script_.taken_out.empty();
      if (auto e = pager_.set_memory(back ? script_.taken_out.front() : SimulatedPager::kFactoryMemory)) return e;
      if (back) remove_at_ = now + wait(2000, 5000);  // refused, it is taken out again
      for (int n : script_.faulty)
        if (n == script_.inserted) pager_.set_writes_fail(true);
      present_ = true;
    }
    writes_ = 0;
    // program reads what identifies a pager it has just found before it
    // writes it: the faults a script times by writes are meant for the run
    // that comes after.
    identity_read_ = rig_.reads_identities && found_;
    found_ = false;
    if (unplugged_ && script_.unplugged_claims != 0 && ++claims_unplugged_ > script_.unplugged_claims) {
      unplugged_.reset();
      script_.unplugged_after = 0;  // plugged back for good
    }
    return pager_.claim();
  }
  void release() override {
    pager_.release();
    const size_t writes = pager_.writes().size();
    found_ = present_ && !identity_read_ && writes > 0 && writes < kProbeWrites;
    // A probe makes a few dozen writes, the read of what identifies the
    // pager about 1300; a programming run thousands.
    if (!present_ || pager_.writes().size() < 2000) return;
    int done = ++rig_.programming_runs;
    if (rig_.after_run) rig_.after_run(done);
    if (script_.stays) return;
    ++script_.programming_runs;
    remove_at_ = clock_.now() + wait(200, 2000);
    int runs = rig_.programming_runs;
    if (rig_.stop_after != 0 && runs >= rig_.stop_after) rig_.signalled = true;
  }
  // The command's end: no run of the script's.
  void let_go() override { pager_.let_go(); }
  void write_data(uint8_t value) override {
    ++writes_;
    if (identity_read_) return pager_.write_data(value);
    if (script_.throws_after != 0 && writes_ > script_.throws_after)
      throw std::runtime_error("the cradle's driver threw");
    if (script_.unplugged_after != 0 && writes_ > script_.unplugged_after && !unplugged_)
      unplugged_ = PortError{device(), "the cradle was unplugged", 0, PortError::Step::transfer};
    if (!unplugged_) pager_.write_data(value);
  }
  uint8_t read_status() override { return unplugged_ ? 0xFF : pager_.read_status(); }
  std::optional<PortError> fault() const override { return unplugged_ ? unplugged_ : pager_.fault(); }

 private:
  // Both ends are included. Each cradle draws from its own generator, so its waits follow from its
  // seed and not from how the cradles interleave.
  std::chrono::nanoseconds wait(int from_ms, int to_ms) {
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(from_ms, to_ms)(rng_));
  }

  VirtualClock& clock_;
  SimulatedPager pager_;
  CradleScript& script_;
  ProductionRig& rig_;
  std::mt19937 rng_;
  static constexpr size_t kProbeWrites = 1000;  // a probe makes a few hundred at most
  bool present_ = false;
  bool found_ = false;          // the last claim was a probe that found the pager
  bool identity_read_ = false;  // this claim reads what identifies it
  int writes_ = 0;
  int claims_unplugged_ = 0;
  std::optional<PortError> unplugged_;
  std::chrono::nanoseconds insert_at_{};
  std::optional<std::chrono::nanoseconds> remove_at_;
};

// Reads back what was written to the stream, then closes it, so a stream can be passed only once.
// The flush and rewind are required between writing and reading the same stream.
std::string slurp(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

}  // namespace

// The agent code 0x12 goes into both the agent file and the configuration, so the two agree in
// each run.
ProductionRig::ProductionRig() : folder(dir.path.string()), files(folder) {
  auto agent = agent_file(0x12, 0x34, 0x56);
  write("QM300P2.DAT", std::string(agent.begin(), agent.end()));
  write(kPasswordFile, "123456\n", 0600);
  WorkingBlock b = default_block();
  set(b, field::agent_code, 0x12);
  write(kConfig, std::string(b.begin(), b.begin() + kBlockBytes));
}

// A file that cannot be opened reads as an empty string.
std::string ProductionRig::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void ProductionRig::write(const std::string& name, const std::string& text, unsigned mode) const {
  {
    // The inner block closes the file, so its text is written out before the mode is set and the
    // caller goes on.
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << text;
  }
  ::chmod(path(name).c_str(), mode);
}

ProductionRig::Result ProductionRig::run(const std::vector<std::string>& args) {
  ProductionMachine m;
  m.fs = &files;
  m.new_clock = [] { return std::make_unique<VirtualClock>(); };
  m.new_files = [this] { return std::make_unique<TestFiles>(folder); };
  m.open = [this](const NamedCradle& named, Platform& host) -> std::unique_ptr<CradlePort> {
    std::lock_guard hold(lock);
    if (open_instead) return open_instead(named, host);
    CradleScript& script = cradles[named.sim];
    if (!named.fault.empty()) script.fault = named.fault;
    return std::make_unique<ScriptedCradle>(dynamic_cast<VirtualClock&>(host.clock), named.sim, *host.fs, script,
                                            *this);
  };
  m.ask = [](const std::string&, std::string& failure) -> std::optional<std::string> {
    failure = "no terminal to ask on";
    return std::nullopt;
  };
  m.fault_problem = fault_word_problem;
  m.wait_enter = enter;
  m.stop_asked = [this] { return signalled.load(); };
  m.now = [] { return std::chrono::nanoseconds{0}; };
  m.out = std::getenv("RIG_DEBUG") ? stderr : std::tmpfile();
  m.err = std::tmpfile();
  m.out_is_terminal = on_a_terminal;
  reads_identities = !args.empty() && args[0] == "program" &&
                     std::find(args.begin(), args.end(), "--reprogram") == args.end();
  Result r;
  r.status = run_production_command(args, m);
  r.out = slurp(m.out);
  r.err = slurp(m.err);
  return r;
}

}  // namespace qm::test
