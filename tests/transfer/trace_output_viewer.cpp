#include <windows.h>

#include <mutex>
#include <thread>

#include "trace_capture.h"

namespace korvant::testing {
namespace {

// The test program listens to its own debugger output the way a debug-output viewer does: through
// the shared buffer and the two events OutputDebugStringA hands each text over with. The program
// under test sees a listener and traces.
class DebugOutputViewer {
 public:
  DebugOutputViewer() {
    mutex_ = CreateMutexA(nullptr, FALSE, "DBWinMutex");
    buffer_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                 "DBWIN_BUFFER");
    bufferReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    dataReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    view_ = static_cast<const char*>(MapViewOfFile(buffer_, FILE_MAP_READ, 0, 0, kBufferSize));
    if (view_ != nullptr && bufferReady_ != nullptr && dataReady_ != nullptr) {
      std::thread([this] { Listen(); }).detach();
    }
  }

  // Everything handed over before the call. A writer returns once it has signalled the data, which
  // may be before the listener has taken it: under the writers' mutex no new text comes, and the
  // buffer is ready again only once the listener has taken the last one.
  std::string Text() const {
    if (WaitForSingleObject(mutex_, kSettleMilliseconds) == WAIT_OBJECT_0) {
      if (WaitForSingleObject(bufferReady_, kSettleMilliseconds) == WAIT_OBJECT_0) {
        SetEvent(bufferReady_);  // back to the next writer
      }
      ReleaseMutex(mutex_);
    }
    std::lock_guard<std::mutex> lock(textMutex_);
    return text_;
  }

 private:
  static constexpr DWORD kBufferSize = 4096;
  // A bound for a listener that has stopped, never reached while it runs.
  static constexpr DWORD kSettleMilliseconds = 5000;

  // Runs until the program ends. The buffer holds the writer's process id, then the text.
  void Listen() {
    for (;;) {
      SetEvent(bufferReady_);
      if (WaitForSingleObject(dataReady_, INFINITE) != WAIT_OBJECT_0) return;
      const char* text = view_ + sizeof(DWORD);
      const std::string piece(text, strnlen(text, kBufferSize - sizeof(DWORD)));
      std::lock_guard<std::mutex> lock(textMutex_);
      text_ += piece;
    }
  }

  HANDLE mutex_ = nullptr;
  HANDLE buffer_ = nullptr;
  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  const char* view_ = nullptr;
  mutable std::mutex textMutex_;
  std::string text_;
};

// The viewer lives as long as the program (its thread never ends before it).
const DebugOutputViewer& Viewer() {
  static const DebugOutputViewer* const viewer = new DebugOutputViewer;
  return *viewer;
}

// Listening before any test runs, so the program's first trace line already arrives.
const bool kViewerReady = (Viewer(), true);

}  // namespace

std::string DebugOutputSoFar() {
  (void)kViewerReady;
  return Viewer().Text();
}

}  // namespace korvant::testing
