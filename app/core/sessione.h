// The session gate's view of the session: the open project's path and a copy of the signed-in user,
// both taken at one moment under the session lock, which is released before any file is touched.
//
// The full gate (progetto_contesto_apri) adds the opening of the project file to this copy; the
// ContestoProgetto it gives lives for one request.
#pragma once

#include <filesystem>

#include "app/core/stato.h"
#include "qrv-base/errore.h"

namespace qrv::app {

struct SessioneProgetto {
  std::filesystem::path percorso;
  Attore attore;
};

// "project.none_open" when no project is open (tested first), "auth.not_logged_in" when nobody is signed
// in; never changes the session.
Esito<SessioneProgetto> sessione_progetto_copia(StatoApp& stato);

// The open project's path alone, for commands that need no signed-in user: "project.none_open" without one.
Esito<std::filesystem::path> sessione_percorso_copia(StatoApp& stato);

}  // namespace qrv::app
