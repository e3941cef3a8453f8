// The driver's loop: looks at the desktop every few milliseconds, records what changed and answers
// what asks for an answer, the way a person would, through window messages only.
#include "desk.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "memory_search.h"
#include "record.h"
#include "screen_picture.h"
#include "windows_seen.h"

namespace korvant::driver {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLook = std::chrono::milliseconds(20);
constexpr int kMessageBoxText = 0xFFFF;  // the static text of a message box
constexpr int kFileNameCombo = 0x47C;    // the open-file dialog's name box (explorer style)
constexpr int kFileNameEdit = 0x480;     // ... and in the older dialog
constexpr int kProgressBar = 1001;
constexpr int kMessage = 1002;
constexpr COLORREF kRed = 255;
constexpr COLORREF kGreen = 0xFF00;
constexpr const char* kOpenFileTitle = "Selecteer uw Tarvo.exe in de installatie folder";

std::string Hex(COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06lX", static_cast<unsigned long>(colour));
  return text;
}

// A message whose answer could not come in time (the program is busy in its workflow): nothing.
std::optional<LRESULT> Ask(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutA(window, message, w, l, SMTO_ABORTIFHUNG, 500, &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

std::optional<std::string> TextNow(HWND window) {
  char text[8192] = {};
  const auto length = Ask(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  if (!length) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(*length));
}

void Click(HWND button) {
  ::PostMessageA(button, BM_CLICK, 0, 0);
}

// Pictures of the screen, one per name, into a folder of the Linux machine (none: no pictures).
class Camera {
 public:
  explicit Camera(std::string folder) : folder_(std::move(folder)) {}

  // Waits for the picture unless told not to (a window about to close).
  void Shoot(const std::string& name, bool wait = true) {
    if (folder_.empty() || !taken_.insert(name).second) return;
    TakeScreenPicture(folder_ + "/" + name + ".png", wait);
  }

 private:
  std::string folder_;
  std::set<std::string> taken_;
};

// The progress window as last seen, so only changes are recorded.
struct Progress {
  HWND window = nullptr;
  std::optional<std::string> message;
  std::optional<COLORREF> colour;
  std::optional<bool> mirrored;
  std::optional<std::pair<LRESULT, LRESULT>> drawn;  // position and range
  bool hung = false;
  bool closed = false;
};

class Desk {
 public:
  explicit Desk(const Orders& orders)
      : orders_(orders), record_(orders.record), camera_(orders.shots), start_(Clock::now()) {}

  int Run() {
    if (!orders_.program.empty() && !Start()) return 1;
    const auto until = Clock::now() + std::chrono::seconds(orders_.timeoutSeconds);
    while (Clock::now() < until) {
      // The progress window first: a dialog above it comes earlier in the desktop's order.
      auto windows = VisibleWindows();
      if (orders_.ownProgramOnly) std::erase_if(windows, [&](HWND w) { return !OfOwnProgram(w); });
      for (const HWND window : windows) Notice(window);
      for (const HWND window : windows) Look(window);
      if (progress_.window) Watch();
      if (progress_.window) LogOffWhenTold();
      if (EndedProcesses()) return 0;
      std::this_thread::sleep_for(kLook);
    }
    record_.Line("timeout waiting for " + Awaited());
    // What it started must not outlive it: whoever waits for the driver waits for them too.
    EndStartedPrograms();
    return 2;
  }

 private:
  bool Start() {
    std::string line;
    for (const std::string& argument : orders_.program) {
      if (!line.empty()) line += ' ';
      line += '"' + argument + '"';
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
      record_.Line("cannot start " + line);
      return false;
    }
    ::CloseHandle(process.hThread);
    processes_[process.dwProcessId] = {process.hProcess, false};
    started_ = process.dwProcessId;
    return true;
  }

  bool OfOwnProgram(HWND window) const {
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    return id != 0 && id == started_;
  }

  // The user logs off once the test says so: the session asks the program's window whether it
  // may end, as Windows does first, and the answer is recorded ("held off": the program stops
  // and asks Windows to wait for it).
  void LogOffWhenTold() {
    Progress& p = progress_;
    if (orders_.logOffWhen.empty() || loggedOff_ || p.closed || !::IsWindow(p.window) ||
        ::GetFileAttributesA(orders_.logOffWhen.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return;
    }
    loggedOff_ = true;
    DWORD_PTR answer = 0;
    const bool answered = ::SendMessageTimeoutA(p.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                                SMTO_NORMAL, 20000, &answer) != 0;
    record_.Line(!answered     ? "log-off: no answer"
                 : answer != 0 ? "log-off: may end"
                               : "log-off: held off");
  }

  static std::string Caption(HWND window) {
    // Read without a message, so a program busy in its workflow holds nothing up.
    char title[512] = {};
    ::GetWindowTextA(window, title, sizeof title);
    return title;
  }

  void Notice(HWND window) {
    if (window == progress_.window || Caption(window) != "Window" ||
        !Control(window, kProgressBar)) {
      return;
    }
    progress_ = Progress{};
    progress_.window = window;
    record_.Line("window Window");
    Follow(window, true);
  }

  void Look(HWND window) {
    if (handled_.count(window) || window == progress_.window) return;
    // A person reads the progress window before answering what asks above it; a program busy
    // opening the dialog may keep it from answering for a moment.
    const auto readBy = Clock::now() + std::chrono::seconds(10);
    while (progress_.window && !Watch() && Clock::now() < readBy) {
      std::this_thread::sleep_for(kLook);
    }
    const std::string caption = Caption(window);
    const std::string kind = ClassOf(window);
    if (caption == "Caption" && Control(window, IDOK)) {
      Login(window);
    } else if (kind == "#32770" && caption == kOpenFileTitle) {
      ChooseFile(window);
    } else if (kind == "#32770" && Control(window, kMessageBoxText)) {
      Answer(window, caption);
    }
  }

  void Login(HWND dialog) {
    handled_.insert(dialog);
    Follow(dialog, false);
    record_.Line("login Caption");
    if (orders_.cancelLogin) {
      record_.Line("login -> Cancel");
      Click(Control(dialog, IDCANCEL));
      return;
    }
    // Typed into the two entries, user name first, as a person tabbing through them would.
    ::SendMessageA(Child(dialog, "Edit", 0), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(orders_.user.c_str()));
    const HWND password = Child(dialog, "Edit", 1);
    if (orders_.readMemory) {
      // Key by key: a text sent to another process's window is copied into its memory on the
      // way, where the program could not wipe it.
      for (const char key : orders_.password) {
        ::PostMessageA(password, WM_CHAR, static_cast<unsigned char>(key), 0);
      }
    } else {
      ::SendMessageA(password, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(orders_.password.c_str()));
    }
    camera_.Shoot("login-dialog");
    record_.Line("login " + orders_.user + " -> OK");
    Click(Control(dialog, IDOK));
  }

  void Answer(HWND box, const std::string& caption) {
    handled_.insert(box);
    const std::string text = Text(Control(box, kMessageBoxText));
    const HWND yes = Control(box, IDYES);
    std::string answer = "OK";
    HWND button = Control(box, IDOK);
    if (yes) {
      const bool take = !orders_.take.empty() && text.find(orders_.take) != std::string::npos;
      answer = take ? "Yes" : "No";
      button = take ? yes : Control(box, IDNO);
    }
    if (text.rfind("Installatie gevonden in", 0) == 0) camera_.Shoot("installation-found");
    record_.Line("box " + caption + ": " + OneLine(text) + " -> " + answer);
    Click(button);
  }

  void ChooseFile(HWND dialog) {
    handled_.insert(dialog);
    // The dialog fills its controls after it shows; a person reads it before typing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    camera_.Shoot("open-file-dialog");
    if (orders_.openFile.empty()) {
      // Nobody said which file to choose: the installation was not where the run expected it.
      // Cancelled, the program ends its migration on its own.
      record_.Line(std::string("open-file ") + kOpenFileTitle +
                   " -> Cancel (no file to choose was given: no installation was taken)");
      Click(Control(dialog, IDCANCEL));
      return;
    }
    HWND name = Control(dialog, kFileNameCombo);
    if (!name) name = Control(dialog, kFileNameEdit);
    record_.Line(std::string("open-file ") + kOpenFileTitle + " -> " + orders_.openFile);
    ::SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(orders_.openFile.c_str()));
    Click(Control(dialog, IDOK));
  }

  // Reads the progress window; false when its bar did not answer for its colour.
  bool Watch() {
    Progress& p = progress_;
    if (p.closed || !::IsWindow(p.window)) return true;
    const HWND bar = Control(p.window, kProgressBar);
    // What the system decides on its own, from whether the window's thread looks at its queue.
    const bool hung = ::IsHungAppWindow(p.window) != FALSE;
    if (hung != p.hung) {
      p.hung = hung;
      record_.Line(hung ? "not responding" : "responding");
    }
    ReadMessage();
    const bool mirrored = (::GetWindowLongPtrA(bar, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    if (mirrored != p.mirrored) {
      p.mirrored = mirrored;
      record_.Line(mirrored ? "mirrored on" : "mirrored off");
    }
    // Each answer may come at another moment of the program's: a position is taken only with
    // the range it was read between.
    const auto range = Ask(bar, PBM_GETRANGE, FALSE);
    const auto position = Ask(bar, PBM_GETPOS);
    if (range && position && Ask(bar, PBM_GETRANGE, FALSE) == range) Drawn(*position, *range);
    const auto colour = Ask(bar, PBM_GETBARCOLOR);
    if (colour && static_cast<COLORREF>(*colour) != p.colour) {
      p.colour = static_cast<COLORREF>(*colour);
      record_.Line("colour " + Hex(*p.colour));
    }
    if (!p.colour) return colour.has_value();
    if (*p.colour == kGreen) {
      camera_.Shoot("green", false);  // the program may close itself at once
    } else if (*p.colour == kRed && !p.closed) {
      // The failure text follows the colour, the log's name last; a person reads it whole, then
      // closes the window.
      WaitForSettledMessage();
      ReadMessage();
      camera_.Shoot("failed");
      if (orders_.readMemory) ReadMemory(p.window);
      if (orders_.closeFailed) {
        record_.Line("close Window");
        ::PostMessageA(p.window, WM_CLOSE, 0, 0);
        p.closed = true;
      }
    }
    return colour.has_value();
  }

  void Drawn(LRESULT position, LRESULT range) {
    Progress& p = progress_;
    if (p.drawn == std::pair(position, range)) return;
    p.drawn = std::pair(position, range);
    if (orders_.positions) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
      record_.Line("bar " + std::to_string(position) + " of " + std::to_string(range) + " at " +
                   std::to_string(ms) + " ms");
    }
    // A transfer draws thousandths of a position: the picture shows the bar well within a file,
    // in the transfer's colour, filling from the right while the set is downloaded.
    const LRESULT withinFile = position % 1000;
    if (range >= 1000 && withinFile >= 100 && withinFile <= 900) {
      camera_.Shoot(p.mirrored.value_or(false) ? "progress-download" : "progress-upload");
    }
  }

  // Until the red end's last line, the support log's name, has come (the program adds it once the
  // run is over), twenty seconds at most: a run whose log cannot be named never adds it.
  void WaitForSettledMessage() {
    const HWND control = Control(progress_.window, kMessage);
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < limit) {
      const std::optional<std::string> now = TextNow(control);
      if (now && now->find("\r\nLogboek: ") != std::string::npos) return;
      std::this_thread::sleep_for(kLook);
    }
  }

  void ReadMessage() {
    Progress& p = progress_;
    const auto message = TextNow(Control(p.window, kMessage));
    if (message && message != p.message) {
      p.message = message;
      record_.Line("message " + OneLine(*message));
      // A retry's notice stands under the step's message only while the retry waits.
      if (message->find("opnieuw proberen") != std::string::npos) camera_.Shoot("retrying");
    }
  }

  // What of the login the program's memory holds, searched for every part of the password of 8
  // characters, as the program has the typed characters (Windows-1252).
  void ReadMemory(HWND window) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    const MemoryFindings findings = SearchProcessMemory(id, orders_.user, orders_.password, 8);
    record_.Line("memory read " + std::to_string(findings.bytesRead >> 20) + " MiB");
    record_.Line(findings.holdsUser ? "memory holds the user name" : "memory lacks the user name");
    if (findings.passwordParts.empty()) record_.Line("memory holds no part of the password");
    for (const std::string& part : findings.passwordParts) {
      record_.Line("memory holds \"" + part + "\"");
    }
  }

  // Remembers the process behind a window, to see it end.
  void Follow(HWND window, bool showsProgress) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    auto found = processes_.find(id);
    if (found == processes_.end()) {
      const HANDLE process = ::OpenProcess(
          SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
      if (!process) return;
      found = processes_.emplace(id, Followed{process, false}).first;
    }
    found->second.showedProgress |= showsProgress;
  }

  // Records each followed process that has ended; true once one that showed the progress window
  // has.
  bool EndedProcesses() {
    bool done = false;
    for (auto it = processes_.begin(); it != processes_.end();) {
      if (::WaitForSingleObject(it->second.handle, 0) != WAIT_OBJECT_0) {
        ++it;
        continue;
      }
      DWORD code = 0;
      ::GetExitCodeProcess(it->second.handle, &code);
      record_.Line("ended " + std::to_string(code));
      done |= it->second.showedProgress;
      ::CloseHandle(it->second.handle);
      it = processes_.erase(it);
    }
    return done;
  }

  // Ends every process of the program's the driver follows: the one it started and those whose
  // windows it answered (a copy started by the hand-off).
  void EndStartedPrograms() {
    for (auto& [id, followed] : processes_) {
      if (::TerminateProcess(followed.handle, 3)) {
        record_.Line("ended process " + std::to_string(id) + " after the time limit");
      }
    }
  }

  std::string Awaited() const {
    if (!progress_.window) return "the progress window";
    if (progress_.closed) return "the program's end after closing its window";
    return "the program's end; last message: " + OneLine(progress_.message.value_or(""));
  }

  struct Followed {
    HANDLE handle;
    bool showedProgress;
  };

  const Orders& orders_;
  Record record_;
  Camera camera_;
  Clock::time_point start_;
  Progress progress_;
  std::set<HWND> handled_;
  std::map<DWORD, Followed> processes_;
  DWORD started_ = 0;
  bool loggedOff_ = false;
};

}  // namespace

int Sit(const Orders& orders) {
  return Desk(orders).Run();
}

}  // namespace korvant::driver
