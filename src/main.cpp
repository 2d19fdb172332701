// qmprog: the pager programming station.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "control/main_loop.h"
#include "image/station.h"
#include "link/bus_trace.h"
#include "platform/ppdev_port.h"
#include "platform/real_machine.h"
#include "platform/simulated_pager.h"

namespace {

constexpr const char* kUsage = "usage: qmprog [--port DEVICE | --sim FILE] [--trace FILE] [--help] [--version]\n";

constexpr const char* kHelp =
    "qmprog - QM-360 & QM-350 pager programmer\n"
    "\n"
    "usage: qmprog [--port DEVICE | --sim FILE] [--trace FILE]\n"
    "\n"
    "Run it in the folder that holds the agent file QM300P2.DAT; configuration\n"
    "files are saved and loaded there too. The terminal must be at least 80x25.\n"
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
    "  --trace FILE   write down every register access of every transaction with\n"
    "                 the pager, and the bus events it shows, in FILE (replaced).\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

struct Options {
  std::string port = "/dev/parport0";
  std::string sim;
  std::string trace;
};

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
    bool takes_value = a == "--port" || a == "--sim" || a == "--trace";
    if (takes_value && i + 1 < argc) {
      (a == "--port" ? opts.port : a == "--sim" ? opts.sim : opts.trace) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "qmprog: %s '%s'\n%s", takes_value ? "missing value for" : "unknown option", argv[i], kUsage);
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
  std::unique_ptr<TraceFile> trace_file;
  if (!opts.trace.empty()) {
    trace_file = std::make_unique<TraceFile>(opts.trace);
    if (!trace_file->is_open()) {
      std::fprintf(stderr, "qmprog: cannot write the trace file %s: %s\n", opts.trace.c_str(), std::strerror(errno));
      return 1;
    }
  }
  try {
    qm::RealMachine machine;
    qm::Platform& pf = machine.platform();
    std::unique_ptr<qm::PrinterPort> port;
    if (opts.sim.empty())
      port = std::make_unique<qm::PpdevPort>(opts.port);
    else
      port = std::make_unique<qm::SimulatedPager>(pf.clock, opts.sim);
    qm::PrinterPort* p = port.get();
    machine.add_cleanup([p] { p->release(); });
    std::unique_ptr<qm::BusTrace> trace;
    if (trace_file) trace = std::make_unique<qm::BusTrace>(*port, pf.clock, *trace_file);
    pf.lpt[0] = trace ? trace.get() : p;
    qm::Station st(pf);
    qm::run_station(st);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmprog: %s\n", e.what());
    return 1;
  }
}
