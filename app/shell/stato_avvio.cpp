// The application state for the shell's setup hook: the core's start-up (folders, QRV_CONFIG_DIR,
// preferences) builds it once; it lives until the process ends.
//
// While this tree has no core state yet, the shell holds an empty stand-in, which the dispatcher never
// reads (it knows no command); the core's header replaces it as soon as it is present.
#include "app/shell/stato_avvio.h"

#if __has_include("app/core/stato.h")
#include <memory>

#include "app/core/stato.h"

namespace qrv::app {

StatoApp& stato_applicazione_prepara() {
  static const std::unique_ptr<StatoApp> stato = avvio_prepara();
  return *stato;
}

}  // namespace qrv::app

#else

namespace qrv::app {

struct StatoApp {};

StatoApp& stato_applicazione_prepara() {
  static StatoApp stato;
  return stato;
}

}  // namespace qrv::app

#endif
