// Loading the calculation input of a SIF.
#include "qrv-db/sif/ingresso.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qrv-calc/moon.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

namespace {

bool esattamente_uno(const RigaJson& riga, std::string_view colonna) {
  // This is true only for the integer 1. A NULL, a missing value or any other integer gives false.
  return riga_intero(riga, colonna) == std::optional<std::int64_t>{1};
}

// The composite's failure data from its members (one level deep), or unchanged without members.
EsitoVuoto composito_espandi(Connessione& c, std::int64_t composito, calc::IngressoDispositivo& d) {
  // Members are read in sort_order, then id. Each member is compiled with
  // ingresso_dispositivo_compila only, so a composite member is not expanded further.
  auto ids = elenco_interi_leggi(c, "SELECT id FROM device_component WHERE parent_id = ?1 ORDER BY sort_order, id",
                                 composito);
  if (!ids) return fallisce(ids.error());
  std::vector<calc::IngressoComponente> membri;
  membri.reserve(ids->size());
  for (std::int64_t id : *ids) {
    auto componente = entita_carica(c, "device_component", id);
    if (!componente) return fallisce(componente.error());
    // A NULL device_id on the link row is looked up as device 0.
    auto membro = entita_carica(c, "device", riga_intero(*componente, "device_id").value_or(0));
    if (!membro) return fallisce(membro.error());
    calc::IngressoComponente m;
    m.dispositivo = ingresso_dispositivo_compila(*membro);
    m.quantita = riga_intero(*componente, "quantity");
    m.voting = riga_testo(*componente, "voting");
    // A member's quantity and voting are passed as stored; only a missing beta defaults, to 0.05.
    m.beta = riga_reale(*componente, "beta_factor").value_or(0.05);
    membri.push_back(std::move(m));
  }
  calc::dispositivo_composito_calcola(d, membri);
  return {};
}

std::string colonna(std::string_view sottosistema, std::string_view suffisso) {
  // For example, "logic" with "_voting" gives the column name "logic_voting".
  return std::string(sottosistema) + std::string(suffisso);
}

// One subsystem from the SIF's rows: a bad row of the subsystem fails it before any device is read.
Esito<calc::IngressoSottosistema> sottosistema_compila(Connessione& c, const RigaJson& sif,
                                                       const std::vector<RigaSifDispositivo>& righe,
                                                       std::string_view sottosistema) {
  calc::IngressoSottosistema s;
  std::size_t n = 0;
  // This first pass checks every row of the subsystem and counts them. A row with a NULL or
  // ill-typed device, quantity or tag fails with a converted SQLite-style error before any device
  // is loaded.
  for (const auto& riga : righe) {
    if (riga.sottosistema != sottosistema) continue;
    if (!riga.device_id || !riga.quantity || !riga.tag_numbers) {
      return fallisce(errore_da_sqlite(ErroreSqlite{0, "sif_device row with a NULL or non-integer value"}));
    }
    ++n;
  }
  s.dispositivi.reserve(n);
  for (const auto& riga : righe) {
    if (riga.sottosistema != sottosistema) continue;
    auto dispositivo = entita_carica(c, "device", *riga.device_id);
    if (!dispositivo) return fallisce(dispositivo.error());
    calc::IngressoDispositivoSif e;
    e.dispositivo = ingresso_dispositivo_compila(*dispositivo);
    // Only composite devices have their failure data rebuilt from their members.
    if (e.dispositivo.is_composite) {
      if (auto r = composito_espandi(c, *riga.device_id, e.dispositivo); !r) return fallisce(r.error());
    }
    e.quantita = *riga.quantity;
    e.tag = *riga.tag_numbers;
    s.dispositivi.push_back(std::move(e));
  }
  // Subsystem defaults are voting "1oo1" when empty, beta 0.05, no beta_d, and independence only
  // when the column holds exactly 1.
  s.voting = riga_testo(sif, colonna(sottosistema, "_voting"));
  if (s.voting.empty()) s.voting = "1oo1";
  s.beta = riga_reale(sif, colonna(sottosistema, "_beta_factor")).value_or(0.05);
  s.beta_d = riga_reale(sif, colonna(sottosistema, "_beta_d"));
  s.sc_independence = esattamente_uno(sif, colonna(sottosistema, "_sc_independence"));
  return s;
}

}  // namespace

Esito<std::vector<RigaSifDispositivo>> sif_dispositivi_righe_leggi(Connessione& c, std::int64_t sif_id) {
  auto st = c.prepara(
      "SELECT subsystem, device_id, quantity, tag_numbers FROM sif_device WHERE sif_id = ?1 ORDER BY sort_order, id");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({sif_id}); !r) return fallisce(r.error());
  std::vector<RigaSifDispositivo> righe;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    // Rows whose subsystem is not text, or is not one of the three names, are skipped silently
    // rather than failing the load.
    if (st->tipo(0) != SQLITE_TEXT) continue;
    const std::string sottosistema = st->testo(0);
    const auto* nome = std::find(std::begin(SOTTOSISTEMI), std::end(SOTTOSISTEMI), sottosistema);
    if (nome == std::end(SOTTOSISTEMI)) continue;
    RigaSifDispositivo r;
    // The view points at the static SOTTOSISTEMI entry, not at the statement's buffer, so it stays
    // valid after the next step.
    r.sottosistema = *nome;
    // A value of another type is left empty here. sottosistema_compila then rejects the row.
    if (st->tipo(1) == SQLITE_INTEGER) r.device_id = st->intero(1);
    if (st->tipo(2) == SQLITE_INTEGER) r.quantity = st->intero(2);
    r.tag_numbers = st->testo_opz(3);
    righe.push_back(std::move(r));
  }
  return righe;
}

Esito<calc::IngressoSottosistema> sif_dispositivi_carica(Connessione& c, const RigaJson& sif,
                                                         std::string_view sottosistema) {
  // The SIF row's own id column is used; a missing one reads the rows of id 0.
  auto righe = sif_dispositivi_righe_leggi(c, riga_intero(sif, "id").value_or(0));
  if (!righe) return fallisce(righe.error());
  return sottosistema_compila(c, sif, *righe, sottosistema);
}

Esito<calc::IngressoSif> sif_ingresso_carica(Connessione& c, std::int64_t sif_id) {
  auto riga = entita_carica(c, "sif", sif_id);
  if (!riga) return fallisce(riga.error());
  calc::IngressoSif s;
  // Any demand_mode other than exactly "high", including an empty one, is low demand.
  s.modalita_domanda =
      riga_testo(*riga, "demand_mode") == "high" ? calc::ModalitaDomanda::alta : calc::ModalitaDomanda::bassa;
  s.proof_test_interval = riga_intero(*riga, "proof_test_interval");
  // A missing or unreadable sil_target defaults to SIL 1.
  s.sil_target = riga_piccolo_intero(*riga, "sil_target").value_or(1);
  // The device rows are read once and shared by all three subsystems.
  auto righe = sif_dispositivi_righe_leggi(c, riga_intero(*riga, "id").value_or(0));
  if (!righe) return fallisce(righe.error());
  // The targets follow SOTTOSISTEMI order: input, logic, output.
  calc::IngressoSottosistema* destinazioni[3] = {&s.ingresso, &s.logica, &s.uscita};
  for (int i = 0; i < 3; ++i) {
    auto sotto = sottosistema_compila(c, *riga, *righe, SOTTOSISTEMI[i]);
    if (!sotto) return fallisce(sotto.error());
    *destinazioni[i] = std::move(*sotto);
  }
  // Only the exact text "extended" selects the extended model; anything else is simplified.
  s.modello = riga_testo(*riga, "pfd_model") == "extended" ? calc::ModelloCalcolo::extended
                                                           : calc::ModelloCalcolo::simplified;
  s.mission_time_years = riga_reale(*riga, "mission_time_years");
  s.mttr_hours = riga_reale(*riga, "mttr_hours");
  // A missing value means detected failures trip; any stored non-zero integer does the same.
  s.detected_failures_trip = riga_intero(*riga, "detected_failures_trip").value_or(1) != 0;
  s.sc_justification = riga_testo(*riga, "sc_justification");
  return s;
}

}  // namespace qrv::db
