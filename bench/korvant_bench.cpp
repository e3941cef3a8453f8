// Times one whole store or archive operation of the program, as the workflow calls it, and prints
// what it measured on one line:  seconds=<wall time> result=<code> maxrss_kib=<peak memory>.
//
//   korvant_bench download                       DownloadInstallationSet into C:\Korvant
//   korvant_bench upload <folder>                a Windows folder's plain files sent as the
//                                                cloud upload sends the staged items (SendToCloud)
//   korvant_bench list <remote folder>           ListDirectory (prints the entry count too)
//   korvant_bench copy-archive <source> <dest>   CopyFolderViaArchive, not expanding
//   korvant_bench migrate                        MigrateInstallation, the whole migration; the
//                                                user accepts the first installation found
//   korvant_bench store-copy <name>              HoldStoreCopy: C:\Korvant\<name> made sure of as
//                                                the store's copy and held
//   korvant_bench get <remote file> <local> <receive buffer>   the store operations' own steps
//   korvant_bench put <local> <remote file> <send buffer>      with other transfer buffer sizes
//
// The store comes from the environment as for the program (KORVANT_STORE_HOST and the pinned key),
// the account from KORVANT_STORE_USER and KORVANT_STORE_PASSWORD, Windows paths from
// KORVANT_DRIVES. Nothing is shown to anyone: the recording front end takes the window operations.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "migrate/folder_copy.h"
#include "migrate/migrate_installation.h"
#include "peak_memory.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/held_file.h"
#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "transfer/client/curl_class.h"
#include "transfer/steps/cloud_upload.h"
#include "transfer/steps/store_copy.h"
#include "transfer/steps/store_operations.h"
#include "transfer/steps/store_session.h"

namespace {

using korvant::platform::RecordingUserInterface;

std::string Required(std::string_view name) {
  auto value = korvant::platform::EnvironmentValue(name);
  if (!value || value->empty()) {
    std::fprintf(stderr, "korvant_bench: %s is not set\n", std::string(name).c_str());
    std::exit(2);
  }
  return *value;
}

// Runs the operation once and reports it; the exit status is 0 only when the operation succeeded,
// so a script never takes the time of a failed run for a figure.
int Timed(const std::function<int()>& operation, const std::function<std::string()>& failure) {
  const auto start = std::chrono::steady_clock::now();
  const int result = operation();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("seconds=%.6f result=%d maxrss_kib=%ld\n", elapsed.count(), result,
              korvant::bench::PeakMemoryKib());
  if (result != 0) {
    std::fprintf(stderr, "korvant_bench: failed (%d): %s\n", result, failure().c_str());
    return 1;
  }
  return 0;
}

std::int32_t BufferSize(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // libcurl's own limits for both buffers.
  if (end == text || *end != '\0' || value < 1024 || value > 10 * 1024 * 1024) {
    std::fprintf(stderr, "korvant_bench: buffer size must be 1024..10485760 bytes: %s\n", text);
    std::exit(2);
  }
  return static_cast<std::int32_t>(value);
}

int Usage() {
  std::fprintf(stderr,
               "usage: korvant_bench download | upload <folder> | list <remote folder> |\n"
               "       copy-archive <source> <destination> | migrate | store-copy <name> |\n"
               "       get <remote file> <local file> <bytes> | put <local file> <remote file> "
               "<bytes>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string_view command = args[0];
  RecordingUserInterface ui;
  korvant::InstallSession session;
  const auto transferError = [&] { return session.TransferError.Clip(); };

  if (command == "copy-archive" && args.size() == 3) {
    return Timed([&] { return korvant::CopyFolderViaArchive(ui, 0, args[1], args[2]); },
                 [] { return std::string("the archive copy failed"); });
  }

  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string user = Required("KORVANT_STORE_USER");
  const std::string password = Required("KORVANT_STORE_PASSWORD");
  int status = -1;
  if (command == "download" && args.size() == 1) {
    status = Timed([&] { return korvant::DownloadInstallationSet(session, ui, user, password); },
                   transferError);
  } else if (command == "upload" && args.size() == 2) {
    korvant::CloudUpload upload;
    upload.folder = args[1];
    upload.names = korvant::platform::ListPlainFiles(args[1]);
    korvant::CloudUploadOutcome outcome = korvant::CloudUploadOutcome::kCommitted;
    status =
        Timed([&] { return korvant::SendToCloud(session, ui, upload, user, password, outcome); },
              transferError);
  } else if (command == "migrate" && args.size() == 1) {
    korvant::InitialiseGlobals(argv[0]);
    session.TransferFolder = "C:\\Korvant\\.transfer";
    session.UserName = user;
    session.Password = password;
    ui.AnswerMessageBox(korvant::platform::MessageButton::kYes);
    // Each step's start, to see where the time goes: the message's last line, as the user reads it.
    const auto start = std::chrono::steady_clock::now();
    ui.OnMessage([start](const std::string& message) {
      const std::chrono::duration<double> at = std::chrono::steady_clock::now() - start;
      const std::size_t lineStart = message.rfind('\n');
      std::printf("step at=%.3f %s\n", at.count(),
                  message.substr(lineStart == std::string::npos ? 0 : lineStart + 1).c_str());
    });
    status = Timed(
        [&] {
          korvant::MigrateInstallation(session, ui);
          return session.MigrationIncomplete;
        },
        [&] { return ui.Message(); });
  } else if (command == "store-copy" && args.size() == 2) {
    korvant::platform::HeldFile held;
    std::string error;
    status = Timed([&] { return korvant::HoldStoreCopy(ui, user, password, args[1], held, error); },
                   [&] { return error; });
  } else if (command == "list" && args.size() == 2) {
    korvant::RemoteChildren entries;
    korvant::TCurlFtpClass object;
    std::string error;
    status = Timed(
        [&] {
          korvant::OpenStoreRoot(object, ui, user, password);
          const int code = object.ListDirectory(args[1], entries);
          if (code != 0) error = object.StrError(code);
          return code;
        },
        [&] { return error; });
    std::printf("entries=%zu\n", entries.size());
  } else if ((command == "get" || command == "put") && args.size() == 4) {
    // The steps of the store operations, with the session's transfer buffers replaced afterwards.
    const std::int32_t size = BufferSize(argv[4]);
    korvant::TCurlClass object;
    std::string error;
    status = Timed(
        [&] {
          korvant::OpenStoreRoot(object, ui, user, password);
          const int option = command == "get" ? CURLOPT_BUFFERSIZE : CURLOPT_UPLOAD_BUFFERSIZE;
          if (const int code = object.SetOpt(option, size)) return code;
          const int code = command == "get" ? korvant::DownloadStoreFile(object, args[1], args[2])
                                            : korvant::UploadStoreFile(object, args[1], args[2]);
          if (code != 0) error = object.StrError(code);
          return code;
        },
        [&] { return error; });
  }
  curl_global_cleanup();
  return status == -1 ? Usage() : status;
}
