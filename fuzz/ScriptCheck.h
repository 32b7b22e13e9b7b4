// SPDX-License-Identifier: MIT
// Replay scripts: read as the text says, and played through a session.
#pragma once

#include "CheckedSession.h"
#include "replay/script/ReplayScript.h"

#include <string_view>

namespace fuzzcheck {

// What the reader gives must be what the text says: a malformed script is
// rejected whole with its first bad line named; a good one gives one command
// per line that has one, each read the same on its own line alone and when
// written back in its plain form.
void CheckReading(std::string_view text, const ReplayScript& script);

// The script's commands through the session's handlers, as the window
// would take them.
void PlayScript(const ReplayScript& script, CheckedSession& session);

} // namespace fuzzcheck
