/*
 * Keeps what a run fetched and listed, keyed by local path, and lets static calls reach it through
 * one shared pointer, so no run has to be passed along. Without a current run, notes are dropped
 * and lookups find nothing.
 */
#include "transfer/steps/run_fetches.h"

namespace korvant {
namespace {

RunFetches* current = nullptr;

}  // namespace

RunFetches::RunFetches() : outer_(current) {
  current = this;
}

RunFetches::~RunFetches() {
  // Hands back to the run that was current before this one.
  if (current == this) current = outer_;
}

void RunFetches::Note(const std::string& localPath, const Fetched& fetched) {
  if (current != nullptr) current->fetched_[localPath] = fetched;
}

// The pointer stays valid while further files are noted, but not beyond the run's life.
const RunFetches::Fetched* RunFetches::Find(const std::string& localPath) {
  if (current == nullptr) return nullptr;
  const auto found = current->fetched_.find(localPath);
  return found == current->fetched_.end() ? nullptr : &found->second;
}

void RunFetches::NoteListedSize(const std::string& localPath, std::int64_t size) {
  if (current != nullptr) current->listed_[localPath] = size;
}

std::optional<std::int64_t> RunFetches::ListedSize(const std::string& localPath) {
  if (current == nullptr) return std::nullopt;
  const auto found = current->listed_.find(localPath);
  if (found == current->listed_.end()) return std::nullopt;
  return found->second;
}

}  // namespace korvant
