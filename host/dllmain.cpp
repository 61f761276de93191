// The Windows loader's entry point of type417.dll.
//
// The component starts no threads and keeps nothing per thread, so on load it
// declines the loader's per-thread notifications (which would otherwise call
// in here at every thread start and end in the host) and does nothing else.
// On unload there is nothing to release: the unit states go with the
// process's memory.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
