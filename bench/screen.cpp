// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal backend sends to a real terminal per main-loop pass,
// and how long a key takes to reach the screen. The station runs its own
// passes on the real Terminal, whose standard input and output are the
// slave side of a pseudo-terminal; this program holds the master side,
// types keys into it and counts every byte that comes out.
//
//   bench_screen            (runs with TERM=xterm-256color and TERM=screen,
//                            each in a UTF-8 locale, drawing Unicode, and in
//                            the C locale, drawing the line-drawing set; the
//                            last two lines give the worse per rendering)
//
// The passes measured:
//  - idle: a pass that changes nothing. No key of the item wait leaves the
//    screen alone (a cursor key moves, F1/F2 flip a setting, any other key
//    shows the error line, which the next pass wipes again), so the pass is
//    run with its key taken away: when the item wait is reached the wait is
//    abandoned and the loop starts the next pass. That pass clears the
//    model and draws the main screen, frame, help box and help text and
//    parks the cursor exactly as before, which is what every pass costs on
//    top of what its key really changes.
//  - move: Right from item 1 to item 2, whose help texts differ; the title,
//    the help lines and the cursor change.
//  - latency: from writing a cursor key into the terminal to the arrival of
//    the last byte of the screen it leads to.

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "control/grid.h"
#include "control/main_loop.h"
#include "doubles/recording_speaker.h"
#include "platform/console.h"
#include "platform/host/posix_file_system.h"
#include "platform/host/real_clock.h"
#include "platform/platform.h"
#include "platform/speaker.h"
#include "platform/terminal/terminal.h"
#include "station/station.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kQuiet = 15ms;  // no output for this long: the screen is complete
constexpr int kIdlePasses = 50;
constexpr int kMovePasses = 400;  // Right and Left in turn between items 1 and 2

const std::string kRight = "\033OC";  // keypad-transmit cursor keys, xterm and screen alike
const std::string kLeft = "\033OD";
const std::string kDown = "\033OB";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Drains the master side on its own thread, so a large repaint never
// blocks the station on a full pseudo-terminal buffer.
class MasterReader {
 public:
  explicit MasterReader(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~MasterReader() { thread_.detach(); }  // the process ends right after

  struct Output {
    std::string bytes;
    Clock::time_point last;  // arrival of the last byte
  };

  // Everything that arrived since the last call, once the terminal has been
  // quiet for kQuiet.
  Output take_when_quiet() {
    std::unique_lock lk(m_);
    for (size_t seen = pending_.size();; seen = pending_.size())
      if (!cv_.wait_for(lk, kQuiet, [&] { return pending_.size() != seen; })) break;
    Output out{std::move(pending_), last_};
    pending_.clear();
    return out;
  }

 private:
  void run() {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      const auto t = Clock::now();
      {
        std::lock_guard lk(m_);
        pending_.append(buf, static_cast<size_t>(n));
        last_ = t;
      }
      cv_.notify_all();
    }
  }

  int fd_;
  std::mutex m_;
  std::condition_variable cv_;
  std::string pending_;
  Clock::time_point last_{};
  std::thread thread_;
};

// The Terminal as the station's display, counting the screens drawn, so
// the idle figure is known to come from passes that really rendered.
class CountingDisplay : public qm::Display {
 public:
  explicit CountingDisplay(qm::Display& inner) : inner_(inner) {}
  void render(const qm::Console& con) override {
    ++renders;
    inner_.render(con);
  }
  void bell() override { inner_.bell(); }
  bool needs_render() const override { return inner_.needs_render(); }
  int renders = 0;

 private:
  qm::Display& inner_;
};

struct PassAbandoned {};
struct ScriptDone {};

// One step of the script: a key typed into the terminal, or (empty) the
// item wait abandoned so that the next pass runs on an unchanged state.
struct Step {
  std::string keys;
  enum Kind { warmup, idle, move, tour, error_line } kind;
};

struct Figures {
  size_t first_screen = 0;
  size_t idle_max = 0;
  int idle_renders = 0;
  size_t move_max = 0;  // item 1 -> 2 by Right
  size_t back_max = 0;  // item 2 -> 1 by Left
  size_t tour_max = 0;  // any single cursor key over the whole grid
  int tour_from = 0, tour_to = 0;
  size_t error_key = 0;  // error line shown and wiped again
  double latency_median = 0, latency_max = 0;
  std::string idle_sample;
};

// The station's keyboard: the real Terminal, with the benchmark's hand on
// it. Each item wait first reads what the previous step sent (the screen
// is complete by then), then types the next step.
class BenchKeyboard : public qm::Keyboard {
 public:
  BenchKeyboard(qm::Terminal& term, int master, std::vector<Step> script)
      : term_(term), master_(master), reader_(master), script_(std::move(script)) {}

  // The station whose cursor names the items and its display (both made
  // after the keyboard).
  void watch(const qm::Station& st, const CountingDisplay& display) {
    st_ = &st;
    display_ = &display;
  }

  bool key_waiting() override { return term_.key_waiting(); }

  uint16_t read_key() override {
    record(reader_.take_when_quiet());
    if (next_ == script_.size()) throw ScriptDone{};
    const Step& s = script_[next_++];
    item_before_ = qm::current_item(*st_);
    renders_before_ = display_->renders;
    sent_ = Clock::now();
    if (s.keys.empty()) throw PassAbandoned{};
    if (write(master_, s.keys.data(), s.keys.size()) != static_cast<ssize_t>(s.keys.size()))
      throw std::runtime_error("cannot type into the pseudo-terminal");
    return term_.read_key();
  }

  Figures figures() {
    std::sort(latencies_.begin(), latencies_.end());
    if (!latencies_.empty()) {
      f_.latency_median = latencies_[latencies_.size() / 2];
      f_.latency_max = latencies_.back();
    }
    return f_;
  }

 private:
  void record(const MasterReader::Output& out) {
    const size_t n = out.bytes.size();
    if (next_ == 0) {
      f_.first_screen = n;
      return;
    }
    const Step& s = script_[next_ - 1];
    const int item = qm::current_item(*st_);
    switch (s.kind) {
      case Step::idle:
        if (n >= f_.idle_max) f_.idle_sample = out.bytes;
        f_.idle_max = std::max(f_.idle_max, n);
        f_.idle_renders += display_->renders - renders_before_;
        break;
      case Step::move: {
        if (item_before_ + item != 3) throw std::runtime_error("the cursor left items 1 and 2");
        size_t& largest = item_before_ == 1 ? f_.move_max : f_.back_max;
        largest = std::max(largest, n);
        if (n > 0) latencies_.push_back(ms(out.last - sent_));
        break;
      }
      case Step::tour:
        if (n > f_.tour_max) {
          f_.tour_max = n;
          f_.tour_from = item_before_;
          f_.tour_to = item;
        }
        break;
      case Step::error_line:
        f_.error_key = n;
        break;
      case Step::warmup:
        break;
    }
  }

  qm::Terminal& term_;
  int master_;
  MasterReader reader_;
  std::vector<Step> script_;
  const qm::Station* st_ = nullptr;
  const CountingDisplay* display_ = nullptr;
  int renders_before_ = 0;
  size_t next_ = 0;
  int item_before_ = 0;
  Clock::time_point sent_;
  std::vector<double> latencies_;
  Figures f_;
};

std::vector<Step> script() {
  std::vector<Step> s;
  // The first screen, then one round trip so both items have been seen.
  s.push_back({kRight, Step::warmup});
  s.push_back({kLeft, Step::warmup});
  for (int i = 0; i < kIdlePasses; ++i) s.push_back({"", Step::idle});
  for (int i = 0; i < kMovePasses; ++i) s.push_back({i % 2 ? kLeft : kRight, Step::move});
  // Every item by Right along each row and Down to the next: 8 rows of 8.
  for (int row = 0; row < qm::kGridSize; ++row) {
    for (int col = 0; col < qm::kGridSize; ++col) s.push_back({kRight, Step::tour});
    s.push_back({kDown, Step::tour});
  }
  // A key no handler takes: the error line and, next pass, its removal.
  s.push_back({"x", Step::error_line});
  return s;
}

// Runs the station's passes on a Terminal over the pseudo-terminal slave
// (already standard input and output) until the script is done.
Figures measure(int master) {
  qm::Console console(0x07);
  qm::Terminal term;
  qm::RealClock clock;
  qm::RecordingSpeaker speaker(clock);  // the bench makes no noise
  BenchKeyboard keys(term, master, script());
  CountingDisplay display(term);
  qm::PosixFileSystem files;
  qm::Platform pf(console, keys, clock, speaker, files, &display);
  qm::Station st(pf);
  keys.watch(st, display);
  for (;;) {
    try {
      qm::main_pass(st);
    } catch (const PassAbandoned&) {
    } catch (const ScriptDone&) {
      break;
    }
  }
  term.restore();
  return keys.figures();
}

struct Summary {
  size_t idle = 0, move = 0;
  double latency = 0;
};

void report(FILE* out, const char* term, const Figures& f) {
  std::fprintf(out, "%s: first screen %zu bytes\n", term, f.first_screen);
  std::fprintf(out, "%s: idle pass %zu bytes (largest of %d passes, %d screens drawn)", term, f.idle_max,
               kIdlePasses, f.idle_renders);
  if (!f.idle_sample.empty()) {
    std::fputs(":", out);
    for (unsigned char c : f.idle_sample) std::fprintf(out, c < 0x20 || c > 0x7E ? " %02X" : " %c", c);
  }
  std::fputs("\n", out);
  std::fprintf(out, "%s: cursor move item 1 -> 2 %zu bytes, 2 -> 1 %zu bytes (largest of %d)\n", term,
               f.move_max, f.back_max, kMovePasses / 2);
  std::fprintf(out, "%s: largest single cursor move over the grid %zu bytes (item %d -> %d)\n", term,
               f.tour_max, f.tour_from, f.tour_to);
  std::fprintf(out, "%s: error-line key %zu bytes (line shown, then wiped by the next pass)\n", term,
               f.error_key);
  std::fprintf(out, "%s: key to complete screen median %.3f ms, largest %.3f ms\n", term, f.latency_median,
               f.latency_max);
}

// One run in a child process: the child's standard input and output become
// the pseudo-terminal, its report goes to our standard output and the
// figures back through a pipe.
bool run_with(const char* term, const char* locale, Summary& sum) {
  int fig[2];
  if (pipe(fig) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fig[0]);
    FILE* out = fdopen(dup(STDOUT_FILENO), "w");
    winsize ws{};
    ws.ws_row = qm::Console::kRows;
    ws.ws_col = qm::Console::kCols;
    int master = -1, slave = -1;
    if (!out || openpty(&master, &slave, nullptr, nullptr, &ws) != 0) _exit(2);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    setenv("TERM", term, 1);
    setenv("LC_ALL", locale, 1);
    // The size comes from the pseudo-terminal, not from the caller's shell.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    unsetenv("ESCDELAY");
    try {
      const Figures f = measure(master);
      const std::string name = std::string(term) + " " + locale;
      report(out, name.c_str(), f);
      const Summary s{f.idle_max, std::max(f.move_max, f.back_max), f.latency_median};
      std::fflush(out);
      if (write(fig[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(3);
      _exit(0);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_screen (%s %s): %s\n", term, locale, e.what());
      _exit(1);
    }
  }
  close(fig[1]);
  const bool got = read(fig[0], &sum, sizeof sum) == static_cast<ssize_t>(sizeof sum);
  close(fig[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  struct Rendering {
    const char* name;
    const char* locale;
  };
  for (const Rendering r : {Rendering{"utf8", "C.UTF-8"}, Rendering{"acs", "C"}}) {
    Summary worst;
    for (const char* term : {"xterm-256color", "screen"}) {
      Summary s;
      if (!run_with(term, r.locale, s)) {
        std::fprintf(stderr, "bench_screen: the run with TERM=%s LC_ALL=%s failed\n", term, r.locale);
        return 1;
      }
      worst.idle = std::max(worst.idle, s.idle);
      worst.move = std::max(worst.move, s.move);
      worst.latency = std::max(worst.latency, s.latency);
    }
    // The worse of the two terminals.
    std::printf("screen %s: idle_bytes=%zu move_bytes=%zu latency_ms=%.3f\n", r.name, worst.idle, worst.move,
                worst.latency);
  }
  return 0;
}
