// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/log_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>

#include "cli/command_words.h"
#include "cli/config_view.h"
#include "cli/shown_text.h"
#include "files/same_file.h"
#include "platform/host/posix_file_system.h"
#include "records/log_csv.h"
#include "records/log_entries.h"
#include "registry/reservation_registry.h"

namespace qm {

namespace {

constexpr size_t kResults = std::size(kResultWords);

size_t result_index(LinkResult result) {
  for (size_t i = 0; i < kResults; ++i)
    if (kResultWords[i].result == result) return i;
  return kResults;  // the reader hands on known results only
}

using Runs = std::array<uint32_t, kResults>;

// Texts in blocks that never move (a buffer that grows by copying would
// need twice its size at the moment it grows): one that changes for one of
// its length takes its place.
class Texts {
 public:
  struct At {
    uint32_t block = 0, at = 0, length = 0;
  };
  At put(std::string_view t) {
    if (blocks_.empty() || blocks_.back().size() + t.size() > blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(kBlock, t.size()));
    }
    std::string& b = blocks_.back();
    At a{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(b.size()), static_cast<uint32_t>(t.size())};
    b.append(t);
    return a;
  }
  void set(At& a, std::string_view t) {
    if (a.length == t.size() && a.length != 0)
      blocks_[a.block].replace(a.at, a.length, t);
    else
      a = put(t);
  }
  std::string_view get(At a) const {
    if (a.length == 0) return {};
    return std::string_view(blocks_[a.block]).substr(a.at, a.length);
  }

 private:
  static constexpr size_t kBlock = 1 << 20;
  std::deque<std::string> blocks_;
};

// The batch labels in the order the logs name them, each with its runs by
// result and its first and last time: only what is printed of it, so that
// a log where every row has a label of its own stays small.
class Batches {
 public:
  size_t index_of(std::string_view label) {
    if ((batches_.size() + 1) * 2 > slots_.size()) grow();
    size_t at = slot_of(label);
    if (slots_[at] == 0) {
      batches_.push_back({texts_.put(label), {}, 0, {}, {}});
      slots_[at] = static_cast<uint32_t>(batches_.size());
    }
    return slots_[at] - 1;
  }
  size_t size() const { return batches_.size(); }
  std::string_view label(size_t i) const { return texts_.get(batches_[i].label); }
  Runs& runs(size_t i) { return batches_[i].runs; }
  const Runs& runs(size_t i) const { return batches_[i].runs; }
  // The earliest time of its runs and the latest, whatever order the logs
  // hold them in (a time that cannot be read is taken in that order).
  void saw(size_t i, std::string_view time) {
    Batch& b = batches_[i];
    if (b.runs_seen++ == 0) b.first = texts_.put(time);
    if (time.empty()) return;
    if (first(i).empty() || earlier_time(time, first(i)).value_or(false)) texts_.set(b.first, time);
    if (last(i).empty() || earlier_time(last(i), time).value_or(true)) texts_.set(b.last, time);
  }
  std::string_view first(size_t i) const { return texts_.get(batches_[i].first); }
  std::string_view last(size_t i) const { return texts_.get(batches_[i].last); }

 private:
  struct Batch {
    Texts::At label;
    Runs runs;
    uint64_t runs_seen;
    Texts::At first, last;
  };
  size_t slot_of(std::string_view label) const {
    size_t mask = slots_.size() - 1;
    for (size_t at = std::hash<std::string_view>{}(label) & mask;; at = (at + 1) & mask)
      if (slots_[at] == 0 || this->label(slots_[at] - 1) == label) return at;
  }
  void grow() {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    for (size_t i = 0; i < batches_.size(); ++i) slots_[slot_of(label(i))] = static_cast<uint32_t>(i + 1);
  }
  Texts texts_;
  std::deque<Batch> batches_;
  std::vector<uint32_t> slots_;  // batch index + 1, 0 for none
};

// A capcode given out by a complete run, and the batch it went to.
struct Given {
  uint32_t value;
  uint32_t batch;
  bool stepped = false;  // capcode 2 with its increase on, as the record shows
};

// A capcode 2 on more than one pager, and on how many with its increase on.
struct Repeat {
  uint64_t pagers = 0;
  uint64_t stepped = 0;
  bool by_the_increase() const { return stepped == pagers; }
};

struct Range {
  uint32_t first, last;
};

struct Report {
  std::vector<std::string> files;
  Batches batches;
  Runs total{};
  std::vector<Given> capcode1, capcode2;
  std::vector<ProgramEntry> interrupted;
  size_t rows_left_out = 0;
  // Once every log is read:
  std::vector<uint32_t> given1, given2;                   // the values given out, each once
  std::map<uint32_t, Repeat> capcode2_pagers;             // those on more than one pager
  std::string first_time, last_time;                      // of every run read
  std::map<uint32_t, std::vector<ProgramEntry>> repeated;  // capcode 1 on more than one pager, from a second reading

  void add(const ProgramEntry& e) {
    size_t batch = batches.index_of(e.batch);
    batches.saw(batch, e.time);
    if (!e.time.empty() && (first_time.empty() || earlier_time(e.time, first_time).value_or(false)))
      first_time = e.time;
    if (!e.time.empty() && (last_time.empty() || earlier_time(last_time, e.time).value_or(true))) last_time = e.time;
    size_t result = result_index(e.result);
    ++batches.runs(batch)[result];
    ++total[result];
    if (e.result == LinkResult::complete) {
      capcode1.push_back({e.capcode1->value, static_cast<uint32_t>(batch)});
      capcode2.push_back({e.capcode2->value, static_cast<uint32_t>(batch), e.next_capcode2.has_value()});
    } else if (e.result == LinkResult::interrupted) {
      interrupted.push_back(e);
    }
  }
};

bool by_value(const Given& a, const Given& b) { return a.value < b.value || (a.value == b.value && a.batch < b.batch); }
bool by_batch(const Given& a, const Given& b) { return a.batch < b.batch || (a.batch == b.batch && a.value < b.value); }

// The values of a sorted list each once; those on more than one pager counted in repeats.
std::vector<uint32_t> distinct(const std::vector<Given>& sorted, std::map<uint32_t, Repeat>& repeats) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    Repeat r;
    for (; j < sorted.size() && sorted[j].value == sorted[i].value; ++j) {
      ++r.pagers;
      r.stepped += sorted[j].stepped;
    }
    out.push_back(sorted[i].value);
    if (r.pagers > 1) repeats[sorted[i].value] = r;
    i = j;
  }
  return out;
}

std::vector<Range> ranges_of(const std::vector<uint32_t>& values) {
  std::vector<Range> out;
  for (uint32_t v : values)
    if (!out.empty() && out.back().last + 1 == v)
      out.back().last = v;
    else
      out.push_back({v, v});
  return out;
}

// Per batch, its values given out each once, from a list sorted by batch.
class BatchValues {
 public:
  explicit BatchValues(const std::vector<Given>& sorted) : sorted_(sorted) {}
  std::vector<uint32_t> of(size_t batch) {
    std::vector<uint32_t> out;
    while (at_ < sorted_.size() && sorted_[at_].batch < batch) ++at_;
    for (; at_ < sorted_.size() && sorted_[at_].batch == batch; ++at_)
      if (out.empty() || out.back() != sorted_[at_].value) out.push_back(sorted_[at_].value);
    return out;
  }

 private:
  const std::vector<Given>& sorted_;
  size_t at_ = 0;
};

std::string range_text(Range r) {
  return r.first == r.last ? std::to_string(r.first) : std::to_string(r.first) + "-" + std::to_string(r.last);
}

std::string plural(size_t n, const std::string& word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

using Out = std::function<void(std::string_view)>;

// ---- text

std::string given_out_text(const std::vector<uint32_t>& values) {
  if (values.empty()) return "none";
  std::string text;
  for (const Range& r : ranges_of(values)) text += (text.empty() ? "" : ", ") + range_text(r);
  return text + " (" + plural(values.size(), "value") + ")";
}

std::string tally_text(const Runs& runs, const std::vector<uint32_t>& c1, const std::vector<uint32_t>& c2,
                       const std::string& heading, std::string_view first, std::string_view last) {
  std::string text = heading + "\n";
  if (!first.empty()) text += "  from " + shown(first) + " to " + shown(last) + "\n";
  text += "  programming runs:";
  for (size_t i = 0; i < kResults; ++i)
    text += (i ? ", " : " ") + std::to_string(runs[i]) + " " + std::string(kResultWords[i].word);
  return text + "\n  capcode 1 given out: " + given_out_text(c1) + "\n  capcode 2 given out: " + given_out_text(c2) +
         "\n";
}

std::string batch_heading(std::string_view batch) {
  return batch.empty() ? "no batch label" : "batch " + shown(batch);
}

// Where a run is on record: its time, port and batch, and its log line.
std::string run_text(const ProgramEntry& e) {
  std::string text = shown(e.time) + "  " + shown(e.port);
  if (!e.batch.empty()) text += "  batch " + shown(e.batch);
  return text + "  (" + shown(e.file) + " line " + std::to_string(e.line) + ")";
}

bool given_out(const Report& r, uint32_t capcode1) {
  return std::binary_search(r.given1.begin(), r.given1.end(), capcode1);
}

void write_text(const Report& r, const Out& out) {
  BatchValues c1(r.capcode1), c2(r.capcode2);
  for (size_t b = 0; b < r.batches.size(); ++b)
    out(tally_text(r.batches.runs(b), c1.of(b), c2.of(b), batch_heading(r.batches.label(b)), r.batches.first(b),
                   r.batches.last(b)));
  if (r.batches.size() != 1) out(tally_text(r.total, r.given1, r.given2, "all batches", r.first_time, r.last_time));

  std::string twice;
  for (const auto& [value, pagers] : r.repeated) {
    twice += "  " + std::to_string(value) + " on " + plural(pagers.size(), "pager") + "\n";
    for (const ProgramEntry& e : pagers)
      twice += "    " + run_text(e) + (e.capcode1->enabled ? "" : "  capcode 1 OFF") + "\n";
  }
  out(twice.empty() ? "no capcode 1 was given to more than one pager\n"
                    : "capcode 1 given to more than one pager:\n" + twice);

  // Runs of consecutive values on as many pagers each, as the increase makes
  // them; put down to the increase only where every record shows it on.
  for (bool by_increase : {true, false}) {
    std::string repeated;
    for (auto it = r.capcode2_pagers.begin(); it != r.capcode2_pagers.end();) {
      if (it->second.by_the_increase() != by_increase) {
        ++it;
        continue;
      }
      Range range{it->first, it->first};
      uint64_t pagers = it->second.pagers;
      for (++it; it != r.capcode2_pagers.end() && it->first == range.last + 1 && it->second.pagers == pagers &&
                 it->second.by_the_increase() == by_increase;
           ++it)
        range.last = it->first;
      repeated += (repeated.empty() ? "  " : ", ") + range_text(range) + " on " + std::to_string(pagers) +
                  (range.first == range.last ? " pagers" : " pagers each");
    }
    if (repeated.empty()) continue;
    out(by_increase ? "capcode 2 on more than one pager, as its increase steps through a block of eight (for "
                      "information):\n"
                    : "capcode 2 on more than one pager, not all with its increase on (for information):\n");
    out(repeated + "\n");
  }

  if (!r.interrupted.empty()) {
    out("interrupted programming runs (the pager then in the cradle may hold these capcodes):\n");
    for (const ProgramEntry& e : r.interrupted) {
      std::string capcodes = "capcodes not on record";
      if (e.capcode1 && e.capcode2)
        capcodes = "capcode 1 " + std::to_string(e.capcode1->value) + ", capcode 2 " + std::to_string(e.capcode2->value);
      if (e.capcode1 && given_out(r, e.capcode1->value)) capcodes += " (capcode 1 given out since)";
      out("  " + run_text(e) + "  " + capcodes + "\n");
    }
  }
  if (r.rows_left_out) out(plural(r.rows_left_out, "row") + " left out (see the messages)\n");
}

// ---- JSON

std::string json_given_out(const std::vector<uint32_t>& values) {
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

std::string json_tally(const Runs& runs, const std::vector<uint32_t>& c1, const std::vector<uint32_t>& c2,
                       const std::optional<std::string_view>& batch, std::string_view first, std::string_view last,
                       const std::string& indent) {
  std::string text = "{";
  if (batch) text += "\n" + indent + "  \"batch\": " + json_string(*batch) + ",";
  auto time = [](std::string_view t) { return t.empty() ? std::string("null") : json_string(t); };
  text += "\n" + indent + "  \"first_time\": " + time(first) + ", \"last_time\": " + time(last) + ",";
  text += "\n" + indent + "  \"runs\": {";
  for (size_t i = 0; i < kResults; ++i)
    text += (i ? ", " : "") + json_string(json_key_of(kResultWords[i].word)) + ": " + std::to_string(runs[i]);
  return text + "},\n" + indent + "  \"capcode1\": " + json_given_out(c1) + ",\n" + indent +
         "  \"capcode2\": " + json_given_out(c2) + "\n" + indent + "}";
}

std::string json_run(const ProgramEntry& e) {
  return "\"time\": " + json_string(e.time) + ", \"port\": " + json_string(e.port) +
         ", \"batch\": " + json_string(e.batch) + ", \"file\": " + json_string(e.file) +
         ", \"line\": " + std::to_string(e.line);
}

std::string json_capcode(const std::optional<LoggedCapcodeValue>& c) { return c ? std::to_string(c->value) : "null"; }

// Items, one a line, as a JSON array, each made when it is written.
void json_list(const Out& out, size_t n, const std::function<std::string(size_t)>& item, const std::string& indent) {
  if (n == 0) {
    out("[]");
    return;
  }
  out("[");
  for (size_t i = 0; i < n; ++i) out((i ? ",\n" : "\n") + indent + "  " + item(i));
  out("\n" + indent + "]");
}

void write_json(const Report& r, const Out& out) {
  out("{\n  \"files\": ");
  json_list(out, r.files.size(), [&](size_t i) { return json_string(r.files[i]); }, "  ");
  out(",\n  \"batches\": ");
  BatchValues c1(r.capcode1), c2(r.capcode2);
  json_list(
      out, r.batches.size(),
      [&](size_t b) {
        return json_tally(r.batches.runs(b), c1.of(b), c2.of(b), r.batches.label(b), r.batches.first(b),
                          r.batches.last(b), "    ");
      },
      "  ");
  out(",\n  \"total\": " + json_tally(r.total, r.given1, r.given2, std::nullopt, r.first_time, r.last_time, "  "));

  std::vector<std::string> twice, repeated, interrupted;
  for (const auto& [value, pagers] : r.repeated) {
    std::vector<std::string> each;
    for (const ProgramEntry& e : pagers)
      each.push_back("{" + json_run(e) + ", \"enabled\": " + (e.capcode1->enabled ? "true" : "false") + "}");
    std::string list;
    json_list([&](std::string_view s) { list += s; }, each.size(), [&](size_t i) { return each[i]; }, "      ");
    twice.push_back("{\"capcode\": " + std::to_string(value) + ", \"pagers\": " + list + "}");
  }
  for (const auto& [value, rep] : r.capcode2_pagers)
    repeated.push_back("{\"capcode\": " + std::to_string(value) + ", \"pagers\": " + std::to_string(rep.pagers) +
                       ", \"by_the_increase\": " + (rep.by_the_increase() ? "true" : "false") + "}");
  for (const ProgramEntry& e : r.interrupted) {
    bool given = e.capcode1 && given_out(r, e.capcode1->value);
    interrupted.push_back("{" + json_run(e) + ", \"capcode1\": " + json_capcode(e.capcode1) +
                          ", \"capcode2\": " + json_capcode(e.capcode2) +
                          ", \"capcode1_given_out_since\": " + (given ? "true" : "false") + "}");
  }
  auto list = [&](const char* key, const std::vector<std::string>& items) {
    out(std::string(",\n  \"") + key + "\": ");
    json_list(out, items.size(), [&](size_t i) { return items[i]; }, "  ");
  };
  list("capcode1_repeated", twice);
  list("capcode2_repeated", repeated);
  list("interrupted", interrupted);
  out(",\n  \"rows_left_out\": " + std::to_string(r.rows_left_out) + "\n}\n");
}

// ---- the capcodes given out, for the paging network

// In the log's own names for these columns.
std::string given_header() {
  std::string header;
  for (LogField f : {LogField::time, LogField::port, LogField::batch, capcode_field(1), enable_field(1),
                     capcode_field(2), enable_field(2)})
    header += (header.empty() ? "" : ",") + std::string(log_column(f).name);
  return header + "\r\n";
}

std::string given_line(const ProgramEntry& e) {
  auto enable = [](bool on) { return std::string(enable_text(on)); };
  return csv_field(shown(e.time)) + "," + csv_field(shown(e.port)) + "," + csv_field(shown(e.batch)) + "," +
         std::to_string(e.capcode1->value) + "," + enable(e.capcode1->enabled) + "," +
         std::to_string(e.capcode2->value) + "," + enable(e.capcode2->enabled) + "\r\n";
}

CommandResult usage(std::string_view why) {
  return {"", "qmprog: " + std::string(why) + "\nusage: " + std::string(kLogUsage) + "\n", kLogNotRead};
}

}  // namespace

CommandResult log_command(FileSystem& fs, const std::vector<std::string>& args) {
  std::string out;
  CommandResult r = log_command(fs, args, [&](std::string_view s) { out += s; });
  r.out = std::move(out);
  return r;
}

CommandResult log_command(FileSystem& fs, const std::vector<std::string>& args,
                          const std::function<void(std::string_view)>& out) {
  static constexpr std::string_view kSwitches[] = {"--json", "--given"};
  // --batch TEXT taken out first: the words take switches alone.
  std::vector<std::string> rest;
  std::optional<std::string> batch;
  for (size_t i = args.empty() ? 0 : 1; i < args.size(); ++i) {
    if (args[i] == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (args[i] == "--batch" || args[i].starts_with("--batch=")) {
      if (args[i] == "--batch" && i + 1 == args.size()) return usage("option '--batch' needs a value");
      batch = args[i] == "--batch" ? args[++i] : args[i].substr(8);
      continue;
    }
    rest.push_back(args[i]);
  }
  CommandWords words = read_command_words(rest, kSwitches);
  if (words.unknown_option) return usage("unknown option '" + *words.unknown_option + "'");
  const bool json = words.has("--json");
  const bool given = words.has("--given");  // the capcodes given out, as CSV, instead of the report
  const std::vector<std::string>& names = words.files;
  if (names.empty()) return usage("log needs at least one file");
  if (json && given) return usage("--json and --given exclude each other");
  if (batch && !given) return usage("--batch goes with --given");
  if (given) out(given_header());

  CommandResult result;
  Report report;
  struct Read {
    std::string name;
    uint64_t bytes;  // as far as the first reading went
  };
  std::vector<Read> read;
  for (const std::string& name : names) {
    // The same log named twice would count every pager twice.
    auto same = std::find_if(read.begin(), read.end(), [&](const Read& r) { return names_file(fs, name, r.name); });
    if (same != read.end()) {
      result.err += "qmprog: " + shown(name) + ": the same file as " + shown(same->name) + ", read once\n";
      continue;
    }
    FileInfo info;
    uint64_t bytes = fs.stat(name, info) == 0 ? info.size : 0;
    std::vector<std::string> outside;
    LogReading r = read_log(
        fs, name,
        [&](const ProgramEntry& e) {
          // No pager takes it: a row that says so is not a capcode given.
          if (e.capcode1 && (e.capcode1->value < kLowestCapcode1 || e.capcode1->value > kHighestCapcode1)) {
            outside.push_back("line " + std::to_string(e.line) + ": capcode1 " + std::to_string(e.capcode1->value) +
                              " is outside " + std::to_string(kLowestCapcode1) + " to " +
                              std::to_string(kHighestCapcode1) + "; left out");
            return;
          }
          report.add(e);
          if (given && e.result == LinkResult::complete && (!batch || e.batch == *batch)) out(given_line(e));
        },
        bytes);
    r.warnings.insert(r.warnings.end(), outside.begin(), outside.end());
    for (const std::string& w : r.warnings) result.err += "qmprog: " + shown(name) + ": " + shown(w) + "\n";
    report.rows_left_out += r.warnings.size();
    if (!r.failure.empty()) {
      result.err += "qmprog: " + shown(name) + ": " + shown(r.failure) + "\n";
      result.status = kLogNotRead;
    }
    if (!r.is_log) continue;
    read.push_back({name, bytes});
    report.files.push_back(name);
  }

  std::sort(report.capcode1.begin(), report.capcode1.end(), by_value);
  std::sort(report.capcode2.begin(), report.capcode2.end(), by_value);
  std::map<uint32_t, Repeat> capcode1_pagers;
  report.given1 = distinct(report.capcode1, capcode1_pagers);
  report.given2 = distinct(report.capcode2, report.capcode2_pagers);
  std::sort(report.capcode1.begin(), report.capcode1.end(), by_batch);
  std::sort(report.capcode2.begin(), report.capcode2.end(), by_batch);
  // Only the capcodes 1 given twice are told pager by pager: their runs
  // are read again, from as much of each log as was read the first time.
  if (!capcode1_pagers.empty()) {
    for (const Read& log : read)
      read_log(
          fs, log.name,
          [&](const ProgramEntry& e) {
            if (e.result == LinkResult::complete && capcode1_pagers.contains(e.capcode1->value))
              report.repeated[e.capcode1->value].push_back(e);
          },
          log.bytes);
  }
  if (json)
    write_json(report, out);
  else if (!given)
    write_text(report, out);
  // Said apart from the report too, for a script that stops a batch on it.
  std::string twice;
  for (const auto& [value, pagers] : capcode1_pagers) twice += (twice.empty() ? "" : ", ") + std::to_string(value);
  if (!twice.empty()) {
    result.err += "qmprog: capcode 1 given to more than one pager: " + twice + "\n";
    if (result.status == 0) result.status = kLogCapcode1Twice;
  }
  // What was left out may hide a capcode 1 given twice.
  if (result.status == 0 && report.rows_left_out > 0) result.status = kLogRowsLeftOut;
  return result;
}

int run_log_command(int argc, char** argv) {
  PosixFileSystem fs;
  bool written = true;
  // The report as it is made, not held whole; what is wrong with it then
  // stays in sight at the end.
  CommandResult r = log_command(fs, std::vector<std::string>(argv, argv + argc), [&](std::string_view s) {
    if (written) written = std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
  });
  written = written && std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::fputs(r.err.c_str(), stderr);
  if (!written) {
    std::fputs("qmprog: cannot write the output\n", stderr);
    return kLogNotRead;
  }
  return r.status;
}

}  // namespace qm
