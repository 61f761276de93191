#include "fmi/fmu/live_objects.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "fmi/fmu/instance.h"

namespace pond::fmu::live {

namespace {

struct Tables {
  std::mutex mutex;
  std::map<const void*, Instance*> instances;
  // Each live state with the instance that made it.
  std::map<const void*, std::pair<const Instance*, std::unique_ptr<Snapshot>>> states;
};

// The process's tables: a master's pointers are the process's, whichever
// thread hands them back.
Tables& tables() {
  static Tables t;
  return t;
}

}  // namespace

void add_instance(Instance* instance) {
  Tables& t = tables();
  const std::lock_guard<std::mutex> lock(t.mutex);
  t.instances.emplace(instance, instance);
}

void remove_instance(const Instance* instance) {
  std::vector<std::unique_ptr<Snapshot>> freed;  // destroyed outside the lock
  Tables& t = tables();
  const std::lock_guard<std::mutex> lock(t.mutex);
  t.instances.erase(instance);
  for (auto it = t.states.begin(); it != t.states.end();) {
    if (it->second.first == instance) {
      freed.push_back(std::move(it->second.second));
      it = t.states.erase(it);
    } else {
      ++it;
    }
  }
}

Instance* instance_at(const void* p) {
  Tables& t = tables();
  const std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.instances.find(p);
  return it != t.instances.end() ? it->second : nullptr;
}

Snapshot* add_state(const Instance* owner, std::unique_ptr<Snapshot> state) {
  Snapshot* p = state.get();
  Tables& t = tables();
  const std::lock_guard<std::mutex> lock(t.mutex);
  t.states.emplace(p, std::make_pair(owner, std::move(state)));
  return p;
}

Snapshot* state_at(const void* p) {
  Tables& t = tables();
  const std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.states.find(p);
  return it != t.states.end() ? it->second.second.get() : nullptr;
}

bool free_state(const void* p) {
  std::unique_ptr<Snapshot> freed;
  Tables& t = tables();
  const std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.states.find(p);
  if (it == t.states.end()) return false;
  freed = std::move(it->second.second);
  t.states.erase(it);
  return true;
}

}  // namespace pond::fmu::live
