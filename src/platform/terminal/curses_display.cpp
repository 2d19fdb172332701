// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/curses_display.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_size.h"

namespace qm {

namespace {

// Both tests are needed: wcrtomb fails when the locale's character set cannot encode u, and
// iswprint rejects characters that encode but do not print.
bool locale_shows(char32_t u) {
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  return std::wcrtomb(buf, static_cast<wchar_t>(u), &st) != static_cast<size_t>(-1) &&
         std::iswprint(static_cast<wint_t>(u));
}

// How each CP437 byte is drawn: a character and any attribute it needs
// (the line-drawing set).
struct Glyph {
  wchar_t ch = L' ';
  attr_t attr = A_NORMAL;
};

}  // namespace

struct CursesDisplay::State {
  explicit State(TerminalSession& s) : session(s) {}
  TerminalSession& session;
  ColourDepth depth = ColourDepth::none;
  std::array<Glyph, 256> glyphs{};

  // Borrowed from the latest render and read again by bell, redraw_if_lost and takes_keys, so that
  // console must still exist when they run.
  const Console* last = nullptr;
  bool bell_pending = false;
  bool repaint = false;  // the terminal's content is unknown
  bool notice_shown = false;
  int notice_w = 0, notice_h = 0, notice_rows = 0;
};

CursesDisplay::CursesDisplay(TerminalSession& session) : s_(std::make_unique<State>(session)) {
  if (has_colors() && start_color() == OK) {
    s_->depth = colour_depth(true, COLORS, COLOR_PAIRS);
    if (s_->depth != ColourDepth::none) {
      // Starts at 1 because curses keeps pair 0 for the default colours.
      for (short p = 1; p < pairs_needed(s_->depth); ++p) {
        PairColours c = pair_colours(p, s_->depth);
        init_pair(p, c.fg, c.bg);
      }
    }
  }

  for (int b = 0; b < 256; ++b) {
    const auto ch = static_cast<uint8_t>(b);
    Glyph& g = s_->glyphs[b];
    if (session.unicode()) {
      g.ch = static_cast<wchar_t>(cp437_to_unicode(ch));
      continue;
    }
    // A line-drawing letter counts as available only when its acs_map entry carries A_ALTCHARSET.
    const NarrowGlyph n = narrow_glyph(
        ch, [](char letter) { return (acs_map[static_cast<uint8_t>(letter)] & A_ALTCHARSET) != 0; },
        locale_shows);
    if (n.kind == NarrowGlyph::acs) {
      // One chtype packs character and attributes together; they are split here because setcchar
      // in render takes them separately.
      const chtype acs = acs_map[n.ch];
      g.ch = static_cast<wchar_t>(acs & A_CHARTEXT);
      g.attr = static_cast<attr_t>(acs & A_ATTRIBUTES);
    } else {
      g.ch = static_cast<wchar_t>(n.ch);
    }
  }
}

CursesDisplay::~CursesDisplay() = default;

// Only asks whether signals wait; render and redraw_if_lost are what take them.
bool CursesDisplay::needs_render() const {
  return s_->session.active() && (s_->session.signals_pending() || s_->repaint);
}

void CursesDisplay::show_notice(int needed_rows) {
  // Nothing is sent when the same notice already stands at the same size, unless the terminal's
  // content was lost.
  if (s_->notice_shown && !s_->repaint && s_->notice_w == s_->session.cols() && s_->notice_h == s_->session.rows() &&
      s_->notice_rows == needed_rows)
    return;
  // clearok on curscr makes the next doupdate redraw the whole screen instead of sending
  // differences from a content that no longer holds.
  if (s_->repaint) clearok(curscr, TRUE);
  s_->repaint = false;
  s_->notice_shown = true;
  s_->notice_w = s_->session.cols();
  s_->notice_h = s_->session.rows();
  s_->notice_rows = needed_rows;
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  const std::vector<std::string> lines = size_notice(s_->session.cols(), s_->session.rows(), needed_rows);
  for (int y = 0; y < static_cast<int>(lines.size()) && y < LINES; ++y)
    mvwaddnstr(stdscr, y, 0, lines[y].c_str(), COLS);
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesDisplay::render(const Console& con) {
  s_->last = &con;
  if (!s_->session.active()) return;
  // Comes before the branches below, since both test repaint to decide on a full redraw.
  if (s_->session.take_signals()) s_->repaint = true;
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
    // The model counts rows and columns from 1 and curses from 0, so cell(1, 1) lands at 0, 0.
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
    // The cursor may stand on a row that is not drawn: with 24 rows shown, wherey 25 is held to 24
    // and becomes curses row 23.
    wmove(stdscr, std::min(con.wherey(), rows) - 1, con.wherex() - 1);
    wnoutrefresh(stdscr);
    doupdate();
  }
  s_->session.after_update();
  if (s_->bell_pending) {
    s_->bell_pending = false;
    beep();
  }
}

// The flag is set first so that render rings once its update is out. While the session is inactive
// it stays set, and several bells then become one ring at the next active render. With no console
// drawn yet there is nothing to wait for, so it beeps at once.
void CursesDisplay::bell() {
  s_->bell_pending = true;
  if (!s_->session.active()) return;
  if (s_->last) return render(*s_->last);
  s_->bell_pending = false;
  beep();
}

void CursesDisplay::redraw_if_lost() {
  // Signals taken here are gone when render asks again, so repaint carries the news to it, or to a
  // later render if no console is known yet.
  if (s_->session.take_signals()) s_->repaint = true;
  if (s_->repaint && s_->last) render(*s_->last);
}

bool CursesDisplay::takes_keys() const {
  // Before the first render no console is known, and the size is judged as if the last row were
  // not needed.
  const int needed = s_->last ? rows_needed(*s_->last) : Console::kRows - 1;
  return screen_fit(COLS, LINES, needed) != ScreenFit::too_small;
}

}  // namespace qm
