#include "platform/terminal.h"

#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <stdexcept>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/terminal_colours.h"
#include "platform/terminal_keys.h"

namespace qm {

namespace {
constexpr int kEscDelayMs = 25;  // ESC alone against the start of a key sequence

bool utf8_locale() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// Box drawing needs Unicode. Where the environment names no UTF-8 locale the
// terminal (xterm, tmux, a Linux console) usually still speaks it.
bool choose_locale() {
  std::setlocale(LC_CTYPE, "");
  if (utf8_locale()) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") && utf8_locale();
}

// A terminfo string without its padding marks, appended to out.
void append_cap(std::string& out, const char* name) {
  const char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      while (*s && *s != '>') ++s;
      if (!*s) break;
      continue;
    }
    out += *s;
  }
}

bool terminal_gone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) || !isatty(STDIN_FILENO);
}
}  // namespace

struct Terminal::State {
  SCREEN* screen = nullptr;
  termios saved{};
  bool active = false;
  bool unicode = true;
  ColourDepth depth = ColourDepth::none;
  // Attributes off, cursor shown, keypad off, normal screen back.
  char reset[256] = {};
  size_t reset_len = 0;
  const Console* last = nullptr;
  bool bell_pending = false;
  bool small_shown = false;
  int small_w = 0, small_h = 0;
  std::deque<uint16_t> keys;
};

Terminal::Terminal() : s_(std::make_unique<State>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("qmprog needs a terminal: standard input and output must both be a terminal");
  s_->unicode = choose_locale();
  tcgetattr(STDIN_FILENO, &s_->saved);
  s_->screen = newterm(nullptr, stdout, stdin);
  if (!s_->screen) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("qmprog cannot drive this terminal (TERM=") +
                             (term ? term : "unset") + ")");
  }
  set_term(s_->screen);
  s_->active = true;

  raw();  // Ctrl-C, Ctrl-S, Ctrl-Z are keys, as on the PC console
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  if (!std::getenv("ESCDELAY")) set_escdelay(kEscDelayMs);
  curs_set(1);

  if (has_colors() && start_color() == OK) {
    s_->depth = colour_depth(true, COLORS, COLOR_PAIRS);
    if (s_->depth != ColourDepth::none) {
      for (short p = 1; p < pairs_needed(s_->depth); ++p) {
        PairColours c = pair_colours(p, s_->depth);
        init_pair(p, c.fg, c.bg);
      }
    }
  }

  std::string reset;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) append_cap(reset, cap);
  s_->reset_len = std::min(reset.size(), sizeof s_->reset);
  std::memcpy(s_->reset, reset.data(), s_->reset_len);
}

Terminal::~Terminal() { restore(); }

int Terminal::tty_fd() const { return STDIN_FILENO; }

void Terminal::restore() {
  if (!s_->active) return;
  s_->active = false;
  endwin();
  std::fflush(stdout);
}

void Terminal::restore_in_signal() const {
  if (!s_->active) return;
  s_->active = false;
  ssize_t ignored = write(STDOUT_FILENO, s_->reset, s_->reset_len);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &s_->saved);
}

bool Terminal::big_enough() const { return COLS >= Console::kCols && LINES >= Console::kRows; }

void Terminal::show_too_small() {
  if (s_->small_shown && s_->small_w == COLS && s_->small_h == LINES) return;
  s_->small_shown = true;
  s_->small_w = COLS;
  s_->small_h = LINES;
  const std::string size = "this one is " + std::to_string(COLS) + "x" +
                           std::to_string(LINES) + ". Please enlarge it.";
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  mvwaddstr(stdscr, 0, 0, "qmprog needs a terminal of at least 80x25;");
  mvwaddstr(stdscr, 1, 0, size.c_str());
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::render(const Console& con) {
  s_->last = &con;
  if (!s_->active) return;
  if (!big_enough()) return show_too_small();
  if (s_->small_shown) {
    s_->small_shown = false;
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  for (int y = 1; y <= Console::kRows; ++y) {
    for (int x = 1; x <= Console::kCols; ++x) {
      const Cell& c = con.cell(x, y);
      wchar_t glyph[2] = {static_cast<wchar_t>(s_->unicode ? cp437_to_unicode(c.ch)
                                                           : cp437_to_ascii(c.ch)),
                          0};
      const TermStyle st = term_style(c.attr, s_->depth);
      attr_t a = A_NORMAL;
      if (st.bold) a |= A_BOLD;
      if (st.blink) a |= A_BLINK;
      if (st.reverse) a |= A_REVERSE;
      cchar_t cc;
      setcchar(&cc, glyph, a, st.pair, nullptr);
      // The bottom-right cell reports an error (the cursor cannot move past
      // it) but is drawn all the same.
      mvwadd_wch(stdscr, y - 1, x - 1, &cc);
    }
  }
  wmove(stdscr, con.wherey() - 1, con.wherex() - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (s_->bell_pending) {
    s_->bell_pending = false;
    beep();
  }
}

void Terminal::bell() {
  s_->bell_pending = true;
  if (!s_->active) return;
  if (s_->last && big_enough()) return render(*s_->last);
  s_->bell_pending = false;
  beep();
}

void Terminal::on_resize() {
  // ncurses has resized its windows already; the terminal's old content is
  // unknown, so everything is sent again.
  s_->small_shown = false;
  werase(stdscr);
  clearok(curscr, TRUE);
  if (s_->last)
    render(*s_->last);
  else if (!big_enough())
    show_too_small();
}

// Reads one input if there is one (or waits for it): a key joins the queue,
// a resize redraws, anything the station has no code for is dropped.
// False when there was nothing to read.
bool Terminal::take(bool wait) {
  wtimeout(stdscr, wait ? -1 : 0);
  wint_t ch = 0;
  errno = 0;
  const int r = wget_wch(stdscr, &ch);
  if (r == ERR) {
    if (wait && errno != EINTR && terminal_gone()) {
      // A hung-up terminal reads as an endless stream of errors; with SIGHUP
      // ignored (nohup) waiting for a key would spin for ever. End the run:
      // the exit path still releases the port and silences the speaker.
      std::exit(1);
    }
    return false;
  }
  const bool decoded = r == KEY_CODE_YES;
  if (decoded && ch == KEY_RESIZE) {
    on_resize();
  } else if (!decoded && ch == 0x1B && drop_unknown_sequence()) {
    return true;
  } else if (big_enough()) {  // keys typed blind while the notice shows are dropped
    if (uint16_t k = bios_key({decoded, static_cast<uint32_t>(ch)})) s_->keys.push_back(k);
  }
  return true;
}

// The library hands back an escape sequence it has no key for as ESC and
// then its characters, all queued at once. Those characters must not become
// keys (Home sent as ESC [ 1 ~ would type a 1 into a number field), so a
// CSI or SS3 sequence right behind the ESC is read and dropped whole.
// True when one was dropped; a lone ESC stays a key.
bool Terminal::drop_unknown_sequence() {
  constexpr int kLongest = 16;
  wtimeout(stdscr, 0);
  wint_t c = 0;
  int r = wget_wch(stdscr, &c);
  if (r == ERR) return false;
  if (r == KEY_CODE_YES || (c != '[' && c != 'O')) {
    if (r == KEY_CODE_YES)
      ungetch(static_cast<int>(c));
    else
      unget_wch(static_cast<wchar_t>(c));
    return false;
  }
  const bool csi = c == '[';
  for (int n = 0; n < kLongest && wget_wch(stdscr, &c) == OK; ++n) {
    if (!csi) break;  // SS3: one final character
    if (n == 0 && c == '[') continue;  // the Linux console's ESC [ [ A
    if (c >= 0x40 && c <= 0x7E) break;  // CSI final character
  }
  return true;
}

bool Terminal::key_waiting() {
  if (!s_->active) return !s_->keys.empty();
  // Drain what the kernel holds so a key test sees keys typed during work;
  // they stay queued in order for read_key.
  while (s_->keys.empty() && take(false)) {
  }
  return !s_->keys.empty();
}

uint16_t Terminal::read_key() {
  while (s_->keys.empty()) {
    // Only reachable by a read after the exit path gave the terminal back.
    if (!s_->active) throw std::runtime_error("the terminal has been given back");
    if (!big_enough()) show_too_small();
    take(true);
  }
  const uint16_t k = s_->keys.front();
  s_->keys.pop_front();
  return k;
}

}  // namespace qm
