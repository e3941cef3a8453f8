#include "transfer/client/remote_file_steps.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

#include "transfer/client/compare_with_file_callback.h"
#include "transfer/client/curl_slist_class.h"
#include "transfer/client/local_file_class.h"
#include "transfer/client/remote_names.h"

namespace korvant {
namespace {

constexpr std::int64_t kCheckedBytes = 64 * 1024;

// A body-less request for the remote file: the server opens it and tells its size, or fails. For
// a folder ("/" at the end) libcurl asks the server nothing.
int ProbeFile(TCurlClass& object, std::string_view remotePath) {
  object.SetOpt(CURLOPT_UPLOAD, 0);
  int result = object.SetOpt(CURLOPT_NOBODY, 1);
  if (result == CURLE_OK) result = object.SetUrl(UrlPath(remotePath));
  if (result == CURLE_OK) result = object.Perform();
  object.SetOpt(CURLOPT_NOBODY, 0);
  return result;
}

bool ReadLocalBytes(std::string_view localFile, std::int64_t from, std::string& bytes) {
  TLocalFileClass file;
  file.Init(localFile);
  std::uint32_t read = 0;
  return file.OpenForRead() && file.Seek(from) &&
         file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), read) &&
         read == bytes.size();
}

// The remote bytes from..from+count-1 against the local ones at the same place: 0 with `matches`
// set, or libcurl's code when the remote ones could not be read.
int CompareRange(TCurlClass& object, std::string_view remotePath, std::string_view localFile,
                 std::int64_t from, std::int64_t count, bool& matches) {
  matches = false;
  std::string local(static_cast<std::size_t>(count), '\0');
  if (!ReadLocalBytes(localFile, from, local)) return CURLE_OK;
  std::string remote;
  object.SetOpt(CURLOPT_UPLOAD, 0);
  int result =
      object.SetOpt(CURLOPT_RANGE, std::to_string(from) + "-" + std::to_string(from + count - 1));
  if (result == CURLE_OK) result = object.ReadToBuffer(UrlPath(remotePath), &remote);
  object.SetOpt(CURLOPT_RANGE, static_cast<const void*>(nullptr));
  object.SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  matches = result == CURLE_OK && remote == local;
  return result;
}

}  // namespace

int RemoteFileSize(TCurlClass& object, std::string_view remotePath, std::int64_t& size) {
  size = 0;
  const int result = ProbeFile(object, remotePath);
  if (result != CURLE_OK) return result;
  // libcurl tells an empty remote file as an unknown size (-1).
  std::int64_t known = -1;
  object.GetInfoLarge(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, known);
  size = std::max<std::int64_t>(known, 0);
  return CURLE_OK;
}

int CompareRemoteStart(TCurlClass& object, std::string_view remotePath, std::string_view localFile,
                       std::int64_t end, bool& matches) {
  matches = false;
  if (end <= 0) return CURLE_OK;
  const std::int64_t count = std::min(kCheckedBytes, end);
  if (const int code = CompareRange(object, remotePath, localFile, 0, count, matches)) return code;
  // The last bytes before `end`; with a short file the head was all of it.
  if (!matches || end == count) return CURLE_OK;
  return CompareRange(object, remotePath, localFile, end - count, count, matches);
}

int CompareRemoteTail(TCurlClass& object, std::string_view remotePath,
                      const platform::HeldFile& held, std::int64_t from, std::int64_t& end,
                      bool& equal) {
  FileComparison state{&held, from, false, {}};
  object.SetOpt(CURLOPT_UPLOAD, 0);
  int result = CURLE_OK;
  if (from > 0) result = object.SetOpt(CURLOPT_RANGE, std::to_string(from) + "-");
  if (result == CURLE_OK) {
    result = object.SetWriteFunction(TCurlClass::AsFunction(CompareWithFileCallback), &state);
  }
  if (result == CURLE_OK) result = object.SetProgressFunction(nullptr);
  if (result == CURLE_OK) result = object.SetUrl(UrlPath(remotePath));
  if (result == CURLE_OK) result = object.Perform();
  object.SetOpt(CURLOPT_RANGE, static_cast<const void*>(nullptr));
  object.SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  end = state.compared;
  // The callback ends the transfer at the first difference; a start beyond the remote file's end
  // is libcurl's refused resume.
  equal = !state.differs && result == CURLE_OK;
  if (state.differs || result == CURLE_BAD_DOWNLOAD_RESUME) return CURLE_OK;
  return result;
}

int RunQuoteCommands(TCurlClass& object, std::string_view folder,
                     const std::vector<std::string>& commands) {
  TCurlSListClass list;
  for (const std::string& command : commands) {
    curl_slist* longer = curl_slist_append(static_cast<curl_slist*>(list.PLIST), command.c_str());
    if (longer == nullptr) return CURLE_OUT_OF_MEMORY;
    list.PLIST = longer;
  }
  int result = object.SetOpt(CURLOPT_QUOTE, static_cast<const void*>(list.PLIST));
  // The commands run before the request; a body-less request for the folder carries them and
  // costs no round trip of its own.
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  if (result == CURLE_OK) result = ProbeFile(object, path);
  object.SetOpt(CURLOPT_QUOTE, static_cast<const void*>(nullptr));
  return result;
}

int ReadRemoteListing(TCurlClass& object, std::string_view folder, std::string& text) {
  text.clear();
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  object.SetOpt(CURLOPT_UPLOAD, 0);
  const int result = object.ReadToBuffer(UrlPath(path), &text);
  object.SetOpt(CURLOPT_WRITEDATA, static_cast<const void*>(nullptr));
  return result;
}

int ReplaceRemoteFile(TCurlClass& object, std::string_view from, std::string_view to) {
  // "*": a missing old file is no failure.
  return RunQuoteCommands(object, to.substr(0, to.rfind('/') + 1),
                          {"*rm " + QuotedServerPath(to),
                           "rename " + QuotedServerPath(from) + " " + QuotedServerPath(to)});
}

}  // namespace korvant
