// The window shell: our own thin layer over GTK 3 and WebKit2GTK 4.1.
//
// One custom scheme (quorvel://localhost) serves the embedded front end to every window and receives the
// pages' command requests as POST bodies; core commands go to the router, shell operations
// ("plugin:<group>|<operation>") are answered here after the permission check. Everything runs on the
// main thread: a command runs inside the scheme handler, so two commands never overlap. Native dialogs are
// asynchronous and never run a nested loop.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/core/richiesta.h"
#include "app/shell/asset.h"
#include "qrv-base/json.h"

namespace qrv::app {

enum class EventoFinestra { richiesta_chiusura, distrutta };

struct OpzioniShell {
  // Core commands (names without "plugin:"), already allowed for the requesting window. None: no command
  // bears the name.
  std::function<std::optional<RispostaComando>(std::string_view nome, Json argomenti)> instrada;
  // The setup hook: once, after the windows of the configuration exist and before any command.
  std::function<void()> prepara;
  // Every window event the shell reports, with the window's label.
  std::function<void(std::string_view etichetta, EventoFinestra evento)> evento;
};

// Builds the application context on a thread with an 8 MiB stack, opens the windows, runs the event loop
// on the calling thread and ends the process with the loop's exit code. Start-up failures end the process
// with status 101 and a message on the standard error output.
[[noreturn]] void shell_esegui(const AssetIncorporati& asset, OpzioniShell opzioni);

// Asks the event loop to end with `codice`; outside a running loop the process ends at once.
void shell_esci(int codice);

}  // namespace qrv::app
