// The one live instance of a simulated service. UEFI services and protocol members are plain
// entry points without a context argument, so each double's entry points find their object
// here; a second live instance of the same double is a harness bug.
#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace lvdsdxe::sim {

template <class T>
class ActiveInstance {
 public:
  ActiveInstance(const ActiveInstance&) = delete;
  ActiveInstance& operator=(const ActiveInstance&) = delete;

  static T& Active() {
    if (active_ == nullptr) {
      throw std::logic_error(std::string("no live instance of ") + typeid(T).name());
    }
    return *active_;
  }

 protected:
  ActiveInstance() {
    if (active_ != nullptr) {
      throw std::logic_error(std::string("a second live instance of ") + typeid(T).name());
    }
    active_ = static_cast<T*>(this);
  }
  ~ActiveInstance() { active_ = nullptr; }

 private:
  static inline T* active_ = nullptr;
};

}  // namespace lvdsdxe::sim
