// Windows starts no helper programs (the dialogs and the link opener are
// system calls there): only handle inheritance is needed.
#include "platform/child_process.h"

#include <windows.h>

void set_close_on_exec(std::intptr_t handle) {
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
}
