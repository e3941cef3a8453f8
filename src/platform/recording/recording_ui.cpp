/*
 * Stands in for a real user interface: calls are written down in log_ and in separate lists, and
 * dialogs are answered from queues filled beforehand. Each dialog takes the front answer of its
 * queue, so answers must be queued in the order the dialogs will appear; an empty queue gives a
 * fallback instead of blocking. Hooks let the owner react while a message or position is being
 * set. Placements live in one slot per window, which can be replaced by a preset one when the
 * window closes.
 */
#include "platform/recording/recording_ui.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/user_interface_names.h"

namespace korvant::platform {
namespace {

std::string EndName(DialogEnd end) {
  switch (end) {
    case DialogEnd::kOk:
      return "ok";
    case DialogEnd::kCancel:
      return "cancel";
    case DialogEnd::kClosed:
      return "closed";
  }
  return "?";
}

std::string WindowName(WindowId window) {
  return window == WindowId::kProgress ? "progress" : "credentials";
}

// The 0x00BBGGRR value as the familiar RRGGBB.
std::string ColourName(std::uint32_t colour) {
  char text[16];
  // The lowest byte is red, so it is printed first: 0x000000FF becomes "0xFF0000". The top byte is
  // left out.
  std::snprintf(text, sizeof text, "0x%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

// An absent `maximize` equals neither false nor true, so the flag then stays as it was. Sizes are
// taken only for a resizable window and are not raised to a minimum: a saved width of 200 stays
// 200.
void Apply(WindowPlacement& placement, const SavedPlacement& saved) {
  if (saved.maximize == false && placement.maximized) placement.maximized = false;
  if (saved.x) placement.x = *saved.x;
  if (saved.y) placement.y = *saved.y;
  if (placement.resizable) {
    if (saved.width) placement.width = *saved.width;
    if (saved.height) placement.height = *saved.height;
  }
  if (saved.maximize == true && !placement.maximized) placement.maximized = true;
  if (saved.minimize) placement.minimized = *saved.minimize;
}

}  // namespace

void RecordingUserInterface::AnswerCredentials(DialogEnd end, std::string userName,
                                               std::string password) {
  credentialsAnswers_.push_back({end, std::move(userName), std::move(password)});
}

// Unlike the queued answers, this placement is not used up: it is applied again at each later
// close of that window until another one is set.
void RecordingUserInterface::SetPlacementAtClose(WindowId window,
                                                 const WindowPlacement& placement) {
  (window == WindowId::kProgress ? progressAtClose_ : credentialsAtClose_) = placement;
}

WindowPlacement& RecordingUserInterface::Slot(WindowId window) {
  return window == WindowId::kProgress ? progressPlacement_ : credentialsPlacement_;
}

const WindowPlacement& RecordingUserInterface::Slot(WindowId window) const {
  return window == WindowId::kProgress ? progressPlacement_ : credentialsPlacement_;
}

// The hook runs last, so it finds the new text already in message_, messages_ and log_.
void RecordingUserInterface::SetMessage(std::string_view text) {
  message_ = text;
  messages_.push_back(message_);
  log_.push_back("message: " + message_);
  if (messageHook_) messageHook_(message_);
}

void RecordingUserInterface::SetProgressRange(int upper) {
  range_ = upper;
  log_.push_back("range: " + std::to_string(upper));
}

// The value is stored as given, without clamping it to range_, so that a position outside the
// range stays visible in the record.
void RecordingUserInterface::SetProgressPosition(int position) {
  position_ = position;
  log_.push_back("position: " + std::to_string(position));
  if (positionHook_) positionHook_(position);
}

void RecordingUserInterface::SetProgressBarColour(std::uint32_t colour) {
  colour_ = colour;
  colours_.push_back(colour);
  log_.push_back("colour: " + ColourName(colour));
}

void RecordingUserInterface::MirrorProgressBar(bool on) {
  mirrored_ = on;
  log_.push_back(on ? "mirror: on" : "mirror: off");
}

// Shares go to shares_ and not to log_, one entry for each new `from` or quarter. With 30 of 40
// done, percent is 75 and quarter is 3, giving "0 + 75%" for step 0; a following 90% adds nothing,
// while 100% is quarter 4 and is recorded. A `done` beyond `total` counts as 100%.
void RecordingUserInterface::ShowTransferShare(int from, std::int64_t done, std::int64_t total) {
  if (total <= 0) return;
  const std::int64_t percent = std::clamp<std::int64_t>(done * 100 / total, 0, 100);
  const int quarter = static_cast<int>(percent / 25);
  if (from == shareFrom_ && quarter == shareQuarter_) return;
  shareFrom_ = from;
  shareQuarter_ = quarter;
  shares_.push_back(std::to_string(from) + " + " + std::to_string(percent) + "%");
}

void RecordingUserInterface::WaitAnswering(std::chrono::milliseconds duration) {
  waits_.push_back(duration);
  // The wait is recorded either way, but time really passes only when waitForReal_ is set.
  if (waitForReal_) std::this_thread::sleep_for(duration);
}

void RecordingUserInterface::PostCloseDown() {
  closeDownPosted_ = true;
  log_.push_back("close-down");
}

bool RecordingUserInterface::OpenProgressWindow(std::string_view caption) {
  // A refused opening leaves no log entry and keeps the earlier range and position.
  if (failOpening_) return false;
  open_ = true;
  range_ = 100;  // the window resource's range
  position_ = 0;
  log_.push_back("open: " + std::string(caption));
  return true;
}

void RecordingUserInterface::RunProgressWindow(const std::function<void()>& opened) {
  // `opened` must hold a callable, as an empty std::function throws when called. The workflow runs
  // to its end here, before the closing placement is applied.
  opened();
  // Without a close-down event the user closes the window; the test has said where it was left.
  if (progressAtClose_) progressPlacement_ = *progressAtClose_;
}

void RecordingUserInterface::DestroyProgressWindow() {
  open_ = false;
  log_.push_back("destroy");
}

WindowPlacement RecordingUserInterface::Placement(WindowId window) const {
  return Slot(window);
}

void RecordingUserInterface::RestorePlacement(WindowId window, const SavedPlacement& saved) {
  Apply(Slot(window), saved);
  log_.push_back("restore: " + WindowName(window));
}

// The log gets "credentials", then the restore entry, then the outcome. The placement set for
// closing is applied after the restored one and so wins in the returned entry. With no answer
// queued, the end, user name and password keep the defaults of CredentialsEntry.
CredentialsEntry RecordingUserInterface::RunCredentialsDialog(const SavedPlacement& saved) {
  log_.push_back("credentials");
  CredentialsEntry entry;
  entry.opened = true;
  RestorePlacement(WindowId::kCredentials, saved);
  if (!credentialsAnswers_.empty()) {
    entry.end = credentialsAnswers_.front().end;
    entry.userName = std::move(credentialsAnswers_.front().userName);
    entry.password = std::move(credentialsAnswers_.front().password);
    credentialsAnswers_.pop_front();
  }
  if (credentialsAtClose_) credentialsPlacement_ = *credentialsAtClose_;
  entry.placement = credentialsPlacement_;
  log_.push_back("credentials: " + EndName(entry.end));
  return entry;
}

MessageButton RecordingUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  messageBoxes_.push_back(request);
  log_.push_back("messagebox: " + request.caption + " | " + request.text +
                 " | icon=" + std::string(IconName(request.icon)) +
                 " buttons=" + (request.buttons == MessageButtons::kOk ? "ok" : "yesno") +
                 " default=" + std::string(ButtonName(request.defaultButton)) +
                 " modal=" + (request.systemModal ? "1" : "0"));
  // Without a queued answer the default button is taken. A queued one is returned as it is,
  // without checking that the requested buttons include it.
  MessageButton answer = request.defaultButton;
  if (!messageBoxAnswers_.empty()) {
    answer = messageBoxAnswers_.front();
    messageBoxAnswers_.pop_front();
  }
  log_.push_back("answer: " + std::string(ButtonName(answer)));
  return answer;
}

std::optional<std::string> RecordingUserInterface::AskOpenFile(const OpenFileRequest& request) {
  openFileRequests_.push_back(request);
  log_.push_back("open-file: " + request.title + " | " + request.filter + " | " +
                 request.initialName);
  // With no answer queued this stays empty, which is returned and logged as a cancelled dialog.
  std::optional<std::string> answer;
  if (!openFileAnswers_.empty()) {
    answer = openFileAnswers_.front();
    openFileAnswers_.pop_front();
  }
  log_.push_back(answer ? "chosen: " + *answer : "chosen: cancelled");
  return answer;
}

}  // namespace korvant::platform
