// SPDX-License-Identifier: GPL-2.0-or-later
#include "registry/log_registry.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <span>
#include <string_view>

#include "platform/error_text.h"
#include "platform/host/process_id.h"
#include "platform/host/wall_clock.h"
#include "records/csv_rows.h"
#include "records/log_csv.h"

namespace qm {

namespace {

constexpr uint8_t kHeld = 1;
constexpr uint8_t kGiven = 2;
constexpr int kLogShift = 48;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kLogShift) - 1;
constexpr size_t kChunk = 1 << 20;
constexpr size_t kBeforeCheck = 64;  // bytes compared before where the last reading stopped

// A reservation's first line: a file of that name without it is not one.
constexpr std::string_view kSignature = "qmprog capcode 1 reservation\r\n";
constexpr size_t kReservationRoom = 1 << 16;
const std::vector<std::string>& reservation_columns() {
  static const std::vector<std::string> columns = {"state", "capcode1", "capcode2",   "desk",        "pid",
                                                   "port",  "batch",    "agent_code", "reserved_at", "settled_at"};
  return columns;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::optional<uint32_t> digits(std::string_view text) {
  uint32_t v = 0;
  if (text.empty() || text.size() > 7 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

std::string hex_byte(uint8_t b) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[b >> 4], kHex[b & 15]};
}

// None where the text holds no agent code (a record brought in from elsewhere).
std::optional<uint8_t> byte_of_hex(std::string_view text) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(v);
}

std::string quoted_name(uint32_t c1) { return "capcode 1 " + std::to_string(c1); }

// "capcode 1 1300010 was given on TIME at PORT, batch X", and the like for
// the other states.
std::string refusal(const RegisteredCapcode& h) {
  std::string batch = ", batch " + (h.claim.batch.empty() ? std::string("(none)") : h.claim.batch);
  std::string at = " at " + h.claim.port + (h.claim.desk.empty() ? "" : " on " + h.claim.desk);
  switch (h.state) {
    case CapcodeState::given:
      return quoted_name(h.claim.capcode1) + " was given on " + h.settled_at + at + batch;
    case CapcodeState::reserved:
      return quoted_name(h.claim.capcode1) + " is being programmed since " + h.reserved_at + at + batch;
    case CapcodeState::held:
      break;
  }
  std::string when = h.settled_at.empty() ? h.reserved_at : h.settled_at;
  return quoted_name(h.claim.capcode1) + " is held since " + when + at + batch + ": that pager may hold it";
}

// Ends of rows in a log's text: a line end outside quotes. Quotes toggle,
// so a doubled quote inside a quoted field leaves it quoted.
struct RowScan {
  bool quoted = false;
  size_t scanned = 0;  // of the text after the last row end
};

}  // namespace

LogRegistry::LogRegistry(FileSystem& fs, std::vector<std::string> logs, Owner owner)
    : fs_(fs), owner_(std::move(owner)), state_(kHighestCapcode1 + 1, 0), record_(kHighestCapcode1 + 1, 0) {
  if (!owner_.pid) owner_.pid = process_id();
  for (const std::string& path : logs) {
    std::string where = fs_.absolute(fs_.resolve(path));
    if (std::none_of(logs_.begin(), logs_.end(), [&](const Log& l) { return l.where == where; })) {
      Log log;
      log.path = path;
      log.where = where;
      logs_.push_back(std::move(log));
    }
  }
  std::sort(logs_.begin(), logs_.end(), [](const Log& a, const Log& b) { return a.where < b.where; });
}

LogRegistry::~LogRegistry() {
  for (auto& [c1, m] : mine_)
    for (auto& [name, fd] : m.files) fs_.close(fd);
  for (const Log& log : logs_)
    if (log.held >= 0) fs_.close(log.held);
}

std::string LogRegistry::reservation_name(const std::string& log, uint32_t c1) {
  return log + ".capcode1-" + std::to_string(c1);
}

bool LogRegistry::is_reservation_name(const std::string& log, const std::string& path) {
  return path.starts_with(log + ".capcode1-");
}

std::string LogRegistry::now() { return owner_.now ? owner_.now() : iso8601(local_time_now()); }

std::optional<std::string> LogRegistry::refresh() {
  std::lock_guard<std::mutex> guard(mutex_);
  return read_logs();
}

std::optional<std::string> LogRegistry::read_logs() {
  for (size_t i = 0; i < logs_.size(); ++i)
    if (auto why = read_new(i)) return why;
  return std::nullopt;
}

std::optional<std::string> LogRegistry::read_new(size_t i) {
  Log& log = logs_[i];
  int fd = fs_.open(log.where, OpenFor::reading);
  if (fd == -ENOENT && !log.seen) return std::nullopt;  // not begun yet
  if (fd == -ENOENT) return log.path + " has gone: it held capcodes given";
  if (fd < 0) return log.path + ": " + error_text(fd);
  struct Closer {
    FileSystem& fs;
    int fd;
    ~Closer() {
      if (fd >= 0) fs.close(fd);
    }
  } closer{fs_, fd};
  FileInfo info;
  if (int r = fs_.fstat(fd, info); r < 0) return log.path + ": " + error_text(r);
  if (!info.regular) return log.path + ": " + std::string(kNotRegularFile);
  if (log.seen && (info.device != log.device || info.inode != log.inode))
    return log.path + " was replaced by another file";
  if (log.held < 0) {
    // Kept open, so that a log removed and made again cannot come back
    // under the same inode and pass for the one read.
    log.held = fd;
    closer.fd = -1;
  }
  log.seen = true;
  log.device = info.device;
  log.inode = info.inode;

  // Shorter than where the last reading stopped, or other bytes there: it
  // was cut or written over, and is read again whole. What was seen in it
  // stays seen.
  bool again = info.size < log.offset;
  if (!again && !log.before.empty()) {
    std::string now_before(log.before.size(), '\0');
    long got = fs_.read_at(fd, log.offset - log.before.size(),
                           std::span(reinterpret_cast<uint8_t*>(now_before.data()), now_before.size()));
    if (got < 0) return log.path + " cannot be read whole: " + error_text(static_cast<int>(got));
    again = static_cast<size_t>(got) != now_before.size() || now_before != log.before;
  }
  if (again) {
    log.offset = 0;
    log.line = 1;
    log.before.clear();
    log.headed = false;
    log.pairs.clear();
  }

  const uint64_t read_from = log.offset;
  std::string text;  // from log.offset: the rows not yet taken
  RowScan scan;
  uint64_t at = log.offset;
  const uint64_t end = info.size;
  // The bytes before where this reading stops, to tell at the next one
  // whether they are still the same.
  auto keep_before = [&]() -> std::optional<std::string> {
    if (log.offset == 0 || log.offset == read_from) return std::nullopt;
    size_t keep = static_cast<size_t>(std::min<uint64_t>(kBeforeCheck, log.offset));
    log.before.assign(keep, '\0');
    long got = fs_.read_at(fd, log.offset - keep, std::span(reinterpret_cast<uint8_t*>(log.before.data()), keep));
    if (got != static_cast<long>(keep)) return log.path + " cannot be read whole";
    return std::nullopt;
  };
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kChunk, end - at)));
  while (at < end) {
    long got = fs_.read_at(fd, at, std::span(chunk.data(), std::min<uint64_t>(kChunk, end - at)));
    if (got < 0) return log.path + " cannot be read whole: " + error_text(static_cast<int>(got));
    if (got == 0) return log.path + " cannot be read whole: it ended early";
    at += static_cast<uint64_t>(got);
    text.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
    size_t start = 0;
    for (size_t k = scan.scanned; k < text.size(); ++k) {
      char c = text[k];
      if (c == '"') scan.quoted = !scan.quoted;
      if (c != '\n' || scan.quoted) continue;
      std::string_view row(text.data() + start, k + 1 - start);
      size_t lines = static_cast<size_t>(std::count(row.begin(), row.end(), '\n'));
      if (auto why = take_row(i, log.offset, log.line, row)) {
        keep_before();
        return why;
      }
      log.offset += row.size();
      log.line += lines;
      start = k + 1;
    }
    text.erase(0, start);
    scan.scanned = text.size();
  }
  // What is left is a row still being written, unless a quote opened in it
  // has swallowed line ends: then no row after it can be read.
  if (scan.quoted && text.find('\n') != std::string::npos)
    return log.path + " line " + std::to_string(log.line) +
           ": a quote opened here never closes, so no row from there on can be read";
  return keep_before();
}

// The one place that knows the log's columns: where each fact a row tells
// is found, from its header's names.
std::vector<int> LogRegistry::columns_of(const std::vector<std::string>& header) {
  static const std::array<std::string_view, 8> kNames = {"operation", "result", "capcode1", "capcode2",
                                                         "time",      "port",   "batch",    "agent_code"};
  std::vector<int> at(kNames.size(), -1);
  for (size_t i = 0; i < header.size(); ++i)
    for (size_t k = 0; k < kNames.size(); ++k)
      if (header[i] == kNames[k]) at[k] = static_cast<int>(i);
  return at;
}

LogRegistry::RowFacts LogRegistry::facts_of(const std::vector<int>& at, const std::vector<std::string_view>& fields) {
  auto field = [&](size_t k) {
    return at[k] >= 0 && static_cast<size_t>(at[k]) < fields.size() ? fields[static_cast<size_t>(at[k])]
                                                                    : std::string_view();
  };
  return {field(0), field(1), field(2), field(3), field(4), field(5), field(6), field(7)};
}

namespace {

// A row's fields as views: of the text itself where it has no quotes (as
// nearly every row of a log), else of the fields the CSV reader gives.
bool split_row(std::string_view body, std::vector<std::string>& owned, std::vector<std::string_view>& views) {
  views.clear();
  if (body.find('"') == std::string_view::npos) {
    for (size_t from = 0;;) {
      size_t comma = body.find(',', from);
      views.push_back(body.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
      if (comma == std::string_view::npos) return true;
      from = comma + 1;
    }
  }
  auto fields = first_csv_row(body);
  if (!fields) return false;
  owned = std::move(*fields);
  for (const std::string& f : owned) views.push_back(f);
  return true;
}

}  // namespace

std::optional<std::string> LogRegistry::take_row(size_t i, uint64_t offset, size_t line, std::string_view text) {
  Log& log = logs_[i];
  std::string_view body = text;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  if (body.empty()) return std::nullopt;
  auto at = [&] { return log.path + " line " + std::to_string(line) + ": "; };
  if (!split_row(body, owned_, views_)) return at() + "the row cannot be read";
  if (!log.headed) {
    std::vector<std::string> header(views_.begin(), views_.end());
    if (offset != 0 || !log_columns_of(header))
      return log.path + ": not a programming log: its first line is not the log's header";
    log.at = columns_of(header);
    log.headed = true;
    return std::nullopt;
  }
  RowFacts f = facts_of(log.at, views_);
  if (f.operation != operation_text(LinkOperation::program)) {
    if (operation_of_text(f.operation)) return std::nullopt;
    return at() + "operation '" + std::string(f.operation) + "' is not an operation";
  }
  auto result = result_of_text(f.result);
  if (!result) return at() + "result '" + std::string(f.result) + "' is not a result";
  // complete gives the capcode 1. An interrupted run may have written it.
  // A read-back that differs holds it too: its rows went out, and the one
  // that did not take may be any but capcode 1's, so that pager may well
  // answer to it and the pair must not go to another.
  bool gives = *result == LinkResult::complete;
  bool holds = *result == LinkResult::interrupted || *result == LinkResult::read_back_differs;
  if (f.capcode1.empty()) {
    if (gives || holds) return at() + "capcode 1 is empty in a " + std::string(f.result) + " programming";
    return std::nullopt;
  }
  auto c1 = digits(f.capcode1);
  if (!c1) return at() + "capcode 1 '" + std::string(f.capcode1) + "' is not a capcode";
  if (*c1 < kLowestCapcode1 || *c1 > kHighestCapcode1)
    return at() + "capcode 1 '" + std::string(f.capcode1) + "' is out of " + std::to_string(kLowestCapcode1) + ".." +
           std::to_string(kHighestCapcode1);
  uint64_t where = (uint64_t{i + 1} << kLogShift) | (offset & kOffsetMask);
  if (gives) {
    if (state_[*c1] != kGiven) {
      state_[*c1] = kGiven;
      record_[*c1] = where;
    }
    auto batch = log.pairs.find(f.batch);
    if (batch == log.pairs.end()) batch = log.pairs.emplace(std::string(f.batch), Pairs()).first;
    batch->second.emplace_back(*c1, digits(f.capcode2).value_or(0));
  } else if (holds && state_[*c1] != kGiven) {
    state_[*c1] = kHeld;
    record_[*c1] = where;  // the latest: its batch may take it again
  }
  return std::nullopt;
}

std::optional<RegisteredCapcode> LogRegistry::row_at(size_t i, uint64_t offset, uint32_t c1) {
  Log& log = logs_[i];
  int fd = fs_.open(log.where, OpenFor::reading);
  if (fd < 0) return std::nullopt;
  std::string text;
  std::vector<uint8_t> chunk(4096);
  bool quoted = false;
  size_t end = std::string::npos;
  for (uint64_t at = offset; end == std::string::npos && text.size() < kReservationRoom;) {
    long got = fs_.read_at(fd, at, chunk);
    if (got <= 0) break;
    size_t from = text.size();
    text.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
    for (size_t k = from; k < text.size(); ++k) {
      if (text[k] == '"') quoted = !quoted;
      if (text[k] == '\n' && !quoted) {
        end = k;
        break;
      }
    }
  }
  fs_.close(fd);
  if (end == std::string::npos) return std::nullopt;
  std::string_view body(text.data(), end);
  while (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  std::vector<std::string> owned;
  std::vector<std::string_view> views;
  if (!split_row(body, owned, views)) return std::nullopt;
  RowFacts f = facts_of(log.at, views);
  // The log may have been cut and written again since: only the same
  // capcode's row tells of it.
  if (digits(f.capcode1) != c1) return std::nullopt;
  RegisteredCapcode r;
  r.claim = {
      c1, digits(f.capcode2).value_or(0), "", std::string(f.port), std::string(f.batch), byte_of_hex(f.agent_code)};
  r.settled_at = f.time;
  return r;
}

RegisteredCapcode LogRegistry::from_log(uint32_t c1) {
  size_t log = static_cast<size_t>(record_[c1] >> kLogShift) - 1;
  RegisteredCapcode r;
  if (auto told = row_at(log, record_[c1] & kOffsetMask, c1)) {
    r = *told;
  } else {
    r.claim.capcode1 = c1;
    r.settled_at = "(an earlier reading of " + logs_[log].path + ")";
  }
  r.state = state_[c1] == kGiven ? CapcodeState::given : CapcodeState::held;
  return r;
}

namespace {

std::string reservation_text(const RegisteredCapcode& r, uint32_t pid) {
  const CapcodeClaim& c = r.claim;
  std::vector<std::string> fields = {std::string(state_text(r.state)),
                                     std::to_string(c.capcode1),
                                     std::to_string(c.capcode2),
                                     c.desk,
                                     std::to_string(pid),
                                     c.port,
                                     c.batch,
                                     c.agent_code ? hex_byte(*c.agent_code) : std::string(),
                                     r.reserved_at,
                                     r.settled_at};
  auto line = [](const std::vector<std::string>& f) {
    std::string s;
    for (size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + csv_field(f[i]);
    return s + "\r\n";
  };
  return std::string(kSignature) + line(reservation_columns()) + line(fields);
}

std::optional<RegisteredCapcode> reservation_of(std::string_view text, uint32_t c1) {
  if (!text.starts_with(kSignature)) return std::nullopt;
  auto rows = csv_rows(text.substr(kSignature.size()));
  if (rows.size() != 2 || rows[0].fields != reservation_columns() || rows[1].fields.size() != rows[0].fields.size())
    return std::nullopt;
  const auto& f = rows[1].fields;
  RegisteredCapcode r;
  if (f[0] == "held")
    r.state = CapcodeState::held;
  else if (f[0] != "reserved")
    return std::nullopt;
  if (digits(f[1]) != c1) return std::nullopt;
  r.claim = {c1, digits(f[2]).value_or(0), f[3], f[5], f[6], byte_of_hex(f[7])};
  r.reserved_at = f[8];
  r.settled_at = f[9];
  return r;
}

}  // namespace

LogRegistry::Found LogRegistry::look_at(const std::string& name, uint32_t c1) {
  Found found;
  int fd = fs_.open(name, OpenFor::reading);
  if (fd == -ENOENT) return found;
  auto failed = [&](std::string why) {
    if (fd >= 0) fs_.close(fd);
    found.kind = Found::Kind::failed;
    found.why = name + ": " + why;
    return found;
  };
  if (fd < 0) return failed(error_text(fd));
  FileInfo info;
  if (int r = fs_.fstat(fd, info); r < 0) return failed(error_text(r));
  std::string text;
  if (info.regular && info.size <= kReservationRoom) {
    text.assign(static_cast<size_t>(info.size), '\0');
    long got = fs_.read_at(fd, 0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  // More than one name: being given its name (a link, then the temporary
  // name unlinked), or removed meanwhile: looked at again.
  if (info.links != 1) {
    fs_.close(fd);
    return found;
  }
  auto r = info.regular ? reservation_of(text, c1) : std::nullopt;
  if (!r) {
    // Never locked nor removed: someone else's file.
    fs_.close(fd);
    found.kind = Found::Kind::foreign;
    found.why = name + " is not a reservation of " + quoted_name(c1) + ": move it away";
    return found;
  }
  found.r = *r;
  int locked = fs_.lock(fd);
  if (locked == -EWOULDBLOCK) {
    fs_.close(fd);
    found.kind = Found::Kind::live;
    return found;
  }
  if (locked < 0) return failed(error_text(locked));
  // Unlinked or replaced between the open and the lock: look again.
  FileInfo now_info;
  if (fs_.fstat(fd, info) < 0 || info.links == 0 || fs_.stat(name, now_info) < 0 || !now_info.same_file(info)) {
    fs_.close(fd);
    return found;
  }
  found.kind = Found::Kind::stale;
  found.r.state = CapcodeState::held;
  found.fd = fd;
  return found;
}

int LogRegistry::make_file(const std::string& name, const RegisteredCapcode& r, bool replace, std::string& failure) {
  std::string temp;
  int fd = fs_.create_temp(name, temp);
  if (fd < 0) {
    failure = error_text(fd);
    return fd;
  }
  int rc = fs_.write_all(fd, bytes_of(reservation_text(r, owner_.pid)));
  if (rc == 0) rc = fs_.sync(fd);
  if (rc == 0) rc = fs_.lock(fd);
  if (rc == 0) rc = replace ? fs_.rename(temp, name) : fs_.rename_new(temp, name);
  if (rc < 0) {
    if (rc != -EEXIST) failure = error_text(rc);
    fs_.remove(temp);
    fs_.close(fd);
    return rc;
  }
  // A reservation must outlive the power, as the pager it is for does.
  fs_.sync_folder_of(name);
  return fd;
}

bool LogRegistry::may_take_again(const CapcodeClaim& c, const RegisteredCapcode& holder) const {
  if (holder.state != CapcodeState::held || holder.claim.batch != c.batch) return false;
  // Without a batch only the same place repeats its own pager.
  return !c.batch.empty() ||
         (holder.claim.port == c.port && (holder.claim.desk.empty() || holder.claim.desk == c.desk));
}

void LogRegistry::drop(Mine& m, bool remove) {
  for (auto& [name, fd] : m.files) {
    // Removed while still locked, so no other process takes it for a stale one.
    if (remove) fs_.remove(name);
    fs_.close(fd);
  }
  m.files.clear();
}

Reservation LogRegistry::reserve(const CapcodeClaim& c) {
  std::lock_guard<std::mutex> guard(mutex_);
  Reservation out;
  const uint32_t c1 = c.capcode1;
  if (c1 < kLowestCapcode1 || c1 > kHighestCapcode1) {
    out.why = quoted_name(c1) + " is out of " + std::to_string(kLowestCapcode1) + ".." +
              std::to_string(kHighestCapcode1) + ": not a capcode";
    return out;
  }
  if (auto it = mine_.find(c1); it != mine_.end()) {
    out.outcome = Reservation::Outcome::taken;
    out.holder = it->second.r;
    out.why = refusal(it->second.r);
    return out;
  }
  Mine mine;
  mine.r.claim = c;
  mine.r.state = CapcodeState::reserved;
  mine.r.reserved_at = now();
  std::vector<std::pair<std::string, int>> stale;  // locked, taken over once every check has passed
  auto undo = [&] {
    drop(mine, true);
    for (auto& [name, fd] : stale) fs_.close(fd);
  };
  for (const Log& log : logs_) {
    std::string name = reservation_name(log.where, c1);
    for (int tries = 0;; ++tries) {
      std::string failure;
      int fd = make_file(name, mine.r, false, failure);
      if (fd >= 0) {
        mine.files.emplace_back(name, fd);
        break;
      }
      if (fd != -EEXIST) {
        undo();
        out.why = "cannot reserve " + quoted_name(c1) + " beside " + log.path + ": " + failure;
        return out;
      }
      Found f = look_at(name, c1);
      if (f.kind == Found::Kind::gone && tries < 100) continue;  // removed meanwhile: try again
      if (f.kind == Found::Kind::stale && may_take_again(c, f.r)) {
        stale.emplace_back(name, f.fd);
        break;
      }
      if (f.fd >= 0) fs_.close(f.fd);
      undo();
      if (f.kind == Found::Kind::live || f.kind == Found::Kind::stale) {
        out.outcome = Reservation::Outcome::taken;
        out.holder = f.r;
        out.why = refusal(f.r);
      } else {
        out.why = f.why.empty() ? name + " keeps changing" : f.why;
      }
      return out;
    }
  }
  // Every reservation is made: a record written before any of them went
  // away is in its log now.
  if (auto why = read_logs()) {
    undo();
    out.why = *why;
    return out;
  }
  if (state_[c1] != 0) {
    RegisteredCapcode holder = from_log(c1);
    mine.again = true;
    if (!may_take_again(c, holder)) {
      undo();
      out.outcome = Reservation::Outcome::taken;
      out.holder = holder;
      out.why = refusal(holder);
      return out;
    }
  }
  if (!stale.empty()) mine.again = true;
  for (auto& [name, old_fd] : stale) {
    std::string failure;
    int fd = make_file(name, mine.r, true, failure);
    fs_.close(old_fd);
    old_fd = -1;
    if (fd < 0) {
      undo();
      out.why = "cannot reserve " + quoted_name(c1) + " again at " + name + ": " + failure;
      return out;
    }
    mine.files.emplace_back(name, fd);
  }
  out.outcome = Reservation::Outcome::reserved;
  out.holder = mine.r;
  mine_.emplace(c1, std::move(mine));
  return out;
}

std::optional<std::string> LogRegistry::hold(Mine& m) {
  m.r.state = CapcodeState::held;
  m.r.settled_at = now();
  std::optional<std::string> why;
  for (auto& [name, fd] : m.files) {
    std::string failure;
    int now_fd = make_file(name, m.r, true, failure);
    // Not rewritten, it still stays: nobody holds it once this process
    // lets go, and that is held too.
    if (now_fd < 0 && !why)
      why = "cannot mark " + quoted_name(m.r.claim.capcode1) + " held at " + name + ": " + failure;
    if (now_fd >= 0) fs_.close(now_fd);
    fs_.close(fd);
  }
  m.files.clear();
  return why;
}

std::optional<std::string> LogRegistry::settle(uint32_t c1, CapcodeState to) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = mine_.find(c1);
  if (it == mine_.end()) return quoted_name(c1) + " is not reserved by this run";
  std::optional<std::string> why;
  if (to == CapcodeState::given) {
    auto unread = read_logs();
    if (c1 < state_.size() && state_[c1] == kGiven) {
      drop(it->second, true);
    } else {
      // Never free without its record: the pager holds it.
      why = quoted_name(c1) + " is in no log" + (unread ? " (" + *unread + ")" : "") + ": kept held";
      if (auto failed = hold(it->second)) *why += "; " + *failed;
    }
  } else if (to == CapcodeState::held) {
    why = hold(it->second);
  } else {
    return quoted_name(c1) + " is reserved already";
  }
  mine_.erase(it);
  return why;
}

std::optional<std::string> LogRegistry::release(uint32_t c1) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = mine_.find(c1);
  if (it == mine_.end()) return quoted_name(c1) + " is not reserved by this run";
  // Held before it was taken again: the pager of that earlier run is
  // still as it was left.
  std::optional<std::string> why;
  if (it->second.again)
    why = hold(it->second);
  else
    drop(it->second, true);
  mine_.erase(it);
  return why;
}

std::vector<std::pair<uint32_t, uint32_t>> LogRegistry::pairs_of(const std::string& batch) {
  std::lock_guard<std::mutex> guard(mutex_);
  read_logs();
  Pairs pairs;
  for (const Log& log : logs_)
    if (auto it = log.pairs.find(batch); it != log.pairs.end())
      pairs.insert(pairs.end(), it->second.begin(), it->second.end());
  return pairs;
}

std::optional<RegisteredCapcode> LogRegistry::given(uint32_t c1, std::string& failure) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (auto why = read_logs()) failure = *why;
  if (c1 < kLowestCapcode1 || c1 > kHighestCapcode1 || state_[c1] != kGiven) return std::nullopt;
  return from_log(c1);
}

std::vector<RegisteredCapcode> LogRegistry::list(const std::optional<std::string>& batch, std::string& failure) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (auto why = read_logs()) failure = *why;
  std::map<uint32_t, RegisteredCapcode> all;
  for (uint32_t c1 = kLowestCapcode1; c1 <= kHighestCapcode1; ++c1)
    if (state_[c1]) all.emplace(c1, from_log(c1));
  for (auto& [c1, m] : mine_) all[c1] = m.r;
  for (const Log& log : logs_) {
    std::vector<std::string> names;
    if (fs_.list_folder(folder_of(log.where), names) < 0) continue;
    const std::string base = reservation_name(log.where.substr(log.where.rfind('/') + 1), 0);
    const std::string prefix = base.substr(0, base.size() - 1);
    for (const std::string& name : names) {
      if (!name.starts_with(prefix)) continue;
      auto c1 = digits(std::string_view(name).substr(prefix.size()));
      if (!c1 || *c1 < kLowestCapcode1 || *c1 > kHighestCapcode1 || mine_.contains(*c1)) continue;
      if (auto it = all.find(*c1); it != all.end() && it->second.state == CapcodeState::given) continue;
      Found f = look_at(reservation_name(log.where, *c1), *c1);
      if (f.fd >= 0) fs_.close(f.fd);
      if (f.kind != Found::Kind::live && f.kind != Found::Kind::stale) continue;
      // A run under way says more than an older record of the capcode.
      auto it = all.find(*c1);
      if (it == all.end() || f.r.state == CapcodeState::reserved) all[*c1] = f.r;
    }
  }
  std::vector<RegisteredCapcode> out;
  for (auto& [c1, r] : all)
    if (!batch || r.claim.batch == *batch) out.push_back(std::move(r));
  return out;
}

}  // namespace qm
