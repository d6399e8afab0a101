// Small text functions shared by the SRS proposal and the placeholder tables of the safety documents:
// reading a field as text, joining pieces without empty ones, collecting lines without repeats, comparing
// tags, translating stored codes into labels and writing numbers the same way in every generated text.
//
// None of them touches the database or can fail; none depends on the process locale.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// A text value trimmed; a number as its JSON text ("12", "4.0", "1e-7"); anything else (absent too) "".
std::string campo_testo_esatto(const RigaJson& riga, std::string_view campo);

// The pieces trimmed, the empty ones left out, the rest joined with `separatore` in their order.
std::string testi_unisci(const std::vector<std::string>& pezzi, std::string_view separatore);

// Appends the trimmed text unless it is empty or already listed (exact comparison), so the list keeps its
// first-come order without repeats.
void testo_aggiungi_unico(std::vector<std::string>& elenco, std::string_view testo);

// Equal once trimmed, with ASCII letters compared without case; every other byte compares exactly.
bool testi_equivalenti(std::string_view a, std::string_view b);

// One row of a caller's label table.
struct VoceCodice {
  std::string_view codice, inglese, italiano;
};
// The label of `codice` in the chosen language (an empty label stays empty); a code the table does not
// hold comes back as it is. `italiano` is true for Italian, false for English.
std::string codice_traduci(bool italiano, std::span<const VoceCodice> tabella, std::string_view codice);

// Zero and magnitudes in [0.001, 1000000) with four decimals less their trailing zeros (12, 0.5, 0.1235);
// other magnitudes as a two-decimal mantissa with "E" and a bare exponent (1.50E-5, 2.50E6). Italian uses
// a decimal comma. Non-finite values give "NaN", "inf" or "-inf"; -0 gives "0".
std::string numero_testo_formatta(bool italiano, double valore);

// "label: text" for every pair whose text, trimmed and without trailing full stops, is not empty; joined
// with "; ".
std::string coppie_testo_unisci(const std::vector<std::pair<std::string, std::string>>& coppie);

// The two texts trimmed, the non-empty ones joined with `separatore` (a number and a title).
std::string numero_titolo_unisci(std::string_view primo, std::string_view secondo, std::string_view separatore);

}  // namespace qrv::db
