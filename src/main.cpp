// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog: the pager programming station.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/config_commands.h"
#include "cli/options.h"
#include "control/main_loop.h"
#include "control/programming_log.h"
#include "files/agent_file.h"
#include "files/same_file.h"
#include "files/record_file.h"
#include "image/station.h"
#include "link/bus_trace.h"
#include "platform/posix_file_system.h"
#include "platform/ppdev_port.h"
#include "platform/real_machine.h"
#include "sim/pager_file_check.h"
#include "sim/simulated_pager.h"

namespace {

// The bus trace's file; each transaction's lines reach the disk at its end.
class TraceFile : public qm::TraceWriter {
 public:
  explicit TraceFile(const std::string& path) : out_(path, std::ios::out | std::ios::trunc) {}
  bool is_open() const { return out_.is_open(); }
  void line(std::string_view text) override { out_ << text << '\n'; }
  void flush() override { out_.flush(); }

 private:
  std::ofstream out_;
};

// The files the station holds for the run, which F4 must never replace.
std::vector<qm::KeptFile> kept_files(const qm::Options& opts) {
  std::vector<qm::KeptFile> kept;
  if (!opts.sim.empty()) kept.push_back({opts.sim, "this is the simulated pager's file"});
  if (!opts.no_log) kept.push_back({opts.log, "this is the programming log"});
  if (!opts.trace.empty()) kept.push_back({opts.trace, "this is the bus trace"});
  return kept;
}

// Why the kept files cannot be used as given: one is the agent file (which
// a trace would empty), or two are one file. Nothing when they can.
std::optional<std::string> kept_files_clash(qm::FileSystem& fs, const std::vector<qm::KeptFile>& kept) {
  for (size_t i = 0; i < kept.size(); ++i) {
    if (qm::names_agent_file(fs, kept[i].path)) return kept[i].path + ": this is the agent file";
    for (size_t j = 0; j < i; ++j)
      if (qm::names_file(fs, kept[i].path, kept[j].path)) return kept[i].path + ": " + kept[j].reason;
  }
  return std::nullopt;
}

// Runs the station until it ends the process itself (F10, a refused login).
int run(const qm::Options& opts) {
  // Told before the terminal is taken, so the line stays readable.
  qm::PosixFileSystem files;
  if (auto clash = kept_files_clash(files, kept_files(opts))) {
    std::fprintf(stderr, "qmprog: %s\n", clash->c_str());
    return qm::kExitStartFailed;
  }
  if (!opts.sim.empty()) {
    if (auto problem = qm::pager_file_problem(files, opts.sim)) {
      std::fprintf(stderr, "qmprog: %s: %s\n", opts.sim.c_str(), problem->c_str());
      return qm::kExitStartFailed;
    }
  }
  std::unique_ptr<TraceFile> trace_file;
  if (!opts.trace.empty()) {
    trace_file = std::make_unique<TraceFile>(opts.trace);
    if (!trace_file->is_open()) {
      std::fprintf(stderr, "qmprog: cannot write the trace file %s: %s\n", opts.trace.c_str(), std::strerror(errno));
      return qm::kExitStartFailed;
    }
  }
  qm::RealMachine machine;
  machine.set_title("qmprog: " + (opts.sim.empty() ? opts.port : "simulated pager " + opts.sim));
  qm::Platform& pf = machine.platform();
  std::unique_ptr<qm::PrinterPort> port;
  if (opts.sim.empty())
    port = std::make_unique<qm::PpdevPort>(opts.port);
  else
    port = std::make_unique<qm::SimulatedPager>(pf.clock, opts.sim, pf.fs);
  qm::PrinterPort* p = port.get();
  // The exit cleanup releases the port itself: no file writing in a signal handler.
  machine.add_cleanup([p] { p->release(); });
  std::unique_ptr<qm::BusTrace> trace;
  if (trace_file) trace = std::make_unique<qm::BusTrace>(*port, pf.clock, *trace_file);
  pf.lpt[0] = trace ? trace.get() : p;
  qm::Station st(pf);
  st.kept_files = kept_files(opts);
  qm::RecordFile log_file(*pf.fs);
  std::optional<qm::ProgrammingLog> log;
  if (!opts.no_log) {
    log.emplace(log_file, opts.log, opts.sim.empty() ? opts.port : "sim:" + opts.sim);
    st.link_observer = &*log;
  }
  qm::run_station(st);
  return qm::kExitStationEnd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qm::is_subcommand(argv[1])) return qm::run_config_command(argc - 1, argv + 1);
  qm::CommandLine cl = qm::parse_command_line(argc, argv);
  if (cl.action != qm::CommandLine::Action::run) return qm::print_answer(cl, stdout, stderr);
  try {
    return run(cl.options);
  } catch (const std::exception& e) {
    // The platform's texts carry no program name of their own.
    std::fprintf(stderr, "qmprog: %s\n", e.what());
    return qm::kExitStartFailed;
  }
}
