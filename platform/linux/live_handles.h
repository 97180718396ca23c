// The objects of one kind that the program holds handles to. A handle is
// the object's address, looked up here before use, so that a stale or
// foreign handle fails the call the way Windows fails it instead of
// touching freed memory.
#pragma once

#include <vector>

namespace linuxqt {

template <typename T>
class LiveHandles {
 public:
  T* Find(const void* handle) const {
    for (T* object : objects_) {
      if (object == handle) return object;
    }
    return nullptr;
  }
  void Add(T* object) { objects_.push_back(object); }
  void Remove(const T* object) { std::erase(objects_, object); }
  std::vector<T*> All() const { return objects_; }

 private:
  std::vector<T*> objects_;
};

}  // namespace linuxqt
