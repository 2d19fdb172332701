// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/production_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <optional>

#include "bus/rows.h"
#include "cli/cable_check.h"
#include "cli/config_view.h"
#include "cli/options.h"
#include "cli/run_report.h"
#include "files/agent_file.h"
#include "files/config_save.h"
#include "files/same_file.h"
#include "files/file_head.h"
#include "files/record_file.h"
#include "image/block.h"
#include "image/fields.h"
#include "link/agent_check.h"
#include "link/pager_transaction.h"
#include "link/transfer_outcome.h"
#include "link/port_message.h"
#include "platform/error_text.h"
#include "platform/database/sql_connection.h"
#include "platform/host/exit_guard.h"
#include "platform/host/host_name.h"
#include "platform/host/option_scanner.h"
#include "production/capcode_ranges.h"
#include "production/capcode_sequence.h"
#include "production/headless_platform.h"
#include "production/production_run.h"
#include "production/run_registry.h"
#include "records/log_check.h"
#include "records/programming_log.h"
#include "records/run_marker.h"
#include "registry/log_registry.h"
#include "registry/pg_registry.h"
#include "station/station.h"
#include "ui/values/value_json.h"

namespace qm {

namespace {

// Carries out program, read, verify and cable, which work a pager without the station's screen.
// parse turns the words into Args and refuses options the command does not take or that clash;
// run_production_command then looks for one simulated cradle named by two paths and passes the
// Args to Command. There program settles its files, registry, login and ports before ProductionRun
// takes the cradles, while read and verify make one transaction through a Station and explain its
// result. The text goes to the streams of ProductionMachine, and the returned number is the exit
// status.
enum LongOnly : int {
  kPasswordFile = 256,
  kStep,
  kBatch,
  kCount,
  kOnce,
  kContinue,
  kRegistry,
  kAllowRepeat,
  kLog,
  kNoLog,
  kJson,
  kQuiet,
  kHold,
  kFault,
  kWait,
  kAsGiven,
  kCapcode1,
  kCapcode2,
  kDesk,
  kRange,
  kRanges,
  kReprogram,
};

// The second column is read twice: by the scanner, and by parse when it refuses empty values. The
// third keeps letters below 256 and long-only options from 256 up, which is how parse decides
// between "-" and "--" when it names a refused option.
constexpr LongOption kLongOptions[] = {
    {"port", true, 'p'},           {"sim", true, 's'},        {"output", true, 'o'},
    {"password-file", true, kPasswordFile}, {"step", true, kStep}, {"batch", true, kBatch},
    {"count", true, kCount},       {"once", false, kOnce},    {"continue", false, kContinue},
    {"registry", true, kRegistry}, {"allow-repeat", false, kAllowRepeat}, {"log", true, kLog},
    {"no-log", false, kNoLog},     {"json", false, kJson},    {"quiet", false, kQuiet},
    {"hold", true, kHold},
    {"fault", true, kFault},       {"wait", true, kWait},     {"as-given", false, kAsGiven},
    {"capcode1", true, kCapcode1}, {"capcode2", true, kCapcode2},
    {"desk", true, kDesk},         {"range", true, kRange},   {"ranges", true, kRanges},
    {"reprogram", false, kReprogram},
};

// What parse hands to Command. parse refuses empty values, so an empty string means that the
// option was not given; numbers are optional for the same purpose. The log has a default name and
// needs log_given beside it.
struct Args {
  std::string command;
  std::vector<std::string> files;  // CONFIG
  std::vector<NamedCradle> cradles;
  std::string output;
  std::string password_file;
  bool step1 = false, step2 = false;
  std::string batch;
  std::optional<long> count;
  bool once = false, resume = false, allow_repeat = false, reprogram = false;
  std::vector<std::string> registries;
  std::string log{kDefaultLogFile};
  bool log_given = false, no_log = false;
  bool json = false, quiet = false;
  std::optional<long> hold_seconds;
  std::optional<long> wait_seconds;
  bool as_given = false;
  std::optional<long> capcode1, capcode2;  // verify against these, not CONFIG's
  std::string desk;         // empty: the host's name
  std::string server;       // a --registry that is a connection string; empty: the logs
  CapcodeRanges ranges;     // with --range and --ranges
  // Kept beside the parsed ranges because continue_command has to write each --range out again as
  // it was typed.
  std::vector<std::string> range_words;  // each --range as given
  std::string ranges_file;
  std::vector<int> given;  // the options given, to refuse those the command does not take
};

// Anything that is not one of the three names gets the cable usage, so a new command needs its own
// line here.
std::string_view usage_of(const std::string& command) {
  if (command == "program") return kProgramUsage;
  if (command == "read") return kReadUsage;
  if (command == "verify") return kVerifyUsage;
  return kCableUsage;
}

// Which options each command takes.
bool takes(const std::string& command, int option) {
  switch (option) {
    case 'p': case 's': return true;
    case 'o': return command == "read";
    case kHold: return command == "cable";
    case kFault: return command != "cable";
    case kAsGiven: case kCapcode1: case kCapcode2: return command == "verify";
    case kRegistry: return command == "program" || command == "verify";
    case kJson: return command == "read" || command == "program";
    case kPasswordFile: case kLog: case kNoLog: case kBatch: return command != "cable";
    // An option not listed above belongs to program alone, as --step, --count, --once, --desk and
    // --range do. A new option meant for another command has to be listed, or parse refuses it
    // there.
    default: return command == "program";
  }
}

// Accepts only a whole positive number. "12x" fails because from_chars stops before the x, "0" and
// "-5" fail the sign test, a leading space or plus is not taken, and a number too large for long
// comes back with an error code.
std::optional<long> number(std::string_view text) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
  return v;
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, a byte from 0x80 up would be negative where char is signed, and so below
    // 0x20: a batch label with an accented letter would be refused.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A word as a shell takes it back: quoted where it needs to be.
std::string shell_word(const std::string& w) {
  // An empty word counts as not plain, so it comes out as '' and is not lost from the command
  // line.
  bool plain = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
  });
  if (plain) return w;
  std::string quoted = "'";
  // Inside single quotes a shell takes everything literally but the quote itself. Each one
  // therefore closes the quoting, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : w) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The parsed arguments, or the usage error.
std::optional<Args> parse(const std::vector<std::string>& args, const ProductionMachine& m, std::string& error) {
  Args a;
  a.command = args[0];
  // The scanner takes argv-style pointers to writable text, so the words are copied and the
  // pointers lead into the copy. The copy must not be changed while argv is in use. The command's
  // name sits at index 0, where a program's name would.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& s : copy) argv.push_back(s.data());
  argv.push_back(nullptr);
  OptionScanner scan(static_cast<int>(copy.size()), argv.data(), ":p:s:o:", kLongOptions);
  for (;;) {
    int c = scan.next();
    if (c == OptionScanner::kEnd) break;
    if (c == OptionScanner::kMissingValue) {
      error = "option '" + std::string(argv[static_cast<size_t>(scan.index() - 1)]) + "' needs a value";
      return std::nullopt;
    }
    if (c == OptionScanner::kUnknown) {
      error = "unknown option '" + std::string(argv[static_cast<size_t>(scan.index() - 1)]) + "'";
      return std::nullopt;
    }
    if (!takes(a.command, c)) {
      // The name comes from the table, not from what was typed, so "program --output x" is
      // answered with "program takes no option '-o'".
      std::string name;
      for (const LongOption& o : kLongOptions)
        if (o.value == c) name = c < 256 ? std::string("-") + static_cast<char>(c) : std::string("--") + o.name;
      error = a.command + " takes no option '" + name + "'";
      return std::nullopt;
    }
    // A flag such as --once has no value, and building a std::string from a null pointer is
    // undefined.
    std::string value = scan.value() ? scan.value() : "";
    // Asks the table, because a flag also has an empty string here and must not be refused for it.
    bool takes_value = std::any_of(std::begin(kLongOptions), std::end(kLongOptions),
                                   [c](const LongOption& o) { return o.value == c && o.takes_value; });
    if (takes_value && value.empty()) {
      error = "an option of " + a.command + " has an empty value";
      return std::nullopt;
    }
    switch (c) {
      // A cradle has either a port or a simulated pager's file, and the other stays empty. Later
      // code tells the two kinds apart by sim.empty(). The order typed is kept, and --fault relies
      // on it.
      case 'p': a.cradles.push_back({value, "", ""}); break;
      case 's': a.cradles.push_back({"", value, ""}); break;
      case 'o': a.output = value; break;
      case kPasswordFile: a.password_file = value; break;
      case kStep:
        // The flags are only set, never cleared, so "--step 1 --step 2" means the same as "--step
        // 1,2".
        if (value == "1") a.step1 = true;
        else if (value == "2") a.step2 = true;
        else if (value == "1,2" || value == "2,1") a.step1 = a.step2 = true;
        else {
          error = "--step takes 1, 2 or 1,2, not '" + value + "'";
          return std::nullopt;
        }
        break;
      case kBatch:
        if (has_control_character(value)) {
          error = "option '--batch' has a control character";
          return std::nullopt;
        }
        a.batch = value;
        break;
      case kCount:
        a.count = number(value);
        if (!a.count) {
          error = "--count takes a number of pagers, not '" + value + "'";
          return std::nullopt;
        }
        break;
      case kHold:
        a.hold_seconds = number(value);
        if (!a.hold_seconds) {
          error = "--hold takes a number of seconds, not '" + value + "'";
          return std::nullopt;
        }
        break;
      case kFault: {
        // Refused in three cases: no cradle named yet, the last one being a real port, or the last
        // one already having a fault. "-s a -s b --fault no-ack" gives the fault to b alone.
        if (a.cradles.empty() || a.cradles.back().sim.empty() || !a.cradles.back().fault.empty()) {
          error = "--fault follows the -s cradle it is for";
          return std::nullopt;
        }
        if (std::string why = m.fault_problem ? m.fault_problem(value) : ""; !why.empty()) {
          error = why;
          return std::nullopt;
        }
        a.cradles.back().fault = value;
        break;
      }
      case kWait:
        a.wait_seconds = number(value);
        if (!a.wait_seconds) {
          error = "--wait takes a number of seconds, not '" + value + "'";
          return std::nullopt;
        }
        break;
      case kAsGiven: a.as_given = true; break;
      case kCapcode1: case kCapcode2: {
        std::optional<long> n = number(value);
        // number has already refused 0 and below, so what passes is 1 up to one less than
        // kCapcodeLimit. The casts to uint32_t in read_or_verify rely on this bound.
        if (!n || *n >= static_cast<long>(kCapcodeLimit)) {
          error = std::string(c == kCapcode1 ? "--capcode1" : "--capcode2") + " takes a capcode, not '" + value + "'";
          return std::nullopt;
        }
        (c == kCapcode1 ? a.capcode1 : a.capcode2) = n;
        break;
      }
      case kOnce: a.once = true; break;
      case kContinue: a.resume = true; break;
      case kRegistry:
        if (!is_registry_server(value)) a.registries.push_back(value);
        else if (!a.server.empty()) {
          error = "--registry names one server";
          return std::nullopt;
        } else if (auto problem = connection_string_problem(value)) {
          error = *problem;
          return std::nullopt;
        } else
          a.server = value;
        break;
      case kDesk: a.desk = value; break;
      case kRange:
        // Unlike a mere check, this keeps the range: the words add up in a.ranges, and program
        // later adds the ranges of the --ranges file to the same set.
        if (auto problem = a.ranges.add(value)) {
          error = "--range: " + *problem;
          return std::nullopt;
        }
        a.range_words.push_back(value);
        break;
      case kRanges: a.ranges_file = value; break;
      case kAllowRepeat: a.allow_repeat = true; break;
      case kReprogram: a.reprogram = true; break;
      case kLog: a.log = value; a.log_given = true; break;
      case kNoLog: a.no_log = true; break;
      case kJson: a.json = true; break;
      case kQuiet: a.quiet = true; break;
      default: break;
    }
  }
  for (int i = scan.index(); i < static_cast<int>(copy.size()); ++i) a.files.emplace_back(argv[static_cast<size_t>(i)]);
  // program and verify need exactly one CONFIG; read and cable take none. In the second case a
  // wrong count means at least one file, so files[0] in the message exists.
  size_t want_files = a.command == "program" || a.command == "verify" ? 1 : 0;
  if (a.files.size() != want_files) {
    error = want_files ? a.command + " needs one configuration file" : "unexpected argument '" + a.files[0] + "'";
    return std::nullopt;
  }
  if (a.cradles.empty()) {
    error = a.command + " needs a cradle: -p PORT or -s FILE";
    return std::nullopt;
  }
  if (a.command != "program" && a.cradles.size() > 1) {
    error = a.command + " takes one cradle";
    return std::nullopt;
  }
  // Both fields are compared, so a port and a simulated file never count as the same cradle even
  // if spelt alike. This sees equal text only; run_production_command catches two spellings of one
  // file.
  for (size_t i = 0; i < a.cradles.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (a.cradles[i].port == a.cradles[j].port && a.cradles[i].sim == a.cradles[j].sim) {
        error = "the cradle " + (a.cradles[i].sim.empty() ? a.cradles[i].port : a.cradles[i].sim) + " is named twice";
        return std::nullopt;
      }
  if (a.log_given && a.no_log) {
    error = "--log and --no-log cannot be used together";
    return std::nullopt;
  }
  if (a.count && a.once) {
    error = "--count and --once cannot be used together";
    return std::nullopt;
  }
  // Only --once sets a limit to the wait for a pager, so without it the number would have no
  // effect.
  if (a.wait_seconds && !a.once) {
    error = "--wait goes with --once";
    return std::nullopt;
  }
  // Both say where the expected capcode 1 comes from: --as-given takes the pager's own and looks
  // up its record, --capcode1 gives it by hand.
  if (a.as_given && a.capcode1) {
    error = "--as-given and --capcode1 cannot be used together";
    return std::nullopt;
  }
  if (a.capcode2 && !a.capcode1) {
    error = "--capcode2 goes with --capcode1";
    return std::nullopt;
  }
  if (a.command == "verify" && !a.registries.empty() && !a.as_given) {
    error = "--registry goes with --as-given";
    return std::nullopt;
  }
  if (a.resume && a.batch.empty()) {
    error = "--continue needs --batch: it goes on after the last pair that batch gave out";
    return std::nullopt;
  }
  if (!a.server.empty() && !a.registries.empty()) {
    error = "--registry names a server or logs, not both";
    return std::nullopt;
  }
  if (a.resume && a.no_log && a.registries.empty() && a.server.empty()) {
    error = "--continue needs a log to find the batch's last pair in";
    return std::nullopt;
  }
  return a;
}

// The configuration file's block in a working block, or why it is no configuration.
std::optional<WorkingBlock> load_config(FileSystem& fs, const std::string& name, std::string& failure) {
  if (names_agent_file(fs, name)) {
    failure = std::string(kIsTheAgentFile) + ", not a configuration";
    return std::nullopt;
  }
  // One byte more than a block is asked for, so that a longer file shows itself. With just the
  // block's length asked, the first 128 bytes of such a file would pass as a configuration.
  FileHead r = read_regular_file_head(fs, name, kBlockBytes + 1);
  // The size is tested before the first byte, so an empty file never reaches bytes[0]. The caller
  // must pass an empty failure: text left from before would make a good file count as refused at
  // the test below.
  if (r.failure) failure = *r.failure;
  else if (r.bytes.size() != kBlockBytes) failure = "not a configuration file: not 128 bytes";
  else if (r.bytes[0] == 0xFF) failure = "not a configuration file: its first byte is 0xFF";
  if (!failure.empty()) return std::nullopt;
  // Starts from the defaults because the file's bytes are copied over the front only. Whatever a
  // working block holds beyond them keeps its default value.
  WorkingBlock b = default_block();
  std::copy(r.bytes.begin(), r.bytes.end(), b.begin());
  return b;
}

// One object serves one command. Its steps leave results in members for later ones: open_registry
// sets where_ and logs_, which batch_pairs and the messages use, log_in sets agent_, and open sets
// port_name_. They have to run in that order.
class Command {
 public:
  Command(Args args, ProductionMachine& m) : a_(std::move(args)), m_(m) {}

  int run() {
    // cable goes before the log is looked at, because it takes no log options and records nothing.
    if (a_.command == "cable") return cable();
    if (!a_.no_log) {
      // A log that cannot be used ends the command here, before a password is asked or a port
      // opened.
      if (auto problem = log_file_problem(*m_.fs, a_.log)) return cannot(a_.log + ": " + *problem);
    }
    if (a_.command == "program") return program();
    return read_or_verify();
  }

 private:
  // A port let go at the command's end, and however else the process
  // ends while it is open (std::exit, a second signal), as the station's.
  class LetGo {
   public:
    // Copies are ruled out because each copy's destructor would let go of the same port again.
    // Unguarded, the object does nothing when it is destroyed.
    LetGo() = default;
    LetGo(const LetGo&) = delete;
    LetGo& operator=(const LetGo&) = delete;
    ~LetGo() {
      // The port is let go first and the exit guard removed after. The other way round, a process
      // ending between the two steps would leave the port held.
      if (port_) port_->let_go();
      if (drop_) drop_();
    }
    void guard(CradlePort& port, const ProductionMachine& m) {
      port_ = &port;
      if (m.guard_port) drop_ = m.guard_port(port);
    }

   private:
    CradlePort* port_ = nullptr;
    std::function<void()> drop_;
  };

  // Members are destroyed from the last to the first, so each goes before what it uses: the log
  // before its markers, let_go before the port, the port before the host, the host before its
  // clock and files. LetGo can be neither copied nor moved, so a vector of cradles must be made at
  // its full size and cannot grow.
  struct Cradle {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<FileSystem> files;
    std::unique_ptr<HeadlessPlatform> host;
    std::unique_ptr<CradlePort> port;
    LetGo let_go;  // before the port goes
    std::unique_ptr<RunMarkers> markers;
    std::unique_ptr<ProgrammingLog> log;
  };

  // The host refers to the clock and the files, and the port is opened with the host's platform,
  // so the steps keep this order. The guard comes right after the opening, so that any later way
  // out lets the port go. cable uses this alone; the other commands come through open.
  void open_port(const NamedCradle& named, Cradle& c) {
    c.clock = m_.new_clock();
    c.files = m_.new_files();
    c.host = std::make_unique<HeadlessPlatform>(*c.clock, *c.files);
    c.port = m_.open(named, c.host->pf);
    c.let_go.guard(*c.port, m_);
  }

  int cannot(const std::string& why) {
    std::fprintf(m_.err, "qmprog: %s\n", why.c_str());
    return kProductionCannotStart;
  }

  // Opens the cradle and claims it once, so that a port that cannot be
  // used stops the command before anything else happens.
  std::optional<std::string> open(const NamedCradle& named, Cradle& c) {
    open_port(named, c);
    port_name_ = c.port->device();
    // The claim lives only as long as this if statement, so it does not last into the transactions
    // that follow.
    if (PortClaim claim(*c.port); claim.refused()) return port_trouble_line(*claim.refused());
    if (!a_.no_log) {
      c.markers = std::make_unique<RunMarkers>(*c.files, a_.log);
      CradlePort* p = c.port.get();
      // Each cradle has its own log object, but all write to the one a_.log through the shared
      // record_file_. The lambda asks the port for its device name when a record needs it, so the
      // port has to outlive the log, as the member order in Cradle sees to.
      c.log = std::make_unique<ProgrammingLog>(record_file_, a_.log, [p] { return p->device(); }, local_time_now,
                                               c.markers.get());
      c.log->set_batch(a_.batch);
    }
    return std::nullopt;
  }

  std::optional<std::string> log_in() {
    // The qm:: is needed: inside the class the member's own name hides the free function.
    AgentLogin login = qm::log_in(*m_.fs, a_.password_file, m_.ask);
    if (!login.agent) return login.failure;
    agent_ = *login.agent;
    return std::nullopt;
  }

  // Whether any records wait, told on standard error: the log could not
  // take them.
  bool tell_waiting_records(const std::vector<Cradle>& cradles) {
    // Goes through all cradles without stopping at the first, so that each note is printed.
    // program turns a true result into a failed status, while read and verify only let the notes
    // be seen.
    bool any = false;
    for (const Cradle& c : cradles) {
      if (!c.log) continue;
      std::string note = c.log->waiting_note();
      std::fputs(note.c_str(), m_.err);
      any = any || !note.empty();
    }
    return any;
  }

  // The registry the run reserves in: the server, else its own log and
  // the others' named by --registry.
  std::unique_ptr<ReservationRegistry> open_registry(std::string& problem) {
    std::string desk = a_.desk.empty() ? host_name() : a_.desk;
    // With a server logs_ stays null, and that is how batch_pairs knows to ask the registry's
    // list.
    if (!a_.server.empty()) {
      auto pg = std::make_unique<PgRegistry>(a_.server);
      where_ = "the registry at " + pg->server();
      return pg;
    }
    std::vector<std::string> logs = a_.registries;
    // This desk's own log goes in front of those named by --registry.
    if (!a_.no_log) logs.insert(logs.begin(), a_.log);
    // Only the logs named by --registry have to exist, so a mistyped name is not taken for a log
    // without records. The desk's own log is left out of this loop, as it may not have been
    // written yet.
    for (const std::string& r : a_.registries) {
      FileInfo info;
      if (int rc = m_.fs->stat(r, info); rc < 0) {
        problem = r + ": " + error_text(rc);
        return nullptr;
      }
    }
    for (const std::string& l : logs) where_ += (where_.empty() ? "" : ", ") + l;
    auto reg = std::make_unique<LogRegistry>(*m_.fs, logs, LogRegistry::Owner{desk, 0, {}});
    // On failure the registry is still returned, so callers must test problem and not the pointer.
    if (auto why = reg->refresh()) problem = *why;
    // Not an owner: it points into the object being returned. The caller has to keep that alive
    // for as long as batch_pairs may be called.
    logs_ = reg.get();
    return reg;
  }

  // The pairs of capcodes 1 and 2 the batch was given, in its order where
  // the logs keep one.
  std::vector<std::pair<uint32_t, uint32_t>> batch_pairs(ReservationRegistry& registry, std::string& failure) {
    if (logs_) return logs_->pairs_of(a_.batch);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // Entries in any other state, such as held, are passed over, since only a given capcode
    // belongs to the batch's pairs. A failure goes back through the parameter, and the list means
    // nothing until that is checked.
    for (const RegisteredCapcode& r : registry.list(a_.batch, failure))
      if (r.state == CapcodeState::given) pairs.emplace_back(r.claim.capcode1, r.claim.capcode2);
    return pairs;
  }

  // --continue goes on after the batch's last pair, with its increases.
  std::optional<std::string> resume_problem(ReservationRegistry& registry, CapcodeSequence& sequence) {
    std::string failure;
    auto given = batch_pairs(registry, failure);
    // Tested before the empty list, or a registry that could not be read would be reported as a
    // batch without records.
    if (!failure.empty()) return failure;
    if (given.empty())
      return "no record of batch " + a_.batch + " in " + where_ +
             ": name the first desk's log with --registry, or start the batch without --continue";
    auto [step1, step2] = steps_of(given);
    // One pair alone cannot show an increase: steps_of would answer "none" and wrongly refuse
    // --step 1. So the comparison needs at least two pairs.
    if (given.size() > 1 && (step1 != a_.step1 || step2 != a_.step2))
      return "batch " + a_.batch + " was given with " + steps_text(step1, step2) + ", not " +
             steps_text(a_.step1, a_.step2) + " as --step says";
    // This moves the caller's sequence on past the given pairs, so after success program simply
    // takes the next one from it.
    if (!sequence.skip_past(given, size_t{1} << 22))
      return "no pair batch " + a_.batch + " gave out is in the sequence of " + a_.files[0] + " with these steps";
    return std::nullopt;
  }

  // The increases a batch's pairs show: capcode 1 or 2 not the same throughout.
  static std::pair<bool, bool> steps_of(const std::vector<std::pair<uint32_t, uint32_t>>& given) {
    // Each pair is compared with the first: (1000, 8), (1008, 8), (1016, 8) gives true for capcode
    // 1 and false for capcode 2. With an empty list the loop does not run, so given[0] is not
    // touched.
    bool step1 = false, step2 = false;
    for (const auto& [c1, c2] : given) {
      step1 = step1 || c1 != given[0].first;
      step2 = step2 || c2 != given[0].second;
    }
    return {step1, step2};
  }

  static std::string steps_text(bool step1, bool step2) {
    if (step1 && step2) return "--step 1,2";
    if (step1) return "--step 1";
    if (step2) return "--step 2";
    return "no --step";
  }

  // What the agent may do about a capcode 1 taken: --continue where the
  // batch itself gave it (with the batch's increases where --step differs),
  // --allow-repeat last, as the one that gives a capcode 1 twice.
  std::string advice(ReservationRegistry* registry, const std::optional<RegisteredCapcode>& holder) {
    std::string out;
    // --continue is suggested only when the taken capcode belongs to this very batch and the run
    // was not already continuing. For another batch, or for one without a label, it would not
    // help.
    if (holder && !holder->claim.batch.empty() && holder->claim.batch == a_.batch && !a_.resume) {
      std::string steps;
      std::string failure;
      // The failure is not looked at, because this is only advice: with fewer than two pairs the
      // remark about the increases is left out.
      auto given = registry ? batch_pairs(*registry, failure) : std::vector<std::pair<uint32_t, uint32_t>>{};
      if (auto [step1, step2] = steps_of(given); given.size() > 1 && (step1 != a_.step1 || step2 != a_.step2))
        steps = " " + steps_text(step1, step2) + " (the batch's increases)";
      out = "--continue --batch " + a_.batch + steps + " goes on after the batch's last pair; ";
    }
    return out + "--allow-repeat gives it again";
  }

  // Everything that can rule the run out is settled before ProductionRun gets a cradle, and such
  // trouble ends in cannot(). After that the status is kProductionFailed for anything left undone
  // or unrecorded, kProductionNoPager when the only shortfall is a cradle that got no pager, and
  // otherwise 0.
  int program() {
    std::string failure;
    auto block = load_config(*m_.fs, a_.files[0], failure);
    if (!block) return cannot(a_.files[0] + ": " + failure);
    if (!a_.ranges_file.empty()) {
      FileHead f = read_regular_file_head(*m_.fs, a_.ranges_file, size_t{1} << 24);
      if (f.failure) return cannot(a_.ranges_file + ": " + *f.failure);
      std::string text(f.bytes.begin(), f.bytes.end());
      if (auto problem = a_.ranges.add_file(text, a_.ranges_file)) return cannot(*problem);
    }
    std::unique_ptr<ReservationRegistry> registry;
    // From here on registry is never null. With neither a log nor --registry, a RunRegistry stands
    // in and knows only what this run itself gives out.
    if (!a_.no_log || !a_.registries.empty() || !a_.server.empty()) {
      registry = open_registry(failure);
      if (!failure.empty()) return cannot(failure);
    } else {
      registry = std::make_unique<RunRegistry>();  // no log: this run's own capcodes
    }
    // Comes after the files and the registry, so a mistake in those is told before the password is
    // asked.
    if (auto problem = log_in()) return cannot(*problem);

    CapcodeSequence sequence(*block, a_.step1, a_.step2);
    if (a_.resume && registry) {
      if (auto problem = resume_problem(*registry, sequence)) return cannot(*problem);
    }

    // Made at full size, since a Cradle cannot be moved. If the third cannot be opened, the return
    // destroys them all, and that lets go of the first two.
    std::vector<Cradle> cradles(a_.cradles.size());
    for (size_t i = 0; i < cradles.size(); ++i)
      if (auto problem = open(a_.cradles[i], cradles[i])) return cannot(*problem);
    std::vector<LogRow> half_written;
    if (!cradles.empty() && cradles[0].log) {
      // The cradles share one log file, so the first one's log is asked for all of them. Settling
      // these capcodes 1 as held has to come before refusal_of_next, so that the run already sees
      // them as taken.
      half_written = cradles[0].log->take_interrupted_runs();
      // A run this desk did not live to finish may have written its pager.
      if (registry)
        for (uint32_t c1 : ProgrammingLog::capcodes1_of(half_written)) registry->settle(c1, CapcodeState::held);
    }
    tell_half_written(half_written);

    RunSettings settings;
    settings.agent = agent_;
    settings.count = a_.count;
    settings.once = a_.once;
    settings.allow_repeat = a_.allow_repeat;
    settings.reprogram = a_.reprogram;
    settings.resume = a_.resume;
    settings.batch = a_.batch;
    if (a_.once) settings.pager_wait = std::chrono::seconds(a_.wait_seconds.value_or(kDefaultOnceWaitSeconds));
    settings.desk = a_.desk.empty() ? host_name() : a_.desk;
    settings.ranges = a_.ranges;
    // --json wins even on a terminal.
    RunReport::Style style = a_.json ? RunReport::Style::json
                             : m_.out_is_terminal ? RunReport::Style::terminal
                                                  : RunReport::Style::lines;
    std::FILE* bell = nullptr;
    // The bell goes only to a terminal and must not land in output that a script reads. With
    // --json on a screen, or with out sent to a file, it sounds through err if that is a terminal,
    // and otherwise not at all.
    if (!a_.quiet) bell = style == RunReport::Style::terminal ? m_.out : m_.err_is_terminal ? m_.err : nullptr;
    RunReport report({style, m_.out, bell, cradles.size(), m_.now, m_.out_columns, {}});
    report.half_written(half_written);
    std::shared_ptr<void> resizes;
    // The callback holds a reference to report, so the watch must end first. It is declared after
    // report, and it is reset once the summary is out, before the messages on err.
    if (style == RunReport::Style::terminal && m_.watch_resizes) resizes = m_.watch_resizes([&report] { report.resized(); });
    ProductionRun run(settings, sequence, registry.get(), report, m_.stop_asked);
    // Asks about the first pair before any pager is touched, which is why the message can say that
    // nothing was written. A registry that cannot be reached counts as unable to start; a capcode
    // that is taken counts as a failure and comes with advice.
    if (auto refused = run.refusal_of_next(cradles.empty() ? std::string() : cradles[0].port->device())) {
      if (refused->unreachable) return cannot(refused->why);
      std::fprintf(m_.err, "qmprog: %s; nothing was written (%s)\n", refused->why.c_str(),
                   advice(registry.get(), refused->holder).c_str());
      return kProductionFailed;
    }
    // The list only borrows the ports, platforms and logs, so cradles must outlive the run.
    // Without a log the waits function stays empty.
    std::vector<ProductionCradle> list;
    for (Cradle& c : cradles) {
      ProgrammingLog* log = c.log.get();
      std::function<bool()> waits;
      if (log) waits = [log] { return !log->waiting_lines().empty(); };
      list.push_back({c.port.get(), &c.host->pf, log, waits});
    }
    RunTotals totals = run.run(list);
    report.summary(totals);
    resizes.reset();
    // A pager whose record is not in the log is not done with: the run
    // markers keep the records for the next start.
    bool records_wait = tell_waiting_records(cradles);
    if (totals.records_wait)
      std::fputs("qmprog: a record could not be written to the log: the run took no more pagers\n", m_.err);
    if (totals.refused)
      std::fprintf(m_.err, "qmprog: %s; the run stopped before that pager was written\n", totals.refused->c_str());
    if (totals.used_up) std::fprintf(m_.err, "qmprog: %s: the run stopped there\n", totals.used_up->c_str());
    for (const std::string& why : totals.unreachable) std::fprintf(m_.err, "qmprog: %s\n", why.c_str());
    if (totals.port_trouble) std::fputs("qmprog: a cradle's port gave out during the run\n", m_.err);
    if (totals.failed > 0)
      std::fprintf(m_.err, "qmprog: %ld %s failed\n", totals.failed, totals.failed == 1 ? "pager" : "pagers");
    // The message dereferences pager_wait, which is set only with --once, so no_pager may be
    // filled only in such a run. Dividing by one second gives a plain count.
    for (const std::string& port : totals.no_pager)
      std::fprintf(m_.err, "qmprog: %s: no pager was put in within %s s; that cradle programmed nothing\n",
                   port.c_str(), std::to_string(*settings.pager_wait / std::chrono::seconds(1)).c_str());
    // Running out of capcodes is a failure only when --count asked for more: --count 50 with 40
    // complete fails, while the same end without --count is a good one.
    bool short_of_count = totals.used_up && a_.count && totals.complete < *a_.count;
    bool good = totals.failed == 0 && !totals.refused && !totals.port_trouble && !records_wait &&
                totals.unreachable.empty() && !short_of_count;
    const bool no_pager = !totals.no_pager.empty();
    // A run stopped on request also gets its next pair and the command to go on, even if no pager
    // failed.
    if (!good || (m_.stop_asked && m_.stop_asked())) tell_the_end(report, totals);
    if (!good) return kProductionFailed;
    return no_pager ? kProductionNoPager : 0;
  }

  // Each interrupted run found at the start, with what to do.
  void tell_half_written(const std::vector<LogRow>& runs) {
    for (const LogRow& run : runs) std::fprintf(m_.err, "qmprog: %s\n", RunReport::half_written_text(run).c_str());
  }

  // After a run that did not end as asked: each failure with its capcodes
  // and what to do, the next pair, and how the batch goes on from it.
  void tell_the_end(const RunReport& report, const RunTotals& totals) {
    for (const std::string& f : report.failures()) std::fprintf(m_.err, "qmprog: %s\n", f.c_str());
    auto next = report.next();
    if (!next) return;
    std::fprintf(m_.err, "qmprog: next: capcode 1 %u, capcode 2 %u\n", static_cast<unsigned>(next->capcode1),
                 static_cast<unsigned>(next->capcode2));
    if (totals.refused) return;
    // The three branches follow what parse demands of --continue, a batch and then a log or
    // registry to look in, so the command offered is not one that parse refuses for lack of them.
    if (a_.batch.empty())
      std::fputs("qmprog: this run has no --batch: give each run of an order --batch TEXT, and --continue goes on "
                 "after the last pair it gave out\n",
                 m_.err);
    else if (a_.no_log && a_.registries.empty() && a_.server.empty())
      std::fputs("qmprog: this run kept no log: --continue needs one to find the batch's last pair in\n", m_.err);
    else if (auto line = continue_command(totals.complete))
      std::fprintf(m_.err, "qmprog: to go on: %s\n", line->c_str());
  }

  // The command line that goes on with this batch, from this one's
  // arguments; none when its --count is done.
  std::optional<std::string> continue_command(long complete) const {
    // The line is put together by hand from Args, so a new option that should carry over to the
    // continued run must be added here too.
    std::vector<std::string> w{"qmprog", "program", a_.files[0]};
    for (const NamedCradle& c : a_.cradles) {
      // --fault is written right behind its own -s cradle, because parse gives it to the last
      // cradle named.
      w.push_back(c.sim.empty() ? "-p" : "-s");
      w.push_back(c.sim.empty() ? c.port : c.sim);
      if (!c.fault.empty()) w.insert(w.end(), {"--fault", c.fault});
    }
    if (a_.step1 || a_.step2) w.insert(w.end(), {"--step", a_.step1 && a_.step2 ? "1,2" : a_.step1 ? "1" : "2"});
    w.insert(w.end(), {"--batch", a_.batch});
    if (a_.count) {
      // The new count is what remains: --count 50 after 20 complete pagers becomes --count 30.
      // With none remaining there is nothing to go on with.
      if (*a_.count <= complete) return std::nullopt;
      w.insert(w.end(), {"--count", std::to_string(*a_.count - complete)});
    }
    if (a_.once) w.push_back("--once");
    w.push_back("--continue");
    for (const std::string& r : a_.registries) w.insert(w.end(), {"--registry", r});
    if (!a_.server.empty()) w.insert(w.end(), {"--registry", a_.server});
    if (!a_.desk.empty()) w.insert(w.end(), {"--desk", a_.desk});
    for (const std::string& r : a_.range_words) w.insert(w.end(), {"--range", r});
    if (!a_.ranges_file.empty()) w.insert(w.end(), {"--ranges", a_.ranges_file});
    if (a_.allow_repeat) w.push_back("--allow-repeat");
    if (a_.log_given) w.insert(w.end(), {"--log", a_.log});
    if (a_.no_log) w.push_back("--no-log");
    if (!a_.password_file.empty()) w.insert(w.end(), {"--password-file", a_.password_file});
    if (a_.json) w.push_back("--json");
    if (a_.quiet) w.push_back("--quiet");
    std::string line;
    // Each word is quoted by itself, so the line can be pasted into a shell: a batch named Order
    // 12 stays one argument.
    for (const std::string& word : w) line += (line.empty() ? "" : " ") + shell_word(word);
    return line;
  }

  // The files this run holds, which read -o must never replace.
  // The log's run markers and capcode reservations, however many there are.
  std::optional<std::string> beside_the_log(const std::string& name) const {
    if (a_.no_log) return std::nullopt;
    // Both names are resolved and made absolute before they are compared, so another spelling or a
    // link does not hide a marker or reservation file.
    const std::string log = m_.fs->absolute(m_.fs->resolve(a_.log));
    const std::string path = m_.fs->absolute(m_.fs->resolve(name));
    if (RunMarkers::is_marker_name(log, path)) return std::string(kIsARunMarker);
    if (LogRegistry::is_reservation_name(log, path)) return std::string(kIsACapcodeReservation);
    return std::nullopt;
  }

  // The files with fixed names that -o must not replace. beside_the_log covers those whose names
  // are built from the log's, which cannot be listed one by one.
  std::vector<ReservedFile> reserved_files() const {
    std::vector<ReservedFile> kept;
    if (!a_.no_log) {
      kept.push_back({a_.log, std::string(kIsTheLog)});
    }
    if (!a_.password_file.empty()) kept.push_back({a_.password_file, std::string(kIsThePasswordFile)});
    for (const NamedCradle& c : a_.cradles)
      if (!c.sim.empty()) kept.push_back({c.sim, std::string(kIsThePagersFile)});
    return kept;
  }

  int read_or_verify() {
    bool verify = a_.command == "verify";
    // Refused before the login and the transaction, so nobody types a password and reads a pager
    // only to find that the result cannot be saved.
    if (!a_.output.empty()) {
      if (auto refused = beside_the_log(a_.output)) return cannot("cannot write " + a_.output + ": " + *refused);
      if (auto refused = save_refusal(*m_.fs, a_.output, reserved_files()))
        return cannot("cannot write " + a_.output + ": " + *refused);
    }
    std::optional<WorkingBlock> config;
    if (verify) {
      std::string failure;
      config = load_config(*m_.fs, a_.files[0], failure);
      if (!config) return cannot(a_.files[0] + ": " + failure);
    }
    // Puts the capcodes typed into the loaded copy of CONFIG; the file itself is not changed.
    // Without --capcode2 the comparison keeps CONFIG's own capcode 2.
    if (config && a_.capcode1) {
      auto img = std::span(*config).first<kImageBytes>();
      set_capcode(img, 1, static_cast<uint32_t>(*a_.capcode1));
      if (a_.capcode2) set_capcode(img, 2, static_cast<uint32_t>(*a_.capcode2));
    }
    std::unique_ptr<ReservationRegistry> given_by;
    if (a_.as_given) {
      std::string problem;
      given_by = open_registry(problem);
      if (!problem.empty()) return cannot(problem);
    }
    if (auto problem = log_in()) return cannot(*problem);
    std::vector<Cradle> one(1);
    Cradle& c = one[0];
    if (auto problem = open(a_.cradles[0], c)) return cannot(*problem);
    if (c.log) tell_half_written(c.log->take_interrupted_runs());
    Station st(c.host->pf);
    st.old_13 = agent_;
    // Null with --no-log, and then nothing is recorded. verify_as_given takes this pointer away
    // for a while and puts it back.
    st.link_observer = c.log.get();
    // For verify the block holds what the pager should contain. For read it is filled by the
    // transaction, and take_read shows it from there.
    if (config) st.block = *config;
    PagerOutcome done = given_by ? verify_as_given(st, c, *given_by)
                                 : pager_transaction(st, *c.port, verify ? LinkOperation::verify : LinkOperation::read);
    // Trouble with the port says nothing about the pager, so it is told as such and no comparison
    // is made.
    if (done.trouble) {
      tell_waiting_records(one);
      return cannot(port_trouble_line(*done.trouble));
    }
    int status = verify ? compare(st, done.result) : take_read(st, done.result);
    tell_waiting_records(one);
    return status;
  }

  // The pager compared with CONFIG as the logs say its capcode 1 was
  // given: that record's capcodes 1 and 2 in place of CONFIG's, on record
  // as one verify.
  PagerOutcome verify_as_given(Station& st, Cradle& c, ReservationRegistry& registry) {
    TransferHold hold(c.host->pf);  // until the record is written
    // The transaction compares the pager with CONFIG's own capcodes and would normally report that
    // result to the log. The observer is taken off meanwhile, so that only the result worked out
    // below is recorded, once, by link_done.
    LinkObserver* log = st.link_observer;
    st.link_observer = nullptr;
    PagerOutcome done = pager_transaction(st, *c.port, LinkOperation::verify);
    st.link_observer = log;
    if (done.trouble) return done;  // nothing read: nothing to record, as a verify
    if (!nothing_in_cradle(st.old_16)) {
      uint32_t c1 = capcode(std::span(st.old_16).first<kImageBytes>(), 1);
      std::string failure;
      // The pager's own capcode 1 picks the record. If CONFIG says 1000 and the pager holds 1008,
      // given with capcode 2 2008, the block gets 1008 and 2008, and the new comparison finds only
      // differences in other fields.
      if (auto g = registry.given(c1, failure)) {
        auto img = std::span(st.block).first<kImageBytes>();
        set_capcode(img, 1, c1);
        if (g->claim.capcode2 != 0) set_capcode(img, 2, g->claim.capcode2);  // 0: none recorded
        done.result = pager_part_differences(st.image(), st.old_16) == 0 ? LinkResult::complete
                                                                         : LinkResult::read_back_differs;
        as_given_ = "capcode 1 " + std::to_string(c1) + ", capcode 2 " +
                    std::to_string(capcode(std::span(st.block).first<kImageBytes>(), 2)) + " (given " +
                    g->settled_at + " at " + g->claim.port +
                    (g->claim.batch.empty() ? "" : ", batch " + g->claim.batch) + ")";
      } else {
        // Lets compare say that no record was found, where it would otherwise list differences
        // from CONFIG.
        no_record_for_ = c1;
        done.result = LinkResult::read_back_differs;
      }
    }
    if (log) log->link_done(st, LinkOperation::verify, done.result);
    return done;
  }

  // An incomplete read is put down to one of two causes, an empty cradle or another agent's code,
  // and nothing is then shown or saved. With -o the field list is left out, but --json is still
  // printed.
  int take_read(Station& st, LinkResult result) {
    if (result != LinkResult::complete) {
      if (nothing_in_cradle(st.old_16)) std::fputs("qmprog: no pager answered: the cradle is empty\n", m_.err);
      else
        std::fprintf(m_.err, "qmprog: the pager carries agent code %02X, not yours: it is not read\n",
                     st.old_16[field::agent_code.byte]);
      return kProductionFailed;
    }
    std::vector<ShownField> fields = config_view(std::span(st.block).first<kBlockBytes>());
    std::string out;
    if (a_.json) {
      out = "{\"port\": " + json_string(port_name_);
      for (const ShownField& f : fields) out += ", " + json_string(f.key) + ": " + f.json;
      out += "}\n";
    } else if (a_.output.empty()) {
      for (const ShownField& f : fields) {
        std::string label = f.label;
        // Pads the label to 22 columns so that the values line up. The max keeps a longer label
        // from being cut off.
        label.resize(std::max<size_t>(label.size(), 22), ' ');
        out += label + " - " + f.text + "\n";
      }
    }
    if (!a_.output.empty()) {
      // Saving comes before printing, so when it fails nothing reaches standard output that could
      // pass for a success.
      if (auto failure = save_config_file(*m_.fs, a_.output, st.config_block(), reserved_files()))
        return cannot("cannot write " + a_.output + ": " + *failure);
    }
    std::fputs(out.c_str(), m_.out);
    std::fflush(m_.out);
    return 0;
  }

  // The causes are tried in order: a match, an empty cradle, no record of the capcode, and last
  // the real differences. An empty cradle must be caught before the comparison, or its bytes would
  // be listed as a pager's.
  int compare(Station& st, LinkResult result) {
    const std::string with = as_given_.empty() ? "" : " with " + as_given_;
    if (result == LinkResult::complete) {
      std::fprintf(m_.out, "the pager holds %s%s\n", a_.files[0].c_str(), with.c_str());
      return 0;
    }
    if (nothing_in_cradle(st.old_16)) {
      std::fputs("qmprog: no pager answered: the cradle is empty\n", m_.err);
      return kProductionFailed;
    }
    if (no_record_for_) {
      std::fprintf(m_.err, "qmprog: the pager holds capcode 1 %u, which no complete programming run in the logs gave: "
                   "it cannot be verified as given\n", *no_record_for_);
      return kProductionFailed;
    }
    if (!with.empty()) std::fprintf(m_.out, "against %s%s\n", a_.files[0].c_str(), with.c_str());
    // Starts from the expected block and lays only the pager's image over it. Bytes beyond the
    // image are then the same on both sides and show no false difference.
    WorkingBlock pager = st.block;
    std::copy_n(st.old_16.begin(), kImageBytes, pager.begin());
    auto want = config_view(std::span(st.block).first<kBlockBytes>());
    auto have = config_view(std::span(pager).first<kBlockBytes>());
    std::string out;
    // The two views are paired by position and compared by the text shown, so a difference that no
    // field displays appears only in the byte list below.
    for (size_t i = 0; i < want.size() && i < have.size(); ++i)
      if (want[i].text != have[i].text)
        out += want[i].label + ": " + a_.files[0] + " " + want[i].text + ", pager " + have[i].text + "\n";
    std::string bytes;
    // Counts only the bytes in the pager's part, by their offset from 0, so the list reads like
    // "12, 57".
    for (int i = 0; i < kImageBytes; ++i)
      if (in_pager_part(i) && st.block[static_cast<size_t>(i)] != st.old_16[static_cast<size_t>(i)])
        bytes += (bytes.empty() ? "" : ", ") + std::to_string(i);
    out += "bytes that differ: " + bytes + "\n";
    std::fputs(out.c_str(), m_.out);
    std::fflush(m_.out);
    return kProductionFailed;
  }

  int cable() {
    Cradle c;
    // Only the port is opened: no login, log or registry is involved.
    open_port(a_.cradles[0], c);
    CableSteps steps;
    // Without --hold the time is 3 seconds and wait_enter is passed as well. With --hold, next
    // stays empty and the time given decides alone.
    steps.hold = std::chrono::seconds(a_.hold_seconds.value_or(3));
    if (!a_.hold_seconds) steps.next = m_.wait_enter;  // a key where one is at hand
    CableCheck check = check_cable(*c.port, c.host->pf, steps,
                                   [&](const std::string& line) {
                                     std::fputs((line + "\n").c_str(), m_.out);
                                     // Flushed line by line, so that each step is seen when it is
                                     // reported even if out is buffered.
                                     std::fflush(m_.out);
                                   });
    if (check.trouble) return cannot(*check.trouble);
    return check.right ? 0 : kProductionFailed;
  }

  Args a_;
  ProductionMachine& m_;
  AgentFile agent_{};
  // Built from *m_.fs, so m_ must stay declared before it: members are initialised in the order of
  // declaration.
  RecordFile record_file_{*m_.fs, "programming log"};
  std::string port_name_;
  std::string as_given_;                   // the capcodes verify took from the logs
  std::optional<uint32_t> no_record_for_;  // the pager's capcode 1, which no log gave
  std::string where_;             // the registry, for messages: its server, or its logs
  LogRegistry* logs_ = nullptr;  // where the logs are the registry
};

}  // namespace

// Registers two ways to free the port: let_go for an ordinary exit, and release_in_signal for a
// signal handler, where few calls are allowed. Both hold a bare pointer, so the returned function
// has to be called before the port is destroyed, as LetGo does.
std::function<void()> guard_at_exit(CradlePort& port) {
  CradlePort* p = &port;
  int id = ExitGuard::instance().add([p] { p->let_go(); }, [p] { p->release_in_signal(); });
  return [id] { ExitGuard::instance().remove(id); };
}

// These are the four names that takes and usage_of work with; a new command has to be added in all
// three places.
bool is_production_command(std::string_view first) {
  return first == "program" || first == "read" || first == "verify" || first == "cable";
}

// args must not be empty: args[0] is the command, and both parse and the usage message read it.
// Every mistake in the words ends here with kExitUsage, before a Command exists.
int run_production_command(const std::vector<std::string>& args, ProductionMachine& machine) {
  std::string error;
  auto a = parse(args, machine, error);
  // ./c1.sim and c1.sim are one cradle: told by the file they name.
  for (size_t i = 0; a && i < a->cradles.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (!a->cradles[i].sim.empty() && !a->cradles[j].sim.empty() &&
          names_file(*machine.fs, a->cradles[i].sim, a->cradles[j].sim)) {
        error = "the cradle " + a->cradles[i].sim + " is named twice";
        // Emptying the optional sends the case to the usage error below. The break keeps the inner
        // loop from using it again, and the outer loop ends on its own test.
        a.reset();
        break;
      }
  if (!a) {
    std::fprintf(machine.err, "qmprog: %s\nusage: %s\nTry 'qmprog --help' for more.\n", error.c_str(),
                 std::string(usage_of(args[0])).c_str());
    return kExitUsage;
  }
  return Command(std::move(*a), machine).run();
}

}  // namespace qm
