#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/user_interface.h"

namespace korvant::platform {

// The program's user interface on the Windows desktop, built from the dialog templates of the
// program's resource script (dialog units, "Microsoft Sans Serif" 8).
//
// The progress window is a modeless dialog with its own event loop. The workflow runs inside the
// handling of a private message posted once the window is shown, so it starts after the window is
// visible; while it runs, every window operation repaints what it changed and lets the system
// see the program as responsive, but takes no input. A close-down posted by the workflow, or a
// close the user asks for meanwhile, ends the loop only once the workflow has returned.
//
// Texts are Windows-1252 and go to the ANSI functions.
class Win32UserInterface : public UserInterface {
 public:
  // `instance` holds the dialog templates; by default the program's own executable.
  explicit Win32UserInterface(HINSTANCE instance = ::GetModuleHandleA(nullptr));
  ~Win32UserInterface() override;
  Win32UserInterface(const Win32UserInterface&) = delete;
  Win32UserInterface& operator=(const Win32UserInterface&) = delete;

  // ProgressWindow
  void SetMessage(std::string_view text) override;
  std::string Message() const override;
  void SetProgressRange(int upper) override;
  int ProgressRange() const override;
  void SetProgressPosition(int position) override;
  void SetProgressBarColour(std::uint32_t colour) override;
  std::uint32_t ProgressBarColour() const override { return colour_; }
  void MirrorProgressBar(bool on) override;
  void PostCloseDown() override;
  // The bar's control counts kShareSteps per position while a share is drawn, so PBM_GETPOS
  // gives the drawn place; the workflow's range and position are kept here meanwhile. Positions
  // set between files stay in those steps; a new range leaves them.
  void ShowTransferShare(int from, std::int64_t done, std::int64_t total) override;
  // At most every kAnswerInterval: paints what changed and answers what other threads and
  // processes sent, so the system never takes the window for hung; input stays queued.
  void KeepAnswering() override;
  // Sleeps in slices of kAnswerInterval, woken early by messages sent from elsewhere, by paint and
  // by clicks, and answers them as KeepAnswering does; clicks on the window's frame are taken, so
  // the close box works while the run waits; other input stays queued. Ends early once the run is
  // asked to stop.
  void WaitAnswering(std::chrono::milliseconds duration) override;

  static constexpr int kShareSteps = 1000;
  static constexpr ULONGLONG kAnswerInterval = 25;  // milliseconds

  // UserInterface
  bool OpenProgressWindow(std::string_view caption) override;
  void RunProgressWindow(const std::function<void()>& opened) override;
  void DestroyProgressWindow() override;
  WindowPlacement Placement(WindowId window) const override;
  void RestorePlacement(WindowId window, const SavedPlacement& saved) override;
  CredentialsEntry RunCredentialsDialog(const SavedPlacement& saved) override;
  MessageButton ShowMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> AskOpenFile(const OpenFileRequest& request) override;

  // The open progress window, or nullptr.
  HWND ProgressWindowHandle() const { return window_; }

 private:
  static INT_PTR CALLBACK ProgressProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
  INT_PTR HandleProgressMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void LayOutControls();
  // Once the workflow has returned: tells assistive technology how the run ended.
  void AnnounceOutcome();
  void ShowProgressWindow();
  void RunEventLoop();
  // The owner of a modal prompt: the progress window, brought back first when it is minimized
  // (as a run that ended minimized leaves it next time) and to the foreground, so the question
  // appears active with the window it belongs to.
  HWND PromptOwner();
  // Paints the changed control now and answers messages other threads sent, as the event loop
  // does not run while the workflow works.
  void Repaint(HWND control) const;
  // The control back on the workflow's range and position after a share was drawn.
  void EndShare();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND bar_ = nullptr;
  HWND message_ = nullptr;
  std::uint32_t colour_ = 0;
  bool shown_ = false;
  // While a share is drawn: the workflow's range and position, which the control holds otherwise.
  int range_ = 0;
  int position_ = 0;
  bool sharing_ = false;
  int drawnShare_ = -1;
  ULONGLONG lastAnswered_ = 0;
  bool closing_ = false;
  bool openedRun_ = false;
  bool workflowRunning_ = false;
  const std::function<void()>* opened_ = nullptr;
  // The placement restored before the window was first shown; applied when it is shown.
  std::optional<WINDOWPLACEMENT> pendingPlacement_;
  // Where the credentials dialog was when it last closed.
  WindowPlacement credentialsPlacement_;
};

}  // namespace korvant::platform
