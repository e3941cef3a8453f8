#pragma once

#include <string_view>

namespace korvant::platform {

// The debugger output channel. Lines go nowhere unless someone listens, so callers ask first and
// build no text for nobody. Every line also goes to the support log (platform/support_log.h),
// which listens whenever it can be written.
bool DebugOutputListening();
// True when the channel itself is read (a debugger, a debug-output viewer; on Linux the file
// KORVANT_DEBUG_OUTPUT names), the support log aside.
bool DebuggerListening();
void WriteDebugOutput(std::string_view line);

}  // namespace korvant::platform
