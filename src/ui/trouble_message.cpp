// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/trouble_message.h"

#include <string>
#include <string_view>
#include <utility>

#include "ui/toolkit/attributes.h"
#include "ui/toolkit/beeps.h"
#include "ui/toolkit/message_area.h"

namespace qm {

namespace {

constexpr int kTextColumn = 13;     // left of the results' column 25: reasons are long

constexpr size_t kRoom = kMessageWidth - (kTextColumn - kMessageColumn);

std::string fitted(std::string_view text) { return std::string(text.substr(0, kRoom)); }

// A long path keeps its end, which names the device or the file.
std::string fitted_device(std::string_view device) {
  if (device.size() <= kRoom) return std::string(device);
  return "..." + std::string(device.substr(device.size() - (kRoom - 3)));
}

// A reason too long for one row goes on in the next, after a comma where
// one is near the end of the first row, else at a blank.
std::pair<std::string, std::string> reason_rows(std::string_view reason) {
  if (reason.size() <= kRoom) return {std::string(reason), ""};
  size_t cut = reason.rfind(", ", kRoom - 1);
  if (cut != std::string_view::npos && cut > kRoom / 2) ++cut;
  else cut = reason.rfind(' ', kRoom);
  if (cut == std::string_view::npos) return {fitted(reason), ""};
  return {std::string(reason.substr(0, cut)), fitted(reason.substr(cut + 1))};
}

}  // namespace

void report_trouble(Platform& pf, std::string_view title, std::string_view subject, std::string_view reason,
                    std::string_view note) {
  err_sound(pf);
  pf.textattr(colour::kFailure);  // red, like every failed result
  auto [first, second] = reason_rows(reason);
  std::string subject_row = fitted_device(subject);
  // The note on the row the reason leaves free, else in the subject's place.
  if (!note.empty() && second.empty())
    second = fitted(note);
  else if (!note.empty())
    subject_row = fitted(note);
  message_line(pf, 18, fitted(title), kTextColumn);
  message_line(pf, 19, subject_row, kTextColumn);
  message_line(pf, 20, first, kTextColumn);
  message_line(pf, 21, second, kTextColumn);
  message_line(pf, 22, kPressAnyKey, kResultColumn);
  pf.getch();
}

void report_trouble(Platform& pf, const Trouble& t) { report_trouble(pf, t.title, t.subject, t.reason, t.note); }

}  // namespace qm
