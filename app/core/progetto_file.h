// The parts of the project-file commands that belong to the command layer: the project extension of new
// files, what opening or creating a file does to the recent projects and the session, and the writing of
// an exported copy under a new sync identity.
#pragma once

#include <filesystem>
#include <string>

#include "app/core/stato.h"
#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::app {

inline constexpr std::string_view PROGETTO_ESTENSIONE = "quorvel";

// The path with the extension `quorvel`: an exact `quorvel` stays, another extension (letter case
// included) is replaced, a name without one gains ".quorvel"; a path without a file name stays unchanged.
std::filesystem::path progetto_estensione_normalizza(const std::filesystem::path& percorso);

// After a project file was created or opened: records it first among the recent projects (best effort:
// a configuration folder that cannot be written does not undo the opening), then makes it the session's
// project with nobody signed in.
void progetto_sessione_apri(StatoApp& stato, const std::filesystem::path& percorso);

// Writes a compacted copy of the database on `origine` to `destinazione` and gives the copy its own
// identity: the hub state, sign-in attempts, document access log and change marks are emptied, and every
// project row gets `segreto` and `impronta` as its sync secret and fingerprint. Refuses a destination that
// exists ("project.file_exists" {path}) or that has no UTF-8 form ("io.invalid_path"). A failure after the
// copy was started removes it, so no copy is left that still carries the original's identity.
EsitoVuoto progetto_copia_scrivi(Connessione& origine, const std::filesystem::path& destinazione,
                                 const std::string& segreto, const std::string& impronta);

}  // namespace qrv::app
