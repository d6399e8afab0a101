// Exported copies of a project file: a compacted copy of the whole database under a new sync identity,
// so that the copy is a project of its own for the hubs.
//
// Runs on the caller's connection to the project being copied; that connection is only read.
#pragma once

#include <filesystem>
#include <string>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv {

// Writes a compacted copy of the database on `origine` to `destinazione` and gives the copy its own
// identity: the hub state, sign-in attempts, document access log and change marks are emptied, and every
// project row gets `segreto` and `impronta` as its sync secret and fingerprint. Refuses a destination where
// anything exists ("project.file_exists" {path}), beside a journal of its name ("file.journal_exists"
// {path}) or that has no UTF-8 form ("io.invalid_path").
//
// The copy is made and edited in a temporary file beside the destination and renamed into place only when
// it is complete, never over a file that appeared meanwhile: a failure leaves neither a copy that still
// carries the original's identity nor a temporary file, and never touches an existing file. What is edited
// is the very file SQLite wrote: anything put at its name meanwhile is refused, never edited. The path is
// made absolute first, so a name beginning with "file:" is a file in the working folder, not a URI.
EsitoVuoto progetto_copia_esporta(Connessione& origine, const std::filesystem::path& destinazione,
                                  const std::string& segreto, const std::string& impronta);

// Removes from a copy the rows that belong to one workstation (sign-in attempts, document access log,
// change marks), their bytes overwritten with zeros in the pages that held them whatever the SQLite build's
// default: nothing of them can be read back from the copy's file.
EsitoVuoto righe_postazione_rimuovi(Connessione& copia);

}  // namespace qrv
