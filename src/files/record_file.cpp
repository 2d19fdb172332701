// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/record_file.h"

#include <algorithm>
#include <array>
#include <span>

#include "files/file_head.h"
#include "platform/error_text.h"

namespace qm {

namespace {

// More than any header this station writes.
constexpr size_t kHeaderRoom = 4096;

std::span<const uint8_t> bytes_of(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

std::optional<std::string_view> first_line_of(std::string_view text) {
  size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::string> AppendFile::append_one(const std::string& path, std::string_view header,
                                                  std::string_view record) {
  std::string own_line(first_line_of(header).value_or(header));
  return append(path, header, [&](std::string_view first_line) -> std::optional<std::vector<std::string>> {
           if (first_line != own_line) return std::nullopt;
           return std::vector<std::string>{std::string(record)};
         })
      .failure;
}

Appended RecordFile::append(const std::string& path, std::string_view header, const RecordsFor& records) {
  int fd = fs_.open(path, OpenFor::logging);
  if (fd < 0) return {0, error_text(fd)};
  Appended done;
  if (int r = fs_.lock_wait(fd); r < 0)
    done.failure = error_text(r);
  else
    done = append_locked(fd, header, records);
  // Closing lets go of the lock; the records are synced already.
  fs_.close(fd);
  return done;
}

Appended RecordFile::append_locked(int fd, std::string_view header, const RecordsFor& records) {
  FileInfo info;
  if (int r = fs_.fstat(fd, info); r < 0) return {0, error_text(r)};
  if (!info.regular) return {0, std::string(kNotRegularFile)};

  uint64_t end = info.size;
  std::string lead;  // written before the first record
  std::optional<std::string_view> first_line;
  std::array<uint8_t, kHeaderRoom> head{};
  if (end == 0) {
    lead = header;
    first_line = first_line_of(header).value_or(header);
  } else {
    long n = fs_.read_at(fd, 0, head);
    if (n < 0) return {0, error_text(static_cast<int>(n))};
    first_line = first_line_of(std::string_view(reinterpret_cast<const char*>(head.data()), static_cast<size_t>(n)));
    // A tail left by a write that could not be cut back must not take the
    // next record into its row.
    uint8_t last = 0;
    if (long r = fs_.read_at(fd, end - 1, std::span(&last, 1)); r < 0) return {0, error_text(static_cast<int>(r))};
    if (last != '\n') {
      // Torn inside a quoted field, it would take every later record into
      // that field: the quote is closed first. Quotes open and close in
      // pairs (a doubled one is two), so an odd count leaves one open.
      size_t quotes = 0;
      std::array<uint8_t, 1 << 16> chunk{};
      for (uint64_t at = 0; at < end;) {
        long got = fs_.read_at(fd, at, std::span(chunk).first(static_cast<size_t>(std::min<uint64_t>(end - at, chunk.size()))));
        if (got < 0) return {0, error_text(static_cast<int>(got))};
        if (got == 0) break;
        quotes += static_cast<size_t>(std::count(chunk.begin(), chunk.begin() + got, '"'));
        at += static_cast<uint64_t>(got);
      }
      lead = quotes % 2 ? "\"\r\n" : "\r\n";
    }
  }
  std::optional<std::vector<std::string>> texts;
  if (first_line) texts = records(*first_line);
  if (!texts) return {0, "not a " + kind_};

  Appended done;
  for (const std::string& text : *texts) {
    std::string bytes = lead + text;
    if (int r = fs_.append(fd, bytes_of(bytes)); r < 0) {
      fs_.truncate(fd, end);  // whole or not at all
      done.failure = error_text(r);
      break;
    }
    end += bytes.size();
    lead.clear();
    ++done.records;
  }
  return done;
}

}  // namespace qm
