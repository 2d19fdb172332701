#include "link/port_message.h"

#include <string>
#include <string_view>

#include "link/message_rows.h"
#include "ui/get.h"
#include "ui/message_area.h"

namespace qm {

namespace {

constexpr int kTextColumn = 13;     // left of the results' column 25: reasons are long

constexpr size_t kRoom = kMessageWidth - (kTextColumn - kMessageColumn);

std::string fitted(std::string_view text) { return std::string(text.substr(0, kRoom)); }

// A long path keeps its end, which names the device.
std::string fitted_device(std::string_view device) {
  if (device.size() <= kRoom) return std::string(device);
  return "..." + std::string(device.substr(device.size() - (kRoom - 3)));
}

void show(Platform& pf, std::string_view title, std::string_view device, std::string_view reason) {
  err_sound(pf);
  pf.textattr(colour::kFailure);  // red, like every failed result
  message_line(pf, 18, fitted(title), kTextColumn);
  message_line(pf, 19, fitted_device(device), kTextColumn);
  message_line(pf, 20, fitted(reason), kTextColumn);
  message_line(pf, 21, "");
  message_line(pf, 22, kPressAnyKey, kResultColumn);
  pf.getch();
}

}  // namespace

void report_no_port(Platform& pf) {
  show(pf, "No printer port for the pager cradle  !", "", "the station has no first printer port");
}

void report_port_unusable(Platform& pf, const PortError& e) {
  show(pf, "Cannot use the printer port  !", e.device, e.reason);
}

void report_port_failed(Platform& pf, const PortError& e) {
  show(pf, "The printer port failed during transfer  !", e.device, e.reason);
}

void report_trouble(Platform& pf, std::string_view title, std::string_view subject, std::string_view reason) {
  show(pf, title, subject, reason);
}

}  // namespace qm
