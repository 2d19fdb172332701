// SPDX-License-Identifier: GPL-2.0-or-later
// A printer port that is missing, refused, or fails mid-transfer: a message
// of its own, and no pager result the station did not get.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "image/fields.h"
#include "control/pager_commands.h"
#include "link/port_message.h"
#include "platform/cradle/ppdev_port.h"
#include "support/link_fixture.h"

namespace qm::test {
namespace {

struct Transaction {
  const char* name;
  void (*run)(Station&);
};
void PrintTo(const Transaction& c, std::ostream* os) { *os << c.name; }

struct Trouble {
  const char* name;
  int fail_after;  // -1: the port cannot be used at all; -2: there is no port
  const char* title;
  const char* reason;
};
void PrintTo(const Trouble& c, std::ostream* os) { *os << c.name; }

using Case = std::tuple<Transaction, Trouble>;

class PortTrouble : public LinkTest, public ::testing::WithParamInterface<Case> {};

// Its own message, and nothing in the station or the pager changed.
TEST_P(PortTrouble, OwnMessageNoChange) {
  auto [transaction, trouble] = GetParam();
  PpdevPort missing("/nonexistent/parport7");
  ProxyPort dying(r.pager);
  CradlePort* port = nullptr;
  if (trouble.fail_after == -1) port = &missing;
  if (trouble.fail_after >= 0) {
    dying.fail_after = trouble.fail_after;
    port = &dying;
  }
  r.pf.lpt[0] = r.st.Lpt_addr[0] = port;
  r.st.flagc = r.st.flagm = Increase::on;
  r.st.old_16[0] = 0x42;
  auto image = r.st.block;
  auto old_16 = r.st.old_16;
  double t0 = r.now_ms();
  run_with_key(transaction.run);

  std::string device = trouble.fail_after == -1 ? "/nonexistent/parport7" : r.pager.device();
  if (trouble.fail_after == -2) device = "";
  EXPECT_TRUE(line_is(18, 13, trouble.title, 0x04)) << r.row(18);
  EXPECT_EQ(r.text(13, 19, 58), device + std::string(58 - device.size(), ' '));
  EXPECT_TRUE(line_is(20, 13, trouble.reason, 0x04)) << r.row(20);
  EXPECT_TRUE(line_is(22, 25, "Press any  key  to continue ...", 0x04));
  for (int y = 18; y <= 22; ++y) EXPECT_TRUE(r.attr_run(9, y, 62, 0x04)) << y;
  ASSERT_FALSE(r.tones().empty());
  EXPECT_EQ(r.tones(), error_beep_at(r.tones()[0].first));
  EXPECT_TRUE(r.bell_ms().empty());
  EXPECT_EQ(r.st.block, image);
  EXPECT_EQ(r.st.old_16, old_16);
  EXPECT_EQ(r.st.flag1, Notice::none);
  EXPECT_EQ(r.st.m1, 0);
  if (trouble.fail_after >= 0) {
    EXPECT_EQ(dying.claims, 1);
    EXPECT_EQ(dying.releases, 1);
    // It gives up at the next row instead of waiting out a dead transfer.
    EXPECT_LT(r.tones()[0].first - t0, 1000);
  }
  faulty_bus = trouble.fail_after >= 0;  // the pager saw a transfer cut short
}

INSTANTIATE_TEST_SUITE_P(
    Link, PortTrouble,
    ::testing::Combine(
        ::testing::Values(Transaction{"Read", getepr}, Transaction{"Verify", getepr1}, Transaction{"Program", outepr}),
        ::testing::Values(Trouble{"NoPort", -2, "No printer port for the pager cradle  !",
                                  "the station has no first printer port"},
                          Trouble{"CannotOpen", -1, "Cannot use the printer port  !", "no such device"},
                          // Unplugged mid-transfer.
                          Trouble{"Unplugged", 100, "The printer port failed during transfer  !",
                                  "no such device"})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

TEST_F(LinkTest, AFailureInTheWritePhaseIsNoProgrammingResult) {
  ProxyPort dying(r.pager);
  dying.fail_after = 3000;  // past the check, inside the pager write
  r.pf.lpt[0] = &dying;
  r.st.flagc = Increase::on;
  auto image = r.st.block;
  run_with_key(outepr);
  EXPECT_TRUE(line_is(18, 13, "The printer port failed during transfer  !", 0x04));
  EXPECT_EQ(r.row(18).find("Program data"), std::string::npos);
  EXPECT_EQ(r.st.block, image);
  faulty_bus = true;
}

TEST(PpdevPort, ReasonsForAPortThatCannotBeUsed) {
  TempDir dir;
  auto plain = (dir.path / "not_a_port").string();
  std::ofstream(plain) << "x";
  PpdevPort missing("/nonexistent/parport7"), file(plain);
  auto e = missing.claim();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->device, "/nonexistent/parport7");
  EXPECT_EQ(e->error, ENOENT);
  EXPECT_EQ(e->step, PortError::Step::open);
  EXPECT_EQ(port_reason(*e), "no such device: load the ppdev module (modprobe ppdev), or run with --sim FILE");
  e = file.claim();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->error, ENOTTY);
  EXPECT_EQ(port_reason(*e), "not a printer port device");
  // Nothing claimed, so nothing goes out and nothing is read.
  file.write_data(0x1C);
  EXPECT_FALSE(file.fault());
}

// The reason a claim gives, asked as an ordinary user: as root the test
// runs the claim in a child that has given up its rights.
std::string claim_reason_as_user(const std::string& device) {
  auto reason = [&] {
    PpdevPort port(device);
    auto e = port.claim();
    return e ? port_reason(*e) : std::string("claimed");
  };
  if (geteuid() != 0) return reason();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string r = (setgid(65534) == 0 && setuid(65534) == 0) ? reason() : "could not drop rights";
    ssize_t ignored = write(fds[1], r.data(), r.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return out;
}

// Denied by its mode: the owner's bits are empty, so the owner is refused
// too and the test works as root (dropped to nobody) and as a user.
TEST(PpdevPort, DeniedNamesTheGroupOnlyWhenItMayWrite) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::others_exec);
  auto group_writable = dir.path / "parport_group", nobody_else = dir.path / "parport_owner";
  std::ofstream(group_writable) << "x";
  std::ofstream(nobody_else) << "x";
  fs::permissions(group_writable, fs::perms::group_read | fs::perms::group_write);
  fs::permissions(nobody_else, fs::perms::none);
  struct stat st{};
  ASSERT_EQ(stat(group_writable.c_str(), &st), 0);
  const group* g = getgrgid(st.st_gid);
  const passwd* p = getpwuid(st.st_uid);
  ASSERT_TRUE(g && p);
  EXPECT_EQ(claim_reason_as_user(group_writable.string()),
            std::string("permission denied: the user needs to be in group ") + g->gr_name);
  EXPECT_EQ(claim_reason_as_user(nobody_else.string()),
            std::string("permission denied: only ") + p->pw_name + " may open it");
}

}  // namespace
}  // namespace qm::test
