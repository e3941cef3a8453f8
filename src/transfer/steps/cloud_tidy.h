#pragma once

#include <string>
#include <string_view>

#include "platform/user_interface.h"
#include "transfer/client/curl_class.h"

namespace korvant {

// What runs left beside a complete cloud installation (`folder`, a server path, with its
// `listing` as the store words it): the lock of an ended run of this session (one killed after
// its commit), and temporary files of uploads (a store that carried out an open after the run
// had given it up). Only when the listing shows either, and only under the lock, taken where
// that needs no wait: a lock another run holds, or one naming no holder, is left with everything
// for a later run. Never fails the run: the installation is complete whatever lies beside it.
void TidyCompleteCloud(TCurlClass& object, platform::ProgressWindow& ui, const std::string& folder,
                       std::string_view listing);

}  // namespace korvant
