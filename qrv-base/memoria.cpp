// Heap settings of the process (glibc's malloc tunables).
#include "qrv-base/memoria.h"

#include <malloc.h>

namespace qrv {

void heap_processo_configura() {
#if defined(__GLIBC__)
  constexpr int MIB = 1024 * 1024;
  mallopt(M_TRIM_THRESHOLD, 256 * MIB);
  mallopt(M_TOP_PAD, 16 * MIB);
  // Large blocks from the heap too: a reply text of ten megabytes would otherwise be mapped and unmapped
  // at every growth.
  mallopt(M_MMAP_THRESHOLD, 64 * MIB);
#endif
}

}  // namespace qrv
