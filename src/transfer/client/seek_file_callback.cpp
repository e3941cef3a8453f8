#include <cstdio>

#include "transfer/client/curl_callbacks.h"
#include "transfer/client/curl_trace.h"
#include "transfer/client/local_file_class.h"

namespace korvant {

// Moves the upload's read position to `offset` from the start of the stream's file (opened here
// when no read did so yet): a resumed upload reads on from where the remote file ends. Returns 0
// (CURL_SEEKFUNC_OK), or 1 (CURL_SEEKFUNC_FAIL) after a trace line; only seeks from the start are
// asked for.
int SeekFileCallback(void* stream, std::int64_t offset, int origin) {
  constexpr int kSeekOk = 0;
  constexpr int kSeekFail = 1;
  auto* file = static_cast<TLocalFileClass*>(stream);
  if (file == nullptr || origin != SEEK_SET) return kSeekFail;
  if (!file->OpenForRead()) {
    CurlTrace("OpenFile(" + file->GetFileName() + " error");
    return kSeekFail;
  }
  if (file->Seek(offset)) return kSeekOk;
  CurlTrace("SetFilePointer(" + file->GetFileName() + ") error " +
            std::to_string(file->LastError()));
  return kSeekFail;
}

}  // namespace korvant
