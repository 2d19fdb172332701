// qmprog: the pager programming station.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "control/main_loop.h"
#include "image/station.h"
#include "platform/ppdev_port.h"
#include "platform/real_machine.h"
#include "platform/simulated_pager.h"

namespace {

constexpr const char* kUsage = "usage: qmprog [--port DEVICE | --sim FILE] [--help] [--version]\n";

constexpr const char* kHelp =
    "qmprog - QM-360 & QM-350 pager programmer\n"
    "\n"
    "usage: qmprog [--port DEVICE | --sim FILE]\n"
    "\n"
    "Run it in the folder that holds the agent file QM300P2.DAT; configuration\n"
    "files are saved and loaded there too. The terminal must be at least 80x24.\n"
    "ESC and a digit within a second is a function key (ESC 1 = F1 ... ESC 0 = F10).\n"
    "\n"
    "  --port DEVICE  the printer port the programming cradle is wired to, a Linux\n"
    "                 ppdev device (default /dev/parport0; the kernel's parport_pc\n"
    "                 and ppdev modules provide it). The port is opened only when a\n"
    "                 pager is read, verified or programmed. Access needs membership\n"
    "                 of the group that owns the device, usually lp\n"
    "                 (sudo usermod -aG lp $USER, then log in again).\n"
    "  --sim FILE     use a simulated pager in the cradle instead of a real port; its\n"
    "                 memory is kept in FILE, created as a factory-fresh pager on\n"
    "                 first use, so it stays in the cradle between runs.\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

struct Options {
  std::string port = "/dev/parport0";
  std::string sim;
};

// Returns false after printing usage or help; sets status for the caller.
bool parse(int argc, char** argv, Options& opts, int& status) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help") {
      std::fputs(kHelp, stdout);
      status = 0;
      return false;
    }
    if (a == "--version") {
      std::puts("qmprog 1.3B");
      status = 0;
      return false;
    }
    if ((a == "--port" || a == "--sim") && i + 1 < argc) {
      (a == "--port" ? opts.port : opts.sim) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "qmprog: %s '%s'\n%s",
                 (a == "--port" || a == "--sim") ? "missing value for" : "unknown option", argv[i], kUsage);
    status = 2;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  int status = 0;
  if (!parse(argc, argv, opts, status)) return status;
  try {
    qm::RealMachine machine;
    machine.set_title("qmprog: " + (opts.sim.empty() ? opts.port : "simulated pager " + opts.sim));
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmprog: %s\n", e.what());
    return 3;
  }
}
