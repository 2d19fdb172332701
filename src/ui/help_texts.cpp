#include "ui/help_texts.h"

#include <string_view>

#include "image/fields.h"
#include "ui/attributes.h"
#include "ui/message_area.h"
#include "ui/screen_layout.h"

namespace qm {

namespace {

struct HelpRows {
  std::array<std::string_view, 5> rows;
  bool plain_last = false;  // row 22 is plain-written
};

// In the capcode texts {ord} stands for the capcode's ordinal, {n} for its number.
constexpr HelpRows kEntry1{{"     [ {ord} Capcode(address) input  ]",
                            "   1. Press ENTER ,You can change {ord} Capcode(address).",
                            "      Please input Capcode {n} ( 7 Dec digit ).", "",
                            "   2. Press [F1] to change Capcode {n} Increase :(ON/OFF).     "},
                           true};
constexpr HelpRows kEntry2{{"     [ {ord} Capcode(address) input  ]",
                            "   1. Press ENTER ,You can change {ord} Capcode(address).", "",
                            "   2. Please input Capcode {n} ( 7 Dec digit ).",
                            "   2. Press [F2] to change Capcode {n} Increase :(ON/OFF).     "},
                           true};
constexpr HelpRows kEntry{{"     [ {ord} Capcode(address) input  ]",
                           "   1. Press ENTER ,You can change {ord} Capcode(address).", "",
                           "   2. Please input Capcode {n} ( 7 Dec digit ).", ""}};
constexpr HelpRows kEnable{{"     [ {ord} Capcode(address) ENABLE ]",
                            " Press ENTER ,You can change {ord} Capcode(address) enable.",
                            "   ON  : Capcode(address) enable  .", "   OFF : Capcode(address) disable  .", ""}};
constexpr HelpRows kEnable3{{"     [ {ord} Capcode(address) ENABLE ]",
                             " Press enter ,You can change {ord} Capcode(address) enable.",
                             "   ON  : Capcode(address) enable  .", "   OFF : Capcode(address) disable  .", ""}};
constexpr HelpRows kDisplay{{"     [ Message Display for {ord} Capcode(address) ]",
                             "   Press ENTER ,You can change the Message Display .",
                             "N: Numeric Message Display    A: Alpha-numeric Message Display",
                             "P: PRC Numeric Mode Display   I: Ideo-graphic Message Display", ""}};
constexpr HelpRows kType{{"     [ Message Type for {ord} Capcode(address) ]",
                          "   Press ENTER ,You can change the Message type.",
                          "   P : Personal message for current Capcode.",
                          "   M : Mail drop message for current Capcode.", ""}};

constexpr HelpRows kOutOfService{{"        [ Out Of Service Area(Out Of Range) ]",
                                  " Press ENTER , you can change the Out Of Service function",
                                  " and can select the Out Of Service timer period ( 1/2/5/10 )", " minutes .", ""}};
constexpr HelpRows kSignalRate{{"        [    POCSAG Signal Rate  ]",
                                " Press ENTER , you can change the POCSAG signal baud rate.", "",
                                " You can select either ( 512/ 1200 /2400 ) bps .", ""}};
constexpr HelpRows kMailAlert{{"        [       Mail Alert       ]",
                               " Press ENTER , you can change the page to give an alerty.", "",
                               " When it received a new mail drop message  .", ""}};
constexpr HelpRows kPowerUpLogo{{"        [    Power Up Logo       ]",
                                 " Press ENTER , you can change the Power Up Logo .", "",
                                 " This item has two options :  'ZENTRA' or 'DISABLE' display .", ""}};
constexpr HelpRows kManualWrite{{"        [   Pager Manual Write   ]", "      Press ENTER to change the Manual-Write  .",
                                 "      ON  : Pager Manual Write enable  .",
                                 "      OFF : Pager Manual Write disable .", ""}};
constexpr HelpRows kSeqLockout{{"        [   Sequential Lockout   ]",
                                " Press ENTER , you can change the Lock out the Sequential", " function .",
                                " You can select the Sequential lockout period (disable/30/60",
                                " /120/240 seconds) ."}};
constexpr HelpRows kPolarity{{"        [ POCSAG Signal Polarity ]",
                              " Press ENTER , you can change the POCSAG signal polarity.", "",
                              " This item has two options , 'NORMAL' or 'INVERTED' polarity.", ""}};
constexpr HelpRows kReminder{{"        [      Reminder Alert    ]",
                              " Press ENTER , you can change the Reminder Alert function",
                              " and can select the Reminder alert timer period ( Disable / 2",
                              "  / 10 minutes / 1 hour ) .", ""}};
constexpr HelpRows kPassword{{"         [   Password Code Of Pager ]",
                              "      1. Press ENTER to change the PASSWORD CODE .", "",
                              "      2. Please input Password code ( 4 dec digit ).", ""}};
constexpr HelpRows kDateFormat{{"        [   Date Display Format  ]",
                                " Press ENTER , you can change the Date display format .", "",
                                " Date can displayed in(MM-DD-YY) or in(DD-MM-YY)style.", ""}};

// The help of item code i is kHelp[i - 1].
constexpr const HelpRows* kHelp[kLastItem] = {
    &kEntry1,       &kEnable,      &kDisplay,    &kType,         // capcode 1
    &kEntry2,       &kEnable,      &kDisplay,    &kType,         // capcode 2
    &kEntry,        &kEnable3,     &kDisplay,    &kType,         // capcode 3
    &kEntry,        &kEnable,      &kDisplay,    &kType,         // capcode 4
    &kEntry,        &kEnable,      &kDisplay,    &kType,         // capcode 5
    &kEntry,        &kEnable,      &kDisplay,    &kType,         // capcode 6
    &kOutOfService, &kSignalRate,  &kMailAlert,  &kPowerUpLogo,  // 25..28
    &kManualWrite,  &kSeqLockout,  &kPolarity,   &kReminder,     // 29..32
    &kPassword,     &kDateFormat,                                // 33, 34
};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

HelpText help_text(int item) {
  static constexpr std::string_view kOrdinals[kCapcodes] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
  const HelpRows& help = *kHelp[item - 1];
  HelpText out;
  for (size_t r = 0; r < out.size(); ++r) {
    out[r].text = help.rows[r];
    if (item < kFirstOptionItem) {
      int n = capcode_of_item(item);
      replace_all(out[r].text, "{ord}", kOrdinals[n - 1]);
      replace_all(out[r].text, "{n}", std::to_string(n));
    }
  }
  out.back().plain = help.plain_last;
  return out;
}

void show_help(Platform& pf, int item) {
  pf.textattr(colour::kNotice);
  HelpText help = help_text(item);
  for (size_t r = 0; r < help.size(); ++r) {
    int row = 18 + static_cast<int>(r);
    if (help[r].plain) {
      pf.gotoxy(kMessageColumn, row);
      pf.plain_write(help[r].text);
    } else {
      message_line(pf, row, help[r].text);
    }
  }
}

}  // namespace qm
