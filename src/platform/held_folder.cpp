/*
 * Covers the part of a held folder that is the same on each host: passing the native handle from
 * one object to another, and building the path that HoldAt then opens. Each hold lets the former
 * folder go first.
 */
#include "platform/held_folder.h"

#include <utility>

#include "platform/windows_errors.h"
#include "shared/fixed_text.h"

namespace korvant::platform {

HeldFolder::~HeldFolder() {
  Release();
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : native_(std::exchange(other.native_, kNone)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  // Without this test a self-move would release the folder it should keep.
  if (this != &other) {
    Release();
    native_ = std::exchange(other.native_, kNone);
    path_ = std::move(other.path_);
  }
  return *this;
}

std::uint32_t HeldFolder::Hold(std::string_view path, bool make) {
  Release();
  return HoldAt(HeldFolderPath(path), make);
}

std::uint32_t HeldFolder::HoldChild(const HeldFolder& parent, std::string_view name, bool make) {
  Release();
  if (!parent.Held()) return kErrorInvalidHandle;
  // The parent is held, so its path leads into it.
  return HoldAt(parent.path_ + "\\" + std::string(ClipBlanks(name)), make);
}

std::string HeldFolderPath(std::string_view path) {
  std::string trimmed(ClipBlanks(path));
  // Three characters stay, so "C:\" remains a root while "C:\Korvant\" loses its separator.
  while (trimmed.size() > 3 && (trimmed.back() == '\\' || trimmed.back() == '/')) {
    trimmed.pop_back();
  }
  return trimmed;
}

}  // namespace korvant::platform
