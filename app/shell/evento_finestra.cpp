// The program's window-event handler (see avvio.h).
#include "app/shell/avvio.h"
#include "app/shell/permessi.h"

namespace qrv::app {

void finestra_evento_gestisci(std::string_view etichetta, EventoFinestra evento) {
  if (evento == EventoFinestra::distrutta && etichetta == ETICHETTA_PRINCIPALE) shell_esci(0);
}

}  // namespace qrv::app
