/*
 * Keeps one view of the progress window and shows it in one of two ways, chosen at construction:
 * redrawn in place with ANSI sequences when input and output are both terminals, otherwise as
 * plain tagged lines. The setters change view_ and then call ShowWindow or a line writer.
 * OpenProgressWindow has to come first, since it resets the view and the setters show nothing
 * before it. Dialogs run between BeginDialog and EndDialog, which share the row count and the key
 * mode with the window.
 */
#include "platform/linux/terminal_ui.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/linux/terminal_io.h"
#include "platform/linux/terminal_keys.h"

namespace korvant::platform {
namespace {

// The progress window cannot be made smaller than it was designed.
constexpr int kProgressMinimumWidth = 260;
constexpr int kProgressMinimumHeight = 90;

}  // namespace

TerminalUserInterface::TerminalUserInterface(int inputFd, int outputFd)
    : input_(inputFd),
      output_(outputFd),
      inputIsTerminal_(::isatty(inputFd) == 1),
      drawInPlace_(inputIsTerminal_ && ::isatty(outputFd) == 1) {}

TerminalUserInterface::~TerminalUserInterface() {
  if (windowOpen_) DestroyProgressWindow();
}

void TerminalUserInterface::Write(std::string_view utf8) const {
  WriteAll(output_, utf8);
}

// Key mode starts on first use and lasts until keyMode_ is reset. If the terminal could not be
// switched, the inactive object stays and no second try is made before that reset.
TerminalMode& TerminalUserInterface::Keys() {
  if (!keyMode_) keyMode_.emplace(input_);
  return *keyMode_;
}

void TerminalUserInterface::SetMessage(std::string_view text) {
  view_.message = std::string(text);
  if (!windowOpen_) return;
  if (drawInPlace_) {
    ShowWindow();
  } else {
    ShowMessageLines();
  }
}

// A transfer share belongs to the old range, so it is dropped. A negative `upper` is stored as it
// is but counts as 0 in the clamp, whose upper bound must not lie below its lower one. With
// position 8, a new range of 5 moves the position to 5.
void TerminalUserInterface::SetProgressRange(int upper) {
  view_.sharePerMille.reset();
  view_.range = upper;
  // As the bar does: the position never lies outside the range.
  view_.position = std::clamp(view_.position, 0, std::max(upper, 0));
  ShowProgressLine(true);
}

void TerminalUserInterface::SetProgressPosition(int position) {
  // The logical position is drawn again, even when it did not change.
  if (view_.sharePerMille) {
    view_.sharePerMille.reset();
    view_.position = std::clamp(position, 0, std::max(view_.range, 0));
    ShowProgressLine(true);
    return;
  }
  view_.position = std::clamp(position, 0, std::max(view_.range, 0));
  // Passing false leaves out steps within one percent: with a range of 1000, going from 10 to 14
  // writes no plain line, as both are 1%.
  ShowProgressLine(false);
}

void TerminalUserInterface::SetProgressBarColour(std::uint32_t colour) {
  view_.colour = colour & 0xFFFFFF;
  ShowProgressLine(true);
}

void TerminalUserInterface::MirrorProgressBar(bool on) {
  view_.mirrored = on;
  ShowProgressLine(true);
}

void TerminalUserInterface::ShowTransferShare(int from, std::int64_t done, std::int64_t total) {
  if (total <= 0 || !windowOpen_) return;
  const int perMille =
      static_cast<int>(std::clamp<std::int64_t>(done * kShareSteps / total, 0, kShareSteps));
  // A position or range change clears the share, so the next one counts as new even for the same
  // `from` and is shown at once.
  const bool newFile = !view_.sharePerMille || view_.shareFrom != from;
  if (!newFile && *view_.sharePerMille == perMille) return;
  view_.shareFrom = from;
  view_.sharePerMille = perMille;
  if (drawInPlace_) {
    ShowWindow();
    return;
  }
  const int quarter = perMille * 4 / kShareSteps;
  if (!newFile && quarter == lastShareQuarter_) return;
  lastShareQuarter_ = quarter;
  Write("[transfer] " + std::to_string(from) + "/" + std::to_string(view_.range) + " " +
        std::to_string(perMille / 10) + "%\n");
}

void TerminalUserInterface::WaitAnswering(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void TerminalUserInterface::ShowMessageLines() {
  Write(PlainMessageLines(view_));
}

void TerminalUserInterface::ShowProgressLine(bool always) {
  if (!windowOpen_) return;
  if (drawInPlace_) {
    ShowWindow();
    return;
  }
  // Transfer loops move the position in small steps; a script needs only whole percents of them.
  const int percent =
      view_.range > 0 ? static_cast<int>(static_cast<long long>(view_.position) * 100 / view_.range)
                      : 0;
  const std::string line = PlainProgressLine(view_);
  // An identical line is dropped even when `always` is set; that flag only lifts the whole-percent
  // test.
  if (line == lastProgressLine_ || (!always && percent == lastPercent_)) return;
  lastPercent_ = percent;
  lastProgressLine_ = line;
  Write(line);
}

void TerminalUserInterface::ShowWindow() {
  if (!windowOpen_ || !drawInPlace_) return;
  int rows = 0;
  const std::string drawing = DrawProgressWindow(view_, TerminalColumns(output_), rows);
  if (drawnRows_ > 0 && drawing == lastDrawing_) return;
  std::string update;
  // The cursor is taken to be where the last drawing left it. With drawnRows_ at 6 it goes to the
  // first column, up 6 rows, and clears the screen from there down. Code that writes anything else
  // below the window must set drawnRows_ to 0 before the next redraw, or the wrong rows are
  // erased.
  if (drawnRows_ > 0) update = "\r\x1b[" + std::to_string(drawnRows_) + "A\x1b[J";
  update += drawing;
  Write(update);
  drawnRows_ = rows;
  lastDrawing_ = drawing;
}

bool TerminalUserInterface::OpenProgressWindow(std::string_view caption) {
  view_ = ProgressWindowView{};
  view_.caption = std::string(caption);
  windowOpen_ = true;
  closeDownPosted_ = false;
  drawnRows_ = 0;
  lastDrawing_.clear();
  lastProgressLine_.clear();
  lastPercent_ = -1;
  // Called for its effect: echo goes off before the first drawing, so typed keys do not move the
  // cursor that redraws count from.
  if (Interactive()) Keys();
  if (drawInPlace_) {
    ShowWindow();
  } else {
    Write("[window] " + DisplayText(caption) + "\n");
  }
  return true;
}

void TerminalUserInterface::RunProgressWindow(const std::function<void()>& opened) {
  // The workflow runs inside this call. It may post a close-down or destroy the window, and either
  // one skips the wait below.
  if (opened) opened();
  if (windowOpen_ && !closeDownPosted_) WaitForClose();
  if (!drawInPlace_) Write("[closed]\n");
}

void TerminalUserInterface::WaitForClose() {
  // Keys pressed while the workflow ran must not close the window the moment it asks.
  if (Interactive()) Keys().DiscardTypedAhead();
  view_.waitingForClose = true;
  if (drawInPlace_) {
    ShowWindow();
  } else {
    Write("[close] " + std::string(kCloseHint) + "\n");
  }
  if (Interactive()) {
    KeyReader keys(input_);
    for (;;) {
      const KeyKind kind = keys.Next().kind;
      // End of input must end the loop too, as no Enter can be expected after it.
      if (kind == KeyKind::kEnter || kind == KeyKind::kEndOfInput) break;
    }
  } else {
    ReadLine(input_);
  }
  view_.waitingForClose = false;
  ShowWindow();
}

void TerminalUserInterface::DestroyProgressWindow() {
  // The last drawing stays on the screen; what follows is written below it.
  windowOpen_ = false;
  drawnRows_ = 0;
  keyMode_.reset();
}

void TerminalUserInterface::BeginDialog() {
  if (Interactive()) Keys().DiscardTypedAhead();
  if (drawInPlace_) Write("\n");
}

// drawnRows_ is cleared before ShowWindow because the old count would make the redraw move up and
// erase the dialog's lines.
void TerminalUserInterface::EndDialog() {
  // The dialog's lines stay on the screen as a record of the answer; the window follows them.
  drawnRows_ = 0;
  lastDrawing_.clear();
  if (drawInPlace_ && windowOpen_) {
    Write("\n");
    ShowWindow();
  }
  if (!windowOpen_) keyMode_.reset();
}

WindowPlacement& TerminalUserInterface::Slot(WindowId window) {
  return window == WindowId::kProgress ? progressPlacement_ : credentialsPlacement_;
}

WindowPlacement TerminalUserInterface::Placement(WindowId window) const {
  return window == WindowId::kProgress ? progressPlacement_ : credentialsPlacement_;
}

// Fields missing from `saved` keep their current values. Width and height count only for a
// resizable window, and the progress window's are raised to its minimum: a saved width of 200
// becomes 260.
void TerminalUserInterface::RestorePlacement(WindowId window, const SavedPlacement& saved) {
  // A terminal has no window to move; the values are kept so that they are saved again unchanged.
  WindowPlacement& placement = Slot(window);
  if (saved.x) placement.x = *saved.x;
  if (saved.y) placement.y = *saved.y;
  if (placement.resizable) {
    const bool progress = window == WindowId::kProgress;
    if (saved.width)
      placement.width = progress ? std::max(*saved.width, kProgressMinimumWidth) : *saved.width;
    if (saved.height) {
      placement.height = progress ? std::max(*saved.height, kProgressMinimumHeight) : *saved.height;
    }
  }
  if (saved.maximize) placement.maximized = *saved.maximize;
  if (saved.minimize) placement.minimized = *saved.minimize;
}

}  // namespace korvant::platform
