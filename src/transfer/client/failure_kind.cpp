#include "transfer/client/failure_kind.h"

#include <curl/curl.h>

#include <array>

namespace korvant {
namespace {

// The texts libcurl 7.88 gives an SFTP status that the server answered with. libcurl reports both
// such an answer (a folder where a file should be opened: "Operation failed"; a full disk under a
// write, without any text) and a session that broke off under an SFTP request as its generic SSH
// error; the detail and the way the session closed tell them apart.
constexpr std::array<std::string_view, 17> kServerAnswers = {
    "No such file or directory",
    "Permission denied",
    "Operation failed",
    "Bad message from SFTP server",
    "Operation not supported by SFTP server",
    "Invalid handle",
    "File already exists",
    "File is write protected",
    "No media",
    "Disk full",
    "User quota exceeded",
    "Unknown principle",
    "File lock conflict",
    "Directory not empty",
    "Not a directory",
    "Invalid filename",
    "Link points to itself",
};

bool NamesServerAnswer(std::string_view detail) {
  for (const std::string_view answer : kServerAnswers) {
    if (detail.find(answer) != std::string_view::npos) return true;
  }
  return false;
}

// libcurl's words for an SFTP request that failed without an answer of the store's: libssh2 lost
// the session under it, though libcurl may keep the connection as if intact. An open or a listing
// says "Unknown error in libssh2", an upload "ssh error (0/<libssh2's code>)". (No text at all is
// no such sign: OpenSSH's answer to a write on a full disk reads so too.)
bool LostUnderRequest(std::string_view detail) {
  return detail.find("Unknown error in libssh2") != std::string_view::npos ||
         detail.find("ssh error (0/") != std::string_view::npos;
}

}  // namespace

FailureKind ClassifyFailure(int code, std::string_view detail, bool sessionBrokeOff) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return FailureKind::kNoConnection;
    // The SSH handshake or the start of SFTP failed: a store past its limit of connections that
    // are not yet logged in drops new ones at random. A key exchange that found nothing both sides
    // speak (libssh2's -5) fails the same way every time.
    case CURLE_FAILED_INIT:
      if (detail.find("ssh session: -5,") != std::string_view::npos) return FailureKind::kFinal;
      return FailureKind::kNoConnection;
    // libcurl 7.88 reports any failure while the password is checked as a denied login, and one
    // while a quote command runs as that command's failure: only the store's own answer stands.
    case CURLE_LOGIN_DENIED:
    case CURLE_QUOTE_ERROR:
      return sessionBrokeOff ? FailureKind::kConnectionLost : FailureKind::kFinal;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::kNoAnswer;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    // Fewer bytes arrived than were sent: the rest is sent again from where it stopped.
    case CURLE_PARTIAL_FILE:
      return FailureKind::kConnectionLost;
    case CURLE_SSH:
      // A session that closed in order was answering: what it answered stands.
      if (NamesServerAnswer(detail)) return FailureKind::kFinal;
      return sessionBrokeOff || LostUnderRequest(detail) ? FailureKind::kConnectionLost
                                                         : FailureKind::kFinal;
    default:
      return FailureKind::kFinal;
  }
}

}  // namespace korvant
