// The values of a Norvik export as the import reads them: the text of a JSON value, the user names an
// export refers to, the copying of listed keys, user references, row counts, and the value mapping that
// fits a row to the CHECK constraints of its target table, repairing or dropping what the table refuses
// and raising a warning for each.
#pragma once

#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "qrv-base/json.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/importa_norvik/stato.h"

namespace qrv::db {

// The member `chiave` of an object, or null when the value is no object or lacks it.
const Json* campo_norvik(const Json& oggetto, std::string_view chiave);

// A text trimmed; a number as the JSON writer prints it (reals with a signed exponent: 1e+16, 1e-06 is
// 1e-6); "true" / "false"; anything else (null, array, object, absent) the empty text.
std::string valore_norvik_testo(const Json* v);
std::string valore_norvik_testo(const JsonOrdinato& v);

// The text of the member `chiave` of an item (valore_norvik_testo of campo_norvik).
std::string campo_norvik_testo(const Json& voce, std::string_view chiave);

// Adds every user name the value refers to under the user-reference keys (trimmed, non-empty texts);
// the values under those keys are not walked into.
void utenti_riferiti_raccogli(const Json& valore, std::set<std::string>& nomi);

// Rounded half away from zero, saturating at the signed 64-bit limits; NaN gives 0.
std::int64_t intero_norvik_arrotonda(double x);

void conteggio_aggiungi(ImportazioneNorvik& s, std::string_view tabella);

// The listed keys that the item holds, with their values unchanged (null included).
RigaJson campi_norvik_copia(const Json& voce, std::span<const std::string_view> chiavi);
inline RigaJson campi_norvik_copia(const Json& voce, std::initializer_list<std::string_view> chiavi) {
  return campi_norvik_copia(voce, std::span<const std::string_view>(chiavi.begin(), chiavi.size()));
}

// The id of the imported user a reference names (its trimmed text), or null.
RigaJson utente_norvik_id(const ImportazioneNorvik& s, const Json* riferimento);

// Fits `riga` to the constraints of `tabella` (description read once per run): allowed texts, allowed
// numbers (IN lists of numbers), numeric ranges. A row (`scarta` clear) gets replacements with
// "invalid_value"; values written after the insert (`scarta` set) are dropped with
// "invalid_value_ignored". Fails only when the description cannot be read.
EsitoVuoto valori_norvik_adatta(ImportazioneNorvik& s, std::string_view tabella, RigaJson& riga,
                                std::string_view etichetta, bool scarta);

}  // namespace qrv::db
