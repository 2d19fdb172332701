// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/production_run.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "bus/rows.h"
#include "image/agent_bytes.h"
#include "link/agent_check.h"
#include "link/pager_transaction.h"
#include "link/port_message.h"
#include "production/presence_probe.h"
#include "platform/host/wall_clock.h"
#include "records/log_csv.h"
#include "station/station.h"

namespace qm {

namespace {

using Kind = CradleEvent::Kind;

struct Programmed {
  LinkResult result = LinkResult::complete;
  std::string why;
  std::string advice;
};

constexpr const char* kHalfWritten = "the pager may be half written: program it again";

}  // namespace

double pagers_per_hour(long complete, std::chrono::nanoseconds elapsed) {
  double hours = std::chrono::duration<double, std::ratio<3600>>(elapsed).count();
  return hours > 0 ? static_cast<double>(complete) / hours : 0;
}

ProductionRun::ProductionRun(RunSettings settings, CapcodeSequence& sequence, ReservationRegistry* registry,
                             RunEvents& events, std::function<bool()> stop_asked)
    : settings_(std::move(settings)),
      sequence_(sequence),
      registry_(registry),
      events_(events),
      stop_asked_(std::move(stop_asked)) {}

void ProductionRun::tell(CradleEvent e) {
  std::lock_guard hold(events_lock_);
  {
    // Looked at under the events' lock, so that the last event told has the latest.
    std::lock_guard held(lock_);
    e.next = sequence_.peek();
  }
  events_.event(e);
}

// The caller must hold lock_. stop_asked_ is called under it, so that function must not call back
// into anything here that takes lock_.
bool ProductionRun::over_locked() const {
  if (stopped_ || (stop_asked_ && stop_asked_())) return true;
  return settings_.count && totals_.complete >= *settings_.count;
}

bool ProductionRun::over() {
  std::lock_guard hold(lock_);
  return over_locked();
}

CapcodeClaim ProductionRun::claim_of(const CapcodePair& pair, const std::string& port) const {
  return {pair.capcode1, pair.capcode2, settings_.desk, port, settings_.batch, agent_code(settings_.agent)};
}

std::optional<std::string> ProductionRun::outside(const CapcodePair& pair, bool& used_up) const {
  if (settings_.ranges.contains(pair.capcode1)) return std::nullopt;
  // Stepped past the top (or round to 0): the allocation is used up.
  used_up = pair.index > 0 && (settings_.ranges.past_the_top(pair.capcode1) || pair.capcode1 < kLowestCapcode1);
  return "capcode 1 " + std::to_string(pair.capcode1) + " is outside the allocation " + settings_.ranges.text();
}

std::optional<ProductionRun::Refusal> ProductionRun::refusal_of_next(const std::string& port) {
  std::lock_guard hold(lock_);
  CapcodePair next = sequence_.peek();
  bool used_up = false;
  if (auto why = outside(next, used_up)) return Refusal{*why, false, std::nullopt};
  if (settings_.allow_repeat || !registry_) return std::nullopt;
  Reservation r = registry_->reserve(claim_of(next, port));
  switch (r.outcome) {
    case Reservation::Outcome::reserved: registry_->release(next.capcode1); return std::nullopt;
    case Reservation::Outcome::taken:
      if (settings_.resume && r.holder && r.holder->claim.batch == settings_.batch) return std::nullopt;
      // Taken and let go by desks checking at the same moment: the
      // reservation before the first pager decides.
      if (!r.holder) return std::nullopt;
      return Refusal{r.why, false, r.holder};
    case Reservation::Outcome::unreachable: break;
  }
  return Refusal{r.why, true, std::nullopt};
}

ProductionRun::Take ProductionRun::take(CapcodePair& pair, std::string& refusal, const std::string& port) {
  std::lock_guard hold(lock_);
  if (over_locked()) return Take::end;
  // A pager under way may still fail and leave its pair to this one.
  if (settings_.count && totals_.complete + in_flight_ >= *settings_.count) return Take::not_now;
  constexpr int kUnnamedTries = 20;
  int unnamed = 0;
  for (;;) {
    CapcodePair next = sequence_.peek();
    bool used_up = false;
    if (auto why = outside(next, used_up)) {
      stopped_ = true;
      if (used_up) {
        totals_.used_up = "the allocation " + settings_.ranges.text() + " is used up";
        return Take::end;
      }
      refusal = *why;
      totals_.refused = refusal;
      return Take::end;
    }
    if (!registry_ || settings_.allow_repeat) break;
    Reservation r = registry_->reserve(claim_of(next, port));
    if (r.outcome == Reservation::Outcome::reserved) break;
    // Desks continuing one batch share its sequence: what another of them
    // took is the batch's, and this desk goes on to the next pair.
    if (r.outcome == Reservation::Outcome::taken && settings_.resume && r.holder &&
        r.holder->claim.batch == settings_.batch && (sequence_.step1() || sequence_.step2())) {
      sequence_.take();
      continue;
    }
    // Taken and let go by others at that moment, with no holder left to
    // name: asked again, a few times, before it counts as taken.
    if (r.outcome == Reservation::Outcome::taken && !r.holder && ++unnamed < kUnnamedTries) continue;
    refusal = r.why;
    if (r.outcome == Reservation::Outcome::unreachable) {  // this cradle stops
      if (std::find(totals_.unreachable.begin(), totals_.unreachable.end(), r.why) == totals_.unreachable.end())
        totals_.unreachable.push_back(r.why);
      return Take::end;
    }
    stopped_ = true;
    totals_.refused = refusal;
    return Take::end;
  }
  pair = sequence_.take();
  ++in_flight_;
  return Take::pair;
}

void ProductionRun::finish(const CapcodePair& pair, LinkResult result) {
  std::lock_guard hold(lock_);
  --in_flight_;
  bool reserved = registry_ && !settings_.allow_repeat;
  bool nothing_written = result == LinkResult::port_failed || result == LinkResult::empty_cradle ||
                         result == LinkResult::refused;
  if (result == LinkResult::complete) {
    ++totals_.complete;
    given_here_.emplace(pair.capcode1, iso8601(local_time_now()));
    // The record is in the log by now; one that is not keeps the capcode held.
    if (reserved) registry_->settle(pair.capcode1, CapcodeState::given);
    return;
  }
  ++totals_.failed;
  if (nothing_written) {
    if (reserved) registry_->release(pair.capcode1);
    sequence_.give_back(pair);
  } else if (reserved) {
    // The pager may hold it: no other pager gets it.
    registry_->settle(pair.capcode1, CapcodeState::held);
  }
}

namespace {

// The cradle's line told row by row.
class RowEvents : public PagerProgress {
 public:
  explicit RowEvents(std::function<void(Kind, int)> row) : row_(std::move(row)) {}
  void writing_row(int r) override { row_(Kind::writing, r); }
  void reading_row(int r) override { row_(Kind::reading_back, r); }

 private:
  std::function<void(Kind, int)> row_;
};

// The same transaction as SPACE, recorded through the station's observer as
// SPACE records it.
Programmed program(Station& st, CradlePort& port, const std::function<void(Kind, int)>& row_done) {
  RowEvents rows(row_done);
  PagerOutcome done = pager_transaction(st, port, LinkOperation::program, &rows);
  Programmed out{done.result, {}, {}};
  if (done.trouble) {
    out.why = port_trouble_line(*done.trouble);
    bool half = done.result == LinkResult::interrupted;
    const std::string& own = done.trouble->advice;
    out.advice = own.empty() ? (half ? kHalfWritten : port_reason(*done.trouble))
                             : own + (half ? std::string("; ") + kHalfWritten : "");
  } else if (done.result == LinkResult::read_back_differs) {
    bool empty = nothing_in_cradle(done.read_back);
    out.why = empty ? "no pager answered the read-back (taken out?)"
                    : std::to_string(pager_part_differences(st.image(), done.read_back)) + " bytes read back differ";
    out.advice = empty ? "put the pager in again to program it again"
                       : "the pager did not keep its rows: take it out and program it again, or set it aside";
  }
  return out;
}

}  // namespace

void ProductionRun::Tell::operator()(Kind k, std::optional<CapcodePair> pair, std::string why, int row,
                                     std::string advice) const {
  CradleEvent e;
  e.kind = k;
  e.row = row;
  e.pair = pair;
  e.why = std::move(why);
  e.advice = std::move(advice);
  tell(std::move(e));
}

void ProductionRun::port_gave_out() {
  std::lock_guard hold(lock_);
  totals_.port_trouble = true;
}

std::string ProductionRun::came_back(const ProductionCradle& c) {
  if (settings_.reprogram) return {};
  // Nothing read: the programming itself tells what is wrong. A pager of
  // another agent, or fresh from the factory (code 0, which an agent of
  // code 0 leaves too: no telling them apart), was never given one.
  std::optional<PagerIdentity> held = read_identity(*c.port, *c.host);
  if (!held || held->agent == 0 || held->agent != agent_code(settings_.agent)) return {};
  std::string when;
  if (registry_) {
    // A registry that cannot say leaves the pager to be programmed, as
    // without the check.
    std::string failure;
    if (auto g = registry_->given(held->capcode1, failure)) when = g->settled_at;
  }
  if (when.empty()) {
    // --allow-repeat reserves nothing: this run's own pagers are known still.
    std::lock_guard hold(lock_);
    if (auto it = given_here_.find(held->capcode1); it != given_here_.end()) when = it->second;
  }
  if (when.empty()) return {};
  return "this pager already holds capcode 1 " + std::to_string(held->capcode1) + " (given " + when +
         "): take it out, or --reprogram";
}

bool ProductionRun::wait_for(const ProductionCradle& c, bool want_pager, const Tell& event, std::string& ended_why) {
  const Clock& clock = c.host->clock;
  const auto since = clock.now();
  std::optional<std::chrono::nanoseconds> failing_since;
  for (;;) {
    if (over()) return false;
    Presence p = probe_pager(*c.port, *c.host);
    const auto now = clock.now();
    if (p.error) {
      // An adapter unplugged is plugged back: the cradle goes on once its
      // port answers, as the station does at the next SPACE.
      std::string line = port_trouble_line(*p.error);
      if (!failing_since) {
        failing_since = now;
        event(Kind::waiting, std::nullopt, line + "; tried again each second", 0);
      }
      // Under --once a cradle waits no longer for its port than for a pager.
      bool waited_out = want_pager && settings_.pager_wait && now - since >= *settings_.pager_wait;
      if (now - *failing_since >= settings_.port_retry || waited_out) {
        port_gave_out();
        event(Kind::port_trouble, std::nullopt, line, 0, p.error->advice);
        return false;
      }
      c.host->delay(1000);
      continue;
    }
    if (failing_since) {
      failing_since.reset();
      event(Kind::waiting, std::nullopt, {}, 0);
    }
    if (p.pager == want_pager) return true;
    if (want_pager && settings_.pager_wait && now - since >= *settings_.pager_wait) {
      std::lock_guard hold(lock_);
      totals_.no_pager.push_back(c.port->device());
      ended_why = "no pager within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*settings_.pager_wait).count()) + " s";
      return false;
    }
    c.host->delay(static_cast<unsigned>(settings_.probe_interval.count()));
  }
}

void ProductionRun::program_pair(Station& st, const ProductionCradle& c, const CapcodePair& pair, const Tell& event) {
  st.block = sequence_.block_for(pair);
  st.m1 = pair.m1;
  Programmed done;
  try {
    done = program(st, *c.port, [&](Kind k, int row) { event(k, pair, {}, row); });
  } catch (...) {
    finish(pair, LinkResult::interrupted);  // rows may have gone out; the cradle ends as a port failure
    throw;
  }
  finish(pair, done.result);
  if (c.records_wait && c.records_wait()) {
    // A pager given on a log that cannot take its record would be given again.
    std::lock_guard hold(lock_);
    totals_.records_wait = true;
    stopped_ = true;
  }
  if (done.result == LinkResult::port_failed || done.result == LinkResult::interrupted) {
    port_gave_out();
    std::string why = "port failed: " + done.why;
    if (done.result == LinkResult::interrupted) why += std::string("; ") + kHalfWritten;
    event(Kind::failed, pair, why, 0, done.advice);
    return;
  }
  event(done.result == LinkResult::complete ? Kind::complete : Kind::failed, pair, done.why, 0, done.advice);
}

void ProductionRun::run_cradle(size_t index, const ProductionCradle& c) {
  Platform& pf = *c.host;
  const std::string port = c.port->device();
  Tell event{[&](CradleEvent e) {
    e.cradle = index;
    e.port = port;
    tell(std::move(e));
  }};
  Station st(pf);
  st.old_13 = settings_.agent;
  st.flagc = sequence_.step1() ? Increase::on : Increase::off;
  st.flagm = sequence_.step2() ? Increase::on : Increase::off;
  st.link_observer = c.log;

  std::string ended_why;
  for (;;) {
    event(Kind::waiting, std::nullopt, {}, 0);
    if (!wait_for(c, true, event, ended_why)) break;
    if (std::string why = came_back(c); !why.empty()) {
      // Nothing written, so nothing recorded; the cradle waits for it to go.
      {
        std::lock_guard hold(lock_);
        ++totals_.failed;
      }
      event(Kind::failed, std::nullopt, why, 0);
      if (settings_.once || !wait_for(c, false, event, ended_why)) break;
      event(Kind::taken_out, std::nullopt, {}, 0);
      continue;
    }
    CapcodePair pair;
    std::string refusal;
    Take t = take(pair, refusal, port);
    if (t == Take::end) {
      if (!refusal.empty()) event(Kind::refused, std::nullopt, refusal, 0);
      break;
    }
    if (t == Take::not_now) {
      pf.delay(static_cast<unsigned>(settings_.probe_interval.count()));
      continue;
    }
    program_pair(st, c, pair, event);
    if (settings_.once) break;
    if (!wait_for(c, false, event, ended_why)) break;
    event(Kind::taken_out, pair, {}, 0);
  }
  event(Kind::ended, std::nullopt, ended_why, 0);
}

RunTotals ProductionRun::run(const std::vector<ProductionCradle>& cradles) {
  std::vector<std::thread> threads;
  threads.reserve(cradles.size());
  for (size_t i = 0; i < cradles.size(); ++i) {
    threads.emplace_back([this, i, &cradles] {
      try {
        run_cradle(i, cradles[i]);
      } catch (const std::exception& e) {
        port_gave_out();
        CradleEvent ev;
        ev.cradle = i;
        ev.port = cradles[i].port->device();
        ev.kind = Kind::port_trouble;
        ev.why = e.what();
        tell(ev);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::lock_guard hold(lock_);
  return totals_;
}

}  // namespace qm
