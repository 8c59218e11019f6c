// The single-instance pattern of the base library's services: one
// process-wide instance pointer and one optional lock per class. With the
// lock flag false (the only way the launcher creates services) the pointer
// is read without locking; creation and destruction then happen on one
// thread while no other thread uses the service.
#pragma once

#include <mutex>

namespace gx {

template <typename T>
class CZRBLSingleton {
 public:
  static T* CreateInstance(bool with_lock = false) {
    if (instance_ == nullptr) instance_ = new T();
    if (with_lock && lock_ == nullptr) lock_ = new std::mutex();
    return instance_;
  }

  static T* GetInstance() {
    if (lock_ != nullptr) {
      std::lock_guard<std::mutex> guard(*lock_);
      return instance_;
    }
    return instance_;
  }

  static void DestroyInstance() {
    std::mutex* lock = lock_;
    if (lock != nullptr) lock->lock();
    T* doomed = instance_;
    instance_ = nullptr;
    delete doomed;
    if (lock != nullptr) {
      lock->unlock();
      delete lock;
      lock_ = nullptr;
    }
  }

 protected:
  CZRBLSingleton() = default;
  ~CZRBLSingleton() = default;

 private:
  static inline T* instance_ = nullptr;
  static inline std::mutex* lock_ = nullptr;
};

}  // namespace gx
