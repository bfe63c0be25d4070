#pragma once

namespace kmx
{
// How long the worker waits for each kind of answer, and how long it pauses
// between two finish polls.
struct TransferTimings
{
    int replyTimeoutMs = 10000;         // start, segment and finish requests
    int sliceReplyTimeoutMs = 180000;   // each slice: the controller may be writing flash
    int pollPauseMs = 100;              // between one finish answer and the next poll

    // How long the controller may go on answering "not finished" before the
    // transfer ends Failed, counted from the first finish poll. A controller
    // finishes within seconds of its last slice (it has been writing its flash
    // slice by slice all along), and no single answer may take longer than a
    // slice's 180 s; five minutes is far beyond both, and still leaves a user
    // who waits with a screen that says what to do rather than a bar that
    // never moves again.
    int finishLimitMs = 300000;
};
}
