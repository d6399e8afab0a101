// The parts of the project-file commands that belong to the command layer: the project extension of new
// files, and what opening or creating a file does to the recent projects and the session.
#pragma once

#include <filesystem>

#include "app/core/stato.h"

namespace qrv::app {

inline constexpr std::string_view PROGETTO_ESTENSIONE = "quorvel";

// The path with the extension `quorvel`: an exact `quorvel` stays, another extension (letter case
// included) is replaced, a name without one gains ".quorvel". A path that names no file (empty, ending
// in "/", "." or "..") is refused with "io.invalid_path", as every other writer refuses it.
Esito<std::filesystem::path> progetto_estensione_normalizza(const std::filesystem::path& percorso);

// After a project file was created or opened: records `conservato` (its path as `percorso_da_conservare`
// gave it before the command wrote anything) first among the recent projects (best effort: a configuration
// folder that cannot be written does not undo the opening), then makes it the session's project with
// nobody signed in.
void progetto_sessione_apri(StatoApp& stato, const std::filesystem::path& conservato);

}  // namespace qrv::app
