// Message boxes through MessageBoxA, modal to the progress window while it is open.
#include <algorithm>

#include "platform/windows/dialog_boxes.h"
#include "platform/windows/win32_ui.h"

namespace korvant::platform {
namespace {

// The flag MessageBoxStyle ORs in for the icon; kNone adds nothing, so the box has no icon.
UINT IconStyle(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kHand:
      return MB_ICONHAND;
    case MessageIcon::kQuestion:
      return MB_ICONQUESTION;
    case MessageIcon::kExclamation:
      return MB_ICONEXCLAMATION;
    case MessageIcon::kAsterisk:
      return MB_ICONASTERISK;
    case MessageIcon::kNone:
      break;
  }
  return 0;
}

// A default that is not among the buttons falls to the first button, as Windows does.
MessageButton DefaultButton(const MessageBoxRequest& request) {
  // A box with OK alone has one button, so the requested default is not looked at.
  if (request.buttons == MessageButtons::kOk) return MessageButton::kOk;
  // Anything but kNo, kCancel included, becomes Yes.
  return request.defaultButton == MessageButton::kNo ? MessageButton::kNo : MessageButton::kYes;
}

}  // namespace

UINT MessageBoxStyle(const MessageBoxRequest& request) {
  UINT style = request.buttons == MessageButtons::kYesNo ? MB_YESNO : MB_OK;
  style |= IconStyle(request.icon);
  // No is the second button of MB_YESNO. A yes/no request with the question icon and kNo as
  // default gives 0x4 | 0x20 | 0x100 = 0x124.
  if (DefaultButton(request) == MessageButton::kNo) style |= MB_DEFBUTTON2;
  if (request.systemModal) style |= MB_SYSTEMMODAL;
  return style;
}

std::string MessageBoxText(std::string_view text) {
  std::string shown(text);
  // One character for one, so "a||b" shows an empty line between a and b.
  std::replace(shown.begin(), shown.end(), '|', '\n');
  return shown;
}

MessageButton PressedButton(int result, MessageButton fallback) {
  switch (result) {
    case IDOK:
      return MessageButton::kOk;
    case IDYES:
      return MessageButton::kYes;
    case IDNO:
      return MessageButton::kNo;
    case IDCANCEL:
      return MessageButton::kCancel;
    // MessageBoxA returns 0 when it fails.
    default:
      return fallback;
  }
}

MessageButton Win32UserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  const int result = ::MessageBoxA(PromptOwner(), MessageBoxText(request.text).c_str(),
                                   request.caption.c_str(), MessageBoxStyle(request));
  // The fallback is the default the style was built with, so a box that could not be shown answers
  // as if its default button had been pressed.
  return PressedButton(result, DefaultButton(request));
}

}  // namespace korvant::platform
