// Report texts and cell text: the two built-in catalogues (labels of columns and enumerated values, and
// the fixed texts of reports), the lookup by key, and the display text of a stored value in a report
// cell (enum labels, yes/no, numbers and dates in the report language).
//
// The catalogues are parsed once per process on first use and only read afterwards, from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-pdf/doc.h"

namespace qrv::report {

// What the sections of one composition share (comuni.h); it lives as long as the composition.
struct MemoriaComposizione;

// What a section function works with: the project connection (owned by the caller), the language of its
// texts and the language of its numbers and dates; within a composition, what its sections share.
struct ContestoSezione {
  Connessione& connessione;
  Lingua lingua_testi = Lingua::en;
  Lingua lingua_numeri = Lingua::en;
  MemoriaComposizione* memoria = nullptr;
};

// The text of `chiave` in the language's map, else in the English map, else the key itself.
std::string testo_traduci(Lingua lingua, std::string_view chiave);
// Whether "<tabella>.<colonna>" is one of the catalogue's boolean columns.
bool colonna_booleana(std::string_view tabella, std::string_view colonna);
// The label of an enumerated value ("enum.<table>.<column>.<value>", or "enum.<column>.<value>" for the
// shared severity and likelihood scales); the value itself when the catalogue has no label, "" for "".
std::string valore_enum_etichetta(Lingua lingua, std::string_view tabella, std::string_view colonna,
                                  std::string_view valore);

// null or none -> "", booleans "true"/"false", numbers as their JSON text, texts as stored, arrays and
// objects -> "".
std::string valore_json_testo(const JsonOrdinato* valore);
std::string valore_json_testo(const JsonOrdinato& valore);
// As valore_json_testo, with the decimal sign of the language in a real number (Italian 50,5): the digits
// stay those of the stored value, none is rounded away.
std::string valore_json_testo(const JsonOrdinato& valore, Lingua lingua);
// A text that is a number as the engine writes it (-1.5, 2.50E-03) with the decimal sign of the language;
// any other text unchanged.
std::string numero_testo_lingua(std::string_view testo, Lingua lingua);
// A formula written out with numbers (1 * (0.050*4.000e-08)^2): in Italian every point between two digits
// becomes the decimal comma; nothing else changes.
std::string formula_testo_lingua(std::string_view testo, Lingua lingua);
// The display text of one column of a row of `tabella`.
std::string campo_testo(const ContestoSezione& ctx, std::string_view tabella, const JsonOrdinato& riga,
                        std::string_view colonna);
// The first n characters (Unicode scalar values) of the text.
std::string testo_tronca(std::string_view testo, std::size_t n);
std::string intero_testo(std::int64_t n);
// A stored date ("YYYY-MM-DD...") or RFC 3339 timestamp in the language's pattern; a timestamp is shown
// in the local time zone with " HH:MM"; anything else unchanged.
std::string data_testo(Lingua lingua, std::string_view testo);
// The current local date and time as data_testo shows a timestamp.
std::string data_ora_corrente_testo(Lingua lingua);

// User id -> display name of every user of the project.
Esito<std::map<std::int64_t, std::string>> utenti_nomi_mappa(Connessione& c);

}  // namespace qrv::report
