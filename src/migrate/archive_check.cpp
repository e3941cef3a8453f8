/*
 * Reduces two entry lists to comparable trees and words the first difference between them. Both
 * lists pass through the same normalising step, so separator style and explicit folder entries
 * cannot cause a mismatch. The checks then run from duplicates through sizes, missing files and
 * extra files to folders, and each relies on the earlier ones having passed. The texts start with
 * a verb because the caller puts "its archive " before them.
 */
#include "migrate/archive_check.h"

#include <algorithm>
#include <map>
#include <set>

namespace korvant {
namespace {

struct Tree {
  std::map<std::string, std::uint64_t> files;  // name -> size
  std::set<std::string> folders;               // names without their trailing "/"
  std::string duplicate;                       // a file name met twice
};

// "a\b\c.txt" becomes the file "a/b/c.txt" and the folders "a" and "a/b".
Tree TreeOf(const std::vector<platform::ArchiveEntry>& entries) {
  Tree tree;
  for (const auto& entry : entries) {
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    const bool folder = !name.empty() && name.back() == '/';
    if (folder) name.pop_back();
    if (name.empty()) continue;
    // Every folder above an entry is in the archive, with or without an entry of its own.
    for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      tree.folders.insert(name.substr(0, slash));
    if (folder) {
      tree.folders.insert(name);
    } else if (!tree.files.emplace(name, entry.size).second && tree.duplicate.empty()) {
      // The map keeps the first entry's size, so without this record a second entry of another
      // size would go unnoticed.
      tree.duplicate = name;
    }
  }
  return tree;
}

std::string Quoted(const std::string& name) {
  return "'" + name + "'";
}

}  // namespace

std::string ArchiveDifference(const std::vector<platform::ArchiveEntry>& expected,
                              const std::vector<platform::ArchiveEntry>& found) {
  const Tree want = TreeOf(expected);
  const Tree got = TreeOf(found);
  if (!got.duplicate.empty()) return "holds " + Quoted(got.duplicate) + " twice";
  std::size_t missing = 0;
  std::string firstMissing;
  for (const auto& [name, size] : want.files) {
    const auto it = got.files.find(name);
    if (it == got.files.end()) {
      // Counting goes on to the end, so a wrong size further along is reported before missing
      // files.
      if (missing++ == 0) firstMissing = name;
      continue;
    }
    if (it->second != size) {
      return "holds " + Quoted(name) + " with " + std::to_string(it->second) +
             " bytes, the folder's file has " + std::to_string(size);
    }
  }
  if (missing != 0) {
    return "lacks " + std::to_string(missing) + " of the folder's " +
           std::to_string(want.files.size()) + " files (" + Quoted(firstMissing) +
           (missing > 1 ? " and others)" : ")");
  }
  for (const auto& [name, size] : got.files) {
    if (want.files.count(name) == 0) return "holds " + Quoted(name) + ", no file of the folder";
  }
  // With all files matched, only a folder with no file anywhere below it can still differ.
  for (const auto& name : want.folders) {
    if (got.folders.count(name) == 0) return "lacks the folder " + Quoted(name + "/");
  }
  for (const auto& name : got.folders) {
    if (want.folders.count(name) == 0) return "holds " + Quoted(name + "/") + ", no folder of it";
  }
  return {};
}

}  // namespace korvant
