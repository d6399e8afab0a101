// Business codes: the fixed code patterns (hazard code, SIF code, MooN voting text), the uniqueness check
// of a code column, the check and default of a voting text, and the proposal of a free document number.
//
// Codes are unique by these checks, not by UNIQUE constraints, so that two offline workstations may create
// the same code and a pull still succeeds. Everything works on the caller's connection and transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/regex.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// Compiled once for the life of the process. Group 1 of the hazard code is its three digits.
const Regex& codice_hazard_regex();
const Regex& codice_sif_regex();
const Regex& voting_regex();

bool testo_regex_verifica(const Regex& pattern, std::string_view testo);

// "validation.duplicate_code" {field, value} when another row of the table holds the row's trimmed code
// (within the same `ambito` value when a scope column is given). With a stored row, nothing is checked
// unless the code or the scope differs from the stored one: rows that already share a code (after a pull)
// stay editable. The table and column names must come from the program, never from outside input.
EsitoVuoto codice_univoco_verifica(Connessione& c, std::string_view tabella, std::string_view colonna,
                                   const RigaJson& riga, std::optional<std::string_view> ambito,
                                   const RigaJson* precedente = nullptr);

// True when the stored row is absent or any of the fields differs (codes by trimmed text, others by the
// tolerant comparison): the condition under which a uniqueness check runs.
bool codice_da_verificare(const RigaJson* precedente, const RigaJson& riga,
                          std::initializer_list<std::string_view> campi_codice,
                          std::initializer_list<std::string_view> altri_campi = {});

ErroreApp errore_voting_crea(std::string_view campo, std::string_view valore);
// A blank field becomes "1oo1"; otherwise the trimmed text must read as MooN with 1 <= M <= N.
EsitoVuoto voting_verifica(RigaJson& riga, std::string_view campo);

// Prefix for the document type, "-", and a random 15-character code that no document holds yet.
Esito<std::string> documento_numero_genera(Connessione& c, std::string_view tipo_documento);
std::string_view documento_prefisso(std::string_view tipo_documento);
std::string codice_casuale_genera();

ErroreApp errore_codice_duplicato_crea(std::string_view campo, std::string_view valore);

}  // namespace qrv::db
