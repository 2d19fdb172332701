// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qm::e2e {

// Runs programs in private tmux servers through shell commands and reads their screens back as
// cells. Session methods build an argument string, tmux() puts the socket and configuration file
// in front, and run() executes the line through popen and collects its standard output. The
// constructor must have created the session, named s, before other commands can reach it. screen()
// parses a capture with a Pen as running state, and the waiting calls repeat such queries until
// they succeed or time runs out.
std::string run(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + cmd);
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  // A normal exit gives its code, so "exit 3" stores 3; a shell ended by a signal stores -1.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

namespace {

// Inside single quotes the shell takes characters literally, so a quote in s has to close the
// string, add an escaped quote and reopen it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Curses colour numbers to PC colour numbers.
constexpr int kPcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Holds what the SGR sequences have set so far. screen() keeps one Pen for the whole capture, so a
// colour lasts across cells and rows until changed.
struct Pen {
  int fg = -1, bg = -1;  // ANSI 0..15, -1 default
  bool bold = false, blink = false;
};

// Parameters apply from left to right: "0;1;33" resets the pen, sets bold, then sets foreground 3.
// Codes without a branch change nothing.
void apply_sgr(Pen& pen, const std::string& params) {
  std::vector<int> v;
  std::stringstream ss(params);
  std::string item;
  while (std::getline(ss, item, ';')) v.push_back(item.empty() ? 0 : std::stoi(item));
  // A bare ESC[m has no parameters and means reset.
  if (v.empty()) v.push_back(0);
  for (size_t i = 0; i < v.size(); ++i) {
    int p = v[i];
    if (p == 0) pen = Pen{};
    else if (p == 1) pen.bold = true;
    else if (p == 22) pen.bold = false;
    else if (p == 5) pen.blink = true;
    else if (p == 25) pen.blink = false;
    else if (p >= 30 && p <= 37) pen.fg = p - 30;
    else if (p == 39) pen.fg = -1;
    else if (p >= 40 && p <= 47) pen.bg = p - 40;
    else if (p == 49) pen.bg = -1;
    else if (p >= 90 && p <= 97) pen.fg = p - 90 + 8;
    else if (p >= 100 && p <= 107) pen.bg = p - 100 + 8;
    else if ((p == 38 || p == 48) && i + 2 < v.size() && v[i + 1] == 5) {
      (p == 38 ? pen.fg : pen.bg) = v[i + 2];
      // Skips the 5 and the colour number. Otherwise 38;5;1 would go on to set blink and bold.
      i += 2;
    }
  }
}

// Fills in the defaults (7 on 0) and converts to PC colours. Foreground 3 with bold gives 6 | 8 =
// 14, and so does foreground 11; c.bold keeps the two apart.
ScreenCell cell_of(const Pen& pen, const std::string& glyph) {
  ScreenCell c;
  c.glyph = glyph;
  int fg = pen.fg < 0 ? 7 : pen.fg;
  int bright = fg >= 8 || pen.bold ? 8 : 0;
  c.fg = kPcFromAnsi[fg & 7] | bright;
  c.bg = pen.bg < 0 ? 0 : kPcFromAnsi[pen.bg & 7];
  c.blink = pen.blink;
  c.bold = pen.bold;
  return c;
}

// A cell of the line-drawing set as the terminal shows it.
std::string acs_glyph(unsigned char letter) {
  // The two tables run in parallel: 'q' is at index 5, which gives "─". A letter added to one
  // needs its glyph at the same place in the other.
  static const std::string kLetters = "jklmnqtuvwxa0+,-.`fg~";
  static const char* const kGlyphs[] = {"┘", "┐", "┌", "└", "┼", "─", "├", "┤", "┴", "┬", "│",
                                        "▒", "█", "→", "←", "↑", "↓", "◆", "°", "±", "·"};
  const size_t at = kLetters.find(static_cast<char>(letter));
  return at == std::string::npos ? std::string(1, static_cast<char>(letter)) : kGlyphs[at];
}

}  // namespace

std::string Screen::row(int y) const { return text(1, y, static_cast<int>(rows.at(y - 1).size())); }

// x and y count from 1, and len counts cells, not bytes. The result is shorter when the row ends
// first; a row outside the screen throws.
std::string Screen::text(int x, int y, int len) const {
  std::string out;
  const auto& r = rows.at(y - 1);
  for (int i = x - 1; i < x - 1 + len && i < static_cast<int>(r.size()); ++i) out += r[i].glyph;
  return out;
}

// Rows are searched one by one, so text that wraps onto the next row is not found.
bool Screen::contains(const std::string& s) const {
  for (size_t y = 1; y <= rows.size(); ++y)
    if (row(static_cast<int>(y)).find(s) != std::string::npos) return true;
  return false;
}

std::string Screen::text() const {
  std::string out;
  for (size_t y = 1; y <= rows.size(); ++y) out += row(static_cast<int>(y)) + "\n";
  return out;
}

void TmuxTest::SetUp() {
  // Static, so the shell is asked once per test program. The skip below returns from this function
  // only; a derived SetUp has to test IsSkipped() itself.
  static const bool installed = run("command -v tmux >/dev/null 2>&1 && echo yes") == "yes\n";
  if (!installed) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
}

void write_agent_file(const std::string& folder, uint8_t a, uint8_t b, uint8_t c) {
  std::array<char, 128> bytes{};
  bytes[100] = static_cast<char>(a);
  bytes[101] = static_cast<char>(b);
  bytes[102] = static_cast<char>(c);
  std::ofstream(folder + "/QM300P2.DAT", std::ios::binary).write(bytes.data(), bytes.size());
}

TmuxSession::TmuxSession(const std::string& command, const std::string& workdir, const std::string& term,
                         int cols, int rows, const std::string& locale) {
  static std::atomic<int> counter{0};
  // Process id and counter keep socket names apart, also while a new session starts before the old
  // one is destroyed.
  std::string name = "qm-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  socket_ = "/tmp/" + name + ".sock";
  conf_ = "/tmp/" + name + ".conf";
  // remain-on-exit keeps the last screen and exit status readable after the program ends, and
  // without a status line the program gets all the rows.
  std::ofstream(conf_) << "set -g default-terminal \"" << term << "\"\n"
                       << "set -g remain-on-exit on\nset -g status off\nset -g escape-time 0\n"
                       << "set-environment -g LANG " << locale << "\nset-environment -g LC_ALL " << locale << "\n";
  tmux("new-session -d -s s -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -c " +
       quote(workdir) + " " + quote(command));
}

TmuxSession::~TmuxSession() {
  tmux("kill-server");
  // A killed server leaves its socket file behind.
  std::remove(socket_.c_str());
  std::remove(conf_.c_str());
}

// Error output is dropped, so a failed command looks like empty output to the callers.
std::string TmuxSession::tmux(const std::string& args) const {
  return run("tmux -S " + quote(socket_) + " -f " + quote(conf_) + " " + args + " 2>/dev/null");
}

void TmuxSession::pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// Left unquoted so that the shell splits several key names into separate arguments.
void TmuxSession::keys(const std::string& tmux_keys) { tmux("send-keys -t s " + tmux_keys); }

void TmuxSession::type(const std::string& text) { tmux("send-keys -t s -l " + quote(text)); }

void TmuxSession::bytes(const std::string& hex) { tmux("send-keys -t s -H " + hex); }

void TmuxSession::paste(const std::string& file) {
  tmux("load-buffer -b paste " + quote(file));
  tmux("paste-buffer -d -b paste -t s");
}

void TmuxSession::resize(int cols, int rows) {
  tmux("resize-window -t s -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

Screen TmuxSession::screen() const {
  Screen s;
  // -e keeps the colour sequences, and -N keeps trailing spaces.
  std::string raw = tmux("capture-pane -p -e -N -t s");
  Pen pen;
  bool line_drawing = false;
  s.rows.emplace_back();
  for (size_t i = 0; i < raw.size();) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
      size_t end = raw.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (raw[end] == 'm') apply_sgr(pen, raw.substr(i + 2, end - i - 2));
      i = end + 1;
    } else if (c == 0x0E || c == 0x0F) {  // the line-drawing set on and off
      line_drawing = c == 0x0E;
      ++i;
    } else if (c == '\n') {
      // The newline that ends the capture opens an empty row, removed after the loop.
      s.rows.emplace_back();
      ++i;
    } else {
      // The lead byte tells the UTF-8 length: 0xE2 means three bytes, kept together in one cell.
      size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      s.rows.back().push_back(cell_of(pen, line_drawing ? acs_glyph(c) : raw.substr(i, len)));
      i += len;
    }
  }
  while (!s.rows.empty() && s.rows.back().empty()) s.rows.pop_back();
  std::istringstream cur(tmux("display-message -p -t s '#{cursor_x} #{cursor_y}'"));
  cur >> s.cursor_x >> s.cursor_y;
  // tmux counts from 0 and Screen from 1.
  ++s.cursor_x;
  ++s.cursor_y;
  return s;
}

bool TmuxSession::dead() const { return tmux("display-message -p -t s '#{pane_dead}'").starts_with("1"); }

std::optional<int> TmuxSession::exit_status() const {
  std::istringstream in(tmux("display-message -p -t s '#{pane_dead} #{pane_dead_status}'"));
  int dead = 0, status = -1;
  in >> dead >> status;
  if (!dead) return std::nullopt;
  return status;
}

bool TmuxSession::wait_for_text(const std::string& s, std::chrono::milliseconds timeout) const {
  return wait([&](const Screen& scr) { return scr.contains(s); }, timeout);
}

bool TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!dead()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pause();
  }
  return true;
}

std::string TmuxSession::pane_title() const {
  std::string t = tmux("display-message -p -t s '#{pane_title}'");
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// The pane is gone afterwards, so a test must read the outcome elsewhere, such as from a file.
void TmuxSession::hang_up() { tmux("kill-pane -t s"); }

void TmuxSession::signal_program(int sig) const {
  std::string pid = tmux("display-message -p -t s '#{pane_pid}'");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  // -P picks the children of the pane's shell, so the shell itself does not get the signal.
  run("pkill -" + std::to_string(sig) + " -P " + pid);
}

}  // namespace qm::e2e
