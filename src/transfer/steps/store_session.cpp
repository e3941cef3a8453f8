#include "transfer/steps/store_session.h"

#include <curl/curl.h>

#include "shared/fixed_text.h"
#include "transfer/steps/retried_step.h"
#include "transfer/steps/store_location.h"
#include "transfer/steps/transfer_limits.h"

namespace korvant {
namespace {

// libcurl's defaults hold a 16 KiB window per read: on a long line the transfer waits on round
// trips instead of data. libssh2 asks for four receive buffers ahead: 4 MiB fill 100 Mbit/s at an
// 80 ms round trip and 1 Gbit/s at 20 ms, while 8 MiB ahead let a rate-limited line stand idle for
// seconds at a time (the store's sends stalled on a closed TCP window).
constexpr std::int32_t kDownloadBufferSize = 1024 * 1024;
constexpr std::int32_t kUploadBufferSize = 2 * 1024 * 1024;

// An idle session waits for the setups of the run; NAT routers forget idle connections after a
// few minutes. libcurl 7.88 sends no SSH keepalive, so TCP's own keeps the line's state alive.
constexpr std::int32_t kKeepAliveIdleSeconds = 30;
constexpr std::int32_t kKeepAliveIntervalSeconds = 15;

constexpr std::int32_t kSharedFolderMode = 0770;
constexpr std::int32_t kSharedFileMode = 0660;

constexpr std::string_view kPinNotCheckable =
    "The store's host key cannot be checked (this libcurl refuses "
    "CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256): no connection was made";

void Warn(platform::UserInterface& ui, TCurlClass& object, std::string_view what, int code) {
  platform::MessageBoxRequest request;
  request.text = std::string(what) + object.StrError(code);
  request.caption = "libcurl";
  request.icon = platform::MessageIcon::kExclamation;
  request.buttons = platform::MessageButtons::kOk;
  ui.ShowMessageBox(request);
}

void SetOptWarning(TCurlClass& object, platform::UserInterface& ui, int option,
                   std::int32_t value) {
  if (const int code = object.SetOpt(option, value)) Warn(ui, object, "SetOpt failed: ", code);
}

}  // namespace

std::string AccountPrefix(std::string_view user) {
  const std::string_view clipped = ClipBlanks(user);
  return std::string(clipped.substr(0, clipped.find('-')));
}

std::string CloudInstallerFolder(std::string_view user) {
  // Both are 256-character fields in the program.
  const FixedText<256> prefix(AccountPrefix(user));
  const FixedText<256> folder("/C:/Installaties/" + prefix.Clip() + "/Installer");
  return folder.Clip();
}

bool KeepsToOwnCloudFolder(std::string_view user) {
  const std::string prefix = AccountPrefix(user);
  return prefix.find_first_of("/\\") == std::string::npos &&
         prefix.find_first_not_of(". ") != std::string::npos;
}

void OpenStoreSession(TCurlClass& object, platform::UserInterface& ui, std::string_view user,
                      std::string_view password, std::string_view path) {
  object.Init();
  // Transfers hold the user-interface thread for as long as they last.
  object.WatchProgress([&ui](std::int64_t, std::int64_t) { ui.KeepAnswering(); });
  if (const int code = object.SetUserPwd(user, password)) {
    Warn(ui, object, "SetUserPwd failed: ", code);
  }
  if (const int code = object.SetUrl("sftp://" + StoreHost() + UrlPath(ClipBlanks(path)))) {
    Warn(ui, object, "SetUrl failed: ", code);
  }
  SetOptWarning(object, ui, CURLOPT_FTP_CREATE_MISSING_DIRS, 1);
  // The tills of a shop are accounts of their own that share the cloud folder: what one makes
  // there the others must be able to write, through the group; libcurl's defaults (0755, 0644)
  // would lock them out and let every other account read it. The store's umask still applies.
  SetOptWarning(object, ui, CURLOPT_NEW_DIRECTORY_PERMS, kSharedFolderMode);
  SetOptWarning(object, ui, CURLOPT_NEW_FILE_PERMS, kSharedFileMode);
  // The password only: no key file of the user's home or the current folder, no agent.
  SetOptWarning(object, ui, CURLOPT_SSH_AUTH_TYPES, CURLSSH_AUTH_PASSWORD);
  // Without the pin the password goes to whoever answers at the store's address.
  const std::string hostKey = StoreHostKeySha256();
  if (!hostKey.empty() && object.SetOpt(CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, hostKey) != CURLE_OK) {
    // A session without its pin would log in wherever the store's address leads: no warning to
    // click away, no transfer.
    object.AddError(CURLE_PEER_FAILED_VERIFICATION, kPinNotCheckable);
    object.RefuseConnection(CURLE_PEER_FAILED_VERIFICATION);
  }
  // One login per run: the session goes on over the run's connection.
  object.UseRunConnections();
  SetOptWarning(object, ui, CURLOPT_TCP_KEEPALIVE, 1);
  SetOptWarning(object, ui, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds);
  SetOptWarning(object, ui, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
  SetOptWarning(object, ui, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  SetOptWarning(object, ui, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
  // No connection, login or transfer waits without end on a line that stopped.
  if (const int code = ApplyTransferLimits(object, CurrentTransferLimits())) {
    Warn(ui, object, "SetOpt failed: ", code);
  }
}

void OpenStoreRoot(TCurlClass& object, platform::UserInterface& ui, std::string_view user,
                   std::string_view password) {
  OpenStoreSession(object, ui, user, password, "");
}

int ProbeRemoteFile(TCurlClass& object, platform::UserInterface& ui, std::string_view path) {
  SetOptWarning(object, ui, CURLOPT_NOBODY, 1);
  SetOptWarning(object, ui, CURLOPT_HEADER, 1);
  // A line that dropped must not pass for a missing file: that would migrate a user whose
  // installation is in the cloud.
  const int code = RetryTransient(object, ui, "probe of " + std::string(ClipBlanks(path)),
                                  [&object] { return object.Perform(); });
  return code == CURLE_OK ? 1 : 0;
}

int RemoteFileExists(platform::UserInterface& ui, std::string_view path, std::string_view user,
                     std::string_view password) {
  TCurlClass object;
  OpenStoreSession(object, ui, user, password, path);
  return ProbeRemoteFile(object, ui, path);
}

int DownloadStoreFile(TCurlClass& object, std::string_view remotePath, std::string_view localFile) {
  return object.Download(UrlPath(ClipBlanks(remotePath)), localFile, nullptr);
}

int UploadStoreFile(TCurlClass& object, std::string_view localFile, std::string_view remotePath) {
  return object.Upload(UrlPath(ClipBlanks(remotePath)), localFile, nullptr);
}

}  // namespace korvant
