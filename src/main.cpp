// qmprog: the pager programming station.

#include <cstdio>
#include <exception>
#include <memory>

#include "cli/options.h"
#include "control/main_loop.h"
#include "image/station.h"
#include "platform/ppdev_port.h"
#include "platform/real_machine.h"
#include "platform/simulated_pager.h"

namespace {

// `qmprog show` and `qmprog diff` read configuration files without a
// terminal, an agent file or a port; argv[0] is the subcommand's name.
int run_subcommand(int /*argc*/, char** argv) {
  std::fprintf(stderr, "qmprog: %s is not part of this build\n", argv[0]);
  return qm::kExitUsage;
}

// Runs the station until it ends the process itself (F10, a refused login).
int run(const qm::Options& opts) {
  qm::RealMachine machine;
  qm::Platform& pf = machine.platform();
  std::unique_ptr<qm::PrinterPort> port;
  if (opts.sim.empty())
    port = std::make_unique<qm::PpdevPort>(opts.port);
  else
    port = std::make_unique<qm::SimulatedPager>(pf.clock, opts.sim);
  qm::PrinterPort* p = port.get();
  machine.add_cleanup([p] { p->release(); });
  pf.lpt[0] = p;
  qm::Station st(pf);
  qm::run_station(st);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qm::is_subcommand(argv[1])) return run_subcommand(argc - 1, argv + 1);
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
