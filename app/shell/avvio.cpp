// The application entry (see avvio.h).
#include "app/shell/avvio.h"

#include "app/shell/stato_avvio.h"

namespace qrv::app {

// `stato` is a function-level static so the captureless lambdas can reach it; `instrada`
// dereferences it, so routing relies on `prepara` having run first.
void run() {
  static StatoApp* stato = nullptr;
  OpzioniShell opzioni;
  opzioni.prepara = [] { stato = &stato_applicazione_prepara(); };
  opzioni.instrada = [](std::string_view nome, Json argomenti) {
    return comando_instrada(*stato, nome, std::move(argomenti));
  };
  opzioni.evento = finestra_evento_gestisci;
  shell_esegui(asset_incorporati(), std::move(opzioni));
}

}  // namespace qrv::app
