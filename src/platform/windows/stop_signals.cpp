#include "platform/stop_request.h"

namespace korvant::platform {

// The window hears the session's end (WM_QUERYENDSESSION, WM_ENDSESSION) and the close box.
StopSignalWatch::StopSignalWatch() = default;
StopSignalWatch::~StopSignalWatch() = default;

}  // namespace korvant::platform
