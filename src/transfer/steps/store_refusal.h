#pragma once

#include <string_view>

namespace korvant {

// A cause the store names when it refuses a step, as its SFTP status words it: the user can act
// on these (free space, ask for rights or a larger quota), where a bare failure tells nothing.
enum class StoreRefusal { kNone, kNoSpace, kPermissionDenied, kQuota };

// By libcurl's result code and its detail text (TCurlClass::LastErrorDetail). The detail's status
// text decides where it names one; libcurl's codes for a full disk and a denied access otherwise.
StoreRefusal RefusalNamedIn(int code, std::string_view detail);

// The run's note of the cause of the last step that failed for good (see RetryTransient): kept
// until another step fails otherwise than with the store's "no such file", or a store operation
// starts afresh.
void NoteFailedStep(int code, std::string_view detail);
void ForgetStoreRefusal();
StoreRefusal LastStoreRefusal();

// The Dutch line that says the cause under a failure text (Windows-1252); empty for kNone.
std::string_view StoreRefusalLine(StoreRefusal refusal);

}  // namespace korvant
