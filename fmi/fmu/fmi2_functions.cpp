// The exported functions of the pond FMU: each finds its instance in the
// process's table of live instances (live_objects.h) and hands the call to
// it (instance.h). Nothing leaves them but a status: no exception, no exit,
// no abort. A call on a null, freed or foreign instance returns fmi2Error
// without reading through the pointer; having no logger of that instance to
// tell, it says so on standard error.
#include <charconv>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include "fmi/fmi2_api.h"
#include "fmi/fmu/instance.h"
#include "fmi/fmu/live_objects.h"
#include "fmi/fmu/variables.h"

#if defined(_WIN32)
#define POND_FMI2_EXPORT extern "C" __declspec(dllexport)
#else
#define POND_FMI2_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using pond::fmu::Instance;

// The live instance c, or nullptr after saying on standard error that the
// call is refused.
Instance* instance_of(fmi2Component c, const char* function) {
  Instance* i = pond::fmu::live::instance_at(c);
  if (i == nullptr)
    std::fprintf(stderr,
                 "pond417: %s: %s is no live instance of this FMU (freed already by fmi2FreeInstance, or never "
                 "returned by fmi2Instantiate); the call is refused with fmi2Error\n",
                 function, c == nullptr ? "a null pointer" : "the component given");
  return i;
}

std::string text(double x) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, r.ptr);
}

// "[a,b,c]" of the first n values, each as `format` writes it.
template <class T, class Format>
std::string listed(const T values[], size_t n, Format format) {
  std::string list = "[";
  for (size_t i = 0; i < n && values != nullptr; ++i) {
    if (i > 0) list += ',';
    list += format(values[i]);
  }
  return list + "]";
}

std::string references(const fmi2ValueReference vr[], size_t n) {
  return listed(vr, n, [](fmi2ValueReference r) { return std::to_string(r); });
}

// Runs `call` on the instance of c, turning an exception into fmi2Error.
template <class Call>
fmi2Status with_instance(fmi2Component c, const char* function, Call call) {
  Instance* instance = instance_of(c, function);
  if (instance == nullptr) return fmi2Error;
  try {
    return call(*instance);
  } catch (const std::bad_alloc&) {
    try {
      return instance->fail(std::string(function) + ": out of memory");
    } catch (...) {
      return fmi2Error;
    }
  } catch (const std::exception& e) {
    try {
      return instance->fail(std::string(function) + ": " + e.what());
    } catch (...) {
      return fmi2Error;
    }
  } catch (...) {
    return fmi2Error;
  }
}

void log_call(const Instance& i, const std::string& text) {
  if (i.logs_calls()) i.log_call(text);
}

}  // namespace

POND_FMI2_EXPORT const char* fmi2GetTypesPlatform(void) { return POND_FMI2_TYPES_PLATFORM; }

POND_FMI2_EXPORT const char* fmi2GetVersion(void) { return POND_FMI2_VERSION; }

POND_FMI2_EXPORT fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                                                const fmi2String categories[]) {
  return with_instance(c, "fmi2SetDebugLogging", [&](Instance& i) {
    const fmi2Status s = i.set_debug_logging(loggingOn != fmi2False, nCategories, categories);
    log_call(i, "fmi2SetDebugLogging(loggingOn=" + std::to_string(loggingOn) + ", nCategories=" +
                    std::to_string(nCategories) + ")");
    return s;
  });
}

POND_FMI2_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                                               fmi2String /*fmuResourceLocation*/,
                                               const fmi2CallbackFunctions* functions, fmi2Boolean /*visible*/,
                                               fmi2Boolean loggingOn) {
  try {
    if (functions == nullptr) return nullptr;
    const std::string name = instanceName != nullptr ? instanceName : "";
    auto refuse = [&](const std::string& why) -> fmi2Component {
      // The message is the logger's format: no '%' in it but doubled.
      std::string format;
      for (char ch : why) format += ch == '%' ? std::string("%%") : std::string(1, ch);
      if (functions->logger != nullptr)
        functions->logger(functions->componentEnvironment, name.c_str(), fmi2Error, "logStatusError",
                          format.c_str());
      return nullptr;
    };
    if (fmuType != fmi2CoSimulation)
      return refuse("fmi2Instantiate: this FMU is for co-simulation only (fmuType fmi2CoSimulation)");
    const std::string& guid = pond::fmu::guid();
    if (fmuGUID == nullptr || guid != fmuGUID)
      return refuse("fmi2Instantiate: the GUID " + std::string(fmuGUID != nullptr ? fmuGUID : "(none)") +
                    " is not this binary's, " + guid + ": the model description and the binary come from different builds");
    auto* instance = new (std::nothrow) Instance(name, *functions, loggingOn != fmi2False);
    if (instance == nullptr) return refuse("fmi2Instantiate: out of memory");
    pond::fmu::live::add_instance(instance);
    log_call(*instance, "fmi2Instantiate(instanceName=\"" + name + "\", loggingOn=" + std::to_string(loggingOn) + ")");
    return instance;
  } catch (...) {
    return nullptr;
  }
}

POND_FMI2_EXPORT void fmi2FreeInstance(fmi2Component c) {
  Instance* instance = instance_of(c, "fmi2FreeInstance");
  if (instance == nullptr) return;
  try {
    log_call(*instance, "fmi2FreeInstance()");
  } catch (...) {
  }
  pond::fmu::live::remove_instance(instance);  // and the states it holds
  delete instance;
}

POND_FMI2_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                                fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
  return with_instance(c, "fmi2SetupExperiment", [&](Instance& i) {
    log_call(i, "fmi2SetupExperiment(toleranceDefined=" + std::to_string(toleranceDefined) +
                    ", tolerance=" + text(tolerance) + ", startTime=" + text(startTime) +
                    ", stopTimeDefined=" + std::to_string(stopTimeDefined) + ", stopTime=" + text(stopTime) + ")");
    // The pond's step is exact: it has no tolerance to take, and no end.
    return i.setup_experiment(startTime);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  return with_instance(c, "fmi2EnterInitializationMode", [&](Instance& i) {
    log_call(i, "fmi2EnterInitializationMode()");
    return i.enter_initialization_mode();
  });
}

POND_FMI2_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  return with_instance(c, "fmi2ExitInitializationMode", [&](Instance& i) {
    log_call(i, "fmi2ExitInitializationMode()");
    return i.exit_initialization_mode();
  });
}

POND_FMI2_EXPORT fmi2Status fmi2Terminate(fmi2Component c) {
  return with_instance(c, "fmi2Terminate", [&](Instance& i) {
    log_call(i, "fmi2Terminate()");
    return i.terminate();
  });
}

POND_FMI2_EXPORT fmi2Status fmi2Reset(fmi2Component c) {
  return with_instance(c, "fmi2Reset", [&](Instance& i) {
    log_call(i, "fmi2Reset()");
    return i.reset();
  });
}

POND_FMI2_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                        fmi2Real value[]) {
  return with_instance(c, "fmi2GetReal", [&](Instance& i) {
    const fmi2Status s = i.get_real(vr, nvr, value);
    if (i.logs_calls() && s == fmi2OK) {
      i.log_call("fmi2GetReal(vr=" + references(vr, nvr) + ") -> " + listed(value, nvr, text));
    }
    return s;
  });
}

POND_FMI2_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                        const fmi2Real value[]) {
  return with_instance(c, "fmi2SetReal", [&](Instance& i) {
    if (i.logs_calls()) {
      i.log_call("fmi2SetReal(vr=" + references(vr, nvr) + ", value=" + listed(value, nvr, text) + ")");
    }
    return i.set_real(vr, nvr, value);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference[], size_t nvr, fmi2Integer[]) {
  return with_instance(c, "fmi2GetInteger", [&](Instance& i) { return i.no_variables_of_type("fmi2GetInteger", nvr); });
}

POND_FMI2_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference[], size_t nvr, fmi2Boolean[]) {
  return with_instance(c, "fmi2GetBoolean", [&](Instance& i) { return i.no_variables_of_type("fmi2GetBoolean", nvr); });
}

POND_FMI2_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference[], size_t nvr, fmi2String[]) {
  return with_instance(c, "fmi2GetString", [&](Instance& i) { return i.no_variables_of_type("fmi2GetString", nvr); });
}

POND_FMI2_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                                           const fmi2Integer[]) {
  return with_instance(c, "fmi2SetInteger", [&](Instance& i) { return i.no_variables_of_type("fmi2SetInteger", nvr); });
}

POND_FMI2_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                                           const fmi2Boolean[]) {
  return with_instance(c, "fmi2SetBoolean", [&](Instance& i) { return i.no_variables_of_type("fmi2SetBoolean", nvr); });
}

POND_FMI2_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                                          const fmi2String[]) {
  return with_instance(c, "fmi2SetString", [&](Instance& i) { return i.no_variables_of_type("fmi2SetString", nvr); });
}

POND_FMI2_EXPORT fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* state) {
  return with_instance(c, "fmi2GetFMUstate", [&](Instance& i) {
    log_call(i, "fmi2GetFMUstate()");
    return i.get_state(state);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate state) {
  return with_instance(c, "fmi2SetFMUstate", [&](Instance& i) {
    log_call(i, "fmi2SetFMUstate()");
    return i.set_state(state);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* state) {
  return with_instance(c, "fmi2FreeFMUstate", [&](Instance& i) {
    log_call(i, "fmi2FreeFMUstate()");
    return i.free_state(state);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate state, size_t* size) {
  return with_instance(c, "fmi2SerializedFMUstateSize", [&](Instance& i) { return i.serialized_state_size(state, size); });
}

POND_FMI2_EXPORT fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate state, fmi2Byte serializedState[],
                                                  size_t size) {
  return with_instance(c, "fmi2SerializeFMUstate", [&](Instance& i) {
    log_call(i, "fmi2SerializeFMUstate(size=" + std::to_string(size) + ")");
    return i.serialize_state(state, serializedState, size);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                                    fmi2FMUstate* state) {
  return with_instance(c, "fmi2DeSerializeFMUstate", [&](Instance& i) {
    log_call(i, "fmi2DeSerializeFMUstate(size=" + std::to_string(size) + ")");
    return i.deserialize_state(serializedState, size, state);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t,
                                                         const fmi2ValueReference[], size_t, const fmi2Real[],
                                                         fmi2Real[]) {
  return with_instance(c, "fmi2GetDirectionalDerivative", [&](Instance& i) {
    return i.not_provided("fmi2GetDirectionalDerivative", "providesDirectionalDerivative is false");
  });
}

POND_FMI2_EXPORT fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                                        const fmi2Integer[], const fmi2Real[]) {
  return with_instance(c, "fmi2SetRealInputDerivatives", [&](Instance& i) {
    return i.not_provided("fmi2SetRealInputDerivatives",
                          "canInterpolateInputs is false: the inputs are held over each step");
  });
}

POND_FMI2_EXPORT fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                                         const fmi2Integer[], fmi2Real[]) {
  return with_instance(c, "fmi2GetRealOutputDerivatives", [&](Instance& i) {
    return i.not_provided("fmi2GetRealOutputDerivatives", "maxOutputDerivativeOrder is 0");
  });
}

POND_FMI2_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                                       fmi2Real communicationStepSize, fmi2Boolean /*noSetFMUStatePriorToCurrentPoint*/) {
  return with_instance(c, "fmi2DoStep", [&](Instance& i) {
    log_call(i, "fmi2DoStep(currentCommunicationPoint=" + text(currentCommunicationPoint) +
                    ", communicationStepSize=" + text(communicationStepSize) + ")");
    return i.do_step(currentCommunicationPoint, communicationStepSize);
  });
}

POND_FMI2_EXPORT fmi2Status fmi2CancelStep(fmi2Component c) {
  return with_instance(c, "fmi2CancelStep", [&](Instance& i) {
    return i.not_provided("fmi2CancelStep", "its steps are never asynchronous (canRunAsynchronuously is false)");
  });
}

POND_FMI2_EXPORT fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind, fmi2Status*) {
  // Only asynchronous steps have a status to ask about.
  return with_instance(c, "fmi2GetStatus", [](Instance&) { return fmi2Discard; });
}

POND_FMI2_EXPORT fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Real* value) {
  return with_instance(c, "fmi2GetRealStatus", [&](Instance& i) { return i.real_status(kind, value); });
}

POND_FMI2_EXPORT fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind, fmi2Integer*) {
  return with_instance(c, "fmi2GetIntegerStatus", [](Instance&) { return fmi2Discard; });
}

POND_FMI2_EXPORT fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Boolean* value) {
  return with_instance(c, "fmi2GetBooleanStatus", [&](Instance& i) { return i.boolean_status(kind, value); });
}

POND_FMI2_EXPORT fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String*) {
  return with_instance(c, "fmi2GetStringStatus", [](Instance&) { return fmi2Discard; });
}

// Each exported definition has the type the declarations give it.
#define POND_CHECK_TYPE(name) static_assert(std::is_same_v<decltype(name), name##TYPE>, #name);
POND_FMI2_FUNCTION_NAMES(POND_CHECK_TYPE)
#undef POND_CHECK_TYPE
