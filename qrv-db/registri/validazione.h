// Shared functions of the registers that the validation rules use too: date fields of a row, the date
// order of an audit, the numbering and uniqueness of sequential register codes (AUD-001, CR-001,
// MOC-001), the status of an application program, and the error helpers.
//
// None opens a connection or a transaction; each works on the caller's connection and row.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/libreria/campi.h"

namespace qrv::db {

using Data = std::chrono::sys_days;

// The registers read date fields exactly as the device library does.
inline Esito<std::optional<Data>> campo_data_verifica(const RigaJson& riga, std::string_view campo) {
  return campo_data_leggi(riga, campo);
}
inline ErroreApp errore_dettaglio_aggiungi(ErroreApp e, std::string nome, std::string testo) {
  return errore_parametro_aggiungi(std::move(e), std::move(nome), std::move(testo));
}

// A date argument: "validation.date" {field} unless the trimmed text starts with a real "%Y-%m-%d" date.
Esito<Data> data_campo_interpreta(std::string_view campo, std::string_view testo);
std::string data_iso_formatta(Data d);
// The date moved by whole calendar months (backwards when negative), the day lowered to the target month's
// last day; none outside the years 0 to 9999 that the date form can hold.
std::optional<Data> mesi_aggiungi(Data data, std::int64_t mesi);
// The object's members, or an empty object for any other value.
RigaJson oggetto_json_mappa(RigaJson valore);

// "validation.date_order" {field, after: "audit_date"} when the field's date is before the audit date.
EsitoVuoto data_ordine_audit_verifica(const RigaJson& riga, std::string_view campo);

// The next number of codes "<prefix>-<digits>": the largest number among `codici` (trimmed, ASCII digits
// only, fitting in 64 bits) plus one, at least three digits. A number whose successor would not fit in 64
// bits is left out, so the result never overflows.
std::string numero_sequenziale_prossimo(const std::vector<std::string>& codici, std::string_view prefisso);

// A blank code becomes the next sequential code; the code is written back trimmed; then, on an insert or
// when the code differs from the stored row's, another row with the same code fails with
// "validation.duplicate_code" {field, value}. Table and column come from the program.
EsitoVuoto codice_duplicato_verifica(Connessione& c, RigaJson& riga, std::string_view tabella,
                                     std::string_view colonna, std::string_view prefisso,
                                     const RigaJson* precedente = nullptr);

// The next modification request number, MOC-001 onwards.
Esito<std::string> moc_numero_prossimo(Connessione& c);

// The program's status, or none when there is no such row (or no id).
Esito<std::optional<std::string>> programma_stato_leggi(Connessione& c, std::optional<std::int64_t> programma);

}  // namespace qrv::db
