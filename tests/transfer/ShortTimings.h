#pragma once

#include "transfer/TransferTimings.h"

namespace testsupport
{
// Short enough that a time-out costs a fraction of a second, long enough
// that an answer from the emulator is never mistaken for a missing one,
// even under ThreadSanitizer on a busy machine.
inline kmx::TransferTimings shortTimings()
{
    kmx::TransferTimings t;
    t.replyTimeoutMs = 400;
    t.sliceReplyTimeoutMs = 600;
    t.pollPauseMs = 5;
    t.finishLimitMs = 3000;   // far above the few polls the tests' controllers ask for
    return t;
}
}
