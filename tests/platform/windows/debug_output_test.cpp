#include "platform/debug_output.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "platform/support_log.h"
#include "platform/windows/owned_handle.h"

// A debug-output viewer announces itself by the named objects of the debug-output protocol: a
// shared buffer "DBWIN_BUFFER" and the events "DBWIN_BUFFER_READY" and "DBWIN_DATA_READY". The
// tests play such a viewer.

namespace korvant::platform {
namespace {

// Without a debugger or a viewer only the support log listens, when it can be written.
TEST(DebugOutputTest, NobodyListensWithoutDebuggerOrViewer) {
  ASSERT_FALSE(::IsDebuggerPresent());
  EXPECT_FALSE(DebuggerListening());
  EXPECT_EQ(DebugOutputListening(), SupportLogOpen());
}

TEST(DebugOutputTest, AViewersEventOrBufferMeansSomeoneListens) {
  {
    OwnedHandle ready(::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY"));
    ASSERT_TRUE(ready.Valid());
    EXPECT_TRUE(DebuggerListening());
    EXPECT_TRUE(DebugOutputListening());
  }
  EXPECT_FALSE(DebuggerListening());
  {
    OwnedHandle buffer(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                            "DBWIN_BUFFER"));
    ASSERT_TRUE(buffer.Valid());
    EXPECT_TRUE(DebuggerListening());
    EXPECT_TRUE(DebugOutputListening());
  }
  EXPECT_FALSE(DebuggerListening());
}

// The viewer's side of the protocol: the writer waits for "buffer ready", puts its process id and
// the text into the buffer and sets "data ready".
class Viewer {
 public:
  Viewer()
      : buffer_(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                     "DBWIN_BUFFER")),
        bufferReady_(::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY")),
        dataReady_(::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY")) {
    if (buffer_.Valid()) view_ = ::MapViewOfFile(buffer_.Get(), FILE_MAP_READ, 0, 0, 4096);
    if (bufferReady_.Valid()) ::SetEvent(bufferReady_.Get());
  }
  ~Viewer() {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
  }
  bool Ready() const { return view_ != nullptr && dataReady_.Valid(); }

  // The process id and the text of the next message, once it came.
  bool Receive(DWORD& processId, std::string& text) {
    if (::WaitForSingleObject(dataReady_.Get(), 10000) != WAIT_OBJECT_0) return false;
    const auto* bytes = static_cast<const char*>(view_);
    std::memcpy(&processId, bytes, sizeof processId);
    text = std::string(bytes + sizeof processId);
    ::SetEvent(bufferReady_.Get());
    return true;
  }

 private:
  OwnedHandle buffer_;
  OwnedHandle bufferReady_;
  OwnedHandle dataReady_;
  void* view_ = nullptr;
};

TEST(DebugOutputTest, AViewerReceivesEachTraceLineUpToItsFirstNul) {
  Viewer viewer;
  ASSERT_TRUE(viewer.Ready());
  ASSERT_TRUE(DebugOutputListening());
  using std::string_literals::operator""s;
  WriteDebugOutput("[libcurl] DATA_IN: Kopi\xEBren\0not shown"s);
  DWORD processId = 0;
  std::string text;
  ASSERT_TRUE(viewer.Receive(processId, text));
  EXPECT_EQ(processId, ::GetCurrentProcessId());
  EXPECT_EQ(text, "[libcurl] DATA_IN: Kopi\xEBren\n");
}

}  // namespace
}  // namespace korvant::platform
