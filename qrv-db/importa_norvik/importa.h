// The Norvik import run, its driver and the bodies of the import and preview commands.
//
// The run performs its steps in a fixed order on one transaction of the target; the driver opens and
// commits that transaction around it. The import builds the new project file under a hidden temporary
// name beside the destination and renames it into place only when it is complete, so a failure leaves
// nothing behind; the preview runs the same driver on an in-memory database and writes nothing.
//
// The per-kind importers (HAZOP, devices, SIFs, LOPA, verifications, validations, proof tests, SRS,
// documents, device documents) are entries of the step table in importa.cpp, declared in importatori.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/zip.h"
#include "qrv-db/importa_norvik/stato.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

struct EsitoImportNorvik {
  std::string nome_progetto;
  std::string codice_progetto;
  Conteggi conteggi;
  std::vector<AvvisoImport> avvisi;
  std::vector<std::string> utenti_senza_password;
  std::optional<std::string> version_uid;
};

struct AnteprimaNorvik {
  std::string nome_progetto, codice_progetto, descrizione, cliente, sito;
  std::optional<std::string> versione_formato;
  Conteggi conteggi;
  std::vector<std::string> utenti;
  std::vector<AvvisoImport> problemi;
};

// The administrator account of the target with its roles: "user.not_found" without one.
Esito<Attore> autore_import_leggi(Connessione& c);

// The steps in order; the first error ends the run. The caller holds the transaction.
EsitoVuoto dati_norvik_importa(ImportazioneNorvik& s);

// Runs the import on a target that holds the seeded rows of a new project, in one transaction that is
// committed when the run succeeds and rolled back when it fails. `version_uid` stays empty.
Esito<EsitoImportNorvik> progetto_norvik_importa(Connessione& c, ArchivioZip& archivio, const Json& dati,
                                                 bool documenti_dispositivi, bool importazione_reale);

// Creates the project file at `destinazione` (the caller settled its extension) from the export, with its
// devices and PFH totals recomputed and the first version "Import from Norvik" saved. Anything at the
// destination gives "project.file_exists" {path} and stays as it was.
Esito<EsitoImportNorvik> norvik_importa(const std::filesystem::path& percorso,
                                        const std::filesystem::path& destinazione, bool documenti_dispositivi);

// What an import would give, from a run into an in-memory database.
Esito<AnteprimaNorvik> norvik_anteprima(const std::filesystem::path& percorso);

}  // namespace qrv::db
