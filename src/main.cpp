// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog: the pager programming station.

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bus/bus_trace.h"
#include "cli/config_commands.h"
#include "cli/log_report.h"
#include "cli/options.h"
#include "cli/production_commands.h"
#include "cli/registry_commands.h"
#include "control/main_loop.h"
#include "cradle_ports.h"
#include "files/agent_file.h"
#include "files/record_file.h"
#include "files/same_file.h"
#include "files/file_head.h"
#include "files/trace_file.h"
#include "platform/host/exit_guard.h"
#include "platform/host/posix_file_system.h"
#include "platform/host/real_clock.h"
#include "platform/host/tty_prompt.h"
#include "platform/host/host_name.h"
#include "platform/host/real_machine.h"
#include "platform/host/signal_note.h"
#include "platform/terminal/told_size.h"
#include "records/log_check.h"
#include "records/log_entries.h"
#include "production/unique_capcode1.h"
#include "records/programming_log.h"
#include "registry/log_registry.h"
#include "registry/pg_registry.h"
#include "sim/cradle_fault.h"
#include "sim/pager_file_check.h"
#include "station/observers.h"
#include "station/station.h"

namespace {

// The files the station holds for the run, which F4 must never replace.
std::vector<qm::ReservedFile> reserved_files(const qm::Options& opts) {
  std::vector<qm::ReservedFile> reserved;
  if (!opts.sim.empty()) reserved.push_back({opts.sim, std::string(qm::kIsThePagersFile)});
  if (!opts.no_log) reserved.push_back({opts.log, std::string(qm::kIsTheLog)});
  if (!opts.trace.empty()) reserved.push_back({opts.trace, std::string(qm::kIsTheTrace)});
  return reserved;
}

// Why the reserved files cannot be used as given: one is the agent file (which
// a trace would empty), or two are one file. Nothing when they can.
std::optional<std::string> reserved_files_clash(qm::FileSystem& fs, const std::vector<qm::ReservedFile>& kept) {
  for (size_t i = 0; i < kept.size(); ++i) {
    if (qm::names_agent_file(fs, kept[i].path)) return kept[i].path + ": " + std::string(qm::kIsTheAgentFile);
    for (size_t j = 0; j < i; ++j)
      if (qm::names_file(fs, kept[i].path, kept[j].path)) return kept[i].path + ": " + kept[j].reason;
  }
  return std::nullopt;
}

// --unique's registry: the log and the others named, or one server; the
// allocation where one is named. Why it cannot be used, else nothing.
std::optional<std::string> open_registry(qm::FileSystem& files, const qm::Options& opts,
                                         std::unique_ptr<qm::ReservationRegistry>& registry,
                                         std::optional<qm::CapcodeRanges>& ranges) {
  if (!opts.ranges.empty() || !opts.ranges_file.empty()) {
    ranges.emplace();
    for (const std::string& r : opts.ranges) ranges->add(r);
    if (!opts.ranges_file.empty()) {
      qm::FileHead f = qm::read_regular_file_head(files, opts.ranges_file, size_t{1} << 24);
      if (f.failure) return opts.ranges_file + ": " + *f.failure;
      if (auto problem = ranges->add_file(std::string(f.bytes.begin(), f.bytes.end()), opts.ranges_file))
        return problem;
    }
  }
  if (!opts.server.empty()) {
    registry = std::make_unique<qm::PgRegistry>(opts.server);
    std::string failure;
    registry->list(std::string("\x01"), failure);  // reachable at the start, or the station does not start
    if (!failure.empty()) return failure;
    return std::nullopt;
  }
  std::vector<std::string> logs{opts.log};
  logs.insert(logs.end(), opts.registries.begin(), opts.registries.end());
  auto reg = std::make_unique<qm::LogRegistry>(files, logs,
                                               qm::LogRegistry::Owner{opts.desk.empty() ? qm::host_name() : opts.desk, 0, {}});
  if (auto problem = reg->refresh()) return problem;
  registry = std::move(reg);
  return std::nullopt;
}

// Runs the station until it ends the process itself (F10, a refused login).
int run(const qm::Options& opts) {
  // Told before the terminal is taken, so the line stays readable.
  qm::PosixFileSystem files;
  if (auto clash = reserved_files_clash(files, reserved_files(opts))) {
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
  std::unique_ptr<qm::ReservationRegistry> registry;
  std::optional<qm::CapcodeRanges> ranges;
  if (opts.unique) {
    if (auto problem = open_registry(files, opts, registry, ranges)) {
      std::fprintf(stderr, "qmprog: %s\n", problem->c_str());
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
  // Before the machine: its cleanups (the terminal given back) run first.
  qm::SignalNote waiting_note;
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
  st.reserved_files = reserved_files(opts);
  std::optional<qm::UniqueCapcode1> unique;
  if (registry)
    unique.emplace(*registry, qm::UniqueCapcode1::Where{opts.desk.empty() ? qm::host_name() : opts.desk,
                                                        [p] { return p->device(); }, opts.batch},
                   ranges);
  qm::RecordFile log_file(*pf.fs, "programming log");
  qm::RunMarkers markers(*pf.fs, opts.log);
  std::optional<qm::ProgrammingLog> log;
  qm::Observers observers;  // the log first, then the trace
  if (!opts.no_log) {
    // A record is written once its transfer is over: the port's name is then
    // the adapter's that was used (usb:SERIAL), not only the one asked for.
    log.emplace(log_file, opts.log, [p] { return p->device(); }, qm::local_time_now, &markers);
    log->set_batch(opts.batch);
    if (qm::log_lacks_batch_column(files, opts.log)) log->tell_batch_dropped();
    log->set_log_lookup([&files, &opts](const qm::LogRow& row) {
      return qm::log_holds(files, opts.log, row);
    });
    // A signal that ends the station at the main screen or in an editor
    // still prints the waiting records.
    log->set_waiting_told([&waiting_note](const std::string& note) { waiting_note.set(note); });
    observers.add(&*log);
    // A run this desk did not live to finish left its capcode reserved on
    // the server: the pager may hold it.
    if (!opts.server.empty() && registry)
      for (uint32_t c1 : qm::ProgrammingLog::capcodes1_of(log->take_interrupted_runs()))
        registry->settle(c1, qm::CapcodeState::held);
    // Records the log could not take go to standard error at the end, once
    // the terminal is given back, so that they can be added by hand.
    pf.on_exit = [restore = pf.on_exit, &log](int status) {
      // A hang-up that comes meanwhile (the terminal lost, then its signal)
      // would find the cleanups run and end the process before the note.
      qm::EndingSignalsHeld held;
      if (restore) restore(status);
      std::fputs(log->waiting_note().c_str(), stderr);
    };
  }
  observers.add(trace_file.get());
  if (unique) {
    // After the log: a reservation is settled once its record is written.
    st.refuse_programming = [&unique](const qm::Station& s) { return unique->refuse(s); };
    observers.add(&*unique);
  }
  if (!observers.empty()) st.link_observer = &observers;
  qm::run_station(st);
  return qm::kExitStationEnd;
}

// program, read, verify, cable: a terminating signal lets every cradle
// finish its pager and its record; a second one ends the process at once.
int run_production(int argc, char** argv) {
  qm::PosixFileSystem files;
  qm::RealClock run_clock;
  qm::ProductionMachine m;
  m.fs = &files;
  m.new_clock = [] { return std::make_unique<qm::RealClock>(); };
  m.new_files = [] { return std::make_unique<qm::PosixFileSystem>(); };
  m.open = [](const qm::NamedCradle& c, qm::Platform& pf) {
    return qm::open_production_cradle(c.port, c.sim, c.fault, pf);
  };
  m.fault_problem = qm::fault_word_problem;
  m.guard_port = qm::guard_at_exit;
  m.ask = qm::ask_without_echo;
  m.stop_asked = [] { return qm::ExitGuard::instance().signal_waiting() != 0; };
  m.now = [&run_clock] { return run_clock.now(); };
  m.out_columns = qm::output_columns;
  m.watch_resizes = [](std::function<void()> resized) -> std::shared_ptr<void> {
    return std::make_shared<qm::ResizeWatch>(std::move(resized));
  };
  if (qm::is_terminal(0)) m.wait_enter = qm::wait_for_enter;
  m.out_is_terminal = qm::is_terminal(1);
  m.err_is_terminal = qm::is_terminal(2);
  qm::ExitGuard::instance().install();
  qm::ExitGuard::instance().hold_terminating_signals();
  int status = qm::run_production_command(std::vector<std::string>(argv, argv + argc), m);
  std::fflush(stdout);
  qm::ExitGuard::instance().release_terminating_signals();  // ends of the signal that waited, if one did
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "log") return qm::run_log_command(argc - 1, argv + 1);
  if (argc > 1 && qm::is_registry_command(argv[1])) return qm::run_registry_command(argc - 1, argv + 1);
  if (argc > 1 && qm::is_production_command(argv[1])) {
    try {
      return run_production(argc - 1, argv + 1);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qmprog: %s\n", e.what());
      return qm::kExitStartFailed;
    }
  }
  if (argc > 1 && qm::is_config_command(argv[1])) return qm::run_config_command(argc - 1, argv + 1);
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
