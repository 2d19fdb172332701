// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the main screen writes for each value of the image.

#include <string>
#include <string_view>

#include "image/fields.h"

namespace qm {

std::string_view display_char(unsigned code);  // "N", "P", "A" or "I"
std::string_view type_char(bool mail_drop);     // "M" or "P"

// The fields of capcode n (1..6). A capcode with one display and one type
// slot shows its letter in all four places.
std::string capcode_text(ConstBytes img, int n);  // decimal, no padding
std::string_view enable_text(ConstBytes img, int n);
std::string display_text(ConstBytes img, int n);  // four letters
std::string type_text(ConstBytes img, int n);     // four letters

std::string_view out_of_service_text(ConstBytes img);
std::string_view signal_rate_text(ConstBytes img);
std::string_view mail_alert_text(ConstBytes img);
std::string_view power_up_logo_text(ConstBytes img);
std::string_view manual_write_text(ConstBytes img);
std::string_view seq_lockout_text(ConstBytes img);
std::string_view polarity_text(ConstBytes img);
std::string_view reminder_text(ConstBytes img);
std::string_view date_format_text(ConstBytes img);
std::string agent_code_text(ConstBytes img);          // two hexadecimal digits
std::string agent_and_password_text(ConstBytes img);  // six hexadecimal digits

// Empty for a table without a name.
std::string_view char_table_name(ConstBytes img);
// Logos of the Chinese models carry a tag on the label's row: "[CHINESE]",
// or empty.
std::string_view logo_tag(ConstBytes img);

}  // namespace qm
