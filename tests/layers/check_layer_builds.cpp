// SPDX-License-Identifier: GPL-2.0-or-later
// The build's half of the layers test: an include that points up the layers
// does not compile, because each library's include path holds only the
// folders it may use.
//   check_layer_builds SRC_DIR LAYER COMPILER [INCLUDE_DIR...]
// With LAYER's include path, compiles one planted file per folder of src/,
// each including a header of that folder; each must compile exactly when
// layers.txt lets LAYER include the folder. Exits 1 when one does not, 2
// when the check itself cannot run.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "layers/layer_table.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The first header of FOLDER, by name: "image/block.h".
std::optional<std::string> a_header(const fs::path& src, const std::string& folder) {
  std::vector<std::string> headers;
  std::error_code ec;
  for (fs::directory_iterator it(src / folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".h") headers.push_back(it->path().filename().string());
  if (headers.empty()) return std::nullopt;
  return folder + "/" + *std::min_element(headers.begin(), headers.end());
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: check_layer_builds SRC_DIR LAYER COMPILER [INCLUDE_DIR...]\n";
    return 2;
  }
  const fs::path src(argv[1]);
  const std::string layer_name = argv[2];
  std::string compile = quoted(argv[3]) + " -std=c++20 -fsyntax-only";
  for (int i = 4; i < argc; ++i) compile += " -I" + quoted(argv[i]);

  std::ifstream table_file(src / "layers.txt");
  std::string error;
  std::optional<layers::LayerTable> table = layers::read_layer_table(table_file, error);
  const layers::Layer* layer = table ? table->find(layer_name) : nullptr;
  if (!layer) {
    std::cerr << "check_layer_builds: no layer " << layer_name << " in layers.txt " << error << "\n";
    return 2;
  }
  const fs::path work = fs::path("layer-checks") / layer_name;
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) {
    std::cerr << "check_layer_builds: cannot make " << work << "\n";
    return 2;
  }

  int wrong = 0, tried = 0;
  for (const layers::Layer& other : table->layers) {
    std::optional<std::string> header = a_header(src, other.name);
    if (!header) continue;  // a folder not made yet
    const bool allowed = std::find(layer->may_include.begin(), layer->may_include.end(), other.name) !=
                         layer->may_include.end();
    const fs::path planted = work / ("includes_" + other.name + ".cpp");
    const fs::path output = work / ("includes_" + other.name + ".out");
    std::ofstream(planted) << "#include \"" << *header << "\"\n";
    const int status = std::system((compile + " " + quoted(planted.string()) + " >" + quoted(output.string()) +
                                    " 2>&1").c_str());
    ++tried;
    const bool compiled = status == 0;
    // Refused for not finding the header, not for anything else.
    const bool refused = !compiled && read_all(output).find(*header) != std::string::npos;
    if (allowed ? compiled : refused) continue;
    ++wrong;
    std::cout << layer_name << "/ including \"" << *header << "\" "
              << (allowed ? "does not compile, though the layers allow it"
                          : compiled ? "compiles, though it points up the layers"
                                     : "fails for another reason than a header not found")
              << " (" << output.generic_string() << ")\n";
  }
  std::cout << layer_name << ": includes tried " << tried << ", against the layers " << wrong << "\n";
  if (tried < 2) return 2;
  return wrong ? 1 : 0;
}
