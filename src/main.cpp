// qmprog: the pager programming station.

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "cli/config_commands.h"
#include "cli/options.h"
#include "control/main_loop.h"
#include "control/programming_log.h"
#include "files/record_file.h"
#include "image/station.h"
#include "platform/ppdev_port.h"
#include "platform/real_machine.h"
#include "platform/simulated_pager.h"

namespace {

// Runs the station until it ends the process itself (F10, a refused login).
int run(const qm::Options& opts) {
  qm::RealMachine machine;
  machine.set_title("qmprog: " + (opts.sim.empty() ? opts.port : "simulated pager " + opts.sim));
  qm::Platform& pf = machine.platform();
  std::unique_ptr<qm::PrinterPort> port;
  if (opts.sim.empty())
    port = std::make_unique<qm::PpdevPort>(opts.port);
  else
    port = std::make_unique<qm::SimulatedPager>(pf.clock, opts.sim, pf.fs);
  qm::PrinterPort* p = port.get();
  machine.add_cleanup([p] { p->release(); });
  pf.lpt[0] = p;
  qm::Station st(pf);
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
