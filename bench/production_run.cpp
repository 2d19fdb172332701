// SPDX-License-Identifier: GPL-2.0-or-later
// A production run on 1, 2, 4 and 8 simulated cradles on the real clock,
// each with a clock of its own in its own thread, a pager put in again at
// once after each one is taken out. Prints the pagers per hour, the ratio to
// N times one cradle's, and the CPU used per cradle.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/fields.h"
#include "platform/cradle/printer_port.h"
#include "platform/host/posix_file_system.h"
#include "platform/host/real_clock.h"
#include "production/capcode_sequence.h"
#include "production/headless_platform.h"
#include "production/production_run.h"
#include "sim/simulated_pager.h"

namespace {

using namespace std::chrono;

// A pager that is taken out as soon as it has been programmed and the next
// one put in at the probe after: the bench measures the cradles, not an agent.
class BusyCradle : public qm::PrinterPort {
 public:
  BusyCradle(const qm::Clock& clock, const std::string& file, qm::FileSystem& fs) : pager_(clock, file, fs) {
    pager_.keep_writes(true);
  }
  std::string device() const override { return pager_.device(); }
  std::optional<qm::PortError> claim() override {
    pager_.set_cradle_empty(out_);
    if (!out_ && fresh_) {
      fresh_ = false;
      if (auto e = pager_.set_memory(qm::SimulatedPager::kFactoryMemory)) return e;
    }
    return pager_.claim();
  }
  void release() override {
    pager_.release();
    if (out_) {
      out_ = false;
      fresh_ = true;
    } else if (pager_.writes().size() > 1000) {
      out_ = true;  // taken out: the next probe finds the cradle empty
    }
  }
  void write_data(uint8_t v) override { pager_.write_data(v); }
  uint8_t read_status() override { return pager_.read_status(); }
  std::optional<qm::PortError> fault() const override { return pager_.fault(); }
  const qm::SimulatedPager& pager() const { return pager_; }

 private:
  qm::SimulatedPager pager_;
  bool out_ = false;
  bool fresh_ = true;
};

class Quiet : public qm::RunEvents {
 public:
  void event(const qm::CradleEvent&) override {}
};

struct Figures {
  double per_hour = 0;
  double cpu_per_cradle = 0;  // per cent of a core
  long complete = 0;
  bool clean = true;
};

Figures run(size_t cradles, long pagers_each, const std::filesystem::path& dir) {
  qm::PosixFileSystem shared;
  struct Cradle {
    qm::RealClock clock;
    qm::PosixFileSystem files;
    std::unique_ptr<qm::HeadlessPlatform> host;
    std::unique_ptr<BusyCradle> port;
  };
  std::vector<std::unique_ptr<Cradle>> list;
  std::vector<qm::ProductionCradle> run_list;
  for (size_t i = 0; i < cradles; ++i) {
    auto c = std::make_unique<Cradle>();
    c->host = std::make_unique<qm::HeadlessPlatform>(c->clock, c->files);
    c->port = std::make_unique<BusyCradle>(c->clock, (dir / ("cradle" + std::to_string(i) + ".sim")).string(),
                                           c->files);
    run_list.push_back({c->port.get(), &c->host->pf, nullptr, {}});
    list.push_back(std::move(c));
  }
  qm::WorkingBlock block = qm::default_block();
  qm::set(block, qm::field::agent_code, 0x5A);
  qm::CapcodeSequence sequence(block, true, true);
  qm::RunSettings settings;
  settings.agent[qm::agent_file::kAgentCodeByte] = 0x5A;
  settings.count = static_cast<long>(cradles) * pagers_each;
  Quiet quiet;
  qm::ProductionRun production(settings, sequence, nullptr, quiet, nullptr);

  auto wall0 = steady_clock::now();
  auto cpu0 = qm::process_cpu_time();
  qm::RunTotals totals = production.run(run_list);
  auto cpu = qm::process_cpu_time() - cpu0;
  auto wall = steady_clock::now() - wall0;
  double wall_s = duration<double>(wall).count();

  Figures f;
  f.complete = totals.complete;
  f.per_hour = qm::pagers_per_hour(totals.complete, wall);
  f.cpu_per_cradle = 100.0 * duration<double>(cpu).count() / wall_s / static_cast<double>(cradles);
  f.clean = totals.failed == 0 && !totals.port_trouble;
  for (auto& c : list) {
    const auto& errors = c->port->pager().protocol_errors();
    if (!errors.empty()) std::printf("  %s: %s\n", c->port->device().c_str(), errors.front().c_str());
    f.clean = f.clean && errors.empty();
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  long pagers_each = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2;
  if (pagers_each < 1) pagers_each = 1;
  auto dir = std::filesystem::temp_directory_path() / ("qm_bench_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  std::printf("production run, %ld pagers per cradle, real clock\n", pagers_each);
  std::printf("cradles  complete  pagers/hour  ratio to N x 1  cpu per cradle\n");
  double one = 0;
  bool clean = true;
  for (size_t n : {1, 2, 4, 8}) {
    Figures f = run(n, pagers_each, dir);
    if (n == 1) one = f.per_hour;
    double ratio = one > 0 ? f.per_hour / (one * static_cast<double>(n)) : 0;
    std::printf("%7zu  %8ld  %11.0f  %14.3f  %13.1f %%\n", n, f.complete, f.per_hour, ratio, f.cpu_per_cradle);
    std::fflush(stdout);
    clean = clean && f.clean;
  }
  std::printf("%s\n", clean ? "every pager complete, no protocol error" : "FAILED: a pager failed or the bus broke");
  std::filesystem::remove_all(dir);
  return clean ? 0 : 1;
}
