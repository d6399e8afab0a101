// Codes of the Norvik import: the unique code of a code column (an empty code becomes "IMPORTED", a
// taken one gains "-2", "-3", ...), the numbers and free slots of hazard codes, and the MooN check of
// voting fields.
//
// The unique-code rule keeps, per column (and scope value), the set of codes the table holds, loaded once
// and then kept in step with every row the run writes through the item writer and every item it rolls
// back, so a search costs no statement per candidate.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/importa_norvik/stato.h"

namespace qrv::db {

// A scope: the second column and the value within which the code must be unique.
using AmbitoCodice = std::pair<std::string, std::int64_t>;

// The trimmed export code ("IMPORTED" when empty) when no row holds it, else the first of base-2,
// base-3, ... that none holds. Table and columns are the program's constants.
Esito<std::string> codice_norvik_unico(ImportazioneNorvik& s, std::string_view tabella, std::string_view colonna,
                                       std::string_view codice, const std::optional<AmbitoCodice>& ambito = {});

// Called by the item writer after each insert: the new row's codes join the sets the rule keeps.
EsitoVuoto codici_riga_registra(ImportazioneNorvik& s, std::string_view tabella, std::int64_t rowid);
// Called when an item is rolled back: the codes its rows added leave the sets again.
void codici_voce_annulla(ImportazioneNorvik& s);

// The numbers (group 1) of the codes that match the hazard code pattern, in the set's order.
std::vector<unsigned> numeri_hz_raccogli(const std::unordered_set<std::string>& codici);
// True when "HZ" and `numero` with at least three digits is not in the set.
bool codice_hz_libero(const std::unordered_set<std::string>& codici, unsigned numero);
std::string codice_hz(unsigned numero);

// The first number n for which `libero(n)` holds among m+1 .. 999, then 1 .. min(m, 999): the search of
// a renumbered hazard or SIF code after the highest taken number m. None when every one is taken.
std::optional<unsigned> numero_libero_cerca(unsigned m, const std::function<bool(unsigned)>& libero);

// Each listed field the row holds with a JSON text that is neither blank nor MooN (1 <= M <= N) becomes
// "1oo1", with the warning "invalid_voting".
void voting_norvik_normalizza(ImportazioneNorvik& s, std::string_view entita, std::string_view codice,
                              RigaJson& riga, std::initializer_list<std::string_view> campi);

}  // namespace qrv::db
