// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog: the pager programming station.

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "bus/bus_trace.h"
#include "cli/config_commands.h"
#include "cli/log_report.h"
#include "cli/options.h"
#include "control/main_loop.h"
#include "cradle_ports.h"
#include "files/agent_file.h"
#include "files/record_file.h"
#include "files/same_file.h"
#include "files/trace_file.h"
#include "platform/host/posix_file_system.h"
#include "platform/host/real_machine.h"
#include "records/log_check.h"
#include "records/programming_log.h"
#include "sim/cradle_fault.h"
#include "sim/pager_file_check.h"
#include "station/observers.h"
#include "station/station.h"

namespace {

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
    if (qm::names_agent_file(fs, kept[i].path)) return kept[i].path + ": " + std::string(qm::kIsTheAgentFile);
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
  if (!opts.no_log) {
    if (auto problem = qm::log_file_problem(files, opts.log)) {
      std::fprintf(stderr, "qmprog: %s: %s\n", opts.log.c_str(), problem->c_str());
      return qm::kExitStartFailed;
    }
  }
  if (!opts.sim.empty()) {
    if (auto problem = qm::pager_file_problem(files, opts.sim)) {
      std::fprintf(stderr, "qmprog: %s: %s\n", opts.sim.c_str(), problem->c_str());
      return qm::kExitStartFailed;
    }
  }
  std::unique_ptr<qm::TraceFile> trace_file;
  if (!opts.trace.empty()) {
    trace_file = std::make_unique<qm::TraceFile>(files, opts.trace);
    if (auto problem = trace_file->open()) {
      std::fprintf(stderr, "qmprog: cannot write the trace file %s: %s\n", opts.trace.c_str(), problem->c_str());
      return qm::kExitStartFailed;
    }
  }
  qm::RealMachine machine(files);
  const qm::CradlePortKind& kind = qm::chosen_port_kind(opts);
  qm::Platform& pf = machine.platform();
  std::unique_ptr<qm::CradlePort> port = kind.open(opts, pf);
  qm::CradlePort* p = port.get();
  machine.set_title("qmprog: " + p->device());
  // The exit cleanup releases the port itself: no file writing in a signal handler.
  machine.add_cleanup([p] { p->let_go(); }, [p] { p->release_in_signal(); });
  std::unique_ptr<qm::BusTrace> trace;
  if (trace_file) {
    trace_file->begin();  // every start-up check has passed
    trace = std::make_unique<qm::BusTrace>(*port, pf.clock, *trace_file);
  }
  pf.lpt[0] = trace ? static_cast<qm::CradlePort*>(trace.get()) : p;
  qm::Station st(pf);
  st.kept_files = kept_files(opts);
  qm::RecordFile log_file(*pf.fs, "programming log");
  qm::RunMarkers markers(*pf.fs, opts.log);
  std::optional<qm::ProgrammingLog> log;
  qm::Observers observers;  // the log first, then the trace
  if (!opts.no_log) {
    // A record is written once its transfer is over: the port's name is then
    // the adapter's that was used (usb:SERIAL), not only the one asked for.
    log.emplace(log_file, opts.log, [p] { return p->device(); }, qm::local_time_now, &markers);
    log->set_batch(opts.batch);
    log->take_interrupted_runs();
    observers.add(&*log);
    // Records the log could not take go to standard error at the end, once
    // the terminal is given back, so that they can be added by hand.
    pf.on_exit = [restore = pf.on_exit, &log](int status) {
      if (restore) restore(status);
      std::fputs(log->waiting_note().c_str(), stderr);
    };
  }
  observers.add(trace_file.get());
  if (!observers.empty()) st.link_observer = &observers;
  qm::run_station(st);
  return qm::kExitStationEnd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "log") return qm::run_log_command(argc - 1, argv + 1);
  if (argc > 1 && qm::is_subcommand(argv[1])) return qm::run_config_command(argc - 1, argv + 1);
  qm::CommandLine cl = qm::parse_command_line(argc, argv, qm::fault_word_problem);
  if (cl.action != qm::CommandLine::Action::run) return qm::print_answer(cl, stdout, stderr);
  try {
    return run(cl.options);
  } catch (const std::exception& e) {
    // The platform's texts carry no program name of their own.
    std::fprintf(stderr, "qmprog: %s\n", e.what());
    return qm::kExitStartFailed;
  }
}
