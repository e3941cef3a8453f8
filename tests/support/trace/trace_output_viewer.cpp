#include <windows.h>

#include <condition_variable>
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

  // Everything received, once every text written before the call has arrived: OutputDebugStringA
  // returns when it has handed its text over, before the listener has taken it, so a marker
  // written now (texts arrive in order, and it is never kept) shows when the earlier ones are in.
  std::string Text() {
    std::unique_lock<std::mutex> lock(textMutex_);
    const unsigned marker = ++markersSent_;
    lock.unlock();
    OutputDebugStringA((kMarker + std::to_string(marker)).c_str());
    lock.lock();
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return markersSeen_ >= marker; });
    return text_;
  }

 private:
  static constexpr DWORD kBufferSize = 4096;
  inline static const std::string kMarker = "\x01trace-capture-marker ";

  // Runs until the program ends. The buffer holds the writer's process id, then the text.
  void Listen() {
    for (;;) {
      SetEvent(bufferReady_);
      if (WaitForSingleObject(dataReady_, INFINITE) != WAIT_OBJECT_0) return;
      const char* text = view_ + sizeof(DWORD);
      const std::string piece(text, strnlen(text, kBufferSize - sizeof(DWORD)));
      std::lock_guard<std::mutex> lock(textMutex_);
      if (piece.rfind(kMarker, 0) == 0) {
        markersSeen_ = static_cast<unsigned>(std::stoul(piece.substr(kMarker.size())));
        arrived_.notify_all();
      } else {
        text_ += piece;
      }
    }
  }

  HANDLE mutex_ = nullptr;
  HANDLE buffer_ = nullptr;
  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  const char* view_ = nullptr;
  std::mutex textMutex_;
  std::condition_variable arrived_;
  unsigned markersSent_ = 0;
  unsigned markersSeen_ = 0;
  std::string text_;
};

// The viewer lives as long as the program (its thread never ends before it).
DebugOutputViewer& Viewer() {
  static DebugOutputViewer* const viewer = new DebugOutputViewer;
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
