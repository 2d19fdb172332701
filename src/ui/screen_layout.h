#pragma once
// Where the main screen shows each value: the capcode lines' columns and the
// place of every menu item, where the item wait parks the text cursor.

namespace qm {

struct Place {
  int x;
  int y;
};

// The four items of a capcode, in item-code order (4n-3 .. 4n).
enum class CapcodeField { entry, enable, display, type };

inline constexpr int kFirstOptionItem = 25;
inline constexpr int kLastItem = 34;

// Capcodes 1, 3, 5 stand in the left half of rows 4, 5, 6; 2, 4, 6 in the right.
constexpr int capcode_row(int n) { return 4 + (n - 1) / 2; }
constexpr int capcode_label_column(int n) { return n % 2 == 1 ? 3 : 42; }
constexpr int capcode_column(int n, CapcodeField f) {
  constexpr int left[] = {16, 24, 28, 34};
  constexpr int right[] = {55, 64, 68, 73};
  return (n % 2 == 1 ? left : right)[static_cast<int>(f)];
}
constexpr Place capcode_place(int n, CapcodeField f) { return {capcode_column(n, f), capcode_row(n)}; }

// Item codes 1..24 belong to capcodes 1..6, four each.
constexpr int capcode_of_item(int item) { return (item - 1) / 4 + 1; }
constexpr CapcodeField field_of_item(int item) { return static_cast<CapcodeField>((item - 1) % 4); }

// The option lines: rows 7..11, values at column 28 (odd codes) and 68 (even).
constexpr Place option_place(int item) { return {item % 2 == 1 ? 28 : 68, 7 + (item - kFirstOptionItem) / 2}; }

constexpr Place item_place(int item) {
  return item < kFirstOptionItem ? capcode_place(capcode_of_item(item), field_of_item(item)) : option_place(item);
}

}  // namespace qm
