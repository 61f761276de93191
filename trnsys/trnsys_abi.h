// The binary interface between a TRNSYS 16 host kernel and a Type.
//
// Every argument is passed by address. Reals are 64-bit, integers 32-bit
// signed. Arrays are numbered from 1 in all our documentation, as the host
// numbers them: info slot n is info[n - 1] in C.
//
// The component exports TYPE417 and imports the eight kernel operations below;
// it leaves them undefined, to be bound at load time to whatever the host
// process provides (our stand-in kernel libtrndll, or the real one). The
// kernel's message channel, MESSAGES, is not imported: the component looks it
// up in the host process when it has a warning to write, so that a kernel
// without it still loads the component (its warnings are then not written).
#pragma once

#if defined(_WIN32)
#define TRNSYS_EXPORT __declspec(dllexport)
#define TRNSYS_IMPORT __declspec(dllimport)
#else
#define TRNSYS_EXPORT __attribute__((visibility("default")))
#define TRNSYS_IMPORT
#endif

#ifndef TRNSYS_KERNEL_API
#define TRNSYS_KERNEL_API TRNSYS_IMPORT
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Exported by the component.
typedef int (*TrnsysTypeFunction)(double* time, double* xin, double* xout, double* t, double* dtdt,
                                  double* par, int* info, int* icntrl);

// Operations of the host kernel, called by the component.
TRNSYS_KERNEL_API void TYPECK(int* iopt, int* info, int* ni, int* np, int* nd);
TRNSYS_KERNEL_API void SETSTORAGESIZE(int* n, int* info);
TRNSYS_KERNEL_API void SETSTORAGEVARS(double* stored, int* n, int* info);
TRNSYS_KERNEL_API void GETSTORAGEVARS(double* stored, int* n, int* info);
TRNSYS_KERNEL_API double TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME(void);
TRNSYS_KERNEL_API double TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP(void);
TRNSYS_KERNEL_API void PSYCHROMETRICS(double* time, int* info, int* iunits, int* mode, int* wbmode,
                                      double* psydat, int* emode, int* status);
TRNSYS_KERNEL_API void DIFFERENTIAL_EQN(double* time, double* aa, double* bb, double* ti, double* tf,
                                        double* tbar);

// The kernel's message channel, looked up by its name (TRNSYS_MESSAGES_NAME)
// in the process at run time, never imported: a line of the list file for
// the unit (info slot 1) of Type `type`. `message` and `severity` ("Notice",
// "Warning", "Fatal") are character arguments as the kernel's Fortran takes
// them: the address of the text, not terminated, its length passed by value
// after all other arguments (message_length, severity_length). Our stand-in
// kernel exports it under this name.
typedef void (*TrnsysMessagesFunction)(int* error_code, const char* message, const char* severity, int* unit,
                                       int* type, size_t message_length, size_t severity_length);
#define TRNSYS_MESSAGES_NAME "MESSAGES"
TRNSYS_KERNEL_API void MESSAGES(int* error_code, const char* message, const char* severity, int* unit, int* type,
                                size_t message_length, size_t severity_length);

#ifdef __cplusplus
}
#endif

// Info slots of the host (numbered from 1).
#ifdef __cplusplus
namespace trnsys_info {
inline constexpr int UNIT = 1;             // unit number
inline constexpr int TYPE = 2;             // type number
inline constexpr int INPUTS = 3;           // number of inputs of the unit
inline constexpr int PARAMETERS = 4;       // number of parameters
inline constexpr int DERIVATIVES = 5;      // number of derivatives
inline constexpr int OUTPUTS = 6;          // number of outputs, set by the Type
inline constexpr int ITERATION = 7;        // -2 version signing, -1 initialisation, >=0 call of a step
inline constexpr int CALLS = 8;            // calls so far; -1 at the last call
inline constexpr int ITERATIVE_CALLS = 9;  // set by the Type
inline constexpr int VARIABLE_OUTPUTS = 10;  // set by the Type
inline constexpr int VERSION = 12;         // interface version, set by the Type at version signing
inline constexpr int POST_CONVERGENCE = 13;  // > 0: post-convergence call
inline constexpr int SIZE = 15;            // info array size a host passes (at least 13)
// C index of info slot n.
constexpr int at(int slot) { return slot - 1; }
}  // namespace trnsys_info
#endif
