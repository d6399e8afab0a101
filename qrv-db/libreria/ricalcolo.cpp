// Open-time recomputation of device architecture values and SIF PFH totals.
#include "qrv-db/libreria/ricalcolo.h"

#include <cmath>
#include <set>
#include <string>

#include "qrv-base/tempo.h"
#include "qrv-calc/moon.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/libreria/campi.h"

namespace qrv::db {

namespace {

ValoreSql valore_sql(const RigaJson& v) {
  if (v.is_null()) return nullptr;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  return nullptr;
}

const RigaJson* valore(const RigaJson& riga, const std::string& campo) {
  auto it = riga.find(campo);
  return it == riga.end() ? nullptr : &*it;
}

// With `scrivi` false nothing is written: the result is the number of devices that would change.
Esito<std::int64_t> dispositivi_ricalcola_dentro(Connessione& c, const TabelleDispositivi& t, bool scrivi) {
  const std::string tabella(t.tabella_dispositivi);
  std::set<std::int64_t> ricalcolati, modificati;
  auto aggiorna = [&](const std::string& colonna, const ValoreSql& v, std::int64_t id) -> EsitoVuoto {
    if (!scrivi) {
      modificati.insert(id);
      return {};
    }
    auto r = c.esegui_con("UPDATE " + tabella + " SET \"" + colonna + "\" = ?1, updated_at = ?2 WHERE id = ?3",
                          {v, adesso_rfc3339(), id});
    if (!r) return fallisce(r.error());
    modificati.insert(id);
    return {};
  };

  // Only what the derivation reads: the whole rows would cost most of the time of every opening.
  auto compositi =
      tabella_righe_leggi(c, "SELECT " + colonne_ingresso_sql(tabella) + " FROM " + tabella + " WHERE is_composite = 1");
  if (!compositi) return fallisce(compositi.error());
  // One read of every member link, not one query per composite.
  auto gruppi = componenti_per_composito_leggi(c, t);
  if (!gruppi) return fallisce(gruppi.error());
  for (const auto& riga : *compositi) {
    const std::int64_t id = campo_intero_leggi(riga, "id").value_or(0);
    auto membri = gruppi->find(id);
    if (membri == gruppi->end() || membri->second.empty()) continue;
    ricalcolati.insert(id);
    calc::IngressoDispositivo d = ingresso_dispositivo_compila(riga);
    calc::dispositivo_composito_calcola(d, membri->second);
    RigaJson nuovi = RigaJson::object();
    architettura_composito_scrivi(nuovi, d);
    // Keys iterate in ascending column-name order.
    for (auto it = nuovi.begin(); it != nuovi.end(); ++it) {
      if (valori_json_confronta(&*it, valore(riga, it.key()))) continue;
      if (auto r = aggiorna(it.key(), valore_sql(*it), id); !r) return fallisce(r.error());
    }
  }

  auto semplici = tabella_righe_leggi(
      c, "SELECT id, arch_type, route, hft, sff_hft0, sff_sil FROM " + tabella + " WHERE sff_sil_manual = 0");
  if (!semplici) return fallisce(semplici.error());
  for (const auto& riga : *semplici) {
    const std::int64_t id = campo_intero_leggi(riga, "id").value_or(0);
    if (ricalcolati.count(id)) continue;
    const auto sil = static_cast<std::int64_t>(calc::dispositivo_sil_architetturale(ingresso_dispositivo_compila(riga)));
    auto memorizzato = campo_intero_leggi(riga, "sff_sil");
    if (memorizzato && *memorizzato == sil) continue;
    if (auto r = aggiorna("sff_sil", ValoreSql{sil}, id); !r) return fallisce(r.error());
  }

  if (scrivi && !t.di_libreria) {
    for (auto id : modificati) {
      if (auto r = entita_segna_modificata(c, tabella, id); !r) return fallisce(r.error());
    }
  }
  return static_cast<std::int64_t>(modificati.size());
}

}  // namespace

Esito<std::int64_t> dispositivi_ricalcola(Connessione& c, const TabelleDispositivi& t) {
  // Runs at every full opening and almost always finds nothing to do: that pass only reads, so it neither
  // takes nor waits for the write lock. When a row is out of date the work is done again under the write
  // lock, taken up front so that another writer makes it wait rather than fail.
  auto da_cambiare = in_lettura(c, [&] { return dispositivi_ricalcola_dentro(c, t, false); });
  if (!da_cambiare || *da_cambiare == 0) return da_cambiare;
  return in_transazione(c, [&] { return dispositivi_ricalcola_dentro(c, t, true); });
}

Esito<std::int64_t> sif_pfh_ricalcola(Connessione& c) {
  // One value per SIF, chosen by revision and id, so the result does not depend on the order of rows.
  auto st = c.prepara(
      "SELECT sif_id, valore FROM ("
      "SELECT s.id AS sif_id, v.probability_metric_value AS valore, ROW_NUMBER() OVER ("
      "PARTITION BY s.id ORDER BY v.revision_number DESC, v.id DESC) AS n "
      "FROM sif s JOIN sil_verification v ON v.sif_id = s.id AND v.is_current = 1 "
      "WHERE s.demand_mode = 'high' AND s.pfh_total IS NULL AND v.demand_mode = 'high' "
      "AND v.probability_metric_value IS NOT NULL) WHERE n = 1 ORDER BY sif_id");
  if (!st) return fallisce(st.error());
  std::vector<std::pair<std::int64_t, double>> righe;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    righe.emplace_back(st->intero(0), st->reale(1));
  }
  if (righe.empty()) return std::int64_t{0};
  return in_transazione(c, [&]() -> Esito<std::int64_t> {
    for (const auto& [id, v] : righe) {
      auto r = c.esegui_con("UPDATE sif SET pfh_total = ?1, updated_at = ?2 WHERE id = ?3", {v, adesso_rfc3339(), id});
      if (!r) return fallisce(r.error());
      if (auto m = entita_segna_modificata(c, "sif", id); !m) return fallisce(m.error());
    }
    return static_cast<std::int64_t>(righe.size());
  });
}

EsitoVuoto valori_memorizzati_ricalcola(Connessione& c) {
  if (auto r = dispositivi_ricalcola(c, TABELLE_PROGETTO); !r) return fallisce(r.error());
  if (auto r = sif_pfh_ricalcola(c); !r) return fallisce(r.error());
  return {};
}

}  // namespace qrv::db
