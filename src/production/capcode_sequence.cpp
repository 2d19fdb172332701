// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/capcode_sequence.h"

#include <algorithm>
#include <optional>

#include "image/fields.h"
#include "link/capcode_step.h"
#include "production/headless_platform.h"
#include "station/station.h"

namespace qm {

namespace {

// Delays return at once and the time stands still, so stepping costs no waiting.
class NoClock : public Clock {
 public:
  void delay(unsigned) override {}
  std::chrono::nanoseconds now() const override { return {}; }
};

// A file system for the stepper's platform: it is never called.
class Unused : public FileSystem {
 public:
  int open(const std::string&, OpenFor) override { return -1; }
  int create_temp(const std::string&, std::string&) override { return -1; }
  int close(int) override { return -1; }
  int stat(const std::string&, FileInfo&) override { return -1; }
  int fstat(int, FileInfo&) override { return -1; }
  bool may_write(const std::string&) override { return false; }
  uint32_t user() override { return 0; }
  uint32_t new_file_mode() override { return 0; }
  long read(int, std::span<uint8_t>) override { return -1; }
  long read_at(int, uint64_t, std::span<uint8_t>) override { return -1; }
  int write_all(int, std::span<const uint8_t>) override { return -1; }
  int append(int, std::span<const uint8_t>) override { return -1; }
  int truncate(int, uint64_t) override { return -1; }
  int sync(int) override { return -1; }
  int set_owner(int, uint32_t, uint32_t) override { return -1; }
  int set_mode(int, uint32_t) override { return -1; }
  int lock(int) override { return -1; }
  int lock_wait(int) override { return -1; }
  int rename(const std::string&, const std::string&) override { return -1; }
  int rename_new(const std::string&, const std::string&) override { return -1; }
  int remove(const std::string&) override { return -1; }
  int sync_folder_of(const std::string&) override { return -1; }
  std::string resolve(const std::string& p) override { return p; }
  std::string absolute(const std::string& p) override { return p; }
};
}  // namespace

// The station's own stepping, on a station nobody sees.
struct CapcodeSequence::Stepper {
  // The members are built in the order they are declared: host keeps references to clock and
  // files, and st is built on host.pf. Moving st or host up would hand out members not yet built.
  Stepper() : host(clock, files), st(host.pf) {}
  NoClock clock;
  Unused files;
  HeadlessPlatform host;
  Station st;
  size_t index = 0;
};


CapcodeSequence::CapcodeSequence(const WorkingBlock& block, bool step1, bool step2)
    : block_(block), step1_(step1), step2_(step2), stepper_(std::make_unique<Stepper>()) {
  // The stepper works on its own copy of the block; block_ stays as configured and is what
  // block_for starts from.
  stepper_->st.block = block;
  stepper_->st.flagc = step1 ? Increase::on : Increase::off;
  stepper_->st.flagm = step2 ? Increase::on : Increase::off;
}

CapcodeSequence::~CapcodeSequence() = default;

// Reads the pair out of the stepper's image. m1 is the counter as it stands before the step away
// from this pair, so a station given the pair can be set to the same state.
CapcodePair CapcodeSequence::current() const {
  const Station& st = stepper_->st;
  ConstBytes img = std::span(st.block).first<kImageBytes>();
  return {capcode(img, 1), capcode(img, 2), st.m1, stepper_->index};
}

// Capcode 1 goes before capcode 2. The index grows even when neither steps, so each pair taken
// from the stepper has its own number although the capcodes repeat.
void CapcodeSequence::step() {
  Station& st = stepper_->st;
  st.pf.gotoxy(1, 1);  // the steps print their value; nobody reads it
  if (st.flagc == Increase::on) advance_capcode1(st);
  if (st.flagm == Increase::on) advance_capcode2(st);
  ++stepper_->index;
}

CapcodePair CapcodeSequence::peek() const { return given_back_.empty() ? current() : given_back_.front(); }

// Returned pairs go first and do not move the stepper. With pairs 0 and 1 taken and 0 given back,
// the next calls yield 0 and then 2.
CapcodePair CapcodeSequence::take() {
  if (!given_back_.empty()) {
    CapcodePair p = given_back_.front();
    given_back_.pop_front();
    return p;
  }
  CapcodePair p = current();
  step();
  return p;
}

void CapcodeSequence::give_back(const CapcodePair& pair) {
  // In the order they were first given, so the sequence's order holds.
  auto at = std::find_if(given_back_.begin(), given_back_.end(),
                         [&](const CapcodePair& p) { return p.index > pair.index; });
  // With 1 and 4 waiting, giving back 3 puts it before the 4. When no waiting index is larger,
  // find_if yields the end and the pair is appended.
  given_back_.insert(at, pair);
}

// Only the two capcodes are put into the copy. The pair's m1 is not part of the block, and the
// caller has to set it on its station.
WorkingBlock CapcodeSequence::block_for(const CapcodePair& pair) const {
  WorkingBlock b = block_;
  auto img = std::span(b).first<kImageBytes>();
  set_capcode(img, 1, pair.capcode1);
  set_capcode(img, 2, pair.capcode2);
  return b;
}

// Looks ahead with a second stepper and moves the real one only after a match, so a false return
// leaves the sequence where it was. The search starts at the stepper's current pair; pairs waiting
// in given_back_ are neither looked at nor removed.
bool CapcodeSequence::skip_past(std::vector<std::pair<uint32_t, uint32_t>> pairs, size_t limit) {
  std::optional<size_t> last;
  {
    Stepper probe;
    // The probe needs the block, both flags and m1: with any of them left out it could walk
    // another sequence than step will.
    probe.st.block = stepper_->st.block;
    probe.st.flagc = stepper_->st.flagc;
    probe.st.flagm = stepper_->st.flagm;
    probe.st.m1 = stepper_->st.m1;
    for (size_t i = 0; i < limit && !pairs.empty(); ++i) {
      ConstBytes img = std::span(probe.st.block).first<kImageBytes>();
      auto found = std::find(pairs.begin(), pairs.end(), std::make_pair(capcode(img, 1), capcode(img, 2)));
      if (found != pairs.end()) {
        // Each match uses up one entry, so a pair listed twice has to turn up twice in the
        // sequence. When the list is empty the search ends before limit.
        pairs.erase(found);
        last = i;
      }
      if (!step1_ && !step2_) break;  // one pair for ever
      probe.st.pf.gotoxy(1, 1);
      if (probe.st.flagc == Increase::on) advance_capcode1(probe.st);
      if (probe.st.flagm == Increase::on) advance_capcode2(probe.st);
    }
  }
  if (!last) return false;
  // The matched pair itself is passed too: with the furthest match at i = 2, three steps are made
  // and the pair after it is next.
  for (size_t i = 0; i <= *last; ++i) step();
  return true;
}

}  // namespace qm
