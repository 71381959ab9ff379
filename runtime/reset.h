// The whole run-time as before start-up, for test set-ups: no exit code or
// exit procedure, no recorded error and no hook, the plain backtrace
// formatter, no failed stack check, no stack bounds (STACKTOP stays: process
// entry records it, once), no pending fault redirection, empty hand-off
// records and no capture.
#pragma once

void reset_runtime_state();
