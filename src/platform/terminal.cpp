// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/terminal_check.h"
#include "platform/terminal_colours.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_size.h"
#include "platform/terminal_title.h"

namespace qm {

namespace {
constexpr unsigned kEscDelayMs = 25;  // ESC alone against the start of a key sequence

// Set by the signal handlers, taken by the main thread at its next render
// or key read; the pipe wakes a key read that is waiting in poll.
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void on_job_signal(int sig) {
  const int saved = errno;
  if (sig == SIGTSTP) stop_requested = 1;
  if (sig == SIGCONT) continued = 1;
  if (sig == SIGWINCH) resized = 1;
  if (wake_pipe[1] >= 0) {
    const char b = 0;
    ssize_t ignored = write(wake_pipe[1], &b, 1);
    (void)ignored;
  }
  errno = saved;
}

constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// Installed before the terminal library starts, which then leaves these
// signals to us. A stop signal the parent ignores stays ignored.
void catch_job_signals(std::array<struct sigaction, 3>& previous) {
  for (size_t i = 0; i < previous.size(); ++i) {
    const int sig = kJobSignals[i];
    sigaction(sig, nullptr, &previous[i]);
    if (sig == SIGTSTP && previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_job_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

void release_job_signals(const std::array<struct sigaction, 3>& previous) {
  for (size_t i = 0; i < previous.size(); ++i) sigaction(kJobSignals[i], &previous[i], nullptr);
}

void drain_wake_pipe() {
  char buf[64];
  while (read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

bool utf8_locale() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

bool valid_cap(const char* s) { return s && s != reinterpret_cast<const char*>(-1); }

// A terminfo string without its padding marks, or empty.
std::string cap(const char* name) {
  std::string out;
  const char* s = tigetstr(name);
  if (!valid_cap(s)) return out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      while (*s && *s != '>') ++s;
      if (!*s) break;
      continue;
    }
    out += *s;
  }
  return out;
}

// The terminal's own key strings, where terminfo has them.
struct TerminfoKey {
  const char* cap;
  uint16_t key;
};
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kf1", key::kF1},     {"kf2", key::kF2},       {"kf3", key::kF3},     {"kf4", key::kF4},
    {"kf5", key::kF5},     {"kf6", key::kF6},       {"kf7", key::kF7},     {"kf8", key::kF8},
    {"kf9", key::kF9},     {"kf10", key::kF10},     {"kf11", 0x8500},      {"kf12", 0x8600},
    {"kcuu1", key::kUp},   {"kcud1", key::kDown},   {"kcub1", key::kLeft}, {"kcuf1", key::kRight},
    {"khome", key::kHome}, {"kend", key::kEnd},     {"kpp", key::kPgUp},   {"knp", key::kPgDn},
    {"kich1", key::kIns},  {"kdch1", key::kDel},    {"kcbt", 0x0F00},      {"kent", key::kEnter},
    {"ka1", key::kHome},   {"ka3", key::kPgUp},     {"kb2", 0x4C00},       {"kc1", key::kEnd},
    {"kc3", key::kPgDn},
};

// A byte from 0x80 up as the locale's character set has it, 0 when it has
// none.
char32_t locale_byte(uint8_t byte) {
  const wint_t w = btowc(byte);
  return w == WEOF ? 0 : static_cast<char32_t>(w);
}

bool locale_shows(char32_t u) {
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  return std::wcrtomb(buf, static_cast<wchar_t>(u), &st) != static_cast<size_t>(-1) &&
         std::iswprint(static_cast<wint_t>(u));
}

int esc_delay_ms() {
  if (const char* e = std::getenv("ESCDELAY")) {
    const int v = std::atoi(e);
    if (v > 0 && v <= 10000) return v;
  }
  return kEscDelayMs;
}

// How each CP437 byte is drawn: a character and any attribute it needs
// (the line-drawing set).
struct Glyph {
  wchar_t ch = L' ';
  attr_t attr = A_NORMAL;
};
}  // namespace

struct Terminal::State {
  SCREEN* screen = nullptr;
  termios saved{};
  std::array<struct sigaction, 3> previous_handlers{};
  bool active = false;
  bool unicode = true;
  ColourDepth depth = ColourDepth::none;
  std::array<Glyph, 256> glyphs{};
  std::optional<KeyDecoder> decoder;
  // Attributes off, cursor shown, title cleared, normal screen back.
  std::string reset_caps;
  char reset[512] = {};
  size_t reset_len = 0;
  TitleCodes title_codes;
  std::string title;
  bool title_pending = false;
  bool title_saved = false;  // the user's title is kept aside: ours shows

  const Console* last = nullptr;
  bool bell_pending = false;
  bool repaint = false;  // the terminal's content is unknown
  bool notice_shown = false;
  int notice_w = 0, notice_h = 0, notice_rows = 0;
  std::deque<uint16_t> keys;
  std::function<void(int)> end;
  std::function<void()> stop;
  std::optional<int> end_status;  // asked for by the terminal, not yet acted on
  bool gone = false;              // hung up

  void set_reset() {
    const std::string all = (title.empty() ? std::string() : title_codes.reset) + reset_caps;
    reset_len = 0;  // a signal meanwhile sends nothing rather than half
    const size_t n = std::min(all.size(), sizeof reset);
    std::memcpy(reset, all.data(), n);
    reset_len = n;
  }
};

Terminal::Terminal() : s_(std::make_unique<State>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must both be a terminal");
  std::setlocale(LC_CTYPE, "");  // the user's, as it is
  s_->unicode = utf8_locale();
  require_cursor_addressing();

  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  catch_job_signals(s_->previous_handlers);
  tcgetattr(STDIN_FILENO, &s_->saved);
  s_->screen = newterm(nullptr, stdout, stdin);
  if (!s_->screen) {
    release_job_signals(s_->previous_handlers);
    throw std::runtime_error("cannot drive the terminal " + term_setting());
  }
  set_term(s_->screen);
  s_->active = true;

  raw();  // Ctrl-C, Ctrl-S, Ctrl-Z are keys, as on the PC console
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  curs_set(1);
  // All eight bits of every byte: the locale's characters and stray bytes
  // alike are keys.
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }

  if (has_colors() && start_color() == OK) {
    s_->depth = colour_depth(true, COLORS, COLOR_PAIRS);
    if (s_->depth != ColourDepth::none) {
      for (short p = 1; p < pairs_needed(s_->depth); ++p) {
        PairColours c = pair_colours(p, s_->depth);
        init_pair(p, c.fg, c.bg);
      }
    }
  }

  for (int b = 0; b < 256; ++b) {
    const auto ch = static_cast<uint8_t>(b);
    Glyph& g = s_->glyphs[b];
    if (s_->unicode) {
      g.ch = static_cast<wchar_t>(cp437_to_unicode(ch));
      continue;
    }
    const NarrowGlyph n = narrow_glyph(
        ch, [](char letter) { return (acs_map[static_cast<uint8_t>(letter)] & A_ALTCHARSET) != 0; },
        locale_shows);
    if (n.kind == NarrowGlyph::acs) {
      const chtype acs = acs_map[n.ch];
      g.ch = static_cast<wchar_t>(acs & A_CHARTEXT);
      g.attr = static_cast<attr_t>(acs & A_ATTRIBUTES);
    } else {
      g.ch = static_cast<wchar_t>(n.ch);
    }
  }

  if (s_->unicode)
    s_->decoder.emplace(KeyDecoder::Encoding::utf8, KeyDecoder::ByteToUnicode{}, esc_delay_ms());
  else
    s_->decoder.emplace(KeyDecoder::Encoding::single_byte, locale_byte, esc_delay_ms());
  for (const TerminfoKey& k : kTerminfoKeys)
    if (const std::string seq = cap(k.cap); !seq.empty()) s_->decoder->add_sequence(seq, k.key);

  const char* term = std::getenv("TERM");
  s_->title_codes = title_codes(term ? term : "", cap("tsl"), cap("fsl"), cap("dsl"));
  for (const char* c : {"sgr0", "cnorm", "rmcup"}) s_->reset_caps += cap(c);
  s_->set_reset();
}

Terminal::~Terminal() {
  restore();
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int Terminal::tty_fd() const { return STDIN_FILENO; }

void Terminal::on_end(std::function<void(int)> end) { s_->end = std::move(end); }

void Terminal::on_stop(std::function<void()> stop) { s_->stop = std::move(stop); }

void Terminal::set_title(const std::string& title) {
  if (!s_->title_codes.usable()) return;
  s_->title = title;
  s_->title_pending = true;
  s_->set_reset();
}

// Straight to the terminal; called only where the library's output buffer
// has just been flushed.
void Terminal::write_title() {
  s_->title_pending = false;
  std::string seq = s_->title_saved ? std::string() : s_->title_codes.save;
  s_->title_saved = true;
  seq += title_sequence(s_->title_codes, s_->title);
  ssize_t ignored = write(STDOUT_FILENO, seq.data(), seq.size());
  (void)ignored;
}

// Gives the user's title back, where one of ours was shown.
void Terminal::reset_title() {
  if (!s_->title_saved) return;
  s_->title_saved = false;
  ssize_t ignored = write(STDOUT_FILENO, s_->title_codes.reset.data(), s_->title_codes.reset.size());
  (void)ignored;
}

void Terminal::restore() {
  if (!s_->active) return;
  s_->active = false;
  reset_title();
  endwin();
  std::fflush(stdout);
  release_job_signals(s_->previous_handlers);
}

void Terminal::restore_in_signal() const {
  if (!s_->active) return;
  s_->active = false;
  ssize_t ignored = write(STDOUT_FILENO, s_->reset, s_->reset_len);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &s_->saved);
}

// Job control, resizes and resumes, as the handlers left them.
void Terminal::take_signals() {
  if (!stop_requested && !continued && !resized) return;
  drain_wake_pipe();
  if (stop_requested) {
    stop_requested = 0;
    stop_for_job_control();
  }
  if (continued) {
    continued = 0;
    // Whoever had the terminal meanwhile may have changed its modes.
    reset_prog_mode();
    s_->repaint = true;
  }
  if (resized) {
    resized = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      resize_term(ws.ws_row, ws.ws_col);
    s_->repaint = true;
  }
}

// The terminal goes back to the shell as it was, the process stops, and on
// SIGCONT the raw mode returns; the next render repaints everything. Keys
// typed after the resume stay in the kernel's queue for the next read.
void Terminal::stop_for_job_control() {
  if (s_->stop) s_->stop();
  reset_title();
  endwin();
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  raise(SIGTSTP);  // the kernel discards it in an orphaned process group
  sigaction(SIGTSTP, &ours, nullptr);
  reset_prog_mode();
  s_->repaint = true;
  s_->title_pending = !s_->title.empty();
}

bool Terminal::needs_render() const {
  return s_->active && (stop_requested || continued || resized || s_->repaint);
}

void Terminal::show_notice(int needed_rows) {
  if (s_->notice_shown && !s_->repaint && s_->notice_w == COLS && s_->notice_h == LINES &&
      s_->notice_rows == needed_rows)
    return;
  if (s_->repaint) clearok(curscr, TRUE);
  s_->repaint = false;
  s_->notice_shown = true;
  s_->notice_w = COLS;
  s_->notice_h = LINES;
  s_->notice_rows = needed_rows;
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  const std::vector<std::string> lines = size_notice(COLS, LINES, needed_rows);
  for (int y = 0; y < static_cast<int>(lines.size()) && y < LINES; ++y)
    mvwaddnstr(stdscr, y, 0, lines[y].c_str(), COLS);
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::render(const Console& con) {
  s_->last = &con;
  if (!s_->active) return;
  take_signals();
  const int needed = rows_needed(con);
  const ScreenFit fit = screen_fit(COLS, LINES, needed);
  if (fit == ScreenFit::too_small) {
    show_notice(needed);
  } else {
    if (s_->notice_shown || s_->repaint) {
      s_->notice_shown = false;
      s_->repaint = false;
      werase(stdscr);
      clearok(curscr, TRUE);
    }
    const int rows = fit == ScreenFit::whole ? Console::kRows : Console::kRows - 1;
    for (int y = 1; y <= rows; ++y) {
      for (int x = 1; x <= Console::kCols; ++x) {
        const Cell& c = con.cell(x, y);
        const Glyph& g = s_->glyphs[c.ch];
        const wchar_t text[2] = {g.ch, 0};
        const TermStyle st = term_style(c.attr, s_->depth);
        attr_t a = g.attr;
        if (st.bold) a |= A_BOLD;
        if (st.blink) a |= A_BLINK;
        if (st.reverse) a |= A_REVERSE;
        cchar_t cc;
        setcchar(&cc, text, a, st.pair, nullptr);
        // The bottom-right cell reports an error (the cursor cannot move
        // past it) but is drawn all the same.
        mvwadd_wch(stdscr, y - 1, x - 1, &cc);
      }
    }
    wmove(stdscr, std::min(con.wherey(), rows) - 1, con.wherex() - 1);
    wnoutrefresh(stdscr);
    doupdate();
  }
  if (s_->title_pending) write_title();
  if (s_->bell_pending) {
    s_->bell_pending = false;
    beep();
  }
}

void Terminal::bell() {
  s_->bell_pending = true;
  if (!s_->active) return;
  if (s_->last) return render(*s_->last);
  s_->bell_pending = false;
  beep();
}

// A key typed while the size notice shows is dropped, except F10, which
// ends the program as it does on the main screen.
void Terminal::accept(uint16_t k) {
  const int needed = s_->last ? rows_needed(*s_->last) : Console::kRows - 1;
  if (screen_fit(COLS, LINES, needed) != ScreenFit::too_small) {
    s_->keys.push_back(k);
  } else if (k == key::kF10 && s_->end) {
    s_->end_status = 1;
  }
}

// A hung-up terminal reads as an endless end of file; with SIGHUP ignored
// (nohup) waiting for a key would spin for ever. The key reads tell the
// station, which ends through its exit path, so the port is released and
// the speaker silenced.
void Terminal::hung_up() { s_->gone = true; }

// Reads what the terminal has sent. With wait, first blocks until it sends
// something, a signal arrives or a pending escape sequence is due, and
// returns after that one wake-up; without, reads until nothing is left.
void Terminal::pump(bool wait) {
  std::vector<uint16_t> out;
  for (;;) {
    take_signals();
    if (s_->repaint && s_->last) render(*s_->last);
    int timeout = wait ? -1 : 0;
    if (const std::optional<uint64_t> due = s_->decoder->deadline(); due && wait) {
      const uint64_t now = now_ms();
      timeout = *due > now ? static_cast<int>(std::min<uint64_t>(*due - now, INT_MAX)) : 0;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) return hung_up();
    bool read_some = false;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      uint8_t buf[256];
      const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return hung_up();
      const uint64_t now = now_ms();
      for (ssize_t i = 0; i < got; ++i) s_->decoder->feed(buf[i], now, out);
      read_some = got > 0;
    } else if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return hung_up();
    }
    if (n > 0 && (fds[1].revents & POLLIN)) drain_wake_pipe();
    if (const std::optional<uint64_t> due = s_->decoder->deadline(); due && now_ms() >= *due)
      s_->decoder->expire(now_ms(), out);
    for (uint16_t k : out) accept(k);
    out.clear();
    if (wait || !read_some || s_->end_status) return;
  }
}

bool Terminal::key_waiting() {
  if (s_->active && !s_->gone && s_->keys.empty()) {
    // Keys typed during work stay queued, in order, for read_key.
    pump(false);
    if (s_->end_status && s_->end) s_->end(*s_->end_status);
  }
  return !s_->keys.empty();
}

uint16_t Terminal::read_key() {
  while (s_->keys.empty()) {
    // Only reachable by a read after the exit path gave the terminal back.
    if (s_->gone) throw KeyboardGone{};
    if (!s_->active) throw std::runtime_error("the terminal has been given back");
    pump(true);
    if (s_->end_status && s_->end) s_->end(*s_->end_status);
  }
  const uint16_t k = s_->keys.front();
  s_->keys.pop_front();
  return k;
}

}  // namespace qm
