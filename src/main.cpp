// qmprog: the pager programming station.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/config_commands.h"
#include "control/main_loop.h"
#include "control/programming_log.h"
#include "image/station.h"
#include "files/record_file.h"
#include "platform/ppdev_port.h"
#include "platform/real_machine.h"
#include "platform/simulated_pager.h"

namespace {

constexpr const char* kUsage =
    "usage: qmprog [--port DEVICE | --sim FILE] [--log FILE | --no-log] [--help] [--version]\n"
    "       qmprog show [--json] FILE...\n"
    "       qmprog diff FILE1 FILE2\n";

constexpr const char* kHelp =
    "qmprog - QM-360 & QM-350 pager programmer\n"
    "\n"
    "usage: qmprog [--port DEVICE | --sim FILE] [--log FILE | --no-log]\n"
    "       qmprog show [--json] FILE...\n"
    "       qmprog diff FILE1 FILE2\n"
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
    "  --log FILE     append a record of every read, verify and programming run to\n"
    "                 FILE (default programming-log.csv in the working folder)\n"
    "  --no-log       keep no programming log\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "  show FILE...   print configuration files as the main screen shows them,\n"
    "                 one field per line (--json: as JSON)\n"
    "  diff A B       print the fields in which two configuration files differ\n";

struct Options {
  std::string port = "/dev/parport0";
  std::string sim;
  std::string log = qm::kDefaultLogFile;  // empty: no log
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
    if (a == "--no-log") {
      opts.log.clear();
      continue;
    }
    bool takes_value = a == "--port" || a == "--sim" || a == "--log";
    if (takes_value && i + 1 < argc) {
      (a == "--port" ? opts.port : a == "--sim" ? opts.sim : opts.log) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "qmprog: %s '%s'\n%s", takes_value ? "missing value for" : "unknown option", argv[i],
                 kUsage);
    status = 2;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qm::is_config_command(argv[1])) return qm::run_config_command(argc - 1, argv + 1);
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
      port = std::make_unique<qm::SimulatedPager>(pf.clock, opts.sim, pf.fs);
    qm::PrinterPort* p = port.get();
    machine.add_cleanup([p] { p->release(); });
    pf.lpt[0] = p;
    qm::Station st(pf);
    qm::RecordFile log_file(*pf.fs);
    std::optional<qm::ProgrammingLog> log;
    if (!opts.log.empty()) {
      log.emplace(log_file, opts.log, opts.sim.empty() ? opts.port : "sim:" + opts.sim);
      st.link_observer = &*log;
    }
    qm::run_station(st);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmprog: %s\n", e.what());
    return 3;
  }
}
