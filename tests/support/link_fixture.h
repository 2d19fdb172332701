// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// GoogleTest fixture for the pager link: a PagerRig, and after every test the
// simulated pager's word that the bus was driven properly.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/link_rig.h"

namespace qm::test {

class LinkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (faulty_bus) return;
    EXPECT_EQ(r.pager.protocol_errors(), std::vector<std::string>{});
    if (auto s = r.pager.shortest_interval()) {
      EXPECT_GE(*s, std::chrono::milliseconds(1));
    }
  }

  // Runs a transaction with one key queued for its result message.
  void run_with_key(void (*transaction)(Station&)) {
    r.keys.press(key::kEnter);
    r.run([&] { transaction(r.st); });
    EXPECT_EQ(r.keys.pending(), 0u);
  }

  // Rows 18 to 22 as (text, attribute) checks are easier on whole lines.
  bool line_is(int row, int col, const std::string& text, uint8_t attr) const {
    return r.text(col, row, static_cast<int>(text.size())) == text &&
           r.attr_run(col, row, static_cast<int>(text.size()), attr);
  }

  PagerRig r;
  bool faulty_bus = false;  // a test that misuses the bus on purpose sets it
};

}  // namespace qm::test
