#include "transfer/client/curl_class.h"

#include <curl/curl.h>

#include <algorithm>

#include "platform/stop_request.h"
#include "shared/secret_wipe.h"
#include "shared/windows1252.h"
#include "transfer/client/curl_callbacks.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/failure_kind.h"
#include "transfer/client/local_file_class.h"
#include "transfer/client/store_connections.h"
#include "transfer/client/traced_info_types.h"
#include "transfer/client/wiping_allocator.h"

namespace korvant {
namespace {

CURL* Easy(void* handle) {
  return static_cast<CURL*>(handle);
}
CURLoption Option(int option) {
  return static_cast<CURLoption>(option);
}

// The program's own texts for libcurl result codes: none, so every text is libcurl's.
constexpr unsigned char kCustomErrors[] = {0, 0};

static_assert(CURL_ERROR_SIZE <= 256, "the error buffer holds libcurl's longest text");

}  // namespace

TCurlClass::TCurlClass()
    : URLP(std::make_unique<TCurlUrlClass>()),
      HEADERS(std::make_unique<TCurlSListClass>()),
      ERRORS(std::make_unique<TCurlErrorQueue>()) {
  UseWipingAllocatorForLibcurl();
  DEBUGINFOMASK = TracedInfoTypes();
}

TCurlClass::~TCurlClass() {
  Cleanup();
  URLP.reset();
  HEADERS.reset();
  ERRORS.reset();
}

void TCurlClass::AddError(std::int32_t id, std::string_view message) {
  if (ERRORS) ERRORS->Add(id, message);
}

void TCurlClass::AddErrors(std::span<const unsigned char> table) {
  if (table.size() < 2) return;
  const std::size_t count = table[0] | (table[1] << 8);
  std::size_t at = 2;
  for (std::size_t entry = 0; entry < count; ++entry) {
    if (at + 5 > table.size()) return;  // a table cut short adds what it holds
    const auto id = static_cast<std::int16_t>(table[at] | (table[at + 1] << 8));
    const std::size_t length = table[at + 4];
    at += 5;
    if (at + length > table.size()) return;
    AddError(id, std::string_view(reinterpret_cast<const char*>(table.data() + at), length));
    at += length;
  }
}

int TCurlClass::Init() {
  CURL = curl_easy_init();
  URLP->Create();
  AddErrors(kCustomErrors);
  SetUserAgent("curl/7.88.1");
  return 0;
}

void TCurlClass::Cleanup() {
  FreeHeaders();
  if (CURL != nullptr) {
    curl_easy_cleanup(Easy(CURL));
    CURL = nullptr;
  }
  // Only now that the handle is gone may the share go (its cleanup refuses while one is attached).
  share_.reset();
  if (URLP) URLP->Cleanup();
}

void TCurlClass::Reset() {
  FreeHeaders();
  if (CURL != nullptr) curl_easy_reset(Easy(CURL));
}

std::string TCurlClass::StrError(int code) {
  if (ERRORS) {
    if (const auto* record = ERRORS->Find(code)) return std::string(record->MESSAGE);
  }
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

std::int32_t TCurlClass::OnProgress(double dltotal, double dlnow, double ultotal, double ulnow) {
  // A transfer goes one way: the other pair stays 0.
  const auto moved = static_cast<std::int64_t>(dlnow + ulnow);
  if (watch_) watch_(moved, static_cast<std::int64_t>(dltotal + ultotal));
  // A run asked to stop ends its transfer within the second; what arrived stays for a resume.
  if (stoppable_ && platform::StopRequested() != platform::StopReason::kNone) return 1;
  return Stalled(moved) ? 1 : 0;
}

bool TCurlClass::Stalled(std::int64_t moved) {
  if (stallLimit_.count() <= 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (moved != lastMoved_) {
    lastMoved_ = moved;
    lastMoveAt_ = now;
    return false;
  }
  if (now - lastMoveAt_ < stallLimit_) return false;
  stalled_ = true;
  return true;
}

void TCurlClass::Trace(int infoType, std::string_view label, std::string_view data) {
  const std::uint32_t bit = infoType >= 0 && infoType < 32 ? 1u << infoType : 0u;
  if ((static_cast<std::uint32_t>(DEBUGINFOMASK) & bit) == 0) return;
  if (!CurlTraceListening()) return;
  std::string text;
  const std::string_view clippedData = ClipBlanks(data);
  text.reserve(label.size() + 2 + clippedData.size());
  text.append(ClipBlanks(label)).append(": ").append(clippedData);
  CurlTrace(text);
}

void TCurlClass::OnDebugData(int infoType, std::string_view data) {
  // libcurl's words when libssh2 cannot close what a session had open: only a session whose far
  // end is gone fails to.
  static constexpr std::string_view kBrokenOff[] = {
      "Failed to close libssh2 file", "Failed to stop libssh2 sftp subsystem",
      "Failed to disconnect libssh2 session", "Failed to free libssh2"};
  if (infoType != CURLINFO_TEXT) return;
  // A transfer over a shared cache may first close an idle session the store had ended: what
  // counts is how this transfer's own session closes.
  if (data.starts_with("Connected to ") || data.starts_with("Re-using existing connection")) {
    sessionBrokeOff_ = false;
  }
  for (const std::string_view words : kBrokenOff) {
    if (data.starts_with(words)) sessionBrokeOff_ = true;
  }
}

void TCurlClass::OnText(std::string_view) {}

std::string StoreUserName(std::string_view user, std::string_view password) {
  // SSH carries the user name as UTF-8; the program's texts are Windows-1252.
  if (ClipBlanks(user).empty() || ClipBlanks(password).empty()) return {};
  return Windows1252ToUtf8(ClipBlanks(user));
}

int TCurlClass::SetUserPwd(std::string_view user, std::string_view password) {
  const int result = SetOpt(CURLOPT_USERNAME, StoreUserName(user, password));
  if (result != CURLE_OK) return result;
  // The password in UTF-8, made in one buffer at its final size (a buffer that grew would leave
  // its beginning behind), straight to libcurl (not through SetOptText, which copies), and wiped:
  // libcurl keeps its own copy, which the wiping allocator clears when the session goes.
  const std::string_view clipped = ClipBlanks(password);
  // Made in place (a moved short text would leave its bytes where it was).
  std::string secret =
      ClipBlanks(user).empty() || clipped.empty() ? std::string() : Windows1252ToUtf8(clipped);
  const int passwordResult = curl_easy_setopt(Easy(CURL), CURLOPT_PASSWORD, secret.c_str());
  WipeSecret(secret);
  return passwordResult;
}

int TCurlClass::SetUrl(std::string_view url) {
  const int urlError = URLP->SetPart(CURLUPART_URL, url, CURLU_ALLOW_SPACE);
  if (urlError != CURLUE_OK) {
    CurlTrace("TCurlClass.SetUrl(" + std::string(ClipBlanks(url)) +
              ") error: " + curl_url_strerror(static_cast<CURLUcode>(urlError)));
    return CURLE_URL_MALFORMAT;
  }
  return SetOpt(CURLOPT_CURLU, URLP->Handle());
}

int TCurlClass::SetOpt(int option, std::int32_t value) {
  return curl_easy_setopt(Easy(CURL), Option(option), static_cast<long>(value));
}

int TCurlClass::SetOpt(int option, const void* address) {
  return curl_easy_setopt(Easy(CURL), Option(option), address);
}

int TCurlClass::SetOpt(int option, FunctionAddress function) {
  return curl_easy_setopt(Easy(CURL), Option(option), function);
}

int TCurlClass::SetOptText(int option, std::string_view text) {
  // libcurl keeps its own copy of a text option.
  const std::string value(ClipBlanks(text));
  return curl_easy_setopt(Easy(CURL), Option(option), value.c_str());
}

int TCurlClass::SetOptLarge(int option, std::int64_t value) {
  return curl_easy_setopt(Easy(CURL), Option(option), static_cast<curl_off_t>(value));
}

int TCurlClass::GetInfoLarge(int info, std::int64_t& value) {
  curl_off_t got = 0;
  const int result = curl_easy_getinfo(Easy(CURL), static_cast<CURLINFO>(info), &got);
  value = got;
  return result;
}

int TCurlClass::ResumeFrom(std::int64_t offset) {
  const int result = SetOptLarge(CURLOPT_RESUME_FROM_LARGE, offset);
  resumeFrom_ = result == CURLE_OK ? offset : 0;
  return result;
}

void TCurlClass::EndResume() {
  if (resumeFrom_ != 0) ResumeFrom(0);
}

int TCurlClass::SetUserAgent(std::string_view text) {
  return SetOpt(CURLOPT_USERAGENT, text);
}

int TCurlClass::SetDefaultProtocol(std::string_view text) {
  return SetOpt(CURLOPT_DEFAULT_PROTOCOL, text);
}

void TCurlClass::FreeHeaders() {
  if (HEADERS) HEADERS->Free();
  if (CURL != nullptr) SetOpt(CURLOPT_HTTPHEADER, static_cast<const void*>(nullptr));
}

int TCurlClass::SetDebugFunction(FunctionAddress callback) {
  int result = SetOpt(CURLOPT_DEBUGFUNCTION, callback);
  if (result == CURLE_OK) result = SetOpt(CURLOPT_DEBUGDATA, static_cast<const void*>(this));
  if (result == CURLE_OK) result = SetOpt(CURLOPT_VERBOSE, 1);
  return result;
}

int TCurlClass::SetProgressFunction(ProgressFunction progressFunction) {
  if (progressFunction != nullptr) {
    const int result = SetOpt(CURLOPT_PROGRESSFUNCTION, AsFunction(progressFunction));
    if (result != CURLE_OK) return result;
  } else {
    SetOpt(CURLOPT_PROGRESSFUNCTION, AsFunction(&ProgressCallback));
    const int result = SetOpt(CURLOPT_PROGRESSDATA, static_cast<const void*>(this));
    if (result != CURLE_OK) return result;
  }
  return SetOpt(CURLOPT_NOPROGRESS, 0);
}

int TCurlClass::SetWriteFunction(FunctionAddress callback, void* data) {
  const int result = SetOpt(CURLOPT_WRITEFUNCTION, callback);
  if (result != CURLE_OK) return result;
  return SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(data));
}

int TCurlClass::SetReadFunction(FunctionAddress callback, void* data) {
  const int result = SetOpt(CURLOPT_READFUNCTION, callback);
  if (result != CURLE_OK) return result;
  return SetOpt(CURLOPT_READDATA, static_cast<const void*>(data));
}

int TCurlClass::Perform() {
  errorBuffer_.fill('\0');
  if (refusal_ != CURLE_OK) return refusal_;
  SetDebugFunction(AsFunction(&DebugCallback));
  SetOpt(CURLOPT_ERRORBUFFER, static_cast<const void*>(errorBuffer_.data()));
  lastMoved_ = 0;
  lastMoveAt_ = std::chrono::steady_clock::now();
  stalled_ = false;
  sessionBrokeOff_ = false;
  AttachRunConnections();
  const int result = curl_easy_perform(Easy(CURL));
  if (result != CURLE_OK) DropBrokenRunConnections(result);
  if (result == CURLE_ABORTED_BY_CALLBACK && stalled_) {
    // The line holds the connection open and moves nothing: a time-out, as libcurl's own.
    const std::string detail =
        "No byte moved for " + std::to_string(stallLimit_.count()) + " seconds";
    detail.copy(errorBuffer_.data(), errorBuffer_.size() - 1);
    errorBuffer_[std::min(detail.size(), errorBuffer_.size() - 1)] = '\0';
    CurlTrace(detail + ": transfer given up");
    return CURLE_OPERATION_TIMEDOUT;
  }
  return result;
}

void TCurlClass::AttachRunConnections() {
  if (!runConnections_ || CURL == nullptr) return;
  std::shared_ptr<ConnectionShare> current = StoreConnections::Current();
  if (current == share_) return;
  // Leaves the old share first, so that one may close once nothing holds it.
  SetOpt(CURLOPT_SHARE, current ? current->Handle() : nullptr);
  share_ = std::move(current);
}

void TCurlClass::DropBrokenRunConnections(int result) {
  if (!share_) return;
  // The store's own answer (a missing file, a refused command) leaves the session sound; after
  // anything else it may be half closed or dead without a sign, and reusing it would fail again.
  bool answered = false;
  switch (result) {
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
      answered = true;
      break;
    case CURLE_SSH:
      // Classified as final even with the session broken off only when the detail names an SFTP
      // status.
      answered = ClassifyFailure(result, LastErrorDetail(), true) == FailureKind::kFinal;
      break;
    default:
      break;
  }
  if (answered && !sessionBrokeOff_) return;
  StoreConnections::Drop(share_);
}

int TCurlClass::Download(std::string_view url, std::string_view localFile,
                         ProgressFunction progressFunction) {
  TLocalFileClass stream;
  stream.Init(localFile);
  stream.SetAppend(resumeFrom_ > 0);
  stream.WatchWrites(dataWatch_);
  int result = SetWriteFunction(AsFunction(&WriteToFileCallback), &stream);
  if (result == CURLE_OK) result = SetProgressFunction(progressFunction);
  if (result == CURLE_OK) result = SetUrl(url);
  if (result == CURLE_OK) {
    TCurlUrlClass scratch;
    scratch.Create();
    scratch.SetPart(CURLUPART_URL, url, CURLU_DEFAULT_SCHEME);
    FixedText<20> scheme;
    scratch.GetPart(CURLUPART_SCHEME, scheme, 0);
    if (scheme == "ftp") {
      result = SetOpt(CURLOPT_CHUNK_BGN_FUNCTION, AsFunction(&ChunkBeginCallback));
      if (result == CURLE_OK)
        result = SetOpt(CURLOPT_CHUNK_END_FUNCTION, AsFunction(&ChunkEndCallback));
      if (result == CURLE_OK) {
        stream.Init(localFile);
        stream.SetAppend(resumeFrom_ > 0);
        result = SetOpt(CURLOPT_CHUNK_DATA, static_cast<const void*>(&stream));
      }
    }
    scratch.Cleanup();
    if (result == CURLE_OK) result = Perform();
  }
  // The stream dies with this call; libcurl must not keep pointing at it.
  SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  SetOpt(CURLOPT_CHUNK_DATA, static_cast<const void*>(nullptr));
  EndResume();
  return result;
}

int TCurlClass::Upload(std::string_view url, std::string_view localFile,
                       ProgressFunction progressFunction) {
  TLocalFileClass stream;
  stream.Init(localFile);
  int result = SetReadFunction(AsFunction(&ReadFromFileCallback), &stream);
  // A resumed upload starts reading the local file at the resume point.
  if (result == CURLE_OK) result = SetOpt(CURLOPT_SEEKFUNCTION, AsFunction(&SeekFileCallback));
  if (result == CURLE_OK) result = SetOpt(CURLOPT_SEEKDATA, static_cast<const void*>(&stream));
  if (result == CURLE_OK) result = SetOpt(CURLOPT_UPLOAD, 1);
  if (result == CURLE_OK) result = SetProgressFunction(progressFunction);
  if (result == CURLE_OK) result = SetUrl(url);
  if (result == CURLE_OK) result = Perform();
  SetOpt(CURLOPT_READDATA, static_cast<const void*>(nullptr));
  SetOpt(CURLOPT_SEEKDATA, static_cast<const void*>(nullptr));
  EndResume();
  return result;
}

int TCurlClass::ReadToBuffer(std::string_view url, std::string* buffer,
                             ProgressFunction progressFunction) {
  int result = CURLE_OK;
  if (buffer != nullptr) result = SetWriteFunction(AsFunction(&WriteToBufferCallback), buffer);
  if (result == CURLE_OK) result = SetProgressFunction(progressFunction);
  if (result == CURLE_OK) result = SetUrl(url);
  if (result == CURLE_OK) result = Perform();
  return result;
}

}  // namespace korvant
