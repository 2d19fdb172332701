// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/rig.h"

namespace qm::test {

// Lets tests run station code to a stop and read back what it did. An exit becomes a StationExit
// thrown out of the station, which run() catches and turns into a status; the sound readers
// convert recorded clock times to fractional milliseconds.
Rig::Rig() {
  pf.on_exit = [](int status) { throw StationExit{status}; };
}

int Rig::run(const std::function<void()>& f) {
  try {
    f();
  } catch (const KeysExhausted&) {
    return -1;
  } catch (const StationExit& e) {
    return e.status;
  }
  // A plain return gives -1 too, so the result alone does not tell it from a used-up key script.
  return -1;
}

bool Rig::attr_run(int x, int y, int len, uint8_t a) const {
  for (int i = 0; i < len; ++i)
    if (attr(x + i, y) != a) return false;
  return true;
}

std::vector<std::pair<double, unsigned>> Rig::tones() const {
  std::vector<std::pair<double, unsigned>> out;
  for (const Tone& t : speaker.events())
    out.emplace_back(std::chrono::duration<double, std::milli>(t.at).count(), t.hz);
  return out;
}

std::vector<double> Rig::bell_ms() const {
  std::vector<double> out;
  for (auto t : display.bells) out.push_back(std::chrono::duration<double, std::milli>(t).count());
  return out;
}

}  // namespace qm::test
