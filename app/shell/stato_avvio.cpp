// The application state for the shell's setup hook.
//
// The core's state and its setup (folders, QRV_CONFIG_DIR, preferences) are not part of this build yet:
// until they are, the shell holds an empty stand-in, which the current dispatcher never reads (it knows no
// command). app/shell/CMakeLists.txt stops the build as soon as app/core defines the real StatoApp, so the
// stand-in cannot outlive it.
#include "app/shell/stato_avvio.h"

namespace qrv::app {

struct StatoApp {};

StatoApp& stato_applicazione_prepara() {
  static StatoApp stato;
  return stato;
}

}  // namespace qrv::app
