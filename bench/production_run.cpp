// SPDX-License-Identifier: GPL-2.0-or-later
// A production run on 1, 2, 4 and 8 simulated cradles on the real clock,
// each with a clock of its own in its own thread, a pager put in again at
// once after each one is taken out. Prints the pagers per hour, the ratio to
// N times one cradle's, and the CPU used per cradle. Then the same with the
// registry on (each pager reserved, recorded in the log and settled): on an
// empty log, on a log of 1,000,000 records, and on a PostgreSQL server (the
// one named by QM_BENCH_SERVER, else a throw-away one where the server is
// installed), with reserve_ms and the peak memory.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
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
#include "records/log_csv.h"
#include "records/programming_log.h"
#include "records/run_marker.h"
#include "registry/log_registry.h"
#include "registry/pg_registry.h"
#include "files/record_file.h"
#include "support/pg_cluster.h"
#include "sim/simulated_pager.h"
#include "peak_memory.h"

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
  double reserve_median_ms = 0, reserve_largest_ms = 0;
};

// The registry's reservations timed.
class TimedRegistry : public qm::ReservationRegistry {
 public:
  explicit TimedRegistry(qm::ReservationRegistry& r) : r_(r) {}
  qm::Reservation reserve(const qm::CapcodeClaim& c) override {
    auto t = steady_clock::now();
    qm::Reservation out = r_.reserve(c);
    std::lock_guard hold(lock_);
    ms.push_back(duration<double, std::milli>(steady_clock::now() - t).count());
    return out;
  }
  std::optional<std::string> settle(uint32_t c1, qm::CapcodeState to) override { return r_.settle(c1, to); }
  std::optional<std::string> release(uint32_t c1) override { return r_.release(c1); }
  std::vector<qm::RegisteredCapcode> list(const std::optional<std::string>& b, std::string& f) override {
    return r_.list(b, f);
  }
  std::vector<double> ms;

 private:
  qm::ReservationRegistry& r_;
  std::mutex lock_;
};

// The registry a run uses, where it uses one: the log at log, or a server.
struct RegistryChoice {
  std::string log;       // a log that is the registry; records go to it
  std::string conninfo;  // a server; records go to log all the same
};

Figures run(size_t cradles, long pagers_each, const std::filesystem::path& dir,
            const std::optional<RegistryChoice>& with = std::nullopt, uint32_t first = 30018) {
  qm::PosixFileSystem shared;
  struct Cradle {
    qm::RealClock clock;
    qm::PosixFileSystem files;
    std::unique_ptr<qm::HeadlessPlatform> host;
    std::unique_ptr<BusyCradle> port;
    std::unique_ptr<qm::RecordFile> file;
    std::unique_ptr<qm::RunMarkers> markers;
    std::unique_ptr<qm::ProgrammingLog> log;
  };
  std::vector<std::unique_ptr<Cradle>> list;
  std::vector<qm::ProductionCradle> run_list;
  for (size_t i = 0; i < cradles; ++i) {
    auto c = std::make_unique<Cradle>();
    c->host = std::make_unique<qm::HeadlessPlatform>(c->clock, c->files);
    c->port = std::make_unique<BusyCradle>(c->clock, (dir / ("cradle" + std::to_string(i) + ".sim")).string(),
                                           c->files);
    if (with) {
      c->file = std::make_unique<qm::RecordFile>(c->files, "programming log");
      c->markers = std::make_unique<qm::RunMarkers>(c->files, with->log);
      BusyCradle* p = c->port.get();
      c->log = std::make_unique<qm::ProgrammingLog>(*c->file, with->log, [p] { return p->device(); },
                                                    qm::local_time_now, c->markers.get());
    }
    run_list.push_back({c->port.get(), &c->host->pf, c->log.get(), {}});
    list.push_back(std::move(c));
  }
  qm::WorkingBlock block = qm::default_block();
  qm::set(block, qm::field::agent_code, 0x5A);
  qm::set_capcode(std::span(block).first<qm::kImageBytes>(), 1, first);
  qm::CapcodeSequence sequence(block, true, true);
  std::unique_ptr<qm::ReservationRegistry> backend;
  if (with && with->conninfo.empty())
    backend = std::make_unique<qm::LogRegistry>(shared, std::vector<std::string>{with->log},
                                                qm::LogRegistry::Owner{"bench", 0, {}});
  else if (with)
    backend = std::make_unique<qm::PgRegistry>(with->conninfo);
  std::optional<TimedRegistry> timed;
  if (backend) timed.emplace(*backend);
  qm::RunSettings settings;
  settings.agent[qm::agent_file::kAgentCodeByte] = 0x5A;
  settings.count = static_cast<long>(cradles) * pagers_each;
  Quiet quiet;
  settings.batch = "BENCH";
  qm::ProductionRun production(settings, sequence, timed ? &*timed : nullptr, quiet, nullptr);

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
  f.clean = totals.failed == 0 && !totals.port_trouble && !totals.refused && totals.unreachable.empty();
  if (totals.refused) std::printf("  refused: %s\n", totals.refused->c_str());
  for (const std::string& why : totals.unreachable) std::printf("  %s\n", why.c_str());
  if (timed && !timed->ms.empty()) {
    std::sort(timed->ms.begin(), timed->ms.end());
    f.reserve_median_ms = timed->ms[timed->ms.size() / 2];
    f.reserve_largest_ms = timed->ms.back();
  }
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

  // The registry on: one cradle and four, each pager reserved, recorded and
  // settled; an empty log, a log of 1,000,000 records, a server.
  std::string full = (dir / "full.csv").string();
  {
    std::ofstream out(full, std::ios::binary);
    out << qm::csv_header();
    qm::LogRecord rec;
    rec.time = "2027-01-02T10:00:00+01:00";
    rec.operation = qm::LinkOperation::program;
    rec.result = qm::LinkResult::complete;
    rec.port = "usb:FT1";
    rec.agent = 0x5A;
    rec.pager_agent = 0x5A;
    for (uint32_t i = 0; i < 1000000; ++i) {
      uint32_t c1 = 8 + i;
      rec.capcodes = {{{c1, true}, {c1 + 1, true}, {3, true}, {4, true}, {5, false}, {6, false}}};
      rec.next_capcode1 = c1 + 1;
      rec.batch = "ORDER-" + std::to_string(i / 1000);
      out << qm::csv_line(rec);
    }
  }
  std::optional<qm::test::PgCluster> own;
  std::string conninfo;
  if (const char* named = std::getenv("QM_BENCH_SERVER")) {
    conninfo = named;
  } else if (qm::test::PgCluster::bin_folder()) {
    own.emplace(true);
    conninfo = own->new_database();
  }
  if (!conninfo.empty()) {
    qm::PgRegistry admin(conninfo);
    if (auto made = admin.init(); made.failure) {
      std::printf("server: %s\n", made.failure->c_str());
      conninfo.clear();
    }
  }
  std::printf("\nwith the registry, %ld pagers per cradle\n", pagers_each);
  std::printf("registry             cradles  pagers/hour  ratio to N x 1  reserve_ms median  largest  peak_mb\n");
  struct Mode {
    const char* name;
    RegistryChoice with;
    uint32_t first;
  };
  std::vector<Mode> modes = {{"logs, empty", {(dir / "empty.csv").string(), ""}, 1500000},
                             {"logs, 1,000,000", {full, ""}, 1600000}};
  if (!conninfo.empty()) modes.push_back({"server", {(dir / "pg.csv").string(), conninfo}, 1700000});
  double empty_four = 0;
  for (const Mode& m : modes) {
    double one_with = 0;
    uint32_t first = m.first;
    for (size_t n : {1, 4}) {
      Figures f = run(n, pagers_each, dir, m.with, first);
      first += static_cast<uint32_t>(n * static_cast<size_t>(pagers_each) * 2 + 16);
      if (n == 1) one_with = f.per_hour;
      double ratio = one_with > 0 ? f.per_hour / (one_with * static_cast<double>(n)) : 0;
      std::printf("%-19s  %7zu  %11.0f  %14.3f  %17.3f  %7.3f  %7.0f\n", m.name, n, f.per_hour, ratio,
                  f.reserve_median_ms, f.reserve_largest_ms, qm::bench::peak_mb());
      std::fflush(stdout);
      clean = clean && f.clean;
      if (n == 4 && std::string(m.name) == "logs, empty") empty_four = f.per_hour;
      if (n == 4 && std::string(m.name) == "logs, 1,000,000" && empty_four > 0)
        std::printf("four cradles on the 1,000,000-record log at %.3f of their pace on an empty one\n",
                    f.per_hour / empty_four);
    }
  }
  if (conninfo.empty()) std::printf("no PostgreSQL server: the server's figures left out\n");
  std::printf("%s\n", clean ? "every pager complete, no protocol error" : "FAILED: a pager failed or the bus broke");
  std::filesystem::remove_all(dir);
  return clean ? 0 : 1;
}
