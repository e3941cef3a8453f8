#include "platform/held_folder.h"

#include <utility>

#include "shared/fixed_text.h"

namespace korvant::platform {

HeldFolder::~HeldFolder() {
  Release();
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : native_(std::exchange(other.native_, kNone)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    Release();
    native_ = std::exchange(other.native_, kNone);
    path_ = std::move(other.path_);
  }
  return *this;
}

std::string HeldFolderPath(std::string_view path) {
  std::string trimmed(ClipBlanks(path));
  while (trimmed.size() > 3 && (trimmed.back() == '\\' || trimmed.back() == '/')) {
    trimmed.pop_back();
  }
  return trimmed;
}

}  // namespace korvant::platform
