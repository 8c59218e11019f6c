// Named single-instance lock, the stand-in for a named mutex created owned.
// It is an advisory lock on a file named after the lock in the user's runtime
// folder; the kernel drops it when the holder dies, so a crashed launcher
// never blocks the next one.
#pragma once

#include <string>

namespace gxp {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result { kAcquired, kHeldElsewhere, kFailed };
  // Tries once, without waiting.
  Result Acquire(const std::string& name);
  void Release();
  bool held() const { return fd_ >= 0; }

  // Folder that holds the lock files: $XDG_RUNTIME_DIR when usable,
  // otherwise a per-user folder under /tmp. GX_LOCK_DIR overrides both
  // (tests use it to keep their locks apart).
  static std::string LockDirectory();

 private:
  int fd_ = -1;
};

}  // namespace gxp
