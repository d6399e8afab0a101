// The session gate: the open project's path and a copy of the signed-in user, both taken at one moment
// under the session lock (released before any file is touched), and a fresh connection to the project
// file for one request. The gate never changes the session and checks no role.
#pragma once

#include <filesystem>

#include "app/core/stato.h"
#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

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

// What a project command works with: its own connection to the open project file (checked, migrated and
// upkept on opening) and a copy of the signed-in user. Both belong to the handler, which drops the
// connection before it answers.
struct ContestoProgetto {
  Connessione connessione;
  Attore attore;
};

// The session checks of sessione_progetto_copia, then the opening of the file; an opening failure (such
// as "project.file_not_found" {path}) is returned unchanged and leaves the session as it was.
Esito<ContestoProgetto> progetto_contesto_apri(StatoApp& stato);

}  // namespace qrv::app
