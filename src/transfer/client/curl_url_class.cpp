/*
 * Makes and frees one libcurl URL handle and moves parts in and out of it as text; Create has to
 * run before a part is set or read.
 */
#include "transfer/client/curl_url_class.h"

#include <curl/curl.h>

namespace korvant {

void TCurlUrlClass::Create() {
  Cleanup();
  URLP = curl_url();
}

void TCurlUrlClass::Cleanup() {
  if (URLP == nullptr) return;
  curl_url_cleanup(static_cast<CURLU*>(URLP));
  URLP = nullptr;
}

int TCurlUrlClass::SetPart(int part, std::string_view text, unsigned flags) {
  // libcurl needs a zero-terminated text, which a view does not promise.
  const std::string value(ClipBlanks(text));
  return curl_url_set(static_cast<CURLU*>(URLP), static_cast<CURLUPart>(part), value.c_str(),
                      flags);
}

int TCurlUrlClass::GetPartText(int part, std::string& value, unsigned flags) {
  char* out = nullptr;
  const CURLUcode result =
      curl_url_get(static_cast<CURLU*>(URLP), static_cast<CURLUPart>(part), &out, flags);
  if (result != CURLUE_OK) return result;
  // libcurl allocated this text: it is copied first, then given back with curl_free.
  value = out;
  curl_free(out);
  return 0;
}

}  // namespace korvant
