// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/config_files.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "files/config_load.h"
#include "files/config_save.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/beeps.h"
#include "ui/toolkit/message_area.h"
#include "ui/toolkit/name_entry.h"
#include "ui/result_box.h"

namespace qm {

namespace {

constexpr int kPromptColumn = 12;
constexpr int kNameX = 42;
constexpr int kNameY = 18;
constexpr size_t kNameLength = 16;
// The echo of the name stays inside the help box (right edge at column 75).
constexpr size_t kNameRoom = 75 - kNameX;

struct Prompt {
  std::string_view first;
  std::string_view alphabet;
  std::string_view last;
  int last_width;
};

constexpr Prompt kSavePrompt{"Please enter write file name :",
                             "You can use alphapt [A..Z] and numeric [0..9]  .",
                             "File will be saved in the USER directory .", kMessageWidth};
// Its last line is short: the rest of row 22 keeps what it showed.
constexpr Prompt kLoadPrompt{"Please enter read  file name :",
                             "You can use alphanumberic [A..Z] and numeric [0..9]  .", "File will be saved .",
                             23};

void enter_name(Station& st, const Prompt& prompt) {
  Platform& pf = st.pf;
  pf.textattr(colour::kNotice);
  message_line(pf, 18, prompt.first, kPromptColumn);
  message_line(pf, 19, std::string(46, '-'), kPromptColumn);
  message_line(pf, 20, "You can't use special characters for file name .", kPromptColumn);
  message_line(pf, 21, prompt.alphabet, kPromptColumn);
  message_line(pf, 22, prompt.last, kPromptColumn, prompt.last_width);
  pf.gotoxy(kNameX, kNameY);
  st.fname = read_word(pf, kNameLength, kNameRoom);
}

void file_beep(Platform& pf) {
  pf.sound(350);
  pf.delay(250);
  pf.nosound();
}

// One key: a key without a character is taken whole, so its scan code is
// not left over as a character for the next name entry.
void wait_for_key(Platform& pf) {
  if (pf.getch() == 0) pf.getch();
}

// The save's result in the message area, then the pause and the key wait.
void save_result(Platform& pf, uint8_t attr, std::string_view headline, std::string_view detail) {
  show_result(pf, result_box::kSave, attr, headline, detail);
  pf.delay(1500);
  wait_for_key(pf);
}

}  // namespace

void wrfile(Station& st) {
  Platform& pf = st.pf;
  enter_name(st, kSavePrompt);
  if (auto failure = save_config_file(*pf.fs, st.fname, st.config_block(), st.reserved_files)) {
    err_sound(pf);
    save_result(pf, colour::kFailure, "Write file is failure  !", *failure);
    return;
  }
  file_beep(pf);
  save_result(pf, colour::kNotice, "Write file complete  !", "");
}

void refile(Station& st) {
  Platform& pf = st.pf;
  enter_name(st, kLoadPrompt);
  if (!read_config_file(*pf.fs, st.fname, std::span(st.old_16).first<kBlockBytes>())) {
    message_line(pf, 18, "");
    message_line(pf, 19, "File name cannot be found !", 24, 69);
    message_line(pf, 20, "");
    message_line(pf, 21, kPressAnyKey, 24);
    message_line(pf, 22, "");
    pf.gotoxy(57, 21);
    wait_for_key(pf);
  } else {
    std::copy_n(st.old_16.begin(), kBlockBytes, st.block.begin());
    st.flag1 = Notice::file_loaded;  // the next redraw tells the agent
  }
  file_beep(pf);
}

}  // namespace qm
