// The per-kind steps of the Norvik import that follow the C&E matrices: the library devices that SIFs
// use, SIFs with their devices, HAZOP studies, LOPA scenarios, SIL verifications with the current-revision
// pass, validations, proof tests, SRS, documents and device documents. Each takes the run's state and
// returns an error only for what ends the run; a failing item is skipped with a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-db/importa_norvik/stato.h"

namespace qrv::db {

// HAZOP studies, their nodes (numbers unique per study) and entries, linked once to a hazard each.
EsitoVuoto hazop_norvik_importa(ImportazioneNorvik& s);

// The library devices the SIFs use, once per subsystem type, with the type of that subsystem.
EsitoVuoto dispositivi_norvik_importa(ImportazioneNorvik& s);

// SIFs with valid, unique codes, their matrix link, votings and devices.
EsitoVuoto sif_norvik_importa(ImportazioneNorvik& s);

// LOPA scenarios with unique codes and their layers.
EsitoVuoto lopa_norvik_importa(ImportazioneNorvik& s);

// SIL verifications, then exactly one current verification per imported SIF that has any.
EsitoVuoto verifiche_sil_norvik_importa(ImportazioneNorvik& s);
EsitoVuoto validazioni_sil_norvik_importa(ImportazioneNorvik& s);
EsitoVuoto prove_periodiche_norvik_importa(ImportazioneNorvik& s);
// One SRS per SIF, with unique document numbers.
EsitoVuoto srs_norvik_importa(ImportazioneNorvik& s);

// Documents with category, file, subtype row and links to SIFs and hazards.
EsitoVuoto documenti_norvik_importa(ImportazioneNorvik& s);
// Certificates and manuals of the imported devices, linked to the SIFs that use them.
EsitoVuoto documenti_dispositivi_norvik_importa(ImportazioneNorvik& s);

// The SIF codes taken while the SIF step assigns codes, with the numbers of the valid ones kept by prefix
// so that a free number is found with at most 999 checks, however many SIFs there are.
struct CodiciSifPresi {
  std::unordered_set<std::string> codici;
  std::unordered_map<std::string, std::set<unsigned>> numeri;  // prefix ("" or "A-B-") -> numbers

  void aggiungi(const std::string& codice);
};

// The numbers of the taken codes with exactly this prefix, ascending.
const std::set<unsigned>& numeri_sif_prefisso(const CodiciSifPresi& presi, const std::string& prefisso);
// True when prefix + "SIF" + the number with three digits at least is not taken.
bool codice_sif_libero(const CodiciSifPresi& presi, const std::string& prefisso, unsigned numero);
std::string codice_sif(const std::string& prefisso, unsigned numero);

// The final code of each exported SIF code, in order: a valid code the first time, else the next free
// number of its prefix after the highest, wrapping after 999; none when all 999 are taken.
std::vector<std::optional<std::string>> codici_sif_assegna(const std::vector<std::string>& codici_export);

// The id of the imported SIF an item names by `sif_id`; none, with "missing_reference" {entity: tabella,
// code: etichetta, target "sif"}, when there is none.
std::optional<std::int64_t> sif_riferita_risolvi(ImportazioneNorvik& s, const Json& voce, std::string_view tabella,
                                                 std::string_view etichetta);

// The texts of the elements of an array (null gives ""); nothing for any other value.
std::vector<std::string> riferimenti_testi_raccogli(const Json* valore);

// Links a document to the SIFs or hazards the texts name, each once; a text that names nothing imported
// gives "missing_reference". Only savepoint failures are returned.
EsitoVuoto collegamenti_documento_importa(ImportazioneNorvik& s, std::int64_t documento, std::string_view codice,
                                         std::string_view tabella, std::string_view colonna,
                                         std::string_view destinazione, const std::vector<std::string>& testi);

// The export's verification date in the program's UTC form when it reads as an RFC 3339 timestamp or a
// YYYY-MM-DD date; none otherwise.
std::optional<std::string> data_verifica_norvik(const Json* valore);

}  // namespace qrv::db
