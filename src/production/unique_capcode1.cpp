// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/unique_capcode1.h"

#include <span>

#include "image/fields.h"

namespace qm {

std::function<std::optional<ProgrammingRefusal>(const Station&)> refuse_given_capcode1(CapcodeRegistry& registry) {
  return [&registry](const Station& st) -> std::optional<ProgrammingRefusal> {
    registry.refresh();  // a log gone bad leaves the previous reading in use
    uint32_t c1 = capcode(std::span(st.block).first<kImageBytes>(), 1);
    auto given = registry.given(c1);
    if (!given) return std::nullopt;
    return CapcodeRegistry::refusal_rows(c1, *given);
  };
}

}  // namespace qm
