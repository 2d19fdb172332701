// SPDX-License-Identifier: GPL-2.0-or-later
// getepr (F3), getepr1 (F9) and outepr (SPACE): the station's screen over
// the pager transaction.
#include "control/pager_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "bus/rows.h"
#include "control/port_report.h"
#include "link/agent_check.h"
#include "link/capcode_step.h"
#include "link/pager_transaction.h"
#include "link/transfer_outcome.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/beeps.h"
#include "ui/toolkit/message_area.h"
#include "ui/toolkit/message_rows.h"
#include "ui/result_box.h"

namespace qm {

namespace {

constexpr uint8_t kLeftTriangle = 0x11;
constexpr uint8_t kHalfBlock = 0xDD;
constexpr uint8_t kFullBlock = 0xDB;
constexpr int kProgressWidth = 64;  // also covers the progress box

// The transaction on the station's first port. Nothing when the port let
// it down: the agent has been told, after the outcome was reported.
std::optional<LinkResult> on_first_port(Station& st, LinkOperation op, PagerProgress* progress = nullptr) {
  CradlePort* port = st.Lpt_addr[0];
  if (!port) {
    report_outcome(st, op, LinkResult::port_failed);
    report_no_port(st.pf);
    return std::nullopt;
  }
  PagerOutcome out = pager_transaction(st, *port, op, progress);
  if (!out.trouble) return out.result;
  if (out.claim_refused)
    report_port_unusable(st.pf, *out.trouble, port->kind());
  else
    report_port_failed(st.pf, *out.trouble, port->kind(), out.result == LinkResult::interrupted);
  return std::nullopt;
}

// Error beep, refusal on row 18 in the current attribute, then a key read.
void refuse_pager(Platform& pf, const ReadBack& old_16) {
  err_sound(pf);
  bool nothing_there = nothing_in_cradle(old_16);
  five_lines(pf, kProgressWidth,
             {nothing_there ? "Pager is not in proper position  !" : "AGENT'S PASS WORDS ERROR   !", kResultColumn},
             {kPressAnyKey, kResultColumn});
  pf.getch();
}

struct ReadBackTexts {
  ResultBox failure_box;
  std::string_view failure;
  ResultBox success_box;
  std::string_view success;
};

// The end of a programming run and of a verify: a read-back that differs
// with the error sound and 1.5 s, a match with the bell. True when they
// match. What follows (a pause, the key) is the caller's.
bool show_read_back(Platform& pf, LinkResult result, const ReadBackTexts& texts) {
  if (result != LinkResult::complete) {
    err_sound(pf);
    show_result(pf, texts.failure_box, colour::kFailure, texts.failure);
    pf.delay(1500);
    return false;
  }
  show_result(pf, texts.success_box, colour::kSuccess, texts.success);
  pf.plain_char(kBell);
  return true;
}

class ReadMarks : public PagerProgress {
 public:
  explicit ReadMarks(Platform& pf) : marks_(progress_marks(pf, k2_, -1, kLeftTriangle)) {}
  void reading_row(int r) override { marks_(r); }

 private:
  int k2_ = 70;
  std::function<void(int)> marks_;
};

// Half blocks out as the rows are written, then full blocks back as they
// are read back, under the verify message.
class ProgrammingMarks : public PagerProgress {
 public:
  explicit ProgrammingMarks(Platform& pf)
      : pf_(pf), write_(progress_marks(pf, k2_, +1, kHalfBlock)), read_(progress_marks(pf, k2_, -1, kFullBlock)) {}
  void writing_row(int r) override { write_(r); }
  void read_back_starts() override {
    pf_.gotoxy(62, 20);
    pf_.plain_write("        ");
    pf_.textattr(colour::kNotice);
    pf_.gotoxy(9, 20);
    pf_.cputs(padded_line("   Verify  data to pager now , Waiting a moument !", 9, 50));
    ++k2_;
  }
  void reading_row(int r) override { read_(r); }

 private:
  Platform& pf_;
  int k2_ = 61;
  std::function<void(int)> write_;
  std::function<void(int)> read_;
};

}  // namespace

void getepr(Station& st) {
  Platform& pf = st.pf;
  TransferHold hold(pf);
  show_password_check_message(pf);
  st.Lpt_addr = pf.lpt;
  ReadMarks marks(pf);
  auto result = on_first_port(st, LinkOperation::read, &marks);
  if (!result) return;
  if (*result == LinkResult::complete) {
    st.flag1 = Notice::pager_read;  // the next redraw announces it
    return;
  }
  refuse_pager(pf, st.old_16);
}

void getepr1(Station& st) {
  Platform& pf = st.pf;
  TransferHold hold(pf);
  const std::string rule(48, '-');
  pf.textattr(colour::kNotice);
  message_line(pf, 18, "");
  message_line(pf, 19, rule, 17);
  message_line(pf, 20, "|  Get  data of pager now , Waiting a  moument ! |", 16);
  message_line(pf, 21, rule, 17);
  message_line(pf, 22, "");
  pf.gotoxy(71, 20);
  // No copy of the port list here: verify uses the one made last.
  auto result = on_first_port(st, LinkOperation::verify);
  if (!result) return;
  if (show_read_back(pf, *result,
                     {result_box::kVerifyError, "Verify  data is error    !", result_box::kVerifyRight,
                      "Verify  data is right !"}))
    pf.delay(1000);
  pf.getch();
}

void outepr(Station& st) {
  Platform& pf = st.pf;
  TransferHold hold(pf);
  // Whatever pager sits in the cradle is overwritten: the agent code check
  // belongs to the read, and a pager this station wrote can always be redone.
  progress_message(pf, {"Transfer data to pager now , Waiting a moument !", 11});
  st.Lpt_addr = pf.lpt;
  ProgrammingMarks marks(pf);
  auto result = on_first_port(st, LinkOperation::program, &marks);
  if (!result) return;
  if (!show_read_back(pf, *result,
                      {result_box::kProgramFailure, "Program data is failure  !", result_box::kProgramComplete,
                       "Program data is complete  !"})) {
    pf.getch();
    return;
  }
  pf.delay(1500);
  pf.getch();
  if (st.flagc == Increase::on) advance_capcode1(st);
  if (st.flagm == Increase::on) advance_capcode2(st);
}

}  // namespace qm
