#include "platform/windows/process_wait.h"

namespace korvant::platform {
namespace {

// A window procedure that never validates its region would be handed WM_PAINT for ever; after
// this many in one round the wait goes back to watching the object.
constexpr int kMostPaintsPerRound = 64;

void RepaintAndDropInput() {
  MSG message;
  for (int i = 0;
       i < kMostPaintsPerRound && ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT);
       ++i) {
    ::DispatchMessageA(&message);
  }
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
  }
}

}  // namespace

void WaitRepainting(HANDLE object) {
  for (;;) {
    const DWORD woken = ::MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE,
                                                    QS_PAINT | QS_SENDMESSAGE | QS_INPUT);
    if (woken == WAIT_OBJECT_0 + 1) {
      RepaintAndDropInput();
      continue;
    }
    // Signalled, or the handle cannot be waited on: either way there is nothing to wait for.
    return;
  }
}

}  // namespace korvant::platform
