// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/run_marker.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_head.h"
#include "platform/error_text.h"

namespace qm {

namespace {

// The names the markers had when there could be no more than these; a
// folder that cannot be listed is looked through them.
constexpr int kOldMarkers = 16;
// A marker's first line: a file of that name without it (a pager file, a
// trace, a saved configuration, a link to the log) is someone else's.
constexpr std::string_view kSignature = "qmprog programming run marker\r\n";
// More than any marker holds; what a file of that name has beyond it is no marker.
constexpr size_t kMarkerRoom = 1 << 20;

std::span<const uint8_t> bytes_of(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

std::string RunMarkers::name_of(const std::string& log_path, int n) {
  std::string name = log_path + ".running";
  return n == 1 ? name : name + "." + std::to_string(n);
}

RunMarkers::~RunMarkers() {
  // Still held: their runs' records were never written, so they stay for
  // the next start to find.
  for (const Held& h : held_) fs_.close(h.fd);
}

std::optional<std::string> RunMarkers::mark(const std::string& text, std::string& failure) {
  std::string temp;
  int fd = fs_.create_temp(name_of(log_path_, 1), temp);
  if (fd < 0) {
    failure = error_text(fd);
    return std::nullopt;
  }
  auto give_up = [&](int rc) -> std::optional<std::string> {
    failure = error_text(rc);
    fs_.remove(temp);
    fs_.close(fd);
    return std::nullopt;
  };
  std::string marked = std::string(kSignature) + text;
  if (int r = fs_.write_all(fd, bytes_of(marked)); r < 0) return give_up(r);
  if (int r = fs_.sync(fd); r < 0) return give_up(r);
  if (int r = fs_.lock(fd); r < 0) return give_up(r);
  // The first free number: the first sixteen are the names markers always
  // had, so a station of before finds those, and there is no last one.
  for (int n = 1;; ++n) {
    std::string name = name_of(log_path_, n);
    int r = fs_.rename_new(temp, name);
    if (r == -EEXIST) continue;
    if (r < 0) return give_up(r);
    fs_.sync_folder_of(name);  // a marker must outlive the power
    held_.push_back({name, fd});
    return name;
  }
}

std::optional<std::string> RunMarkers::add(const std::string& name, const std::string& text) {
  for (const Held& h : held_) {
    if (h.name != name) continue;
    if (int r = fs_.write_all(h.fd, bytes_of(text)); r < 0) return error_text(r);
    if (int r = fs_.sync(h.fd); r < 0) return error_text(r);
    return std::nullopt;
  }
  return std::nullopt;
}

bool RunMarkers::is_marker_name(const std::string& log_path, const std::string& path) {
  const std::string first = name_of(log_path, 1);
  if (path == first) return true;
  if (!path.starts_with(first + ".")) return false;
  std::string_view n = std::string_view(path).substr(first.size() + 1);
  return !n.empty() && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> RunMarkers::names_in_folder() {
  std::vector<std::string> names;
  std::vector<std::string> listed;
  std::string folder = folder_of(log_path_);
  if (fs_.list_folder(folder, listed) < 0) {
    for (int n = 1; n <= kOldMarkers; ++n) names.push_back(name_of(log_path_, n));
    return names;
  }
  // The folder as the log's path gives it, so the names are as name_of() makes them.
  size_t slash = log_path_.rfind('/');
  std::string prefix = slash == std::string::npos ? "" : log_path_.substr(0, slash + 1);
  std::string base = name_of(log_path_, 1).substr(prefix.size());
  std::vector<std::pair<unsigned long, std::string>> numbered;
  for (const std::string& name : listed) {
    if (!name.starts_with(base)) continue;
    std::string_view rest = std::string_view(name).substr(base.size());
    unsigned long n = 1;
    if (!rest.empty()) {
      // ".N", N from 2 in decimal, as name_of() writes it.
      if (rest.size() < 2 || rest[0] != '.' || rest[1] == '0') continue;
      auto [end, ec] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), n);
      if (ec != std::errc() || end != rest.data() + rest.size() || n < 2) continue;
    }
    numbered.emplace_back(n, prefix + name);
  }
  std::sort(numbered.begin(), numbered.end());
  for (auto& [n, name] : numbered) names.push_back(std::move(name));
  return names;
}

void RunMarkers::remove(const std::string& name) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->name != name) continue;
    // Removed while still locked, so no other station takes it for a leftover.
    fs_.remove(name);
    fs_.close(it->fd);
    held_.erase(it);
    return;
  }
}

std::vector<RunMarkers::Leftover> RunMarkers::take_leftovers() {
  std::vector<Leftover> found;
  for (const std::string& name : names_in_folder()) {
    int fd = fs_.open(name, OpenFor::reading);
    if (fd < 0) continue;
    // Read before it is locked: a file that is not a marker is never
    // locked (a link to the log would then hold the log's own lock).
    FileInfo info;
    if (fs_.fstat(fd, info) < 0 || !info.regular || info.links != 1 || info.size > kMarkerRoom) {
      fs_.close(fd);
      continue;
    }
    std::string text;
    std::vector<uint8_t> buf(static_cast<size_t>(info.size) + 1);
    long got = fs_.read_at(fd, 0, buf);
    if (got > 0) text.assign(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(got));
    // Locked: its station runs. Unlinked meanwhile: its station has just
    // removed it.
    if (!text.starts_with(kSignature) || fs_.lock(fd) < 0 || fs_.fstat(fd, info) < 0 || info.links == 0) {
      fs_.close(fd);
      continue;
    }
    // Read again under the lock: its station may have added to it meanwhile.
    buf.assign(static_cast<size_t>(info.size) + 1, 0);
    got = fs_.read_at(fd, 0, buf);
    text = got > 0 ? std::string(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(got)) : "";
    if (!text.starts_with(kSignature)) {
      fs_.close(fd);
      continue;
    }
    text.erase(0, kSignature.size());
    held_.push_back({name, fd});
    found.push_back({name, text});
  }
  return found;
}

}  // namespace qm
