// Where the window shell gets the one application state from, when the event loop starts.
#pragma once

#include "app/core/richiesta.h"

namespace qrv::app {

// Chooses the folders, loads the preferences and builds the StatoApp that every command receives; called
// once, on the main thread, before the first command. The state lives until the process ends.
StatoApp& stato_applicazione_prepara();

}  // namespace qrv::app
