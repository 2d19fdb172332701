// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/log_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "cli/config_view.h"
#include "files/same_file.h"
#include "platform/host/posix_file_system.h"
#include "records/log_entries.h"

namespace qm {

namespace {

// The results of a programming run, in the order they are told.
constexpr std::string_view kResultOrder[] = {"complete",    "failure",      "refused",
                                              "interrupted", "empty cradle", "port failed"};

struct Tally {
  std::string batch;
  std::map<std::string, size_t, std::less<>> runs;
  std::set<uint32_t> capcode1;  // given out: written by a complete programming run
  std::set<uint32_t> capcode2;

  void add(const ProgramEntry& e) {
    ++runs[e.result];
    if (e.result != "complete") return;
    capcode1.insert(e.capcode1->value);
    capcode2.insert(e.capcode2->value);
  }
};

struct Report {
  std::vector<std::string> files;
  std::vector<Tally> batches;  // in the order the logs name them
  Tally total;
  std::map<uint32_t, std::vector<const ProgramEntry*>> capcode1_pagers;
  std::map<uint32_t, size_t> capcode2_pagers;
  std::vector<const ProgramEntry*> interrupted;
  size_t rows_left_out = 0;
};

Report report_of(const std::vector<std::string>& files, const std::vector<LogFile>& logs) {
  Report r;
  r.files = files;
  std::map<std::string, size_t, std::less<>> batch_at;
  for (const LogFile& log : logs) {
    r.rows_left_out += log.warnings.size();
    for (const ProgramEntry& e : log.runs) {
      auto [at, added] = batch_at.try_emplace(e.batch, r.batches.size());
      if (added) r.batches.push_back(Tally{e.batch, {}, {}, {}});
      r.batches[at->second].add(e);
      r.total.add(e);
      if (e.result == "complete") {
        r.capcode1_pagers[e.capcode1->value].push_back(&e);
        ++r.capcode2_pagers[e.capcode2->value];
      } else if (e.result == "interrupted") {
        r.interrupted.push_back(&e);
      }
    }
  }
  return r;
}

struct Range {
  uint32_t first, last;
};

std::vector<Range> ranges_of(const std::set<uint32_t>& values) {
  std::vector<Range> out;
  for (uint32_t v : values)
    if (!out.empty() && out.back().last + 1 == v)
      out.back().last = v;
    else
      out.push_back({v, v});
  return out;
}

std::string range_text(Range r) {
  return r.first == r.last ? std::to_string(r.first) : std::to_string(r.first) + "-" + std::to_string(r.last);
}

std::string plural(size_t n, const std::string& word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// ---- text

std::string given_out_text(const std::set<uint32_t>& values) {
  if (values.empty()) return "none";
  std::string text;
  for (const Range& r : ranges_of(values)) text += (text.empty() ? "" : ", ") + range_text(r);
  return text + " (" + plural(values.size(), "value") + ")";
}

std::string tally_text(const Tally& t, const std::string& heading) {
  std::string text = heading + "\n  programming runs:";
  for (size_t i = 0; i < std::size(kResultOrder); ++i) {
    auto it = t.runs.find(kResultOrder[i]);
    text += (i ? ", " : " ") + std::to_string(it == t.runs.end() ? 0 : it->second) + " " +
            std::string(kResultOrder[i]);
  }
  return text + "\n  capcode 1 given out: " + given_out_text(t.capcode1) +
         "\n  capcode 2 given out: " + given_out_text(t.capcode2) + "\n";
}

std::string batch_heading(const std::string& batch) { return batch.empty() ? "no batch label" : "batch " + batch; }

// Where a run is on record: its time, port and batch, and its log line.
std::string run_text(const ProgramEntry& e) {
  std::string text = e.time + "  " + e.port;
  if (!e.batch.empty()) text += "  batch " + e.batch;
  return text + "  (" + e.file + " line " + std::to_string(e.line) + ")";
}

std::string as_text(const Report& r) {
  std::string out;
  for (const Tally& t : r.batches) out += tally_text(t, batch_heading(t.batch));
  if (r.batches.size() != 1) out += tally_text(r.total, "all batches");

  std::string twice;
  for (const auto& [value, pagers] : r.capcode1_pagers) {
    if (pagers.size() < 2) continue;
    twice += "  " + std::to_string(value) + " on " + plural(pagers.size(), "pager") + "\n";
    for (const ProgramEntry* e : pagers)
      twice += "    " + run_text(*e) + (e->capcode1->enabled ? "" : "  capcode 1 OFF") + "\n";
  }
  out += twice.empty() ? "no capcode 1 was given to more than one pager\n"
                       : "capcode 1 given to more than one pager:\n" + twice;

  // Runs of consecutive values on as many pagers each, as the increase makes them.
  std::string repeated;
  for (auto it = r.capcode2_pagers.begin(); it != r.capcode2_pagers.end();) {
    if (it->second < 2) {
      ++it;
      continue;
    }
    Range range{it->first, it->first};
    size_t pagers = it->second;
    for (++it; it != r.capcode2_pagers.end() && it->first == range.last + 1 && it->second == pagers; ++it)
      range.last = it->first;
    repeated += (repeated.empty() ? "  " : ", ") + range_text(range) + " on " + std::to_string(pagers) +
                (range.first == range.last ? " pagers" : " pagers each");
  }
  if (!repeated.empty())
    out += "capcode 2 on more than one pager, as its increase steps through a block of eight (for information):\n" +
           repeated + "\n";

  if (!r.interrupted.empty()) {
    out += "interrupted programming runs (the pager then in the cradle may hold these capcodes):\n";
    for (const ProgramEntry* e : r.interrupted) {
      std::string capcodes = "capcodes not on record";
      if (e->capcode1 && e->capcode2)
        capcodes = "capcode 1 " + std::to_string(e->capcode1->value) + ", capcode 2 " +
                   std::to_string(e->capcode2->value);
      if (e->capcode1 && r.capcode1_pagers.contains(e->capcode1->value))
        capcodes += " (capcode 1 given out since)";
      out += "  " + run_text(*e) + "  " + capcodes + "\n";
    }
  }
  if (r.rows_left_out) out += plural(r.rows_left_out, "row") + " left out (see the messages)\n";
  return out;
}

// ---- JSON

std::string json_given_out(const std::set<uint32_t>& values) {
  std::string text = "{\"count\": " + std::to_string(values.size()) + ", \"ranges\": [";
  bool first = true;
  for (const Range& r : ranges_of(values)) {
    text += std::string(first ? "" : ", ") + "{\"first\": " + std::to_string(r.first) +
            ", \"last\": " + std::to_string(r.last) + "}";
    first = false;
  }
  return text + "]}";
}

std::string json_key_of(std::string_view result) {
  std::string key(result);
  for (char& c : key)
    if (c == ' ') c = '_';
  return key;
}

std::string json_tally(const Tally& t, bool with_batch, const std::string& indent) {
  std::string text = "{";
  if (with_batch) text += "\n" + indent + "  \"batch\": " + json_string(t.batch) + ",";
  text += "\n" + indent + "  \"runs\": {";
  for (size_t i = 0; i < std::size(kResultOrder); ++i) {
    auto it = t.runs.find(kResultOrder[i]);
    text += (i ? ", " : "") + json_string(json_key_of(kResultOrder[i])) + ": " +
            std::to_string(it == t.runs.end() ? 0 : it->second);
  }
  return text + "},\n" + indent + "  \"capcode1\": " + json_given_out(t.capcode1) + ",\n" + indent +
         "  \"capcode2\": " + json_given_out(t.capcode2) + "\n" + indent + "}";
}

std::string json_run(const ProgramEntry& e) {
  return "\"time\": " + json_string(e.time) + ", \"port\": " + json_string(e.port) +
         ", \"batch\": " + json_string(e.batch) + ", \"file\": " + json_string(e.file) +
         ", \"line\": " + std::to_string(e.line);
}

std::string json_capcode(const std::optional<LoggedCapcodeValue>& c) {
  return c ? std::to_string(c->value) : "null";
}

// Items, one a line, as a JSON array.
std::string json_list(const std::vector<std::string>& items, const std::string& indent) {
  if (items.empty()) return "[]";
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) text += (i ? ",\n" : "\n") + indent + "  " + items[i];
  return text + "\n" + indent + "]";
}

std::string as_json(const Report& r) {
  std::vector<std::string> files, batches, twice, repeated, interrupted;
  for (const std::string& f : r.files) files.push_back(json_string(f));
  for (const Tally& t : r.batches) batches.push_back(json_tally(t, true, "    "));
  for (const auto& [value, pagers] : r.capcode1_pagers) {
    if (pagers.size() < 2) continue;
    std::vector<std::string> each;
    for (const ProgramEntry* e : pagers)
      each.push_back("{" + json_run(*e) + ", \"enabled\": " + (e->capcode1->enabled ? "true" : "false") + "}");
    twice.push_back("{\"capcode\": " + std::to_string(value) + ", \"pagers\": " + json_list(each, "      ") + "}");
  }
  for (const auto& [value, pagers] : r.capcode2_pagers)
    if (pagers > 1)
      repeated.push_back("{\"capcode\": " + std::to_string(value) + ", \"pagers\": " + std::to_string(pagers) + "}");
  for (const ProgramEntry* e : r.interrupted) {
    bool given = e->capcode1 && r.capcode1_pagers.contains(e->capcode1->value);
    interrupted.push_back("{" + json_run(*e) + ", \"capcode1\": " + json_capcode(e->capcode1) +
                          ", \"capcode2\": " + json_capcode(e->capcode2) +
                          ", \"capcode1_given_out_since\": " + (given ? "true" : "false") + "}");
  }
  return "{\n  \"files\": " + json_list(files, "  ") + ",\n  \"batches\": " + json_list(batches, "  ") +
         ",\n  \"total\": " + json_tally(r.total, false, "  ") + ",\n  \"capcode1_repeated\": " +
         json_list(twice, "  ") + ",\n  \"capcode2_repeated\": " + json_list(repeated, "  ") +
         ",\n  \"interrupted\": " + json_list(interrupted, "  ") +
         ",\n  \"rows_left_out\": " + std::to_string(r.rows_left_out) + "\n}\n";
}

CommandResult usage(std::string_view why) {
  return {"", "qmprog: " + std::string(why) + "\nusage: " + std::string(kLogUsage) + "\n", kLogNotRead};
}

}  // namespace

CommandResult log_command(FileSystem& fs, const std::vector<std::string>& args) {
  bool json = false;
  bool options_end = false;
  std::vector<std::string> names;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_end && a == "--")
      options_end = true;
    else if (!options_end && a == "--json")
      json = true;
    else if (!options_end && a.size() > 1 && a[0] == '-')
      return usage("unknown option '" + a + "'");
    else
      names.push_back(a);
  }
  if (names.empty()) return usage("log needs at least one file");

  CommandResult result;
  std::vector<std::string> read;
  std::vector<LogFile> logs;
  for (const std::string& name : names) {
    // The same log named twice would count every pager twice.
    auto same = std::find_if(read.begin(), read.end(), [&](const std::string& r) { return names_file(fs, name, r); });
    if (same != read.end()) {
      result.err += "qmprog: " + name + ": the same file as " + *same + ", read once\n";
      continue;
    }
    LogReading r = read_log(fs, name);
    if (!r.log) {
      result.err += "qmprog: " + name + ": " + r.failure + "\n";
      result.status = kLogNotRead;
      continue;
    }
    for (const std::string& w : r.log->warnings) result.err += "qmprog: " + name + ": " + w + "\n";
    read.push_back(name);
    logs.push_back(std::move(*r.log));
  }
  Report report = report_of(read, logs);
  result.out = json ? as_json(report) : as_text(report);
  // Said apart from the report too, for a script that stops a batch on it.
  std::string twice;
  for (const auto& [value, pagers] : report.capcode1_pagers)
    if (pagers.size() > 1) twice += (twice.empty() ? "" : ", ") + std::to_string(value);
  if (!twice.empty()) {
    result.err += "qmprog: capcode 1 given to more than one pager: " + twice + "\n";
    if (result.status == 0) result.status = kLogCapcode1Twice;
  }
  return result;
}

int run_log_command(int argc, char** argv) {
  PosixFileSystem fs;
  CommandResult r = log_command(fs, std::vector<std::string>(argv, argv + argc));
  // The report first: what is wrong with it then stays in sight at the end.
  std::fwrite(r.out.data(), 1, r.out.size(), stdout);
  bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::fputs(r.err.c_str(), stderr);
  if (!written) {
    std::fputs("qmprog: cannot write the output\n", stderr);
    return kLogNotRead;
  }
  return r.status;
}

}  // namespace qm
