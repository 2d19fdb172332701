// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A production run: one sequence of capcodes for several cradles, each
// cradle in a thread of its own waiting for a pager, reserving its capcode 1,
// programming it with the same row writes as SPACE, reading it back,
// recording it, settling the reservation and waiting until it is taken
// out. The sequence, the registry and the totals are shared under one
// lock; each cradle's holds are timed on its own clock.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "image/agent_bytes.h"
#include "image/block.h"
#include "platform/cradle_port.h"
#include "platform/platform.h"
#include "production/capcode_ranges.h"
#include "production/capcode_sequence.h"
#include "registry/reservation_registry.h"
#include "station/link_observer.h"
#include "station/station.h"

namespace qm {

struct CradleEvent {
  enum class Kind {
    waiting,       // for a pager
    writing,       // row of 8 under way
    reading_back,  // row of 8 under way
    complete,
    failed,        // why says why; the pair goes to the next pager where nothing was written
    taken_out,
    refused,       // a capcode 1 taken or not allocated, or the registry unusable: nothing written
    port_trouble,  // the cradle cannot go on
    ended,         // this cradle takes no more pagers
  };
  size_t cradle = 0;  // 0 up, in the order given
  std::string port;
  Kind kind = Kind::waiting;
  int row = 0;
  std::optional<CapcodePair> pair;
  std::string why;
  std::string advice;  // what to do about a failure or the port's trouble
  std::optional<CapcodePair> next;  // the pair the next pager will get, as the event is told
};

class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // From the cradles' threads, one at a time.
  virtual void event(const CradleEvent& e) = 0;
};

// One cradle: its port and the platform its bus paces on (a clock of its
// own), and the observer that records its runs (the log), if any.
struct ProductionCradle {
  CradlePort* port = nullptr;
  Platform* host = nullptr;
  LinkObserver* log = nullptr;
  std::function<bool()> records_wait;  // the log could not take a record: no more pagers
};

struct RunSettings {
  AgentFile agent{};
  std::optional<long> count;  // complete pagers after which the run ends
  bool once = false;          // each cradle's pager once
  bool allow_repeat = false;  // no registry check
  bool reprogram = false;     // a pager that comes back with its capcode 1 gets the next pair all the same
  bool resume = false;        // --continue: a pair another desk of the batch took is skipped
  std::string batch;
  std::string desk;
  CapcodeRanges ranges;
  std::chrono::milliseconds probe_interval{250};
  // The longest a cradle waits for a pager (--once --wait); none: no limit.
  std::optional<std::chrono::milliseconds> pager_wait;
  // A port that gives out is tried again each second for this long.
  std::chrono::milliseconds port_retry{std::chrono::minutes(5)};
};

struct RunTotals {
  long complete = 0;
  long failed = 0;
  bool port_trouble = false;
  std::optional<std::string> refused;  // the registry's refusal that stopped the run
  std::optional<std::string> used_up;  // the allocation's end, where the run stopped at it
  bool records_wait = false;           // a log could not take a record: the run stopped
  std::vector<std::string> unreachable;  // why cradles stopped: the registry could not be used
  std::vector<std::string> no_pager;   // the ports of cradles that had no pager within pager_wait
};

// Complete pagers per hour over a run that took elapsed; 0 before any time
// has passed.
double pagers_per_hour(long complete, std::chrono::nanoseconds elapsed);

class ProductionRun {
 public:
  // stop_asked: a signal came; the cradles finish what is under way. registry
  // may be null (no log, no registry).
  ProductionRun(RunSettings settings, CapcodeSequence& sequence, ReservationRegistry* registry, RunEvents& events,
                std::function<bool()> stop_asked);

  // Runs every cradle until the run ends; returns the totals.
  RunTotals run(const std::vector<ProductionCradle>& cradles);

  // Why the pair the next pager would get cannot be written, if it cannot
  // (checked before any pager is waited for, by reserving it and letting
  // it go). unreachable: the registry cannot be used at all.
  struct Refusal {
    std::string why;
    bool unreachable = false;
    std::optional<RegisteredCapcode> holder;  // who has it, where known
  };
  std::optional<Refusal> refusal_of_next(const std::string& port);

 private:
  // An event of the cradle's: its kind, the pair, why, the row, what to do.
  struct Tell {
    std::function<void(CradleEvent)> tell;
    void operator()(CradleEvent::Kind k, std::optional<CapcodePair> pair, std::string why, int row,
                    std::string advice = {}) const;
  };
  void run_cradle(size_t index, const ProductionCradle& c);
  // The pager in the cradle (or its absence), or the cradle's end (false,
  // with why in ended_why when it is its own).
  bool wait_for(const ProductionCradle& c, bool want_pager, const Tell& event, std::string& ended_why);
  // Programs the pager with pair; a pair not complete goes back on every
  // path. A port that failed is tried again at the cradle's next pager.
  void program_pair(Station& st, const ProductionCradle& c, const CapcodePair& pair, const Tell& event);
  void port_gave_out();
  // Why the pager in the cradle gets no pair: it carries this agent's code
  // and a capcode 1 this run or the registry gave out (taken out and put
  // back in). Empty: program it.
  std::string came_back(const ProductionCradle& c);
  enum class Take { pair, not_now, end };
  bool over();
  bool over_locked() const;
  Take take(CapcodePair& pair, std::string& refusal, const std::string& port);
  // Outside the allocation: why, and whether the run stops there as used up.
  std::optional<std::string> outside(const CapcodePair& pair, bool& used_up) const;
  CapcodeClaim claim_of(const CapcodePair& pair, const std::string& port) const;
  // The reservation settled as the pager's outcome says; the pair goes back
  // to the sequence only where nothing was written.
  void finish(const CapcodePair& pair, LinkResult result);
  void tell(CradleEvent e);

  RunSettings settings_;
  CapcodeSequence& sequence_;
  ReservationRegistry* registry_;
  RunEvents& events_;
  std::function<bool()> stop_asked_;

  std::mutex lock_;
  std::mutex events_lock_;
  RunTotals totals_;
  long in_flight_ = 0;
  bool stopped_ = false;  // the registry refused a pair
  std::map<uint32_t, std::string> given_here_;  // capcodes 1 this run gave, and when (without a registry's word)
};

}  // namespace qm
