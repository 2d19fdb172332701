// SPDX-License-Identifier: GPL-2.0-or-later
#include "layers/layer_table.h"

#include <algorithm>
#include <sstream>

namespace layers {

namespace {

bool folder_name(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

}  // namespace

// The pointer goes into the layers vector, so it is good only while the table lives and gains no
// layer.
const Layer* LayerTable::find(std::string_view folder) const {
  for (const Layer& l : layers)
    if (l.name == folder) return &l;
  return nullptr;
}

std::optional<LayerTable> read_layer_table(std::istream& in, std::string& error) {
  LayerTable table;
  std::vector<std::string> below;  // the ordered layers so far
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line.front() == '#') continue;
    const size_t colon = line.find(':');
    Layer layer;
    // With no colon, substr takes the whole line, so a trailing blank or carriage return makes the
    // name unreadable.
    layer.name = line.substr(0, colon);
    const bool apart = colon != std::string::npos;
    if (apart) {
      std::istringstream uses(line.substr(colon + 1));
      for (std::string folder; uses >> folder;) layer.may_include.push_back(folder);
    } else {
      // From "image", "bus: image", "link", link may include image and link but not bus, which has
      // a colon and so never joins below.
      layer.may_include = below;
    }
    layer.may_include.push_back(layer.name);
    bool readable = folder_name(layer.name) && std::all_of(layer.may_include.begin(), layer.may_include.end(),
                                                           [](const std::string& f) { return folder_name(f); });
    if (!readable || table.find(layer.name)) {
      error = "line " + std::to_string(number) + ": " + (readable ? "a second line for " + layer.name : line);
      return std::nullopt;
    }
    // Must come before the move below, which empties layer of its name.
    if (!apart) below.push_back(layer.name);
    table.layers.push_back(std::move(layer));
  }
  // A stream that failed to open yields no lines and ends here too.
  if (table.layers.empty()) {
    error = "no layers";
    return std::nullopt;
  }
  return table;
}

}  // namespace layers
