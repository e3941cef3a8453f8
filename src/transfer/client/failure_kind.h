#pragma once

#include <string_view>

namespace korvant {

// What a failed transfer tells about the next attempt.
enum class FailureKind {
  kFinal,           // another attempt cannot mend it: the store or the workstation said no
  kNoConnection,    // no session came about: no route, refused, or dropped before the login
  kConnectionLost,  // the session broke off under way
  kNoAnswer,        // a time limit passed without an answer or a byte
};

// By libcurl's result code, its detail text (TCurlClass::LastErrorDetail) and whether the SSH
// session broke off (TCurlClass::SessionBrokeOff). The login denied and a quote command refused
// by the store (not by a session that broke off under them), the host key not matching or not
// checkable, a key exchange without a common method, a path, rename or quota the store refuses, a
// full disk on either side and a local file that cannot be read or written are final; so is every
// code this program does not know to be passing.
FailureKind ClassifyFailure(int code, std::string_view detail, bool sessionBrokeOff);

}  // namespace korvant
