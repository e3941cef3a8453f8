// The credentials dialog: a modal dialog from the resource script, owned by the progress window.
#include <string>
#include <utility>

#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui.h"
#include "platform/windows/win32_ui_placement.h"
#include "shared/secret_wipe.h"

namespace korvant::platform {
namespace {

constexpr const char* kCredentialsTemplate = "P36$WINDOW";
constexpr int kUserNameLength = 255;
constexpr int kPasswordLength = 20;
constexpr SIZE kDesignUnits{KORVANT_CREDENTIALS_WIDTH, KORVANT_CREDENTIALS_HEIGHT};
// DialogBoxParamA's result for a dialog that opened (0 and -1 tell failures).
constexpr INT_PTR kDialogRan = 1;

// One run of the dialog: what it starts from and what it ends with.
struct CredentialsRun {
  const SavedPlacement* saved = nullptr;
  CredentialsEntry entry;
};

std::string EntryText(HWND dialog, int control, int length) {
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(::GetDlgItemTextA(dialog, control, text.data(), static_cast<int>(text.size())));
  return text;
}

// The edit control keeps the typed password in its own buffer until the dialog goes, and frees
// it as it is: a text of the same length written over it first takes its place in that buffer.
void WipePasswordEntry(HWND dialog) {
  const int length = ::GetWindowTextLengthA(::GetDlgItem(dialog, IDC_PASSWORD));
  if (length > 0) {
    const std::string filler(static_cast<std::size_t>(length), '*');
    ::SetDlgItemTextA(dialog, IDC_PASSWORD, filler.c_str());
  }
  ::SetDlgItemTextA(dialog, IDC_PASSWORD, "");
}

void End(HWND dialog, CredentialsRun& run, DialogEnd end) {
  run.entry.end = end;
  if (end == DialogEnd::kOk) {
    run.entry.userName = EntryText(dialog, IDC_USERNAME, kUserNameLength);
    run.entry.password = EntryText(dialog, IDC_PASSWORD, kPasswordLength);
  }
  WipePasswordEntry(dialog);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(dialog, &placement);
  run.entry.placement = PlacementInUnits(dialog, placement);
  // Any end is a dialog that ran; the entry says how it ended.
  ::EndDialog(dialog, kDialogRan);
}

// A prompt takes the size of its text in the dialog's font. Where a font wider than the designed
// one would run it into its entry, it moves left just enough, never past the dialog's edge.
void FitPrompt(HWND dialog, int prompt, int entry) {
  const HWND promptWindow = ::GetDlgItem(dialog, prompt);
  const HWND entryWindow = ::GetDlgItem(dialog, entry);
  if (!promptWindow || !entryWindow) return;
  char text[64] = {};
  const int length = ::GetWindowTextA(promptWindow, text, sizeof(text));
  const HDC context = ::GetDC(promptWindow);
  if (!context) return;
  const HGDIOBJ previous = ::SelectObject(
      context, reinterpret_cast<HGDIOBJ>(::SendMessageA(promptWindow, WM_GETFONT, 0, 0)));
  // Measured as drawn: the mnemonic's "&" takes no room.
  RECT drawn{};
  ::DrawTextA(context, text, length, &drawn, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
  const SIZE extent{drawn.right - drawn.left, drawn.bottom - drawn.top};
  ::SelectObject(context, previous);
  ::ReleaseDC(promptWindow, context);

  RECT place;
  RECT entryPlace;
  ::GetWindowRect(promptWindow, &place);
  ::GetWindowRect(entryWindow, &entryPlace);
  ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&place), 2);
  ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&entryPlace), 2);
  const int gap = DialogUnitScale(dialog).PixelsX(1);
  const int room = entryPlace.left - gap;
  int left = place.left;
  if (left + extent.cx > room) left = room - extent.cx > 0 ? room - extent.cx : 0;
  ::SetWindowPos(promptWindow, nullptr, left, place.top, extent.cx, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Open(HWND dialog, CredentialsRun& run) {
  FitPrompt(dialog, IDC_USERNAME_PROMPT, IDC_USERNAME);
  FitPrompt(dialog, IDC_PASSWORD_PROMPT, IDC_PASSWORD);
  ::SendDlgItemMessageA(dialog, IDC_USERNAME, EM_LIMITTEXT, kUserNameLength, 0);
  ::SendDlgItemMessageA(dialog, IDC_PASSWORD, EM_LIMITTEXT, kPasswordLength, 0);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(dialog, &placement);
  placement = PlacementAfterRestore(dialog, placement, *run.saved, kDesignUnits);
  ::SetWindowPlacement(dialog, &placement);
  // The user name is the first field.
  ::SetFocus(::GetDlgItem(dialog, IDC_USERNAME));
}

INT_PTR CALLBACK CredentialsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    Open(dialog, *reinterpret_cast<CredentialsRun*>(lParam));
    return FALSE;
  }
  auto* run = reinterpret_cast<CredentialsRun*>(::GetWindowLongPtrA(dialog, DWLP_USER));
  if (!run) return FALSE;
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      // IDCANCEL is also what Escape sends: a cancel from the keyboard.
      if (LOWORD(wParam) == IDOK) End(dialog, *run, DialogEnd::kOk);
      if (LOWORD(wParam) == IDCANCEL) End(dialog, *run, DialogEnd::kCancel);
      return TRUE;
    case WM_CLOSE:
      End(dialog, *run, DialogEnd::kClosed);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

CredentialsEntry Win32UserInterface::RunCredentialsDialog(const SavedPlacement& saved) {
  CredentialsRun run;
  run.saved = &saved;
  const INT_PTR result = ::DialogBoxParamA(instance_, kCredentialsTemplate, PromptOwner(),
                                           &CredentialsProcedure, reinterpret_cast<LPARAM>(&run));
  run.entry.opened = result == kDialogRan;
  if (run.entry.opened) credentialsPlacement_ = run.entry.placement;
  // The password's buffer moves to the caller, which wipes it; whatever a short one left in the
  // run's own text is wiped here, so no copy of it is freed or left on the stack as it is.
  CredentialsEntry entry = std::move(run.entry);
  WipeSecret(run.entry.password);
  return entry;
}

}  // namespace korvant::platform
