// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/login.h"

#include <algorithm>
#include <array>
#include <string>

#include "ui/toolkit/get.h"
#include "ui/toolkit/message_area.h"

namespace qm {

namespace {

using Password = std::array<uint8_t, 3>;

// Three masked two-digit entries side by side; only asterisks show.
Password read_password(Platform& pf) {
  Password p{};
  // Each entry fills one byte, in order, so the six digits become three bytes to compare.
  for (uint8_t& b : p) b = static_cast<uint8_t>(get_keyh(pf, 2, Echo::masked));
  return p;
}

// Compares the three bytes in order; one that differs is enough to fail.
bool matches(const Password& p, const AgentFile& old_13) {
  auto want = agent_password(old_13);
  return std::equal(p.begin(), p.end(), want.begin());
}

// Being noreturn, this relies on end_station not coming back; login has no return after its calls.
[[noreturn]] void refuse(Platform& pf, std::string_view note = {}) {
  pf.end_station(1, note);
}

void write_at(Platform& pf, int x, int y, std::string_view text) {
  pf.gotoxy(x, y);
  pf.cputs(text);
}

}  // namespace

void login(Station& st, const std::filesystem::path& agent_dir) {
  Platform& pf = st.pf;
  pf.clrscr();
  write_at(pf, 14, 1, " QM-360 & QM-350 PAGER PROGRAMMER(AGENT) VER1.3B ");
  write_at(pf, 13, 2, std::string(47, '='));
  write_at(pf, 13, 10, "PLEASE ENTER YOUR PASSWORD2:");
  pf.gotoxy(41, 10);
  pf.plain_write(" ");
  // Writing the blank moved the cursor, so it is set back to column 41 for the entry.
  pf.gotoxy(41, 10);
  Password entry = read_password(pf);

  // The file is read after the first entry, so a failure to read it is reported only once a
  // password has been typed.
  AgentFileRead agent = read_agent_file(*pf.fs, (agent_dir / agent_file::kName).string());
  // Stored before the failure check; both tries compare against this one copy, and the caller
  // takes the agent code from it later.
  st.old_13 = agent.bytes;
  if (agent.failure) {
    write_at(pf, 13, 12, std::string(agent_file::kName) + " CANNOT BE READ: " + *agent.failure);
    write_at(pf, 13, 14, kPressAnyKey);
    // Holds the message on the screen until a key comes, since refuse ends the station.
    pf.read_key();
    // Said again where it outlasts the screen, with where it was looked for.
    refuse(pf, "qmprog: " + std::string(agent_file::kName) + " cannot be read in " + pf.fs->absolute(agent_dir.string()) +
                   ": " + *agent.failure + " (start qmprog in the folder that holds the agent file)");
  }
  if (matches(entry, st.old_13)) return;

  write_at(pf, 13, 10, " IS WRONG PASSWORD .");
  write_at(pf, 13, 11, "PLEASE AGAIN ENTER YOUR PASSWORD2:");
  if (!matches(read_password(pf), st.old_13)) refuse(pf);
}

}  // namespace qm
