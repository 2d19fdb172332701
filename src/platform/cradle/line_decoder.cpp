// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/line_decoder.h"

#include "platform/cradle/cradle_cable.h"

namespace qm::cable {

namespace {

// Turns each register write into line events by comparing it with the levels kept from the write
// before. When one write moves both lines, a falling clock is handled before the data change and a
// rising clock after it, so neither makes a start or stop.
bool high(Line line, uint8_t reg) { return level(line, reg) == Level::high; }

}  // namespace

void LineDecoder::wrote(uint8_t value, LineListener& listener) {
  bool clock_high = high(kClock, value);
  bool data_high = high(kDataOut, value);
  bool rising = clock_high && !clock_high_;
  if (!clock_high && clock_high_) {
    clock_high_ = false;
    listener.on_clock_fell();
    if (bits_ == 9) bits_ = 0;  // the acknowledge ends the byte
  }
  bool before = listener.data_line_high(data_high_);
  bool after = listener.data_line_high(data_high);
  data_high_ = data_high;
  // From 0x1C, both lines high, 0x1E drops data alone: a start, unless a device already held the
  // line low.
  if (before != after && clock_high_) {
    if (after)
      listener.on_stop();
    else
      listener.on_start();
    in_frame_ = !after;
    bits_ = 0;
  }
  if (rising) {
    clock_high_ = true;
    if (in_frame_) ++bits_;
    listener.on_clock_rose();
  }
}

void LineDecoder::follow(uint8_t value) {
  clock_high_ = high(kClock, value);
  data_high_ = high(kDataOut, value);
}

void LineDecoder::leave_frame() {
  in_frame_ = false;
  bits_ = 0;
}

}  // namespace qm::cable
