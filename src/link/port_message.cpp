#include "link/port_message.h"

#include <string>
#include <string_view>

#include "ui/get.h"
#include "ui/message_area.h"

namespace qm {

namespace {

constexpr uint8_t kFailure = 0x04;  // red on black, like every failed result
constexpr int kTextColumn = 13;     // left of the results' column 25: device paths are long

std::string fitted(std::string_view text) {
  constexpr size_t room = kMessageWidth - (kTextColumn - kMessageColumn);
  return std::string(text.substr(0, room));
}

void show(Platform& pf, std::string_view title, std::string_view reason) {
  err_sound(pf);
  pf.textattr(kFailure);
  message_line(pf, 18, fitted(title), kTextColumn);
  message_line(pf, 19, fitted(reason), kTextColumn);
  message_line(pf, 20, "Press any  key  to continue ...", 25);
  message_line(pf, 21, "");
  message_line(pf, 22, "");
  pf.getch();
}

}  // namespace

void report_no_port(Platform& pf) {
  show(pf, "No printer port for the pager cradle  !", "the station has no first printer port");
}

void report_port_unusable(Platform& pf, const PortError& e) {
  show(pf, "Cannot use printer port " + e.device + "  !", e.reason);
}

void report_port_failed(Platform& pf, const PortError& e) {
  show(pf, "Printer port " + e.device + " failed during transfer  !", e.reason);
}

}  // namespace qm
