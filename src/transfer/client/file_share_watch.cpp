/*
 * Lays a second progress watch over the object's own and puts the first back on destruction, so
 * nested watches must end in reverse order.
 */
#include "transfer/client/file_share_watch.h"

namespace korvant {

FileShareWatch::FileShareWatch(TCurlClass& object, const FileShareShown& show,
                               std::int64_t resumedAt, std::int64_t fileSize)
    : object_(object), before_(object.Watch()) {
  if (!show) return;
  // A resumed transfer starts where the bar stood when it was cut.
  if (fileSize > 0) show(resumedAt, fileSize);
  object_.WatchProgress(
      [before = before_, show, resumedAt, fileSize](std::int64_t moved, std::int64_t announced) {
        if (before) before(moved, announced);
        // Resumed at 300 with the size unknown and 700 announced, 50 bytes moved show as 350 of
        // 1000.
        const std::int64_t total = fileSize >= 0 ? fileSize : resumedAt + announced;
        if (announced > 0 || fileSize >= 0) show(resumedAt + moved, total);
      });
}

FileShareWatch::~FileShareWatch() {
  object_.WatchProgress(before_);
}

}  // namespace korvant
