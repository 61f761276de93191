// The kernel's message channel (MESSAGES), found in the host process when the
// unit has a message to write. It is never imported, so that a kernel without
// it still loads the component; its warnings are then not written.
#pragma once

#include "trnsys/trnsys_abi.h"

namespace type417_host {

// The kernel's MESSAGES: on Windows in the kernel library the DLL imports
// from (TRNDll.dll, TRNDll64.dll), elsewhere among the process's global
// symbols. Null when the kernel has none.
TrnsysMessagesFunction kernel_messages();

}  // namespace type417_host
