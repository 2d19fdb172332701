// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The order of the layers as src/layers.txt states it, for the checks that
// hold the sources to it.

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layers {

struct Layer {
  std::string name;
  std::vector<std::string> may_include;  // itself among them
};

struct LayerTable {
  std::vector<Layer> layers;
  // The layer of FOLDER, or null when the table has no line for it.
  const Layer* find(std::string_view folder) const;
};

// Null with ERROR set when a line cannot be read or a name comes twice.
std::optional<LayerTable> read_layer_table(std::istream& in, std::string& error);

}  // namespace layers
