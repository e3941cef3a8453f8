/*
 * Records fetches by local path in the newest RunFetches object, reached through one shared
 * pointer; its destructor puts the outer object back.
 */
#include "transfer/run_fetches.h"

namespace korvant {
namespace {

RunFetches* current = nullptr;

}  // namespace

RunFetches::RunFetches() : outer_(current) {
  current = this;
}

RunFetches::~RunFetches() {
  if (current == this) current = outer_;
}

void RunFetches::Note(const std::string& localPath, const Fetched& fetched) {
  // A second note for a path replaces the first; without a current object it is dropped.
  if (current != nullptr) current->fetched_[localPath] = fetched;
}

const RunFetches::Fetched* RunFetches::Find(const std::string& localPath) {
  if (current == nullptr) return nullptr;
  const auto found = current->fetched_.find(localPath);
  return found == current->fetched_.end() ? nullptr : &found->second;
}

}  // namespace korvant
