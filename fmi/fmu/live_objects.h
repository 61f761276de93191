// The instances and FMU states this binary has handed to masters and not yet
// taken back, for the whole process. A master hands back raw pointers: one
// freed already, freed twice, or never made here is found in no table, so
// that every exported function refuses it (fmi2Error, a logged message)
// without reading through it. The tables only ever hold pointers; a lookup
// never dereferences the pointer it is given.
//
// The states are owned here, each by the instance that made it: freeing an
// instance frees the states it still holds. A live state of one instance may
// be set into another of the same binary (it carries its parameters).
//
// One lock guards both tables: instances on several threads (one thread at a
// time per instance, as FMI 2.0 requires) look up their pointers at once.
#pragma once

#include <memory>

namespace pond::fmu {

class Instance;
struct Snapshot;

namespace live {

void add_instance(Instance* instance);
// The instance is no longer live; its states are freed.
void remove_instance(const Instance* instance);
// The live instance at p, or nullptr.
Instance* instance_at(const void* p);

// Keeps `state` for `owner`; returns it (the pointer a master gets).
Snapshot* add_state(const Instance* owner, std::unique_ptr<Snapshot> state);
// The live state at p, or nullptr.
Snapshot* state_at(const void* p);
// Frees the live state at p; false when there is none.
bool free_state(const void* p);

}  // namespace live
}  // namespace pond::fmu
