// SPDX-License-Identifier: GPL-2.0-or-later
// The layers test: every include in src/ points down the order of the
// folders, and only platform/ reaches the operating system or the terminal.
//   check_layers SRC_DIR
// Names each include that breaks a rule by its file and line; exits 1 when
// there is one, 2 when the check itself is broken.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each folder may include itself and the folders before it.
constexpr std::string_view kOrder[] = {"platform", "image", "ui", "link", "files", "control", "cli"};
// The simulated pager is a device behind the printer-port seam: it stands
// apart from the station and only the process entry picks it.
constexpr std::string_view kSim = "sim";
constexpr std::string_view kSimMayInclude[] = {"platform", "image", "sim"};
constexpr std::string_view kMachineFolder = "platform";

// Headers of the operating system and the terminal.
constexpr std::string_view kMachinePrefixes[] = {"sys/", "linux/", "asm/", "ncurses", "curses", "term"};
constexpr std::string_view kMachineHeaders[] = {"unistd.h", "fcntl.h", "poll.h",  "signal.h", "csignal",
                                                "dirent.h", "pwd.h",   "grp.h",   "sched.h",  "pthread.h"};

struct Finding {
  std::string file;
  int line;
  std::string what;
};

bool known(std::string_view folder) {
  return folder == kSim || std::find(std::begin(kOrder), std::end(kOrder), folder) != std::end(kOrder);
}

// What FROM may include; a file directly in src/ (the process entry) may
// include anything.
std::vector<std::string_view> may_include(std::string_view from) {
  if (from == kSim) return {std::begin(kSimMayInclude), std::end(kSimMayInclude)};
  std::vector<std::string_view> allowed;
  for (std::string_view folder : kOrder) {
    allowed.push_back(folder);
    if (folder == from) break;
  }
  return allowed;
}

bool machine_header(std::string_view name) {
  for (std::string_view prefix : kMachinePrefixes)
    if (name.starts_with(prefix)) return true;
  return std::find(std::begin(kMachineHeaders), std::end(kMachineHeaders), name) != std::end(kMachineHeaders);
}

std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// The folder under src/ a quoted include lands in, as the compiler finds it:
// a bare name beside the including file, a path from src/ otherwise, a path
// with ".." from the including file. Empty when it leaves src/ or names no
// folder.
std::string target_folder(const fs::path& from_dir, const std::string& name) {
  fs::path target(name);
  bool relative = name.find('/') == std::string::npos || name.starts_with("./") || name.find("..") != std::string::npos;
  if (relative) target = (from_dir / target).lexically_normal();
  auto first = target.begin();
  if (first == target.end() || std::next(first) == target.end() || *first == "..") return {};
  return first->string();
}

struct Include {
  char mark;  // '<' or '"'
  std::string name;
};

// What LINE includes, if it is an include.
std::optional<Include> include_on(std::string_view line) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '<' && line.front() != '"')) return std::nullopt;
  char mark = line.front();
  size_t end = line.find(mark == '<' ? '>' : '"', 1);
  if (end == std::string_view::npos || end == 1) return std::nullopt;
  return Include{mark, std::string(line.substr(1, end - 1))};
}

// FILE is a path below src/, TEXT its contents.
std::vector<Finding> check_file(const std::string& file, const std::string& text) {
  std::vector<Finding> found;
  fs::path path(file);
  fs::path dir = path.parent_path();
  std::string folder = dir.empty() ? std::string() : dir.begin()->string();
  if (!folder.empty() && !known(folder)) {
    found.push_back({file, 1, "folder " + folder + "/ has no place in the order of the layers"});
    return found;
  }
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::optional<Include> inc = include_on(line);
    if (!inc) continue;
    const std::string& name = inc->name;
    if (inc->mark == '<') {
      if (folder != kMachineFolder && machine_header(name))
        found.push_back({file, number, "includes <" + name + ">: only platform/ touches the machine"});
      continue;
    }
    if (folder.empty()) continue;
    std::string to = target_folder(dir, name);
    std::vector<std::string_view> allowed = may_include(folder);
    if (to.empty() || std::find(allowed.begin(), allowed.end(), to) == allowed.end())
      found.push_back({file, number, "includes \"" + name + "\": " + folder + "/ may include " + joined(allowed) +
                                         " only"});
  }
  return found;
}

// Planted breaches the check must find, and clean files it must pass.
bool check_finds_what_it_should() {
  struct Case {
    const char* file;
    const char* text;
    size_t findings;
  };
  const Case cases[] = {
      {"ui/planted.cpp", "#include \"ui/get.h\"\n#include \"control/grid.h\"\n", 1},
      {"platform/planted.cpp", "#include \"image/block.h\"\n", 1},
      {"sim/planted.cpp", "#include \"platform/clock.h\"\n#include \"image/block.h\"\n#include \"link/bus.h\"\n", 1},
      {"control/planted.cpp", "#include \"sim/simulated_pager.h\"\n", 1},
      {"link/planted.cpp", "#include \"../files/config_save.h\"\n#include \"bus.h\"\n", 1},
      {"files/planted.cpp", "#  include <sys/stat.h>\n#\tinclude <ncursesw/curses.h>\n#include <cstdio>\n", 2},
      {"platform/planted.cpp", "#include <sys/stat.h>\n#include <curses.h>\n#include \"platform/console.h\"\n", 0},
      {"planted/x.cpp", "", 1},
      {"main.cpp", "#include \"sim/simulated_pager.h\"\n#include \"cli/options.h\"\n", 0},
  };
  bool sound = true;
  for (const Case& c : cases) {
    size_t n = check_file(c.file, c.text).size();
    if (n != c.findings) {
      std::cerr << "check_layers: finds " << n << " instead of " << c.findings << " in the planted " << c.file
                << "\n";
      sound = false;
    }
  }
  return sound;
}

bool source_file(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".in";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: check_layers SRC_DIR\n";
    return 2;
  }
  if (!check_finds_what_it_should()) return 2;
  fs::path src(argv[1]);
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && source_file(it->path())) files.push_back(it->path());
  if (ec || files.empty()) {
    std::cerr << "check_layers: cannot read the sources in " << src << "\n";
    return 2;
  }
  std::sort(files.begin(), files.end());
  int breaches = 0;
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::cerr << "check_layers: cannot read " << p << "\n";
      return 2;
    }
    for (const Finding& f : check_file(p.lexically_relative(src).generic_string(), text)) {
      std::cout << (src / f.file).generic_string() << ":" << f.line << ": " << f.what << "\n";
      ++breaches;
    }
  }
  std::cout << "files read: " << files.size() << ", includes against the layers: " << breaches << "\n";
  return breaches ? 1 : 0;
}
