// Device rows as calculation inputs, their checks and derived values, and the recomputation of composite
// devices of a project.
//
// Every project or library device row passes dispositivo_valori_deriva before it is written: it requires
// the identifying fields and computes the stored reliability values through the calculation engine. The
// engine is called with records only; these functions read the rows and write the results back.
// Everything runs on the caller's connection inside the caller's transaction.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-calc/ingresso.h"
#include "qrv-calc/risultati.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// The device table and member table of one file kind; library devices must also be unique by
// manufacturer and model.
struct TabelleDispositivi {
  std::string_view tabella_dispositivi;
  std::string_view tabella_componenti;
  bool di_libreria = false;
};
inline constexpr TabelleDispositivi TABELLE_PROGETTO{"device", "device_component", false};
inline constexpr TabelleDispositivi TABELLE_LIBRERIA{"library_device", "library_component", true};

// The columns ingresso_dispositivo_compila reads: a row holding these (and id) compiles to the same input
// as the whole row, so the recomputation reads no more.
inline constexpr std::array<std::string_view, 22> COLONNE_INGRESSO_DISPOSITIVO{
    "lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "lambda_du_hdm", "sff_hft0", "lambda_d", "mtbf_hours",
    "diagnostic_test_interval_hours_hdm", "pfh_value_hdm", "proof_test_coverage", "test_interval", "manufacturer",
    "model", "hft", "pfd_value", "sff_sil", "sil_capable", "arch_type", "route", "sff_sil_manual", "is_composite"};
// "<alias>.id, <alias>.\"lambda_sd\" AS \"lambda_sd\", ..." for a select list.
std::string colonne_ingresso_sql(std::string_view alias);
calc::IngressoDispositivo ingresso_dispositivo_compila(const RigaJson& riga);
// The members of a composite (sort_order, then link id), each with its link's quantity, voting and beta.
Esito<std::vector<calc::IngressoComponente>> componenti_composito_leggi(Connessione& c, const TabelleDispositivi& t,
                                                                       std::int64_t composito);
// The members of every composite at once, by composite id, each list in the same order.
Esito<std::map<std::int64_t, std::vector<calc::IngressoComponente>>> componenti_per_composito_leggi(
    Connessione& c, const TabelleDispositivi& t);
void architettura_campi_scrivi(RigaJson& riga, const calc::IngressoDispositivo& d);
// Writes the architecture of a composite derived from its members (arch_type, route, hft, sff_hft0 and,
// unless the SIL is set by hand, sff_sil). The write path and the open-time recomputation both use it, so
// the two always store the same values.
void architettura_composito_scrivi(RigaJson& riga, const calc::IngressoDispositivo& d);

bool valore_manuale_conserva(const RigaJson* precedente, const RigaJson& riga, std::string_view colonna,
                             std::string_view ingresso_1, std::string_view ingresso_2);
bool campo_cambiato(const RigaJson* precedente, const RigaJson& riga, std::string_view colonna);

// The number rule of device rows, project and library alike: every REAL or INTEGER column of `colonne`
// that the row holds converts as the row writers convert it ("db.not_a_number" {field} for a text that
// does not read as a number, a non-finite value or an integer out of range), and the values that enter a
// SIL calculation are not negative: "validation.lambda_negative" (λSD, λSU, λDD, λDU, λD),
// "validation.lambda_du_hdm_negative", "validation.diagnostic_interval_negative",
// "validation.pfd_negative", "validation.pfh_negative", "validation.test_interval_negative", each with
// {field}. The first failing column in table order is reported. Every path that writes device rows
// (entity layer, library edits, imports, hub pulls) passes through it.
EsitoVuoto dispositivo_numeri_verifica(const std::vector<ColonnaTabella>& colonne, const RigaJson& riga);

// Checks the device row and writes its derived columns into it (see the header comment). The number rule
// above runs on the caller's values and again on the derived ones before anything is handed back.
EsitoVuoto dispositivo_valori_deriva(Connessione& c, const TabelleDispositivi& t, const RigaJson* precedente,
                                     RigaJson& riga);

// Whether the device is composite; none when there is no such row (or no id).
Esito<std::optional<bool>> dispositivo_composito_leggi(Connessione& c, const TabelleDispositivi& t,
                                                       std::optional<std::int64_t> id);
// The member link of a composite: parent and member present and distinct, the parent composite, the
// member not, and a MooN voting ("1oo1" when blank).
EsitoVuoto componente_composito_valida(Connessione& c, const TabelleDispositivi& t, RigaJson& riga);

// The next column of `colonne` from position `pos` onwards that is a key of the row and not one of the
// six bookkeeping columns; advances `pos` past it. None when the columns are exhausted.
const ColonnaTabella* colonna_scrivibile_prossima(const std::vector<ColonnaTabella>& colonne, std::size_t& pos,
                                                  const RigaJson& riga);

// The first non-empty tag numbers of the device in the SIF's device list; none when there is none.
Esito<std::optional<std::string>> sif_dispositivo_tag_leggi(Connessione& c, std::optional<std::int64_t> sif,
                                                            std::optional<std::int64_t> dispositivo);

// Recomputes every composite device of the project, in the order the query returns them. `lasciato` is
// the composite a member link has just left, if any (see `valori_dei_membri_scarta`).
EsitoVuoto compositi_ricalcola(Connessione& c, const Attore& attore, std::optional<std::int64_t> lasciato = {});
// Recomputes one composite: writes through the entity layer only the derived columns that differ.
// `membro_tolto` when a member link of it has just been removed or moved away.
EsitoVuoto composito_ricalcola(Connessione& c, const Attore& attore, std::int64_t id, bool membro_tolto = false);
// For a composite that has just lost a member link: when it has no member left, its PFD and PFH (written
// from its former members) are cleared in `riga`, so that the recomputation derives them again from the
// device's own data instead of keeping them as typed values.
EsitoVuoto valori_dei_membri_scarta(Connessione& c, const TabelleDispositivi& t, std::int64_t id, RigaJson& riga);

// How a project composite's values come about; none without members.
Esito<std::optional<calc::RisultatoMoon>> dispositivo_dettaglio_composito_esegui(Connessione& c, std::int64_t id);
// The same for the composite `id` of either file kind; none without members (a simple or missing device).
Esito<std::optional<calc::RisultatoMoon>> dettaglio_composito_calcola(Connessione& c, const TabelleDispositivi& t,
                                                                     std::int64_t id);

}  // namespace qrv::db
