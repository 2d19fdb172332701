// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/config_commands.h"

#include <cstdio>
#include <optional>

#include "cli/command_words.h"
#include "cli/config_view.h"
#include "cli/exit_statuses.h"
#include "cli/options.h"
#include "files/file_head.h"
#include "image/block.h"
#include "platform/host/posix_file_system.h"

namespace qm {

namespace {

// Carries out show and diff on configuration files. config_command picks the command, load turns
// each file name into a checked block or a line of error text, and config_view turns a block into
// the fields that are printed or compared. Output, errors and exit status gather in a
// CommandResult, which run_config_command writes to the streams at the end.
constexpr size_t kLabelWidth = 22;  // "Pocsag Signal Polarity"

constexpr int kShowNotAConfig = exit_status("show", "not a configuration");
constexpr int kDiffDiffer = exit_status("diff", "differ");
constexpr int kDiffTrouble = exit_status("diff", "trouble");

// As load builds it, block holds exactly kBlockBytes bytes; diff relies on this when it indexes
// two blocks together.
struct ConfigFile {
  std::string name;
  std::vector<uint8_t> block;
};

// The block of a configuration file, or why the file is not one.
std::optional<ConfigFile> load(FileSystem& fs, const std::string& name, CommandResult& result) {
  // One byte more than a block, to tell a longer file.
  FileHead r = read_regular_file_head(fs, name, kBlockBytes + 1);
  // The size is tested before the first byte is looked at, so an empty file never reaches
  // bytes[0].
  std::string failure;
  if (r.failure)
    failure = *r.failure;
  else if (r.bytes.size() != kBlockBytes)
    failure = r.bytes.size() > kBlockBytes ? "not a configuration file: longer than 128 bytes"
                                           : "not a configuration file: " + std::to_string(r.bytes.size()) +
                                                 " bytes, not 128";
  else if (r.bytes[0] == 0xFF)
    failure = "not a configuration file: its first byte is 0xFF, which the station reads as not found";
  if (failure.empty()) return ConfigFile{name, std::move(r.bytes)};
  // Appended, not assigned, so that several bad files leave a line each.
  result.err += "qmprog: " + name + ": " + failure + "\n";
  result.status = kShowNotAConfig;
  return std::nullopt;
}

std::string text_line(const ShownField& f) {
  std::string label = f.label;
  // Pads short labels with blanks; the max keeps a label longer than the column from being cut.
  label.resize(std::max(label.size(), kLabelWidth), ' ');
  return label + " - " + f.text + "\n";
}

std::string as_text(const std::vector<ShownField>& fields) {
  std::string out;
  for (const ShownField& f : fields) out += text_line(f);
  return out;
}

std::string as_json(const ConfigFile& file) {
  std::string out = "  {\n    \"file\": " + json_string(file.name);
  for (const ShownField& f : config_view(file.block)) out += ",\n    " + json_string(f.key) + ": " + f.json;
  return out + "\n  }";
}

CommandResult usage(std::string_view why) {
  std::string text = "qmprog: " + std::string(why) + "\nusage: " + std::string(kShowUsage) + "\n       " +
                     std::string(kDiffUsage) + "\n";
  return {"", std::move(text), 2};
}

CommandResult show(FileSystem& fs, const std::vector<std::string>& names, bool json) {
  CommandResult result;
  std::vector<ConfigFile> files;
  // A file that fails does not stop the others: they are still shown, and the status set by load
  // stays.
  for (const std::string& name : names)
    if (auto f = load(fs, name, result)) files.push_back(std::move(*f));
  if (json) {
    result.out = "[";
    for (size_t i = 0; i < files.size(); ++i) result.out += (i ? ",\n" : "\n") + as_json(files[i]);
    // With no file loaded the output is "[]", still valid JSON.
    result.out += files.empty() ? "]\n" : "\n]\n";
    return result;
  }
  // Headings only when there is more than one file to tell apart.
  bool headed = names.size() > 1;
  for (size_t i = 0; i < files.size(); ++i) {
    // headed counts the names given, so one good file out of two still gets its heading.
    if (headed) result.out += (i ? "\n==> " : "==> ") + files[i].name + " <==\n";
    result.out += as_text(config_view(files[i].block));
  }
  return result;
}

std::vector<std::string> shown_texts(ConstBytes block) {
  std::vector<std::string> texts;
  for (ShownField& f : config_view(block)) texts.push_back(std::move(f.text));
  return texts;
}

// The bytes in which a and b differ by bits the screen does not show
// (opaque bits, row_spare, the file tail): a bit is shown when flipping it
// changes what either file shows.
std::vector<size_t> unshown_differences(std::vector<uint8_t> a, std::vector<uint8_t> b) {
  const auto shown_a = shown_texts(a);
  const auto shown_b = shown_texts(b);
  std::vector<size_t> bytes;
  for (size_t i = 0; i < a.size(); ++i) {
    // bit is wider than a byte so that 0x80 << 1 becomes 0x100 and ends the loop; in a uint8_t it
    // would wrap to 0 and never end.
    for (unsigned bit = 1; bit <= 0x80; bit <<= 1) {
      if (((a[i] ^ b[i]) & bit) == 0) continue;
      // The bit differs, so flipping it in both files swaps its value between them: 1 and 0 become
      // 0 and 1. Both are put back below, so that each bit is judged alone against the first
      // texts.
      a[i] ^= static_cast<uint8_t>(bit);
      b[i] ^= static_cast<uint8_t>(bit);
      bool shown = shown_texts(a) != shown_a || shown_texts(b) != shown_b;
      a[i] ^= static_cast<uint8_t>(bit);
      b[i] ^= static_cast<uint8_t>(bit);
      if (!shown) {
        // One unshown bit is enough to list the byte, and leaving here lists it once.
        bytes.push_back(i);
        break;
      }
    }
  }
  return bytes;
}

CommandResult diff(FileSystem& fs, const std::string& a, const std::string& b) {
  CommandResult result;
  // Both files are loaded before either result is tested, so that two bad files are both reported.
  auto fa = load(fs, a, result);
  auto fb = load(fs, b, result);
  if (!fa || !fb) {
    // Replaces the status load set, which is the one for show.
    result.status = kDiffTrouble;
    return result;
  }
  auto va = config_view(fa->block);
  auto vb = config_view(fb->block);
  std::string lines;
  // Fields are paired by index, so config_view must give the same fields in the same order for
  // both blocks.
  for (size_t i = 0; i < va.size(); ++i)
    if (va[i].text != vb[i].text) lines += "-" + text_line(va[i]) + "+" + text_line(vb[i]);
  // Bits are judged one at a time, so two that each change a text alone but cancel out together
  // appear in neither list. The loop after this one then lists every differing byte.
  std::vector<size_t> unshown = unshown_differences(fa->block, fb->block);
  // Files that differ are never told alike, whatever hides their difference.
  if (lines.empty() && unshown.empty())
    for (size_t i = 0; i < fa->block.size(); ++i)
      if (fa->block[i] != fb->block[i]) unshown.push_back(i);
  if (!unshown.empty()) {
    lines += "bytes not shown on the screen differ: ";
    for (size_t i = 0; i < unshown.size(); ++i) lines += (i ? ", " : "") + std::to_string(unshown[i]);
    lines += "\n";
  }
  if (!lines.empty()) {
    result.out = "--- " + a + "\n+++ " + b + "\n" + lines;
    result.status = kDiffDiffer;
  }
  return result;
}

}  // namespace

CommandResult config_command(FileSystem& fs, const std::vector<std::string>& args) {
  if (args.empty() || !is_config_command(args[0])) return usage("no command");
  bool is_show = args[0] == "show";
  static constexpr std::string_view kShowSwitches[] = {"--json"};
  // The first word is the command itself and is skipped. diff takes no switches, so --json is an
  // unknown option there.
  CommandWords words = read_command_words(std::span(args).subspan(args.empty() ? 0 : 1), is_show ? std::span(kShowSwitches)
                                                                                : std::span<const std::string_view>());
  if (words.unknown_option) return usage("unknown option '" + *words.unknown_option + "'");
  const std::vector<std::string>& names = words.files;
  if (is_show) {
    if (names.empty()) return usage("show needs at least one file");
    return show(fs, names, words.has("--json"));
  }
  if (names.size() != 2) return usage("diff needs two files");
  return diff(fs, names[0], names[1]);
}

// argv[0] must be the subcommand's name, not the program's.
int run_config_command(int argc, char** argv) {
  PosixFileSystem fs;
  CommandResult r = config_command(fs, std::vector<std::string>(argv, argv + argc));
  std::fputs(r.err.c_str(), stderr);
  std::fwrite(r.out.data(), 1, r.out.size(), stdout);
  // stdout may be buffered, so a failed write can show up only at the flush; ferror catches one
  // that failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("qmprog: cannot write the output\n", stderr);
    if (std::string_view(argv[0]) == "diff") return kDiffTrouble;  // its 1 says the files differ
    // An error status already set is kept; a success becomes nonzero because the output was lost.
    return r.status ? r.status : kShowNotAConfig;
  }
  return r.status;
}

}  // namespace qm
