// SPDX-License-Identifier: MIT
#include "FuzzCheck.h"

#include "CheckedSession.h"
#include "EventStreamCheck.h"
#include "ScriptCheck.h"
#include "replay/script/ReplayScript.h"

#include <string_view>

using namespace fuzzcheck;

void CheckFuzzInput(const std::uint8_t* data, std::size_t size) {
    // A fresh window: white, its pen black and one pixel wide, at the origin.
    CheckedSession session;
    if (size > 0 && data[0] >= 0x80) {
        PlayEventStream(data + 1, size - 1, session);
    } else {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const ReplayScript script = ReadReplayScript(text);
        CheckReading(text, script);
        PlayScript(script, session);
    }
    session.Finish();
}
