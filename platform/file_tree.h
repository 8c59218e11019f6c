// Whole folder trees: a walk that reports links and special files instead
// of following them, removal of a tree, and the canonical form of a path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace gxp {

enum class TreeEntryKind { kFile, kDirectory, kSymlink, kOther };

struct TreeEntry {
  std::string path;  // relative to the walk's root, "/" separators
  std::string name;  // last component of PATH
  TreeEntryKind kind = TreeEntryKind::kOther;
  std::uint64_t size = 0;  // regular files only
};

enum class TreeVisit { kContinue, kSkip, kStop };

// Visits every entry under ROOT, depth first, the entries of each folder in
// byte order of their names so that every file system gives the same
// sequence. Links are reported, never followed. A folder is entered after
// VISIT returned kContinue for it; kSkip leaves it out, kStop ends the walk
// (the result is then still true). False, with a reason in ERROR, when
// ROOT or a folder below it cannot be read.
bool WalkTree(const std::string& root, const std::function<TreeVisit(const TreeEntry&)>& visit,
              std::string* error);

// Removes PATH and everything below it without following links. True when
// nothing is left (a missing PATH counts as removed).
bool RemoveTree(const std::string& path);

// Removes the folder PATH when it is empty; false otherwise.
bool RemoveEmptyDirectory(const std::string& path);

// Absolute path without ".", ".." or links; nullopt when PATH does not exist.
std::optional<std::string> CanonicalPath(const std::string& path);

// True when A and B name the same existing file or folder.
bool SameFileObject(const std::string& a, const std::string& b);

}  // namespace gxp
