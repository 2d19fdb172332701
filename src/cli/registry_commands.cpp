// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/registry_commands.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli/shown_text.h"
#include "files/same_file.h"
#include "platform/database/sql_connection.h"
#include "platform/host/host_name.h"
#include "platform/host/posix_file_system.h"
#include "records/log_entries.h"
#include "registry/pg_registry.h"
#include "ui/values/value_json.h"

namespace qm {

namespace {

struct Words {
  std::string verb;
  std::vector<std::string> rest;  // the URI, then the logs
  std::optional<std::string> batch, desk;
  bool json = false;
  std::string problem;  // a usage error
};

bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

Words read_words(const std::vector<std::string>& args) {
  Words w;
  if (args.size() < 2) {
    w.problem = "registry needs init, import or show";
    return w;
  }
  w.verb = args[1];
  if (w.verb != "init" && w.verb != "import" && w.verb != "show") {
    w.problem = "registry has no command '" + shown(w.verb) + "'";
    return w;
  }
  bool options_end = false;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_end || a.size() < 2 || a[0] != '-') {
      w.rest.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    std::string name = a.substr(0, a.find('='));
    bool takes_value = (name == "--batch" && w.verb == "show") || (name == "--desk" && w.verb == "import");
    if (name == "--json" && a == name && w.verb == "show") {
      w.json = true;
      continue;
    }
    if (!takes_value) {
      w.problem = "registry " + w.verb + " has no option '" + shown(name) + "'";
      return w;
    }
    std::string value;
    if (a.size() > name.size()) {
      value = a.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      w.problem = "option '" + name + "' needs a value";
      return w;
    }
    if (value.empty() || has_control_character(value)) {
      w.problem = "option '" + name + "' needs a value without control characters";
      return w;
    }
    (name == "--batch" ? w.batch : w.desk) = value;
  }
  size_t least = w.verb == "import" ? 2 : 1;
  if (w.rest.size() < least) w.problem = w.verb == "import" ? "registry import needs a URI and a log" : "registry " + w.verb + " needs a URI";
  else if (w.verb != "import" && w.rest.size() > 1) w.problem = "unexpected argument '" + shown(w.rest[1]) + "'";
  else if (w.rest[0].empty()) w.problem = "registry " + w.verb + " needs a URI";
  return w;
}

CommandResult usage(const std::string& why) {
  return {"",
          "qmprog: " + why + "\nusage: " + std::string(kRegistryInitUsage) + "\n       " +
              std::string(kRegistryImportUsage) + "\n       " + std::string(kRegistryShowUsage) + "\n",
          kRegistryUsageError};
}

CommandResult unusable(const std::string& why) { return {"", "qmprog: " + shown(why) + "\n", kRegistryUnusable}; }

std::string plural(size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

CommandResult init(PgRegistry& reg) {
  RegistryInit r = reg.init();
  if (r.failure) return unusable(*r.failure);
  std::string version = " (schema version " + std::to_string(r.version) + ")";
  return {r.created ? "the registry at " + shown(reg.server()) + " is set up" + version + "\n"
                    : "the registry at " + shown(reg.server()) + " was set up already" + version + ": nothing changed\n",
          "", kRegistryDone};
}

// A complete run gave its capcode 1; a run that was interrupted, or whose
// read-back differs, may have written it, so it is held. The other results
// wrote nothing.
std::optional<CapcodeState> logged_state(LinkResult result) {
  if (result == LinkResult::complete) return CapcodeState::given;
  if (result == LinkResult::interrupted || result == LinkResult::read_back_differs) return CapcodeState::held;
  return std::nullopt;
}

CommandResult import(FileSystem& fs, PgRegistry& reg, const std::vector<std::string>& logs, const std::string& desk) {
  CommandResult result;
  std::vector<RegisteredCapcode> given, held;
  std::vector<std::string> read;
  for (const std::string& name : logs) {
    auto same = std::find_if(read.begin(), read.end(), [&](const std::string& r) { return names_file(fs, name, r); });
    if (same != read.end()) {
      result.err += "qmprog: " + shown(name) + ": the same file as " + shown(*same) + ", read once\n";
      continue;
    }
    read.push_back(name);
    std::vector<std::string> out_of_range;
    LogReading r = read_log(fs, name, [&](const ProgramEntry& e) {
      auto state = logged_state(e.result);
      if (!state || !e.capcode1) return;
      if (e.capcode1->value < kLowestCapcode1 || e.capcode1->value > kHighestCapcode1) {
        out_of_range.push_back("line " + std::to_string(e.line) + ": capcode 1 " + std::to_string(e.capcode1->value) +
                               " is outside " + std::to_string(kLowestCapcode1) + " to " +
                               std::to_string(kHighestCapcode1) + "; left out");
        return;
      }
      RegisteredCapcode g;
      g.claim = {e.capcode1->value, e.capcode2 ? e.capcode2->value : 0, desk, e.port, e.batch, std::nullopt};
      g.state = *state;
      g.reserved_at = g.settled_at = e.time;
      (*state == CapcodeState::given ? given : held).push_back(std::move(g));
    });
    for (const std::string& w : r.warnings) result.err += "qmprog: " + shown(name) + ": " + shown(w) + "\n";
    for (const std::string& w : out_of_range) result.err += "qmprog: " + shown(name) + ": " + w + "\n";
    if (!r.failure.empty() || !r.is_log) {
      result.err += "qmprog: " + shown(name) + ": " + shown(r.failure) + "; nothing imported\n";
      result.status = kRegistryUnusable;
      return result;
    }
  }
  // Given before held: a capcode a later run completed is given.
  given.insert(given.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
  RegistryImport r = reg.import_rows(given);
  if (r.failure) {
    result.err += "qmprog: " + shown(*r.failure) + "; nothing imported\n";
    result.status = kRegistryUnusable;
    return result;
  }
  result.out = "imported " + plural(r.imported, "capcode") + " from " + plural(read.size(), "log") +
               " into the registry at " + shown(reg.server());
  if (r.already) result.out += "; " + std::to_string(r.already) + " already there (in the registry, or earlier in the logs)";
  result.out += "\n";
  return result;
}

std::string agent_text(const std::optional<uint8_t>& a) {
  if (!a) return "-";
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", *a);
  return hex;
}

// Held and reserved stand out: neither is a pager known to be done.
std::string state_shown(CapcodeState s) {
  switch (s) {
    case CapcodeState::given: return "given";
    case CapcodeState::held: return "HELD";
    case CapcodeState::reserved: return "RESERVED";
  }
  return {};
}

std::string json_text(const std::string& s) { return s.empty() ? "null" : json_string(s); }

std::string json_of(const std::vector<RegisteredCapcode>& rows, const std::string& server,
                    const std::optional<std::string>& batch, const size_t (&counts)[3]) {
  std::string out = "{\n  \"registry\": " + json_string(server) + ",\n  \"batch\": " +
                    (batch ? json_string(*batch) : "null") + ",\n  \"given\": " + std::to_string(counts[1]) +
                    ",\n  \"held\": " + std::to_string(counts[2]) + ",\n  \"reserved\": " +
                    std::to_string(counts[0]) + ",\n  \"capcodes\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const RegisteredCapcode& g = rows[i];
    out += std::string(i ? ",\n" : "\n") + "    {\"capcode1\": " + std::to_string(g.claim.capcode1) +
           ", \"state\": \"" + std::string(state_text(g.state)) + "\", \"capcode2\": " +
           std::to_string(g.claim.capcode2) + ", \"desk\": " + json_string(g.claim.desk) +
           ", \"port\": " + json_string(g.claim.port) + ", \"batch\": " + json_string(g.claim.batch) +
           ", \"agent_code\": " + (g.claim.agent_code ? std::to_string(*g.claim.agent_code) : "null") +
           ", \"reserved_at\": " + json_text(g.reserved_at) + ", \"settled_at\": " + json_text(g.settled_at) + "}";
  }
  return out + (rows.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

std::string table_of(const std::vector<RegisteredCapcode>& rows) {
  std::vector<std::vector<std::string>> cells{
      {"capcode1", "state", "capcode2", "desk", "port", "batch", "agent", "reserved", "settled"}};
  for (const RegisteredCapcode& g : rows)
    cells.push_back({std::to_string(g.claim.capcode1), state_shown(g.state), std::to_string(g.claim.capcode2),
                     shown(g.claim.desk), shown(g.claim.port), g.claim.batch.empty() ? "-" : shown(g.claim.batch),
                     agent_text(g.claim.agent_code), g.reserved_at, g.settled_at.empty() ? "-" : g.settled_at});
  std::vector<size_t> width(cells[0].size(), 0);
  for (const auto& row : cells)
    for (size_t j = 0; j < row.size(); ++j) width[j] = std::max(width[j], row[j].size());
  std::string out;
  for (const auto& row : cells) {
    std::string line;
    for (size_t j = 0; j < row.size(); ++j) {
      // The numbers to the right, the words to the left.
      bool number = j == 0 || j == 2;
      std::string pad(width[j] - row[j].size(), ' ');
      line += (j ? "  " : "") + (number ? pad + row[j] : row[j] + (j + 1 < row.size() ? pad : ""));
    }
    out += line + "\n";
  }
  return out;
}

CommandResult show(PgRegistry& reg, const std::optional<std::string>& batch, bool json) {
  std::string failure;
  std::vector<RegisteredCapcode> rows = reg.list(batch, failure);
  if (!failure.empty()) return unusable(failure);
  size_t counts[3] = {0, 0, 0};  // reserved, given, held
  for (const RegisteredCapcode& g : rows) ++counts[static_cast<size_t>(g.state)];
  if (json) return {json_of(rows, reg.server(), batch, counts), "", kRegistryDone};
  std::string of = batch ? " of batch " + shown(*batch) : "";
  if (rows.empty()) return {"no capcode taken" + of + " in the registry at " + shown(reg.server()) + "\n", "", kRegistryDone};
  std::string out = table_of(rows) + plural(rows.size(), "capcode") + " taken" + of + ": " +
                    std::to_string(counts[1]) + " given, " + std::to_string(counts[2]) + " HELD, " +
                    std::to_string(counts[0]) + " RESERVED\n";
  if (counts[2]) out += "HELD: the pager may hold it; taken until its batch programs it again\n";
  if (counts[0]) out += "RESERVED: a run is writing it, or stopped before it was settled\n";
  return {out, "", kRegistryDone};
}

}  // namespace

bool is_registry_command(std::string_view word) { return word == "registry"; }

CommandResult registry_command(FileSystem& fs, const std::vector<std::string>& args, const std::string& desk) {
  Words w = read_words(args);
  if (!w.problem.empty()) return usage(w.problem);
  if (auto problem = connection_string_problem(w.rest[0])) return usage(*problem);
  PgRegistry reg(w.rest[0]);
  if (w.verb == "init") return init(reg);
  if (w.verb == "import")
    return import(fs, reg, std::vector<std::string>(w.rest.begin() + 1, w.rest.end()), w.desk.value_or(desk));
  return show(reg, w.batch, w.json);
}

int run_registry_command(int argc, char** argv) {
  PosixFileSystem fs;
  CommandResult r = registry_command(fs, std::vector<std::string>(argv, argv + argc), host_name());
  bool written = std::fwrite(r.out.data(), 1, r.out.size(), stdout) == r.out.size();
  written = std::fflush(stdout) == 0 && written && !std::ferror(stdout);
  std::fputs(r.err.c_str(), stderr);
  if (!written) {
    std::fputs("qmprog: cannot write the output\n", stderr);
    return kRegistryUnusable;
  }
  return r.status;
}

}  // namespace qm
