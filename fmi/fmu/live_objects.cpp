#include "fmi/fmu/live_objects.h"

#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "fmi/fmu/instance.h"

namespace pond::fmu::live {

namespace {

struct Tables {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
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

// Holds the tables for one lookup or change: a spin on the flag, held for a
// few map operations only, never across a call into the pond or the master
// (the Windows cross compilers' C++ library has no std::mutex).
class Held {
 public:
  explicit Held(Tables& t) : t_(t) {
    while (t_.busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { t_.busy.clear(std::memory_order_release); }

 private:
  Tables& t_;
};

}  // namespace

void add_instance(Instance* instance) {
  Tables& t = tables();
  const Held held(t);
  t.instances.emplace(instance, instance);
}

void remove_instance(const Instance* instance) {
  std::vector<std::unique_ptr<Snapshot>> freed;  // destroyed outside the lock
  Tables& t = tables();
  const Held held(t);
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
  const Held held(t);
  const auto it = t.instances.find(p);
  return it != t.instances.end() ? it->second : nullptr;
}

Snapshot* add_state(const Instance* owner, std::unique_ptr<Snapshot> state) {
  Snapshot* p = state.get();
  Tables& t = tables();
  const Held held(t);
  t.states.emplace(p, std::make_pair(owner, std::move(state)));
  return p;
}

Snapshot* state_at(const void* p) {
  Tables& t = tables();
  const Held held(t);
  const auto it = t.states.find(p);
  return it != t.states.end() ? it->second.second.get() : nullptr;
}

bool free_state(const void* p) {
  std::unique_ptr<Snapshot> freed;
  Tables& t = tables();
  const Held held(t);
  const auto it = t.states.find(p);
  if (it == t.states.end()) return false;
  freed = std::move(it->second.second);
  t.states.erase(it);
  return true;
}

}  // namespace pond::fmu::live
