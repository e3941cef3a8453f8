// The open-file dialog through GetOpenFileNameA.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <string>

#include "platform/windows/dialog_boxes.h"
#include "platform/windows/win32_ui.h"

namespace korvant::platform {
namespace {

// Room for any path the dialog can return; the caller refuses what it cannot hold.
constexpr DWORD kPathRoom = 32768;

// The dialog may leave the process in the chosen file's folder whatever its flags say; the
// program's INI file is ".\KorvantUploader.INI" and must never land in the user's installation.
class CurrentFolderKeeper {
 public:
  CurrentFolderKeeper() {
    folder_.resize(::GetCurrentDirectoryA(0, nullptr));
    folder_.resize(::GetCurrentDirectoryA(static_cast<DWORD>(folder_.size()), folder_.data()));
  }
  ~CurrentFolderKeeper() {
    if (!folder_.empty()) ::SetCurrentDirectoryA(folder_.c_str());
  }
  CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
  CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

 private:
  std::string folder_;
};

bool NamesFolder(std::string_view name) {
  return !name.empty() && (name.back() == '\\' || name.back() == '/');
}

}  // namespace

std::string OpenFileFilter(std::string_view filter) {
  std::string list(filter);
  for (char& c : list) {
    if (c == '|') c = '\0';
  }
  list.push_back('\0');
  list.push_back('\0');
  return list;
}

std::optional<std::string> Win32UserInterface::AskOpenFile(const OpenFileRequest& request) {
  const std::string filter = OpenFileFilter(request.filter);
  // A folder name opens the dialog in that folder with an empty name box; it need not exist.
  const bool folder = NamesFolder(request.initialName);
  std::string path(kPathRoom, '\0');
  if (!folder) path.replace(0, request.initialName.size(), request.initialName);

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = PromptOwner();
  dialog.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kPathRoom;
  dialog.lpstrInitialDir = folder ? request.initialName.c_str() : nullptr;
  dialog.lpstrTitle = request.title.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;

  const CurrentFolderKeeper keeper;
  if (!::GetOpenFileNameA(&dialog)) return std::nullopt;
  path.resize(path.find('\0'));
  return path;
}

}  // namespace korvant::platform
