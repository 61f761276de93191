// Kept apart from the entry point: the Windows header defines macros (IN,
// OUT, min, max) that would clash with the pond's own names.
#include "host/kernel_messages.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace type417_host {

TrnsysMessagesFunction kernel_messages() {
#if defined(_WIN32)
  HMODULE kernel = GetModuleHandleA(TRNSYS_KERNEL_DLL);
  if (kernel == nullptr) return nullptr;
  // Through void (*)(void), the one function type a cast from FARPROC may pass.
  return reinterpret_cast<TrnsysMessagesFunction>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(kernel, TRNSYS_MESSAGES_NAME)));
#else
  return reinterpret_cast<TrnsysMessagesFunction>(dlsym(RTLD_DEFAULT, TRNSYS_MESSAGES_NAME));
#endif
}

}  // namespace type417_host
