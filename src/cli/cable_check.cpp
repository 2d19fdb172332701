// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/cable_check.h"

#include "link/pager_transaction.h"
#include "link/port_message.h"
#include "platform/cradle/cradle_cable.h"
#include "production/presence_probe.h"

namespace qm {

namespace {

using cable::Level;

struct Step {
  uint8_t lines;  // the data register, as the printer port would hold it
  const char* pins;
  bool high;
};

// The station keeps D2-D4 set in every value; each step moves one group.
constexpr uint8_t kRest = cable::kFixedBits;
constexpr Step kSteps[] = {
    {kRest | 0x01, "DB25 pin 2 (D0, the clock)", true},
    {kRest, "DB25 pin 2 (D0, the clock)", false},
    {kRest | 0x02, "DB25 pin 3 (D1, data out)", true},
    {kRest, "DB25 pin 3 (D1, data out)", false},
    {kRest, "DB25 pins 4, 5, 6 (D2-D4)", true},
    {0x00, "DB25 pins 4, 5, 6 (D2-D4)", false},
    {kRest | cable::kReadModeBits, "DB25 pins 7, 8, 9 (D5-D7)", true},
    {kRest, "DB25 pins 7, 8, 9 (D5-D7)", false},
};

std::string seconds(std::chrono::milliseconds hold) {
  // Whole seconds, rounded down: 2500 ms gives "2 seconds" and 999 ms gives "0 seconds".
  auto s = hold.count() / 1000;
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

struct Readings {
  Level released = Level::high;  // with data out let go
  Level pulled = Level::low;     // with data out pulled low
  bool pager = false;            // a pager answered its address
};

// Each level in turn on the claimed port, then the data line read back.
// Nothing when a key ended the check (the input ended).
std::optional<Readings> step_through(CradlePort& port, Platform& host, const CableSteps& steps,
                                     const std::function<void(const std::string&)>& say) {
  say("Checking the cable on " + port.device() + "; the cradle must be empty. " +
      (steps.next ? std::string("Press ENTER for each next level.") : "Each level stands for " + seconds(steps.hold) + "."));
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& s = kSteps[i];
    port.set_lines(s.lines);
    port.flush(host);
    std::string level = s.high ? "high: " + port.high_level() : std::string("low: about 0 V");
    say(std::string(s.pins) + " " + level + (i == 0 ? " to pin 18-25" : ""));
    if (!steps.next)
      host.delay(static_cast<unsigned>(steps.hold.count()));
    else if (!steps.next())
      return std::nullopt;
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
  Readings got{read_back(Level::high), read_back(Level::low), false};
  port.set_lines(cable::write_value(Level::high, Level::high));  // the bus at rest
  port.flush(host);
  return got;
}

}  // namespace

CableCheck check_cable(CradlePort& port, Platform& host, const CableSteps& steps,
                       const std::function<void(const std::string&)>& say) {
  CableCheck out;
  std::optional<Readings> got;
  std::optional<PortError> fault;
  {
    PortClaim claim(port);
    if (claim.refused()) {
      out.trouble = port_trouble_line(*claim.refused());
      return out;
    }
    got = step_through(port, host, steps, say);
    fault = port.fault();
  }
  if (fault) {
    out.trouble = port_trouble_line(*fault);
    return out;
  }
  if (!got) {
    out.trouble = "the input ended before the last level: the check is not done";
    return out;
  }
  // A pager in the cradle answers for the data line: what it reads then
  // says nothing of the cable.
  Presence present = probe_pager(port, host);
  if (present.error) {
    out.trouble = port_trouble_line(*present.error);
    return out;
  }
  const Level released = got->released;
  const Level pulled = got->pulled;
  auto word = [](Level l) { return l == Level::high ? "high" : "low"; };
  say(std::string("data line (DB25 pin 15, status bit 3) with data out let go: ") + word(released) +
      (released == Level::high ? " (right)" : " (wrong: it should read high)"));
  say(std::string("data line (DB25 pin 15, status bit 3) with data out pulled low: ") + word(pulled) +
      (pulled == Level::low ? " (right)" : " (wrong: it should read low)"));
  out.right = released == Level::high && pulled == Level::low && !present.pager;
  if (present.pager) {
    say("a pager answers in the cradle: take it out and check again");
  } else if (out.right) {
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
