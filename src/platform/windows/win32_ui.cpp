// The progress window: a modeless dialog from the resource script, its event loop and the
// operations the workflow performs on it.
#include "platform/windows/win32_ui.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <climits>

#include "platform/stop_request.h"
#include "platform/windows/owner_window.h"
#include "platform/windows/resources/resource_ids.h"
#include "platform/windows/win32_ui_placement.h"

namespace korvant::platform {
namespace {

constexpr const char* kProgressTemplate = "P1$QUICKWINDOW";
// Posted once the window is shown: its handling runs the workflow.
constexpr UINT kOpenedMessage = WM_APP + 1;
// Posted by the workflow: ends the event loop once the workflow has returned.
constexpr UINT kCloseDownMessage = WM_APP + 2;

constexpr SIZE kDesignUnits{KORVANT_PROGRESS_WIDTH, KORVANT_PROGRESS_HEIGHT};
// EVENT_OBJECT_LIVEREGIONCHANGED (Windows 8 and later; the headers name it only for those).
constexpr DWORD kLiveRegionChanged = 0x8019;

// The program's icon on the window's caption and taskbar button. Shared icons of the system's
// sizes are freed by the system.
void SetProgramIcon(HWND window, HINSTANCE instance) {
  const struct {
    WPARAM kind;
    int width;
    int height;
  } sizes[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
  for (const auto& size : sizes) {
    const HANDLE icon =
        ::LoadImageA(instance, MAKEINTRESOURCEA(IDI_KORVANT), IMAGE_ICON,
                     ::GetSystemMetrics(size.width), ::GetSystemMetrics(size.height), LR_SHARED);
    if (icon) ::SendMessageA(window, WM_SETICON, size.kind, reinterpret_cast<LPARAM>(icon));
  }
}

// The message text takes the focus without its text being selected: Tab into it only places the
// caret, so the window looks the same and a screen reader reads from the caret.
LRESULT CALLBACK MessageTextProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR) {
  const LRESULT result = ::DefSubclassProc(control, message, wParam, lParam);
  return message == WM_GETDLGCODE ? (result & ~LRESULT{DLGC_HASSETSEL}) : result;
}

Win32UserInterface* OwnerOf(HWND window) {
  return reinterpret_cast<Win32UserInterface*>(::GetWindowLongPtrA(window, DWLP_USER));
}

}  // namespace

Win32UserInterface::Win32UserInterface(HINSTANCE instance) : instance_(instance) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
}

Win32UserInterface::~Win32UserInterface() {
  if (window_) DestroyProgressWindow();
}

INT_PTR CALLBACK Win32UserInterface::ProgressProcedure(HWND window, UINT message, WPARAM wParam,
                                                       LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrA(window, DWLP_USER, lParam);
    auto* self = reinterpret_cast<Win32UserInterface*>(lParam);
    self->window_ = window;
  }
  Win32UserInterface* self = OwnerOf(window);
  return self ? self->HandleProgressMessage(message, wParam, lParam) : FALSE;
}

INT_PTR Win32UserInterface::HandleProgressMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      bar_ = ::GetDlgItem(window_, IDC_PROGRESS);
      message_ = ::GetDlgItem(window_, IDC_MESSAGE);
      sharing_ = false;
      SetProgramIcon(window_, instance_);
      // A bar drawn with visual styles ignores its fill colour. The blank names switch its theme
      // off (empty ones do not everywhere), so the colours the workflow sets show.
      ::SetWindowTheme(bar_, L" ", L" ");
      ::SetWindowSubclass(message_, &MessageTextProcedure, 0, 0);
      // No focus yet: focusing a control of the hidden window would activate it unseen, and the
      // window would show with an inactive caption.
      return FALSE;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) LayOutControls();
      return TRUE;
    case WM_GETMINMAXINFO: {
      // Never smaller than designed; no largest size.
      const DialogUnitScale scale(window_);
      const SIZE smallest =
          OuterSize(window_, {scale.PixelsX(kDesignUnits.cx), scale.PixelsY(kDesignUnits.cy)});
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {smallest.cx, smallest.cy};
      return TRUE;
    }
    case kOpenedMessage:
      if (!openedRun_ && opened_) {
        openedRun_ = true;
        workflowRunning_ = true;
        if (*opened_) (*opened_)();
        workflowRunning_ = false;
        AnnounceOutcome();
      }
      return TRUE;
    case WM_CLOSE:
      // Closed while the workflow runs (the close box answers while it waits): the run stops at
      // its next wait or transfer, gives the shop's lock back, and the window closes after it.
      if (workflowRunning_) RequestStop(StopReason::kClosed);
      closing_ = true;
      return TRUE;
    case kCloseDownMessage:
      // Ends the event loop; the window stays until the kill step has saved its placement.
      closing_ = true;
      return TRUE;
    case WM_QUERYENDSESSION:
      // The session ends while the run works: it stops, gives the shop's lock back with one try
      // and ends, and asks Windows to wait for that meanwhile (the log-off goes on once it has
      // ended). Idle, the window lets the session end at once.
      if (!workflowRunning_) return FALSE;
      RequestStop(StopReason::kSessionEnds);
      ::ShutdownBlockReasonCreate(window_, L"Korvant geeft de upload van deze winkel vrij");
      ::SetWindowLongPtrA(window_, DWLP_MSGRESULT, FALSE);
      return TRUE;
    case WM_ENDSESSION:
      // Ending for certain (forced): whatever the run reaches before Windows ends it, it stops.
      if (wParam) RequestStop(StopReason::kSessionEnds);
      return FALSE;
    case WM_COMMAND:
      // Enter and Escape close nothing here: the window has no buttons.
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32UserInterface::AnnounceOutcome() {
  if (!message_) return;
  // The run's last words, red or green, go to whoever cannot see the bar: the text takes the focus
  // (a screen reader reads the focused control), the caret at its start, and assistive technology
  // hears that the text changed.
  ::SetFocus(message_);
  ::SendMessageA(message_, EM_SETSEL, 0, 0);
  ::SendMessageA(message_, EM_SCROLLCARET, 0, 0);
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, message_, OBJID_CLIENT, CHILDID_SELF);
  ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, message_, OBJID_CLIENT, CHILDID_SELF);
  ::NotifyWinEvent(kLiveRegionChanged, message_, OBJID_CLIENT, CHILDID_SELF);
}

void Win32UserInterface::LayOutControls() {
  if (!bar_ || !message_) return;
  RECT client;
  ::GetClientRect(window_, &client);
  const DialogUnitScale scale(window_);
  const int barHeight = scale.PixelsY(KORVANT_PROGRESS_HEIGHT - KORVANT_MESSAGE_HEIGHT);
  const int width = client.right;
  const int textHeight = client.bottom > barHeight ? client.bottom - barHeight : 0;
  HDWP positions = ::BeginDeferWindowPos(2);
  if (positions) {
    positions = ::DeferWindowPos(positions, message_, nullptr, 0, 0, width, textHeight,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (positions) {
    positions = ::DeferWindowPos(positions, bar_, nullptr, 0, textHeight, width, barHeight,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (positions) ::EndDeferWindowPos(positions);
}

HWND Win32UserInterface::PromptOwner() {
  if (!window_) return nullptr;
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  // A program the workflow started (PowerShell, a setup) may have taken the foreground; the
  // question comes to the front with its window, active, instead of behind the others.
  ::SetForegroundWindow(window_);
  return window_;
}

void Win32UserInterface::Repaint(HWND control) const {
  ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // Peeking answers messages that other threads sent and keeps the window from being taken for
  // hung while the workflow holds the thread; nothing is taken from the queue.
  MSG pending;
  ::PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE);
}

bool Win32UserInterface::OpenProgressWindow(std::string_view caption) {
  if (window_) DestroyProgressWindow();
  closing_ = false;
  openedRun_ = false;
  shown_ = false;
  pendingPlacement_.reset();
  // The template is not visible: the window shows when its event loop starts, at the restored
  // placement.
  if (!::CreateDialogParamA(instance_, kProgressTemplate, nullptr, &ProgressProcedure,
                            reinterpret_cast<LPARAM>(this))) {
    window_ = nullptr;
    return false;
  }
  ::SetWindowTextA(window_, std::string(caption).c_str());
  LayOutControls();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(window_, &placement);
  placement.showCmd = SW_SHOWNORMAL;
  pendingPlacement_ = placement;
  SetOwnerWindow(window_);
  return true;
}

void Win32UserInterface::ShowProgressWindow() {
  if (pendingPlacement_) {
    ::SetWindowPlacement(window_, &*pendingPlacement_);
    pendingPlacement_.reset();
  }
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);
  // The bar is the first field; the text box takes the focus when Tab or the run's end brings it
  // there, never with its text selected.
  ::SetFocus(bar_);
  shown_ = true;
  ::RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32UserInterface::RunProgressWindow(const std::function<void()>& opened) {
  if (!window_) return;
  opened_ = &opened;
  ShowProgressWindow();
  ::PostMessageA(window_, kOpenedMessage, 0, 0);
  RunEventLoop();
  opened_ = nullptr;
}

void Win32UserInterface::RunEventLoop() {
  MSG message;
  while (!closing_) {
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      // Whoever asked the thread to quit asks the loops around this one too.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got == -1) break;
    if (!::IsDialogMessageA(window_, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }
}

void Win32UserInterface::DestroyProgressWindow() {
  if (!window_) return;
  SetOwnerWindow(nullptr);
  ::DestroyWindow(window_);
  window_ = nullptr;
  bar_ = nullptr;
  message_ = nullptr;
  shown_ = false;
  pendingPlacement_.reset();
}

void Win32UserInterface::PostCloseDown() {
  if (window_) ::PostMessageA(window_, kCloseDownMessage, 0, 0);
}

void Win32UserInterface::SetMessage(std::string_view text) {
  if (!message_) return;
  ::SetWindowTextA(message_, std::string(text).c_str());
  // Failures append their lines: the newest stays in sight when the text outgrows the box.
  ::SendMessageA(message_, WM_VSCROLL, SB_BOTTOM, 0);
  Repaint(message_);
}

std::string Win32UserInterface::Message() const {
  if (!message_) return {};
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(message_)) + 1, '\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextA(message_, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Win32UserInterface::SetProgressRange(int upper) {
  if (!bar_) return;
  EndShare();
  ::SendMessageA(bar_, PBM_SETRANGE32, 0, upper);
  Repaint(bar_);
}

int Win32UserInterface::ProgressRange() const {
  if (!bar_) return 0;
  return sharing_ ? range_ : static_cast<int>(::SendMessageA(bar_, PBM_GETRANGE, FALSE, 0));
}

void Win32UserInterface::SetProgressPosition(int position) {
  if (!bar_) return;
  if (sharing_) {
    // Between two files the bar stays in thousandths: leaving that scale and entering it again
    // would pass through a position of the one read in the range of the other.
    position_ = std::clamp(position, 0, range_);
    drawnShare_ = position_ * kShareSteps;
    ::SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(drawnShare_), 0);
  } else {
    ::SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
  Repaint(bar_);
}

void Win32UserInterface::EndShare() {
  if (!sharing_) return;
  sharing_ = false;
  drawnShare_ = -1;
  ::SendMessageA(bar_, PBM_SETRANGE32, 0, range_);
  ::SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void Win32UserInterface::ShowTransferShare(int from, std::int64_t done, std::int64_t total) {
  if (!bar_ || total <= 0) return;
  if (!sharing_) {
    // The workflow's range and position, kept for reading back and drawing again afterwards.
    range_ = static_cast<int>(::SendMessageA(bar_, PBM_GETRANGE, FALSE, 0));
    position_ = static_cast<int>(::SendMessageA(bar_, PBM_GETPOS, 0, 0));
    // A range too large for thousandths within the control's 32 bits keeps its whole steps.
    if (range_ <= 0 || range_ > INT_MAX / kShareSteps - 1) return;
  }
  const std::int64_t perMille =
      std::clamp<std::int64_t>(done * kShareSteps / total, 0, kShareSteps);
  const int drawn = std::clamp(from, 0, range_) * kShareSteps + static_cast<int>(perMille);
  if (sharing_ && drawn == drawnShare_) return;
  if (!sharing_) {
    sharing_ = true;
    ::SendMessageA(bar_, PBM_SETRANGE32, 0, static_cast<LPARAM>(range_) * kShareSteps);
  }
  drawnShare_ = drawn;
  // Painted by the next KeepAnswering, not here: reports come faster than a screen shows them.
  ::SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(drawn), 0);
}

void Win32UserInterface::KeepAnswering() {
  if (!window_) return;
  const ULONGLONG now = ::GetTickCount64();
  if (now - lastAnswered_ < kAnswerInterval) return;
  lastAnswered_ = now;
  // Only paint messages are taken from the queue; peeking for them also delivers the messages
  // sent from elsewhere. A window that keeps invalidating itself must not hold the transfer.
  MSG paint;
  for (int i = 0; i < 16 && ::PeekMessageA(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    ::DispatchMessageA(&paint);
  }
}

void Win32UserInterface::WaitAnswering(std::chrono::milliseconds duration) {
  const ULONGLONG end =
      ::GetTickCount64() + static_cast<ULONGLONG>(std::max<std::int64_t>(duration.count(), 0));
  for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64()) {
    const auto slice = static_cast<DWORD>(std::min<ULONGLONG>(end - now, kAnswerInterval));
    ::MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_SENDMESSAGE | QS_PAINT | QS_MOUSEBUTTON, 0);
    lastAnswered_ = 0;
    KeepAnswering();
    // The close box answers while the run waits: clicks on the window's frame are taken (a wait
    // has nothing to start twice), anything else stays queued.
    MSG frame;
    while (window_ &&
           ::PeekMessageA(&frame, window_, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE)) {
      ::DispatchMessageA(&frame);
    }
    if (StopRequested() != StopReason::kNone) return;
  }
}

void Win32UserInterface::SetProgressBarColour(std::uint32_t colour) {
  if (!bar_) return;
  colour_ = colour;
  ::SendMessageA(bar_, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(colour));
  Repaint(bar_);
}

void Win32UserInterface::MirrorProgressBar(bool on) {
  if (!bar_) return;
  const LONG_PTR style = ::GetWindowLongPtrA(bar_, GWL_EXSTYLE);
  const LONG_PTR wanted = on ? (style | WS_EX_LAYOUTRTL) : (style & ~LONG_PTR{WS_EX_LAYOUTRTL});
  if (wanted == style) return;
  ::SetWindowLongPtrA(bar_, GWL_EXSTYLE, wanted);
  // The new layout takes effect at once, not at the next change of the bar.
  ::SetWindowPos(bar_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  Repaint(bar_);
}

WindowPlacement Win32UserInterface::Placement(WindowId window) const {
  if (window == WindowId::kCredentials) return credentialsPlacement_;
  if (!window_) return WindowPlacement{false, false, 0, 0, kDesignUnits.cx, kDesignUnits.cy, true};
  if (pendingPlacement_) return PlacementInUnits(window_, *pendingPlacement_);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(window_, &placement);
  return PlacementInUnits(window_, placement);
}

void Win32UserInterface::RestorePlacement(WindowId window, const SavedPlacement& saved) {
  // The credentials dialog restores its own when it opens.
  if (window != WindowId::kProgress || !window_) return;
  WINDOWPLACEMENT current{};
  current.length = sizeof(current);
  if (pendingPlacement_) {
    current = *pendingPlacement_;
  } else {
    ::GetWindowPlacement(window_, &current);
  }
  const WINDOWPLACEMENT restored = PlacementAfterRestore(window_, current, saved, kDesignUnits);
  if (shown_) {
    ::SetWindowPlacement(window_, &restored);
  } else {
    pendingPlacement_ = restored;
  }
}

}  // namespace korvant::platform
