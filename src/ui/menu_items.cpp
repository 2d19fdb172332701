// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/menu_items.h"

#include <type_traits>

#include "ui/capcode_editors.h"
#include "ui/option_editors.h"
#include "ui/values/value_json.h"
#include "ui/values/value_texts.h"

namespace qm {

namespace {

// The capcode items' help, shared by the six capcodes.
constexpr HelpRows kEntry1{{"     [ {ord} Capcode(address) input  ]",
                            "   1. Press ENTER ,You can change {ord} Capcode(address).",
                            "      Please input Capcode {n} ( 7 Dec digit ).", "",
                            "   2. Press [F1] to change Capcode {n} Increase :(ON/OFF).     "},
                           true};
// Used by item 5 alone, because only capcode 2 has its increase switch on F2. The last row is
// plain-written, and show_help doesn't pad such a row, so the blanks at its end belong to the text
// and should stay.
constexpr HelpRows kEntry2{{"     [ {ord} Capcode(address) input  ]",
                            "   1. Press ENTER ,You can change {ord} Capcode(address).", "",
                            "   2. Please input Capcode {n} ( 7 Dec digit ).",
                            "   2. Press [F2] to change Capcode {n} Increase :(ON/OFF).     "},
                           true};
// For capcodes 3 to 6, which have no increase switch and so no function key to mention. The empty
// rows still matter: show_help pads them to full width, which blanks whatever stood on those rows
// before.
constexpr HelpRows kEntry{{"     [ {ord} Capcode(address) input  ]",
                           "   1. Press ENTER ,You can change {ord} Capcode(address).", "",
                           "   2. Please input Capcode {n} ( 7 Dec digit ).", ""}};
// Shared by the enable items of every capcode but the third. ENTER flips the switch at once
// through toggle_enable, with no further input, so the text names no second key. Only {ord} is
// filled in here: item 6 shows "2nd".
constexpr HelpRows kEnable{{"     [ {ord} Capcode(address) ENABLE ]",
                            " Press ENTER ,You can change {ord} Capcode(address) enable.",
                            "   ON  : Capcode(address) enable  .", "   OFF : Capcode(address) disable  .", ""}};
// Item 10 alone uses this. It differs from kEnable only in the lower-case "enter", so merging the
// two would change what capcode 3's help shows.
constexpr HelpRows kEnable3{{"     [ {ord} Capcode(address) ENABLE ]",
                             " Press enter ,You can change {ord} Capcode(address) enable.",
                             "   ON  : Capcode(address) enable  .", "   OFF : Capcode(address) disable  .", ""}};
// The four letters named here are the ones swi accepts, so a mode added to or taken from its table
// has to change here too. The picker wants one letter for each display slot of the capcode, not
// one for the whole item.
constexpr HelpRows kDisplay{{"     [ Message Display for {ord} Capcode(address) ]",
                             "   Press ENTER ,You can change the Message Display .",
                             "N: Numeric Message Display    A: Alpha-numeric Message Display",
                             "P: PRC Numeric Mode Display   I: Ideo-graphic Message Display", ""}};
// P and M are the two letters swp accepts, stored as 0x00 and 0xFF. As with the display item, one
// letter is read for each type slot.
constexpr HelpRows kType{{"     [ Message Type for {ord} Capcode(address) ]",
                          "   Press ENTER ,You can change the Message type.",
                          "   P : Personal message for current Capcode.",
                          "   M : Mail drop message for current Capcode.", ""}};

// A value text (or its JSON) of the image alone, or of the image and the item's capcode.
template <auto Text>
std::string value(ConstBytes img, int capcode) {
  // Chosen at compile time for each Text, so the call that doesn't fit the function's parameters
  // is never compiled. This gives all value functions the one signature the table's pointers need;
  // one that takes only the image just ignores the capcode, which is 0 for the options. The
  // explicit std::string lets Text return a string view as well.
  if constexpr (std::is_invocable_v<decltype(Text), ConstBytes, int>)
    return std::string(Text(img, capcode));
  else
    return std::string(Text(img));
}

// One function serves all six capcodes, and the row's capcode field tells them apart: draw_items
// passes 1 for item 1 and 6 for item 21. A row with the wrong capcode would therefore show another
// capcode's value, and its editor would change that one too.
constexpr auto kCapcodeValue = value<capcode_text>;
constexpr auto kEnableValue = value<enable_text>;
// Rows marked as repeats have this text split by repeated_letter into its first letter and the
// rest. The split calls substr(1), which throws on an empty text, so for capcodes 4 to 6 it must
// hold at least one letter. The same goes for the type text below.
constexpr auto kDisplayValue = value<display_text>;
constexpr auto kTypeValue = value<type_text>;
// The JSON forms go through the same wrapper as the screen texts, so both take the image and
// capcode in the same way and a row carries the two side by side. A change to how an item is
// stored in the image has to reach both.
constexpr auto kCapcodeJson = value<capcode_json>;
constexpr auto kEnableJson = value<enable_json>;
constexpr auto kDisplayJson = value<display_json>;
constexpr auto kTypeJson = value<type_json>;

// clang-format off
const std::array<MenuItem, kMenuItems> kItems{{
    // code, place, help, editor, value, json, capcode, label, repeats, tag, tag column
    {1,  {16, 4}, kEntry1,  enter_capcode,       kCapcodeValue, kCapcodeJson, 1, "Capcode #1 - "},
    {2,  {24, 4}, kEnable,  toggle_enable,       kEnableValue,  kEnableJson,  1},
    {3,  {28, 4}, kDisplay, enter_display_modes, kDisplayValue, kDisplayJson, 1},
    {4,  {34, 4}, kType,    enter_message_types, kTypeValue,    kTypeJson,    1},
    {5,  {55, 4}, kEntry2,  enter_capcode,       kCapcodeValue, kCapcodeJson, 2, "Capcode #2 - "},
    {6,  {64, 4}, kEnable,  toggle_enable,       kEnableValue,  kEnableJson,  2},
    {7,  {68, 4}, kDisplay, enter_display_modes, kDisplayValue, kDisplayJson, 2},
    {8,  {73, 4}, kType,    enter_message_types, kTypeValue,    kTypeJson,    2},
    {9,  {16, 5}, kEntry,   enter_capcode,       kCapcodeValue, kCapcodeJson, 3, "Capcode #3 - "},
    {10, {24, 5}, kEnable3, toggle_enable,       kEnableValue,  kEnableJson,  3},
    {11, {28, 5}, kDisplay, enter_display_modes, kDisplayValue, kDisplayJson, 3},
    {12, {34, 5}, kType,    enter_message_types, kTypeValue,    kTypeJson,    3},
    {13, {55, 5}, kEntry,   enter_capcode,       kCapcodeValue, kCapcodeJson, 4, "Capcode #4 - "},
    {14, {64, 5}, kEnable,  toggle_enable,       kEnableValue,  kEnableJson,  4},
    {15, {68, 5}, kDisplay, enter_display_modes, kDisplayValue, kDisplayJson, 4, "", true},
    {16, {73, 5}, kType,    enter_message_types, kTypeValue,    kTypeJson,    4, "", true},
    {17, {16, 6}, kEntry,   enter_capcode,       kCapcodeValue, kCapcodeJson, 5, "Capcode #5 - "},
    {18, {24, 6}, kEnable,  toggle_enable,       kEnableValue,  kEnableJson,  5},
    {19, {28, 6}, kDisplay, enter_display_modes, kDisplayValue, kDisplayJson, 5, "", true},
    {20, {34, 6}, kType,    enter_message_types, kTypeValue,    kTypeJson,    5, "", true},
    {21, {55, 6}, kEntry,   enter_capcode,       kCapcodeValue, kCapcodeJson, 6, "Capcode #6 - "},
    {22, {64, 6}, kEnable,  toggle_enable,       kEnableValue,  kEnableJson,  6},
    {23, {68, 6}, kDisplay, enter_display_modes, kDisplayValue, kDisplayJson, 6, "", true},
    {24, {73, 6}, kType,    enter_message_types, kTypeValue,    kTypeJson,    6, "", true},

    {25, {28, 7},
     {{"        [ Out Of Service Area(Out Of Range) ]",
       " Press ENTER , you can change the Out Of Service function",
       " and can select the Out Of Service timer period ( 1/2/5/10 )",
       " minutes .",
       ""}},
     step_out_of_service, value<out_of_service_text>, value<out_of_service_json>, 0, "Out Of Service Area    - "},
    {26, {68, 7},
     {{"        [    POCSAG Signal Rate  ]",
       " Press ENTER , you can change the POCSAG signal baud rate.",
       "",
       " You can select either ( 512/ 1200 /2400 ) bps .",
       ""}},
     step_signal_rate, value<signal_rate_text>, value<signal_rate_json>, 0, "Pocsag Signal Rate      - "},
    {27, {28, 8},
     {{"        [       Mail Alert       ]",
       " Press ENTER , you can change the page to give an alerty.",
       "",
       " When it received a new mail drop message  .",
       ""}},
     step_mail_alert, value<mail_alert_text>, value<mail_alert_json>, 0, "Mail Alert             - "},
    {28, {68, 8},
     {{"        [    Power Up Logo       ]",
       " Press ENTER , you can change the Power Up Logo .",
       "",
       " This item has two options :  'ZENTRA' or 'DISABLE' display .",
       ""}},
     step_power_up_logo, value<power_up_logo_text>, value<power_up_logo_json>, 0, "Power Up Logo           - ", false, logo_tag, 57},
    {29, {28, 9},
     {{"        [   Pager Manual Write   ]",
       "      Press ENTER to change the Manual-Write  .",
       "      ON  : Pager Manual Write enable  .",
       "      OFF : Pager Manual Write disable .",
       ""}},
     step_manual_write, value<manual_write_text>, value<manual_write_json>, 0, "Pager Manual Write     - "},
    {30, {68, 9},
     {{"        [   Sequential Lockout   ]",
       " Press ENTER , you can change the Lock out the Sequential",
       " function .",
       " You can select the Sequential lockout period (disable/30/60",
       " /120/240 seconds) ."}},
     step_seq_lockout, value<seq_lockout_text>, value<seq_lockout_json>, 0, "Sequential Lockout      - "},
    {31, {28, 10},
     {{"        [ POCSAG Signal Polarity ]",
       " Press ENTER , you can change the POCSAG signal polarity.",
       "",
       " This item has two options , 'NORMAL' or 'INVERTED' polarity.",
       ""}},
     step_polarity, value<polarity_text>, value<polarity_json>, 0, "Pocsag Signal Polarity - "},
    {32, {68, 10},
     {{"        [      Reminder Alert    ]",
       " Press ENTER , you can change the Reminder Alert function",
       " and can select the Reminder alert timer period ( Disable / 2",
       "  / 10 minutes / 1 hour ) .",
       ""}},
     step_reminder, value<reminder_text>, value<reminder_json>, 0, "Reminder Alert          - "},
    {33, {28, 11},
     {{"         [   Password Code Of Pager ]",
       "      1. Press ENTER to change the PASSWORD CODE .",
       "",
       "      2. Please input Password code ( 4 dec digit ).",
       ""}},
     enter_pager_password, value<agent_and_password_text>, value<agent_and_password_json>, 0, "Pass Word1             - "},
    {34, {68, 11},
     {{"        [   Date Display Format  ]",
       " Press ENTER , you can change the Date display format .",
       "",
       " Date can displayed in(MM-DD-YY) or in(DD-MM-YY)style.",
       ""}},
     step_date_format, value<date_format_text>, value<date_format_json>, 0, "Date Display Format     - "},
}};
// clang-format on

}  // namespace

// The row is found by position alone and its code field isn't consulted, so the table must stay in
// code order without gaps: code 25 reads index 24. The index isn't checked. Code 0 would become -1
// and, as a size_t, a huge index far outside the array, so callers must keep to 1..34.
const MenuItem& menu_item(int code) { return kItems[static_cast<size_t>(code - 1)]; }

// Returns the table itself, not a copy, and the reference stays good for the whole run. draw_items
// walks it from front to back, calling each row's value pointer without a null test. If kMenuItems
// grew without a new row, the array would still compile, but its last row would be zero-filled and
// that call would go through a null pointer.
const std::array<MenuItem, kMenuItems>& menu_items() { return kItems; }

}  // namespace qm
