#pragma once

#include "platform/user_interface.h"

namespace korvant {

// After the workflow: a run that ended red names its support log under the failure text, so the
// user knows what to send the support desk, and the log keeps that text with the trace.
void NoteSupportLogAtRedEnd(platform::UserInterface& ui);

}  // namespace korvant
