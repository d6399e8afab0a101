// Named fault points of hub synchronisation. They exist only in the fault-test build (compiled with
// QRV_PUNTI_GUASTO); in every other build the macro is empty and the program reads no variable.
//
// QRV_FAILPOINT=<name>:kill kills the process with SIGKILL at the point; <name>:sleep:<seconds> waits there.
#pragma once

#ifdef QRV_PUNTI_GUASTO
#include <string_view>

namespace qrv::sync {
void punto_guasto(std::string_view nome);
}  // namespace qrv::sync

#define QRV_PUNTO_GUASTO(nome) ::qrv::sync::punto_guasto(nome)
#else
#define QRV_PUNTO_GUASTO(nome) ((void)0)
#endif
