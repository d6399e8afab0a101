// Scripted answers to native dialogs, for automation mode only (QRV_AUTOMATION=1): end-to-end tests name a
// JSON file in QRV_E2E_DIALOGS, {"open": [...], "save": [...], "confirm": [...]}, whose lists hold the
// answers in the order the dialogs appear (a path or null for cancel; true or false for confirm).
//
// The file is read again for every dialog, so a test may append answers as it goes; the shell counts how
// many answers of each kind it has used. A missing answer is an error, never a wait.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"

namespace qrv::app {

// The answer number `indice` (from 0) of kind `tipo` ("open", "save" or "confirm") in the script file:
// a string or null for open and save, a boolean for confirm.
Esito<Json> dialogo_scriptato(const std::string& file, std::string_view tipo, std::size_t indice);

}  // namespace qrv::app
