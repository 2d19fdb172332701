// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs a program in a detached tmux pane of a fixed size and reads its
// screen back: glyphs, PC colours and the cursor, as a person would see them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace qm::e2e {

// Runs cmd with sh and returns what it printed on standard output; status,
// when given, gets its exit status.
std::string run(const std::string& cmd, int* status = nullptr);

// End-to-end fixtures derive from this: without tmux their tests are
// skipped with the reason, instead of failing one by one at their timeouts.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

// An agent file in folder whose password is a b c (agent code a); the
// suites log in with 12 34 56.
void write_agent_file(const std::string& folder, uint8_t a = 0x12, uint8_t b = 0x34, uint8_t c = 0x56);

struct ScreenCell {
  std::string glyph = " ";  // UTF-8
  int fg = 7;               // PC colour 0..15
  int bg = 0;               // PC colour 0..7
  bool blink = false;
  bool bold = false;        // brightness by bold, as 8-colour terminals show it
  int attr() const { return (blink ? 0x80 : 0) | bg << 4 | fg; }
};

struct Screen {
  std::vector<std::vector<ScreenCell>> rows;  // rows[y-1][x-1]
  int cursor_x = 0;                           // 1-based
  int cursor_y = 0;
  std::string row(int y) const;               // whole row, UTF-8
  std::string text(int x, int y, int len) const;
  int attr(int x, int y) const { return rows.at(y - 1).at(x - 1).attr(); }
  bool contains(const std::string& s) const;
  std::string text() const;                   // every row, each ending in a newline
};

class TmuxSession {
 public:
  // Starts command (run by sh) in workdir in an 80x25 pane with TERM=term
  // and the locale (LANG and LC_ALL) locale, on a tmux server of its own.
  TmuxSession(const std::string& command, const std::string& workdir, const std::string& term = "screen",
              int cols = 80, int rows = 25, const std::string& locale = "C.UTF-8");
  // Ends that server and removes its socket and configuration.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  void keys(const std::string& tmux_keys);  // tmux key names: "Enter", "F3", "Up", "Space"...
  void type(const std::string& text);       // literal text
  void bytes(const std::string& hex);       // raw bytes, "1b 5b 41"
  void paste(const std::string& file);      // a file's bytes, as a paste (load-buffer, paste-buffer)
  void resize(int cols, int rows);
  Screen screen() const;
  bool dead() const;
  std::optional<int> exit_status() const;  // once the program has ended
  // Polls the screen until pred holds or the time runs out.
  template <class Pred>
  bool wait(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool wait_for_text(const std::string& s, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  std::string pane_title() const;  // as the program set it
  void hang_up();                   // closes the pane's terminal, as a lost line would
  // Sends a signal to the programs the pane's shell started.
  void signal_program(int sig) const;

 private:
  std::string tmux(const std::string& args) const;
  static void pause();
  std::string socket_;  // full path: removed with the server
  std::string conf_;
};

template <class Pred>
bool TmuxSession::wait(Pred pred, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred(screen())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    pause();
  }
}

// A file's bytes as the test reads them back.
inline std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How often what occurs in text.
inline size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace qm::e2e
