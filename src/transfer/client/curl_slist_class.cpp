/*
 * Releases the libcurl list and nulls the pointer, so a second Free does nothing.
 */
#include "transfer/client/curl_slist_class.h"

#include <curl/curl.h>

namespace korvant {

void TCurlSListClass::Free() {
  if (PLIST == nullptr) return;
  curl_slist_free_all(static_cast<curl_slist*>(PLIST));
  PLIST = nullptr;
}

}  // namespace korvant
