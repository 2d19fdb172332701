// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// This machine's name, as a desk is known by in a shared registry.

#include <string>

namespace qm {

std::string host_name();  // "localhost" when the system has none

}  // namespace qm
