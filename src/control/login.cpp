#include "control/login.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "files/file_head.h"
#include "ui/get.h"

namespace qm {

namespace {

using Password = std::array<uint8_t, 3>;

// Three masked two-digit entries side by side; only asterisks show.
Password read_password(Platform& pf) {
  Password p{};
  for (uint8_t& b : p) b = static_cast<uint8_t>(get_keyh(pf, 2, Echo::masked));
  return p;
}

bool matches(const Password& p, const std::array<uint8_t, 128>& agent) {
  return p[0] == agent[kAgentCodeByte] && p[1] == agent[kAgentCodeByte + 1] && p[2] == agent[kAgentCodeByte + 2];
}

// Bytes past the end of the file read as 0xFF. Returns why the file could
// not be read, if it could not.
std::optional<std::string> read_agent_file(const std::filesystem::path& path, std::array<uint8_t, 128>& out) {
  FileHead head = read_file_head(path.string(), out.size());
  out.fill(0xFF);
  std::copy(head.bytes.begin(), head.bytes.end(), out.begin());
  return head.failure;
}

[[noreturn]] void refuse(Platform& pf) {
  pf.normvideo();
  pf.clrscr();
  pf.exit(1);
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
  pf.gotoxy(41, 10);
  Password entry = read_password(pf);

  if (auto failure = read_agent_file(agent_dir / kAgentFile, st.old_13)) {
    write_at(pf, 13, 12, std::string(kAgentFile) + " CANNOT BE READ: " + *failure);
    pf.read_key();
    refuse(pf);
  }
  if (matches(entry, st.old_13)) return;

  write_at(pf, 13, 10, " IS WRONG PASSWORD .");
  write_at(pf, 13, 11, "PLEASE AGAIN ENTER YOUR PASSWORD2:");
  if (!matches(read_password(pf), st.old_13)) refuse(pf);
}

}  // namespace qm
