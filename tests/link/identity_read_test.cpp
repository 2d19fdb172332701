// SPDX-License-Identifier: GPL-2.0-or-later
// What identifies the pager in the cradle, read without reading it whole.
#include <gtest/gtest.h>

#include "image/fields.h"
#include "link/pager_transaction.h"
#include "support/link_fixture.h"

namespace qm::test {
namespace {

class IdentityRead : public CradleTest<> {};

TEST_P(IdentityRead, GivesCapcode1AndTheAgentCodeAndWritesNothing) {
  r.pager_with_agent(0x12);
  auto m = r.pager.memory();
  // Capcode 1 1300010 (its three bytes in rows 2, 3 and 4), its flag bits kept.
  const uint32_t cap = 1300010;
  m[2 * 6] = static_cast<uint8_t>(cap << 3 >> 16);
  m[3 * 6] = static_cast<uint8_t>(cap << 3 >> 8);
  m[4 * 6] = static_cast<uint8_t>((cap << 3) | (m[4 * 6] & 7));
  r.pager.set_memory(m);

  auto id = read_identity(r.port, r.pf);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->capcode1, cap);
  EXPECT_EQ(id->agent, 0x12);
  EXPECT_EQ(r.pager.memory(), m);
}

TEST_P(IdentityRead, NothingFromAnEmptyCradleOrAPortThatFailed) {
  r.pager.set_cradle_empty(true);
  EXPECT_FALSE(read_identity(r.port, r.pf));

  r.pager.set_cradle_empty(false);
  ProxyPort dying(r.port);
  dying.fail_after = 200;
  faulty_bus = true;  // cut off mid-frame on purpose
  EXPECT_FALSE(read_identity(dying, r.pf));
}

INSTANTIATE_TEST_SUITE_P(Cradles, IdentityRead, kBothCradles, IdentityRead::name);

}  // namespace
}  // namespace qm::test
