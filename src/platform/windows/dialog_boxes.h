#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/user_interface.h"

namespace korvant::platform {

// MessageBoxA's style for a request: buttons, icon, default button, system-modal.
UINT MessageBoxStyle(const MessageBoxRequest& request);
// The box's text: each "|" starts a new line.
std::string MessageBoxText(std::string_view text);
// The button a MessageBoxA result names; `fallback` when the box could not be shown.
MessageButton PressedButton(int result, MessageButton fallback);

// GetOpenFileNameA's filter from "description|pattern" pairs: each piece NUL-terminated as it
// stands (blanks beside the bars included), the list closed by a second NUL.
std::string OpenFileFilter(std::string_view filter);

}  // namespace korvant::platform
