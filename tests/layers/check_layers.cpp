// SPDX-License-Identifier: GPL-2.0-or-later
// The layers test: every include in src/ points down the order of the
// folders that src/layers.txt gives, none is written with "..", and only
// platform/ includes more than the C++ standard library.
//   check_layers SRC_DIR
// Names each include that breaks a rule by its file and line; exits 1 when
// there is one, 2 when the check itself is broken. The build refuses an
// upward include on its own (check_layer_builds shows it); this test also
// reaches the headers nothing compiles yet and the system's headers.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "layers/layer_table.h"

namespace fs = std::filesystem;

namespace {

using layers::Layer;
using layers::LayerTable;

constexpr std::string_view kMachineFolder = "platform";

// The C++ standard library's headers, all a folder outside platform/ may
// include in angle brackets; any other is the system's, the terminal's or a
// library's. <csignal> is the standard's but reaches the machine.
constexpr std::string_view kStandardHeaders[] = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono", "compare",
    "complex", "concepts", "condition_variable", "coroutine", "deque", "exception", "execution", "filesystem",
    "format", "forward_list", "fstream", "functional", "future", "initializer_list", "iomanip", "ios", "iosfwd",
    "iostream", "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory", "memory_resource",
    "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue", "random", "ranges", "ratio", "regex",
    "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location", "span", "sstream", "stack",
    "stdexcept", "stop_token", "streambuf", "string", "string_view", "syncstream", "system_error", "thread",
    "tuple", "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility", "valarray",
    "variant", "vector", "version", "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale",
    "cmath", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar",
    "cwctype"};

struct Finding {
  std::string file;
  int line;
  std::string what;
};

bool standard_header(std::string_view name) {
  return std::find(std::begin(kStandardHeaders), std::end(kStandardHeaders), name) != std::end(kStandardHeaders);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// The folder under src/ a quoted include lands in, as the compiler finds it:
// a bare name beside the including file, a path from src/ otherwise. Empty
// when it names no folder.
std::string target_folder(const fs::path& from_dir, const std::string& name) {
  fs::path target(name);
  if (name.find('/') == std::string::npos || name.starts_with("./")) target = (from_dir / target).lexically_normal();
  auto first = target.begin();
  if (first == target.end() || std::next(first) == target.end()) return {};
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
std::vector<Finding> check_file(const LayerTable& table, const std::string& file, const std::string& text) {
  std::vector<Finding> found;
  fs::path path(file);
  fs::path dir = path.parent_path();
  std::string folder = dir.empty() ? std::string() : dir.begin()->string();
  const Layer* layer = folder.empty() ? nullptr : table.find(folder);
  if (!folder.empty() && !layer) {
    found.push_back({file, 1, "folder " + folder + "/ has no line in layers.txt"});
    return found;
  }
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::optional<Include> inc = include_on(line);
    if (!inc) continue;
    const std::string& name = inc->name;
    if (inc->mark == '<') {
      if (folder != kMachineFolder && !standard_header(name))
        found.push_back({file, number, "includes <" + name + ">: only platform/ goes beyond the C++ library"});
      continue;
    }
    // It would reach past the include path the build gives each folder.
    if (name.find("..") != std::string::npos) {
      found.push_back({file, number, "includes \"" + name + "\": a path with .. in it"});
      continue;
    }
    if (!layer) continue;
    std::string to = target_folder(dir, name);
    const std::vector<std::string>& allowed = layer->may_include;
    if (to.empty() || std::find(allowed.begin(), allowed.end(), to) == allowed.end())
      found.push_back({file, number, "includes \"" + name + "\": " + folder + "/ may include " + joined(allowed) +
                                         " only"});
  }
  return found;
}

// Planted breaches the check must find, and clean files it must pass, in
// the order layers.txt gives.
bool check_finds_what_it_should(const LayerTable& table) {
  struct Case {
    const char* file;
    const char* text;
    size_t findings;
  };
  const Case cases[] = {
      {"ui/planted.cpp", "#include \"ui/toolkit/get.h\"\n#include \"control/grid.h\"\n", 1},
      {"platform/planted.cpp", "#include \"image/block.h\"\n", 1},
      {"image/planted.cpp", "#include \"station/station.h\"\n", 1},
      {"station/planted.cpp", "#include \"platform/platform.h\"\n#include \"image/block.h\"\n#include \"ui/toolkit/get.h\"\n", 1},
      {"sim/planted.cpp", "#include \"platform/clock.h\"\n#include \"image/block.h\"\n#include \"bus/bus.h\"\n", 1},
      {"control/planted.cpp", "#include \"sim/simulated_pager.h\"\n#include \"files/config_save.h\"\n", 1},
      {"files/planted.cpp", "#include \"bus/bus.h\"\n#include \"link/pager_transaction.h\"\n", 1},
      {"bus/planted.cpp", "#include \"image/block.h\"\n#include \"ui/toolkit/get.h\"\n", 1},
      {"cli/planted.cpp", "#include \"records/log_csv.h\"\n#include \"control/grid.h\"\n", 1},
      {"platform/terminal/planted.cpp", "#include <curses.h>\n#include \"platform/console.h\"\n#include \"link/bus.h\"\n", 1},
      {"link/planted.cpp", "#include \"../ui/get.h\"\n#include \"./bus.h\"\n#include \"bus.h\"\n", 1},
      {"main.cpp", "#include \"../tests/support/rig.h\"\n", 1},
      {"files/planted.cpp", "#  include <sys/stat.h>\n#\tinclude <ncursesw/curses.h>\n#include <cstdio>\n", 2},
      {"cli/planted.cpp", "#include <getopt.h>\n#include <stdio.h>\n#include <csignal>\n#include <string_view>\n", 3},
      {"platform/planted.cpp", "#include <sys/stat.h>\n#include <curses.h>\n#include \"platform/console.h\"\n", 0},
      {"planted/x.cpp", "", 1},
      {"main.cpp", "#include \"sim/simulated_pager.h\"\n#include \"cli/options.h\"\n#include <memory>\n", 0},
      {"main.cpp", "#include <unistd.h>\n", 1},
  };
  bool sound = true;
  for (const Case& c : cases) {
    size_t n = check_file(table, c.file, c.text).size();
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
  fs::path src(argv[1]);
  std::ifstream table_file(src / "layers.txt");
  std::string error;
  std::optional<LayerTable> table = layers::read_layer_table(table_file, error);
  if (!table) {
    std::cerr << "check_layers: " << (src / "layers.txt").generic_string() << ": "
              << (table_file ? error : "cannot read it") << "\n";
    return 2;
  }
  if (!check_finds_what_it_should(*table)) return 2;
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
    for (const Finding& f : check_file(*table, p.lexically_relative(src).generic_string(), text)) {
      std::cout << (src / f.file).generic_string() << ":" << f.line << ": " << f.what << "\n";
      ++breaches;
    }
  }
  std::cout << "files read: " << files.size() << ", includes against the layers: " << breaches << "\n";
  return breaches ? 1 : 0;
}
