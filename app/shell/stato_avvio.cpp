// The application state for the shell's setup hook: the core's start-up (folders, QRV_CONFIG_DIR,
// preferences) builds it once; it lives until the process ends.
#include "app/shell/stato_avvio.h"

#include <memory>

#include "app/core/stato.h"

namespace qrv::app {

StatoApp& stato_applicazione_prepara() {
  static const std::unique_ptr<StatoApp> stato = avvio_prepara();
  return *stato;
}

}  // namespace qrv::app
