#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/held_folder.h"

namespace korvant::platform {

// A name in a held folder that one process of the machine at a time may claim, whoever runs it
// and in whichever session: while the claim is held no other process can take it, and it is given
// back when the process ends, however it ends (the system lets go of it with the process). So a
// claim that can be taken proves that the process that held it before is gone. Kept as a hidden
// file of that name (Windows: opened without sharing and removed when let go; Linux: a lock on
// it), never followed where it is a link.
class FolderClaim {
 public:
  FolderClaim() = default;
  ~FolderClaim();
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;

  // 0 when claimed; 32 when a live process holds it; else the Windows error code (5 for a link).
  std::uint32_t Take(const HeldFolder& parent, std::string_view name);
  void Release();
  bool Held() const { return native_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native_ = kNone;  // the host's descriptor or handle
  std::string path_;              // the host's path, to remove it when let go (Linux)
};

}  // namespace korvant::platform
