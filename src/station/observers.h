// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Every observer the station has (the log, the bus trace), told all of
// each call in the order they were added, so that none can miss one.

#include <vector>

#include "station/link_observer.h"

namespace qm {

class Observers : public LinkObserver {
 public:
  void add(LinkObserver* o) {
    if (o) list_.push_back(o);
  }
  bool empty() const { return list_.empty(); }

  void programming_starts(const Station& st) override {
    for (LinkObserver* o : list_) o->programming_starts(st);
  }
  void link_done(const Station& st, LinkOperation op, LinkResult result) override {
    for (LinkObserver* o : list_) o->link_done(st, op, result);
  }
  // Each one's troubles in turn, before the next one's.
  std::optional<Trouble> next_trouble() override {
    for (LinkObserver* o : list_)
      if (auto t = o->next_trouble()) return t;
    return std::nullopt;
  }
  void after_redraw(Platform& pf) override {
    for (LinkObserver* o : list_) o->after_redraw(pf);
  }

 private:
  std::vector<LinkObserver*> list_;
};

}  // namespace qm
