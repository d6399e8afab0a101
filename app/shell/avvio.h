// The program's start and end: `run` wires the core (router, application state) into the window shell;
// `finestra_evento_gestisci` ends the program when the main window is gone.
#pragma once

#include <string_view>

#include "app/shell/shell.h"

namespace qrv::app {

// The application entry: never returns; the process ends with the event loop's exit code.
[[noreturn]] void run();

// The only window-event handler: the destruction of the window labelled exactly "main" ends the event
// loop with code 0. Help windows never end the program.
void finestra_evento_gestisci(std::string_view etichetta, EventoFinestra evento);

// The embedded front end of the program (generated at build time).
const AssetIncorporati& asset_incorporati();

}  // namespace qrv::app
