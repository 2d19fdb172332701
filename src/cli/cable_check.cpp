// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/cable_check.h"

#include "link/pager_transaction.h"
#include "link/port_message.h"
#include "platform/cradle/cradle_cable.h"

namespace qm {

namespace {

using cable::Level;

struct Step {
  uint8_t lines;  // the data register, as the printer port would hold it
  const char* say;
};

// The station keeps D2-D4 set in every value; each step moves one group.
constexpr uint8_t kRest = cable::kFixedBits;
constexpr Step kSteps[] = {
    {kRest | 0x01, "DB25 pin 2 (D0, the clock) high: about 5 V (3.3 V on an FT232H) to pin 18-25"},
    {kRest, "DB25 pin 2 (D0, the clock) low: about 0 V"},
    {kRest | 0x02, "DB25 pin 3 (D1, data out) high: about 5 V (3.3 V on an FT232H)"},
    {kRest, "DB25 pin 3 (D1, data out) low: about 0 V"},
    {kRest, "DB25 pins 4, 5, 6 (D2-D4) high: about 5 V (3.3 V on an FT232H)"},
    {0x00, "DB25 pins 4, 5, 6 (D2-D4) low: about 0 V"},
    {kRest | cable::kReadModeBits, "DB25 pins 7, 8, 9 (D5-D7) high: about 5 V (3.3 V on an FT232H)"},
    {kRest, "DB25 pins 7, 8, 9 (D5-D7) low: about 0 V"},
};

std::string seconds(std::chrono::milliseconds hold) {
  auto s = hold.count() / 1000;
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

struct Readings {
  Level released = Level::high;  // with data out let go
  Level pulled = Level::low;     // with data out pulled low
};

// Each level in turn on the claimed port, then the data line read back.
Readings step_through(CradlePort& port, Platform& host, std::chrono::milliseconds hold,
                      const std::function<void(const std::string&)>& say) {
  say("Checking the cable on " + port.device() + "; the cradle must be empty. Each level stands for " +
      seconds(hold) + ".");
  for (const Step& s : kSteps) {
    port.set_lines(s.lines);
    port.flush(host);
    say(s.say);
    host.delay(static_cast<unsigned>(hold.count()));
  }
  // The data line read back through DB25 pin 15 (status bit 3), with the
  // station letting it go and then pulling it low.
  auto read_back = [&](Level data_out) {
    port.set_lines(cable::write_value(Level::low, data_out));
    port.hold(1, host);
    uint8_t status = 0;
    port.sample(status);
    port.flush(host);
    return cable::level(cable::kDataIn, status);
  };
  Readings got{read_back(Level::high), read_back(Level::low)};
  port.set_lines(cable::write_value(Level::high, Level::high));  // the bus at rest
  port.flush(host);
  return got;
}

}  // namespace

CableCheck check_cable(CradlePort& port, Platform& host, std::chrono::milliseconds hold,
                       const std::function<void(const std::string&)>& say) {
  CableCheck out;
  Readings got;
  std::optional<PortError> fault;
  {
    PortClaim claim(port);
    if (claim.refused()) {
      out.trouble = port_trouble_line(*claim.refused());
      return out;
    }
    got = step_through(port, host, hold, say);
    fault = port.fault();
  }
  if (fault) {
    out.trouble = port_trouble_line(*fault);
    return out;
  }
  const Level released = got.released;
  const Level pulled = got.pulled;
  auto word = [](Level l) { return l == Level::high ? "high" : "low"; };
  say(std::string("data line (DB25 pin 15, status bit 3) with data out let go: ") + word(released) +
      (released == Level::high ? " (right)" : " (wrong: it should read high)"));
  say(std::string("data line (DB25 pin 15, status bit 3) with data out pulled low: ") + word(pulled) +
      (pulled == Level::low ? " (right)" : " (wrong: it should read low)"));
  out.right = released == Level::high && pulled == Level::low;
  if (out.right) {
    say("the data line follows data out: the cable is right");
  } else if (released == Level::low && pulled == Level::low) {
    say("the data line is held low: a pager in the cradle, or pin 15 shorted to ground; take the pager out and "
        "check pin 15's wire");
  } else if (released == Level::high && pulled == Level::high) {
    say("the data line does not follow data out: check DB25 pin 3 (D1) to the cradle and pin 15 back from it");
  } else {
    say("the data line reads the other way round: an inverter missing or one too many between pin 3 and pin 15");
  }
  return out;
}

}  // namespace qm
