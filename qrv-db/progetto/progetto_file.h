// Project files: creation with the first rows, opening with its checks and upkeep, the project's sync
// identity (the secret that signs its change packages and the fingerprint that identifies it on hubs).
//
// The connection returned by creation and opening belongs to the caller, which closes it when its command
// ends. Every project command opens the file anew, so the upkeep must be cheap when nothing is missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv {

// Creation data; a field that the front end left out arrives as the empty text.
struct NuovoProgetto {
  std::string name;
  std::string projectCode;
  std::string description;
  std::string client;
  std::string location;
  std::string lingua;  // language of the standard safety documents: "it" or anything else for English
};

// Checks name and code, refuses an existing path ("project.file_exists" {path}), creates and migrates the
// file (each migration committed on its own) and writes the first rows in one further transaction. A
// failure after the file was started removes it again, so a retry on the same path works.
Esito<Connessione> progetto_file_crea(const std::filesystem::path& percorso, const NuovoProgetto& dati);

// Opens an existing project file: kind, version and pending migrations, exactly one project row, then the
// upkeep (administrator account when the file has no user, sync identity, missing standard safety
// documents in English, recomputation of stored values). A file that is not a project file is refused
// without being changed. A file that this process opened in full and that nobody but this process's own
// commands has changed since skips the checks and the upkeep (impronta_file.h); the result is the same.
// `verifica`, when given, runs on the opened connection before it is returned, and its failure is the
// result; on a file known unchanged it runs in the read that takes the fingerprint, without a lock of its own.
using VerificaApertura = std::function<EsitoVuoto(Connessione&)>;
Esito<Connessione> progetto_file_apri(const std::filesystem::path& percorso, const VerificaApertura& verifica = {});

// Fills a migrated, empty project file in one transaction: administrator account, project row with its
// sync identity, risk matrix, LOPA target frequencies, hazard categories and the standard safety
// documents, each row marked as changed. Name and code must have been checked by the caller.
EsitoVuoto progetto_inizializza(Connessione& c, const NuovoProgetto& dati);

// Open-time recomputation of stored device values and of the PFH totals of high-demand SIFs.
EsitoVuoto progetto_ricalcoli_apertura(Connessione& c);

Esito<std::string> sync_segreto_leggi(Connessione& c);   // "sync.no_secret" when NULL
Esito<std::string> sync_impronta_leggi(Connessione& c);  // "sync.no_fingerprint" when NULL
// Makes whichever of secret and fingerprint is NULL; writes no change mark.
EsitoVuoto sync_identita_assicura(Connessione& c);
// 64 lower-case hex digits: two random version 4 UUIDs without hyphens.
std::string segreto_sync_genera();
Esito<std::int64_t> progetto_id_leggi(Connessione& c);

}  // namespace qrv
