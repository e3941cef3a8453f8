#pragma once

#include <windows.h>

namespace korvant::platform {

// Waits until `object` is signalled while this thread's windows keep repainting. They take no
// input meanwhile: clicks and keys made during the wait are dropped, not acted on afterwards.
// Messages sent by other threads and processes are answered, so nobody waiting on us hangs.
void WaitRepainting(HANDLE object);

}  // namespace korvant::platform
