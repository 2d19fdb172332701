// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The 34 menu items, one row each: where the item's value stands, its help,
// its editor and its value text. The grid HEWI1 says where the cursor finds
// an item; everything else about an item is here.

#include <array>
#include <string>
#include <string_view>

#include "image/fields.h"
#include "station/station.h"
#include "ui/toolkit/screen_layout.h"

namespace qm {

inline constexpr int kMenuItems = 34;

// Rows 18..22 of the message area, unpadded. In the capcode items' texts
// {ord} stands for the capcode's ordinal and {n} for its number.
struct HelpRows {
  std::array<std::string_view, 5> rows;
  bool plain_last = false;  // row 22 is plain-written, keeping the cells' colours
};

struct MenuItem;
// ENTER in the item wait: changes the working image and returns.
using ItemEditor = void (*)(Station& st, const MenuItem& item);
// What the main screen writes at the item's place.
using ValueText = std::string (*)(ConstBytes img, int capcode);
// The value for scripts: JSON members without braces (ui/values/value_json.h).
using ValueJson = std::string (*)(ConstBytes img, int capcode);
// A word some values add on the label's row; empty when the value has none.
using TagText = std::string_view (*)(ConstBytes img);

struct MenuItem {
  int code;
  Place place;  // first cell of the value; the item wait parks the cursor here
  HelpRows help;
  ItemEditor edit;
  ValueText value;
  ValueJson json;
  int capcode = 0;              // 1..6 for the capcode items, 0 for the options
  std::string_view label = "";  // written left of the value, at the start of its half of the screen
  bool repeats = false;         // one letter shown four times: the repeats in the label colour
  TagText tag = nullptr;        // written over the label's padding, from tag_column on
  int tag_column = 0;
};

const MenuItem& menu_item(int code);  // code 1..34
const std::array<MenuItem, kMenuItems>& menu_items();  // in code order, which is the main screen's order

}  // namespace qm
