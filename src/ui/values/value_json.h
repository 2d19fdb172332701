// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What each value of the image is, for scripts: JSON members beside the
// screen's text of the value. Numbers are numbers, switches booleans, and a
// choice is its screen word in lower case, with its code where two codes
// share a word or a code has none.

#include <string>
#include <string_view>

#include "image/fields.h"

namespace qm {

// A JSON string literal.
std::string json_string(std::string_view text);

// The members of capcode n's parts, one function per menu item.
std::string capcode_json(ConstBytes img, int n);  // "capcode": 30018
std::string enable_json(ConstBytes img, int n);   // "enable": true
std::string display_json(ConstBytes img, int n);  // "display": [...], "display_codes": [...]
std::string type_json(ConstBytes img, int n);     // "type": ["personal", ...]

std::string out_of_service_json(ConstBytes img);  // "on", "minutes"
std::string signal_rate_json(ConstBytes img);     // "bps"
std::string mail_alert_json(ConstBytes img);      // "on"
std::string power_up_logo_json(ConstBytes img);   // "value", "code"
std::string manual_write_json(ConstBytes img);    // "on"
std::string seq_lockout_json(ConstBytes img);     // "on", "seconds"
std::string polarity_json(ConstBytes img);        // "value"
std::string reminder_json(ConstBytes img);        // "on", and "minutes" when on
std::string agent_and_password_json(ConstBytes img);  // "agent_code", "pager_password"
std::string date_format_json(ConstBytes img);     // "value"
std::string agent_code_json(ConstBytes img);      // "value"
std::string char_table_json(ConstBytes img);      // "value" (null without a name), "code"

}  // namespace qm
