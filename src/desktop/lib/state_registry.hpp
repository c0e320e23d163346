#pragma once
// The managed state objects, one per type, registered by the setup hook before the first command
// is dispatched and never replaced afterwards; commands look them up through the application
// handle. The registry is only written before dispatching starts, so lookups need no lock.

#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace velquor::desktop {

class StateRegistry {
 public:
  // Registers the state object of type T; a second registration of the same type is a
  // programming error.
  template <typename T>
  void manage(T state) {
    const auto [it, inserted] = entries_.emplace(std::type_index(typeid(T)), std::make_shared<const T>(std::move(state)));
    if (!inserted) throw std::logic_error(std::string("state registered twice: ") + typeid(T).name());
  }

  // Every command names a state that the setup hook registers, so a miss is a programming error.
  template <typename T>
  const T& state() const {
    const auto it = entries_.find(std::type_index(typeid(T)));
    if (it == entries_.end()) throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
    return *std::any_cast<const std::shared_ptr<const T>&>(it->second);
  }

  template <typename T>
  bool has() const {
    return entries_.count(std::type_index(typeid(T))) != 0;
  }

 private:
  std::unordered_map<std::type_index, std::any> entries_;
};

}  // namespace velquor::desktop
