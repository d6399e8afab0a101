// The state of one Norvik import run and its warning record: what the driver builds before the run, what
// every step reads and changes, and what the driver reads out when the run has ended.
//
// A state lives for one run on one thread; it borrows the connection, the archive and the parsed export,
// which must outlive it. Nothing of it is kept after the command answers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/zip.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// Rows counted by table name, in ascending byte order of the names.
using Conteggi = std::map<std::string, std::int64_t>;

// One warning of the import: "norvik.warning.<code>" and its parameters, ordered by name.
struct AvvisoImport {
  std::string chiave;
  std::map<std::string, Json> parametri;
  bool operator==(const AvvisoImport&) const = default;
};

struct SchemaTabellaNorvik;

// The codes already held in one code column (within one scope value when the column is scoped), kept in
// step with the rows the run writes and rolls back, so that a free code is found without asking the
// database once per candidate.
struct CodiciColonna {
  std::unordered_set<std::string> codici;
  // Per base code: every "<base>-n" below this n is known to be taken.
  std::unordered_map<std::string, std::int64_t> prossimo;
};

// (table, code column, scope column or "", scope value)
using ChiaveCodici = std::tuple<std::string, std::string, std::string, std::int64_t>;

struct ImportazioneNorvik {
  ImportazioneNorvik(Connessione& c, ArchivioZip& a, const Json& d) : connessione(c), archivio(a), dati(d) {}
  ImportazioneNorvik(const ImportazioneNorvik&) = delete;
  ImportazioneNorvik& operator=(const ImportazioneNorvik&) = delete;

  Attore autore;       // the administrator account of the target: the author of every write
  std::string adesso;  // when the driver started the run (RFC 3339, UTC)
  std::vector<AvvisoImport> avvisi;
  std::vector<std::string> utenti_creati;
  Connessione& connessione;
  ArchivioZip& archivio;
  const Json& dati;  // the parsed project_data.json

  // Export identities to the ids of the rows written for them; the first written item keeps an entry.
  std::unordered_map<std::string, std::int64_t> mappa_utenti;
  std::map<std::pair<std::string, std::string>, std::int64_t> mappa_categorie;  // (table, name lower-cased)
  std::unordered_map<std::string, std::int64_t> mappa_hazard;
  std::unordered_map<std::string, std::int64_t> mappa_matrici;
  std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> mappa_dispositivi;
  // Filled and read by the per-kind importers that follow the matrices.
  std::unordered_map<std::string, std::int64_t> mappa_sif;
  std::unordered_set<std::int64_t> hazard_collegati;
  std::unordered_set<std::int64_t> matrici_collegate;
  std::unordered_set<std::int64_t> sif_con_srs;

  Conteggi conteggi;
  bool documenti_dispositivi = true;
  bool importazione_reale = true;  // false in the preview: attached files are hashed, never stored

  // Caches of the run: table descriptions, and the codes of the columns that the code rule serves.
  std::map<std::string, std::shared_ptr<const SchemaTabellaNorvik>, std::less<>> schemi;
  std::map<ChiaveCodici, CodiciColonna> codici;
  // Codes added while the current item is open, taken back if it is rolled back.
  std::vector<std::pair<ChiaveCodici, std::string>> codici_voce;
};

// Appends the warning "norvik.warning.<codice>".
void avviso_aggiungi(ImportazioneNorvik& s, std::string_view codice, std::map<std::string, Json> parametri);

}  // namespace qrv::db
