// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The cradle's two bus lines as a device on the bus sees them move, from the
// station's data-register writes: clock edges, starts and stops, and the
// clock pulses of each byte. The simulated pager answers through it and the
// bus trace names what it shows; each gathers the bytes its own way, and
// image/register_decoder.h says what they mean to the pager.

#include <cstdint>

namespace qm::cable {

// Told what the lines do, in the order they do it. While it is told, the
// decoder still shows the lines and the frame as they were before.
class LineListener {
 public:
  // The data line as it is when the station's side stands at station_high:
  // a device may be holding it low.
  virtual bool data_line_high(bool station_high) const { return station_high; }
  virtual void on_start() {}  // the data line fell with the clock high; repeated inside a frame
  virtual void on_stop() {}   // the data line rose with the clock high
  virtual void on_clock_rose() {}  // bits() counts this pulse already
  virtual void on_clock_fell() {}  // bits() still counts the pulse that ended

 protected:
  ~LineListener() = default;
};

class LineDecoder {
 public:
  // One write may move both lines. Read it the way a device sees a careful
  // master: data set up before a rising clock, changed after a falling one.
  void wrote(uint8_t value, LineListener& listener);
  // The lines move with nothing on the bus to see it.
  void follow(uint8_t value);
  // Whatever frame was under way is gone: a device left the bus or came back.
  void leave_frame();

  bool clock_high() const { return clock_high_; }
  bool station_data_high() const { return data_high_; }  // the station's side of the data line
  bool in_frame() const { return in_frame_; }             // after a start, before a stop
  // Clock pulses in the current byte, 0..9: eight bits, then the acknowledge.
  int bits() const { return bits_; }

 private:
  // A transaction starts on a free bus: both lines high.
  bool clock_high_ = true;
  bool data_high_ = true;
  bool in_frame_ = false;
  int bits_ = 0;
};

}  // namespace qm::cable
