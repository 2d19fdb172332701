// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/port_kinds.h"

#include <sstream>

#include "platform/cradle/ftdi_chip.h"

namespace qm {

namespace {

// Builds the --port help from the port kinds' rows, puts the adapter model names in place of their
// marker and wraps the result word by word.
constexpr size_t kColumn = 21, kWidth = 78;

std::string with_models(std::string text) {
  if (size_t at = text.find("@MODELS@"); at != std::string::npos) text.replace(at, 8, ftdi_model_names());
  return text;
}

}  // namespace

std::string port_help() {
  std::string text = "the port the programming cradle is wired to:";
  std::string sep = " ";
  for (const PortKind* k : {&kPrinterPortKind, &kUsbAdapterKind}) {
    text += sep + with_models(k->help);
    sep = ", or ";
  }
  text += ". The port is opened only when a pager is read, verified or programmed.";
  std::istringstream words(text);
  // This lead-in is 21 characters, the same as kColumn, so wrapped lines align with the first.
  std::string out = "  -p, --port DEVICE  ", word;
  size_t line = out.size();
  bool first = true;
  while (words >> word) {
    // The 1 counts the joining space; a line may reach exactly 78. An overlong word still goes out
    // whole.
    if (!first && line + 1 + word.size() > kWidth) {
      out += "\n" + std::string(kColumn, ' ');
      line = kColumn;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    first = false;
  }
  return out + "\n";
}

}  // namespace qm
