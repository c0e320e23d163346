#pragma once
// The application handle that every command task receives: the runtime that runs its jobs and
// the registry of managed state objects.

#include <memory>

#include "desktop/lib/runtime.hpp"
#include "desktop/lib/state_registry.hpp"

namespace velquor::desktop {

struct AppHandle {
  // Owned by the Application, which outlives every task and job it starts (its runtime joins
  // all of them before it goes).
  CommandRuntime* runtime = nullptr;
  std::shared_ptr<const StateRegistry> states;

  template <typename T>
  const T& state() const {
    return states->state<T>();
  }
};

}  // namespace velquor::desktop
