#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "transfer/client/curl_error_queue.h"
#include "transfer/client/curl_slist_class.h"
#include "transfer/client/curl_url_class.h"
#include "transfer/client/remote_listing.h"

namespace korvant {

class ConnectionShare;

// The CURLOPT_USERNAME value: the user name without trailing blanks, in UTF-8, or the empty text
// when either side is blank (the password then goes empty too).
std::string StoreUserName(std::string_view user, std::string_view password);

// The transfer client: one libcurl easy session with its URL handle, credentials, options and the
// callbacks of the transfer under way. Results are libcurl's result codes (0 = success); every
// operation stops at the first failing step. It never talks to the user: libcurl's debug events
// and local file errors go to the debugger output, prefixed "[libcurl] ".
//
// Option numbers are libcurl's (CURLOPT_...), so this header needs no libcurl header.
class TCurlClass {
 public:
  // libcurl's older progress callback: object, to download, downloaded, to upload, uploaded.
  using ProgressFunction = int (*)(void* object, double, double, double, double);
  // Any callback, as libcurl takes it through its option interface.
  using FunctionAddress = void (*)();
  template <typename Result, typename... Arguments>
  static FunctionAddress AsFunction(Result (*function)(Arguments...)) {
    return reinterpret_cast<FunctionAddress>(function);
  }

  TCurlClass();
  TCurlClass(const TCurlClass&) = delete;
  TCurlClass& operator=(const TCurlClass&) = delete;
  virtual ~TCurlClass();

  virtual void AddError(std::int32_t id, std::string_view message);
  // A table: 16-bit count, then per entry a 16-bit id, two unused bytes, an 8-bit length and the
  // text; all little-endian and unpadded. The texts stay in the table (it must outlive the object).
  virtual void AddErrors(std::span<const unsigned char> table);
  // Makes the easy and URL handles and sets the defaults. The result is 0 here; subclasses give
  // their own.
  virtual int Init();
  virtual void Cleanup();
  virtual void Reset();
  // The custom text for the code, or libcurl's own.
  virtual std::string StrError(int code);
  // Remote file into local file; the local file is created when the first data arrives (or, after
  // ResumeFrom, appended to). What a failed transfer wrote stays: the store operations download
  // under a temporary name, which a later run continues.
  virtual int Download(std::string_view url, std::string_view localFile,
                       ProgressFunction progressFunction = nullptr);
  // Hands the counters to the watch, if any; 0, so the transfer goes on, unless the stall limit
  // has passed without a byte moving (see SetStallLimit).
  virtual std::int32_t OnProgress(double dltotal, double dlnow, double ultotal, double ulnow);
  virtual void Trace(int infoType, std::string_view label, std::string_view data);
  // Notes what libcurl says about closing the session (see SessionBrokeOff).
  virtual void OnDebugData(int infoType, std::string_view data);
  virtual void OnText(std::string_view text);

  // User name and password, each in its own option (a colon in either is a character like any
  // other); both empty when either side is blank. No copy of the password is left by this call.
  int SetUserPwd(std::string_view user, std::string_view password);
  // Sets the URL on the session's URL handle, so a path alone resolves against the URL before it.
  // A URL that cannot be parsed gives 3 and a trace line.
  int SetUrl(std::string_view url);
  int SetOpt(int option, std::int32_t value);
  int SetOpt(int option, const void* address);
  int SetOpt(int option, FunctionAddress function);
  int SetOpt(int option, std::string_view text) { return SetOptText(option, text); }
  int SetOpt(int option, const char* text) { return SetOpt(option, std::string_view(text)); }
  // A 64-bit value (libcurl's curl_off_t options).
  int SetOptLarge(int option, std::int64_t value);
  // A 64-bit value of the last transfer (libcurl's curl_off_t information).
  int GetInfoLarge(int info, std::int64_t& value);
  int SetUserAgent(std::string_view text);
  int SetDefaultProtocol(std::string_view text);
  void FreeHeaders();
  int SetDebugFunction(FunctionAddress callback);
  // Null selects the class's own progress callback, which forwards to OnProgress.
  int SetProgressFunction(ProgressFunction progressFunction);
  int SetWriteFunction(FunctionAddress callback, void* data);
  int SetReadFunction(FunctionAddress callback, void* data);
  // Installs the debug trace and runs the transfer. A transfer given up by the stall limit ends
  // with libcurl's time-out code (28) and a trace line.
  int Perform();
  // Local file to remote URL; the upload ends at the end of the local file.
  int Upload(std::string_view url, std::string_view localFile,
             ProgressFunction progressFunction = nullptr);
  // The remote resource appended to the buffer; without a buffer no write callback is installed.
  int ReadToBuffer(std::string_view url, std::string* buffer,
                   ProgressFunction progressFunction = nullptr);
  // The next Download or Upload continues at this byte: a download appends to its local file, an
  // upload appends to the remote file and starts reading the local one there. Each transfer
  // ends the resume, so the one after it starts at 0 again.
  int ResumeFrom(std::int64_t offset);
  // From now on every transfer fails with `code` before it connects: a session that cannot be
  // set up as safety asks must not reach the store at all.
  void RefuseConnection(int code) { refusal_ = code; }
  // From now on each transfer goes over the SSH session of the run under way, if there is one
  // (store_connections.h), and a transfer that fails in a way that may have broken that session
  // has the run's next transfers log in again.
  void UseRunConnections() { runConnections_ = true; }
  // From now on a transfer during which no byte moves for this long is given up, whatever phase
  // it is in (libcurl's own low-speed limit watches only some of them). 0 watches nothing. Needs
  // the class's own progress callback.
  void SetStallLimit(std::chrono::seconds limit) { stallLimit_ = limit; }
  // A run asked to stop ends the transfers in flight (platform/stop_request.h), except while this
  // is off: the one try that gives the shop's lock back.
  void SetStoppable(bool stoppable) { stoppable_ = stoppable; }
  // What libcurl said about the last failed transfer beyond its code ("Recv failure: Connection
  // reset by peer", "Upload failed: Permission denied (3/-31)"), or the empty text.
  std::string LastErrorDetail() const { return std::string(errorBuffer_.data()); }
  // True when libcurl could not close the last transfer's SSH session in order (its file, its
  // SFTP channel or the session itself): the store or the line had ended it. A session the store
  // still answered on closes without a word.
  bool SessionBrokeOff() const { return sessionBrokeOff_; }

  // Told of every progress report of the transfers that follow: the bytes moved so far and the
  // size libcurl announced (0 while unknown), both counted from where the transfer started, so a
  // resumed one counts from its resume point. It outlives Init and Reset.
  using ProgressWatch = std::function<void(std::int64_t moved, std::int64_t announced)>;
  void WatchProgress(ProgressWatch watch) { watch_ = std::move(watch); }
  const ProgressWatch& Watch() const { return watch_; }
  // Told of every block the downloads that follow write to their local file, in order; an empty
  // function stops it.
  using DataWatch = std::function<void(const char* data, std::size_t count)>;
  void WatchDownloadData(DataWatch watch) { dataWatch_ = std::move(watch); }

  void* CURL = nullptr;  // the easy handle
  std::unique_ptr<TCurlUrlClass> URLP;
  // bit n: debug info of type n is traced; TracedInfoTypes() after construction
  std::int32_t DEBUGINFOMASK = 255;
  std::unique_ptr<TCurlSListClass> HEADERS;
  std::unique_ptr<TCurlErrorQueue> ERRORS;

 protected:
  // Every text option goes through here (trailing blanks removed, libcurl keeps a copy).
  virtual int SetOptText(int option, std::string_view text);

 private:
  // Ends a resume after the transfer it was set for.
  void EndResume();
  // True once the stall limit has passed since the counters last moved.
  bool Stalled(std::int64_t moved);
  // Attaches the easy handle to the run's current connections, if it uses them.
  void AttachRunConnections();
  // After a failed transfer: drops the run's session unless the store answered on it in order.
  void DropBrokenRunConnections(int result);

  std::int64_t resumeFrom_ = 0;
  int refusal_ = 0;
  ProgressWatch watch_;
  DataWatch dataWatch_;
  std::chrono::seconds stallLimit_{0};
  bool stoppable_ = true;
  std::int64_t lastMoved_ = 0;
  std::chrono::steady_clock::time_point lastMoveAt_;
  bool stalled_ = false;
  bool sessionBrokeOff_ = false;
  bool runConnections_ = false;
  // Held while the easy handle is attached to it: a share outlives every handle that uses it.
  std::shared_ptr<ConnectionShare> share_;
  // libcurl's CURL_ERROR_SIZE.
  std::array<char, 256> errorBuffer_{};
};

// A session that speaks FTP by default and can read a remote folder's long listing.
class TCurlFtpClass : public TCurlClass {
 public:
  // Also sets the default protocol "ftp"; returns that result.
  int Init() override;
  // Wildcard matching on for every URL that does not begin with "sftp://" (any letter case).
  int Download(std::string_view url, std::string_view localFile,
               ProgressFunction progressFunction = nullptr) override;
  // The long listing of a remote folder as entries (emptied first; empty after a failure). Where
  // the store words its lines in another shape than "ls -l", the names are listed alone and each
  // is asked for: a file gives its size, anything else counts as a folder.
  int ListDirectory(std::string_view url, RemoteChildren& entries);

 private:
  int ListByNames(std::string_view url, RemoteChildren& entries);
  // Whether the store lists the folder `url` (ending in "/"), in the names-only shape.
  bool IsListedFolder(std::string_view url);
};

}  // namespace korvant
