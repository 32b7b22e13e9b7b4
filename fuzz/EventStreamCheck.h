// SPDX-License-Identifier: MIT
// Raw event streams: presses, moves, releases and choices read from the
// bytes, with coordinates over the whole 32-bit range and widths and
// colours the tool strip never offers.
#pragma once

#include "CheckedSession.h"

#include <cstddef>
#include <cstdint>

namespace fuzzcheck {

void PlayEventStream(const std::uint8_t* data, std::size_t size, CheckedSession& session);

} // namespace fuzzcheck
