// The process's heap settings, made once at start-up by each program's main.
#pragma once

namespace qrv {

// Keeps freed heap memory in the process instead of handing it back to the system after every large reply:
// a library listing builds and frees tens of megabytes per command, and giving them back and faulting them
// in again cost more than the work itself. Memory is still returned once more than the threshold is free.
void heap_processo_configura();

}  // namespace qrv
