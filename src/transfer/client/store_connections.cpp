#include "transfer/client/store_connections.h"

#include <curl/curl.h>

#include "transfer/client/wiping_allocator.h"

namespace korvant {
namespace {

StoreConnections* current = nullptr;

}  // namespace

ConnectionShare::ConnectionShare() {
  // A connection cache makes an easy handle of its own, which sets libcurl up with the C library's
  // allocator unless ours is in place first.
  UseWipingAllocatorForLibcurl();
  CURLSH* share = curl_share_init();
  if (share == nullptr) return;
  // The program transfers on one thread: no lock functions are needed.
  if (curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
    curl_share_cleanup(share);
    return;
  }
  share_ = share;
}

ConnectionShare::~ConnectionShare() {
  // Every easy handle has let go of it by now (sessions hold the share until theirs is cleaned
  // up): the cleanup closes the cached sessions in order.
  if (share_ != nullptr) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

StoreConnections::StoreConnections()
    : share_(std::make_shared<ConnectionShare>()), outer_(current) {
  current = this;
}

StoreConnections::~StoreConnections() {
  if (current == this) current = outer_;
}

std::shared_ptr<ConnectionShare> StoreConnections::Current() {
  if (current == nullptr || current->share_->Handle() == nullptr) return nullptr;
  return current->share_;
}

void StoreConnections::Drop(const std::shared_ptr<ConnectionShare>& broken) {
  if (current == nullptr || broken == nullptr || current->share_ != broken) return;
  current->share_ = std::make_shared<ConnectionShare>();
}

}  // namespace korvant
