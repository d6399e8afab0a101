// Operational statistics per SIF. The records of a SIF are gathered into a RegistroSif, by queries on that
// SIF alone or, for the whole project, by one read of each table grouped by SIF; the figures are then
// composed from the RegistroSif alone, so both ways give the same result.
#include "qrv-db/registri/esercizio.h"

#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/registri/colonne.h"
#include "qrv-db/regole/ricerche.h"

namespace qrv::db {

namespace {

// Hours in an average year of 365.25 days (365.25 × 24), turning years of service into device
// hours.
constexpr double ORE_ANNO = 8766.0;
// Average days per year counting leap years; a period's length in days divided by this gives its
// years.
constexpr double GIORNI_ANNO = 365.25;

// One demand record: its date when readable, and its type and outcome as stored, with NULL read as
// empty.
struct DomandaRegistrata {
  std::optional<Data> data;
  std::string tipo, esito;
};
// One failure record; aperto is true when closed_date is NULL or empty.
struct GuastoRegistrato {
  std::optional<std::int64_t> dispositivo;
  std::string tag;  // as stored; NULL as empty
  std::optional<Data> rilevato;
  std::string modo;
  bool aperto = false;
};
// One bypass record; each date is none when NULL or unreadable.
struct BypassRegistrato {
  std::optional<Data> inizio, prevista, fine;
  bool senza_fine = false;  // end_date NULL or empty
};
// Everything of one SIF's operation record that the figures need.
struct RegistroSif {
  std::vector<DomandaRegistrata> domande;
  std::vector<GuastoRegistrato> guasti;
  std::vector<BypassRegistrato> bypass;
  // Only read when the caller gives no start of period, since it serves only to find the first
  // day.
  std::optional<Data> primo_altro;  // earliest completed validation or proof test, when asked for
  // True once an SRS row has been read; domanda_srs and spurio_srs are that row's demand rate and
  // maximum spurious trip rate, used as thresholds.
  bool srs = false;
  std::optional<double> domanda_srs, spurio_srs;
};
// A device's display name (manufacturer and model) and its design λDU.
struct DispositivoEsercizio {
  std::string nome;
  std::optional<double> lambda_du;
};
using DispositivoLeggi = std::function<Esito<std::optional<DispositivoEsercizio>>(std::int64_t dispositivo)>;
using QuantitaLeggi = std::function<Esito<std::int64_t>(std::int64_t sif, std::int64_t dispositivo)>;

// Takes the date at the start of the text through data_iso_prefisso_leggi; NULL gives none.
std::optional<Data> data_di(const std::optional<std::string>& t) {
  return t ? data_iso_prefisso_leggi(*t) : std::nullopt;
}

// The readers of one row of each table, from column `da` on; the same for one SIF and for all.
EsitoVuoto domanda_aggiungi(const Istruzione& st, int da, RegistroSif& r) {
  // Column offsets from `da` follow the column list of this table's entry in LETTURE.
  QRV_COLONNA(data, colonna_testo(st, da));
  QRV_COLONNA(tipo, colonna_testo(st, da + 1));
  QRV_COLONNA(esito, colonna_testo(st, da + 2));
  r.domande.push_back(DomandaRegistrata{data_di(data), tipo.value_or(""), esito.value_or("")});
  return {};
}
EsitoVuoto guasto_aggiungi(const Istruzione& st, int da, RegistroSif& r) {
  QRV_COLONNA(dispositivo, colonna_intero(st, da));
  QRV_COLONNA(tag, colonna_testo(st, da + 1));
  QRV_COLONNA(rilevato, colonna_testo(st, da + 2));
  QRV_COLONNA(modo, colonna_testo(st, da + 3));
  QRV_COLONNA(chiuso, colonna_testo(st, da + 4));
  r.guasti.push_back(
      GuastoRegistrato{dispositivo, tag.value_or(""), data_di(rilevato), modo.value_or(""), !chiuso || chiuso->empty()});
  return {};
}
EsitoVuoto bypass_aggiungi(const Istruzione& st, int da, RegistroSif& r) {
  QRV_COLONNA(inizio, colonna_testo(st, da));
  QRV_COLONNA(prevista, colonna_testo(st, da + 1));
  QRV_COLONNA(fine, colonna_testo(st, da + 2));
  r.bypass.push_back(BypassRegistrato{data_di(inizio), data_di(prevista), data_di(fine), !fine || fine->empty()});
  return {};
}
EsitoVuoto primo_altro_aggiungi(const Istruzione& st, int da, RegistroSif& r) {
  QRV_COLONNA(testo, colonna_testo(st, da));
  // Keeps the earliest readable date over all validation and proof test rows.
  if (auto d = data_di(testo); d && (!r.primo_altro || *d < *r.primo_altro)) r.primo_altro = d;
  return {};
}
EsitoVuoto srs_aggiungi(const Istruzione& st, int da, RegistroSif& r) {
  if (r.srs) return {};  // the first SRS row of the SIF
  QRV_COLONNA(domanda, colonna_reale(st, da));
  QRV_COLONNA(spurio, colonna_reale(st, da + 1));
  r.srs = true;
  r.domanda_srs = domanda;
  r.spurio_srs = spurio;
  return {};
}
EsitoVuoto dispositivo_metti(const Istruzione& st, int da, std::optional<DispositivoEsercizio>& d) {
  QRV_COLONNA(produttore, colonna_testo(st, da));
  QRV_COLONNA(modello, colonna_testo(st, da + 1));
  QRV_COLONNA(lambda, colonna_reale(st, da + 2));
  // Manufacturer and model are joined by a space and trimmed, so a missing model gives the
  // manufacturer alone and both missing give an empty name.
  d = DispositivoEsercizio{std::string(testo_trim(produttore.value_or("") + " " + modello.value_or(""))), lambda};
  return {};
}

// ---- the figures of one SIF from its RegistroSif ----

bool nel_periodo(const std::optional<Data>& d, const std::optional<Data>& dal, Data al) {
  // Both ends are inclusive; with no start, everything up to `al` is in; a record without a date
  // is never in the period.
  return d && (!dal || *d >= *dal) && *d <= al;
}

// Earliest date among completed validations and proof tests (when read), demands, failure
// detections and bypass starts; none when no record has a date.
std::optional<Data> primo_giorno(const RegistroSif& r) {
  std::optional<Data> primo = r.primo_altro;
  auto considera = [&](const std::optional<Data>& d) {
    if (d && (!primo || *d < *primo)) primo = d;
  };
  for (const auto& d : r.domande) considera(d.data);
  for (const auto& g : r.guasti) considera(g.rilevato);
  for (const auto& b : r.bypass) considera(b.inizio);
  return primo;
}

// Group key: groups without a device first, by trimmed tag, then devices by id.
using ChiaveGruppo = std::tuple<bool, std::int64_t, std::string>;

Esito<std::vector<GuastiDispositivo>> guasti_raggruppa(const RegistroSif& r, std::int64_t sif, const std::optional<Data>& dal,
                                                       Data al, std::optional<double> anni,
                                                       const DispositivoLeggi& dispositivo_leggi,
                                                       const QuantitaLeggi& quantita_leggi) {
  std::map<ChiaveGruppo, GuastiDispositivo> gruppi;
  for (const GuastoRegistrato& g : r.guasti) {
    // Failures detected outside the period, or with no detected date, join no group.
    if (!nel_periodo(g.rilevato, dal, al)) continue;
    ChiaveGruppo chiave = g.dispositivo ? ChiaveGruppo{true, *g.dispositivo, ""}
                                        : ChiaveGruppo{false, 0, std::string(testo_trim(g.tag))};
    auto [it, nuovo] = gruppi.try_emplace(std::move(chiave));
    GuastiDispositivo& gruppo = it->second;
    // A new group takes the untrimmed tag of its first failure; an empty one is filled later by
    // the next non-empty tag.
    if (nuovo) {
      gruppo.device_id = g.dispositivo;
      gruppo.tag = g.tag;
    }
    // Any mode other than the three named, including an empty one, counts as safe undetected.
    if (g.modo == "dangerous_detected") {
      ++gruppo.dangerous_detected;
    } else if (g.modo == "dangerous_undetected") {
      ++gruppo.dangerous_undetected;
    } else if (g.modo == "safe_detected") {
      ++gruppo.safe_detected;
    } else {
      ++gruppo.safe_undetected;
    }
    if (g.aperto) ++gruppo.aperti;
    if (gruppo.tag.empty()) gruppo.tag = g.tag;
  }
  std::vector<GuastiDispositivo> out;
  out.reserve(gruppi.size());
  for (auto& [chiave, gruppo] : gruppi) {
    // Groups without a device get no name, quantity or rates.
    if (gruppo.device_id) {
      auto d = dispositivo_leggi(*gruppo.device_id);
      if (!d) return fallisce(d.error());
      if (*d) {
        gruppo.dispositivo = (*d)->nome;
        gruppo.lambda_du_progetto = (*d)->lambda_du;
      }
      auto q = quantita_leggi(sif, *gruppo.device_id);
      if (!q) return fallisce(q.error());
      // A quantity below 2, including 0 when the device is not listed on the SIF, counts as 1, so
      // the rate never divides by zero units.
      gruppo.quantita = *q < 2 ? 1 : *q;
      if (anni) {
        // Observed λDU per 10^9 hours: 2 DU failures over 4 units and 2 years give 2e9 / (4 × 2 ×
        // 8766) ≈ 28519.
        gruppo.lambda_du_osservato = static_cast<double>(gruppo.dangerous_undetected) * 1e9 /
                                     (static_cast<double>(gruppo.quantita) * *anni * ORE_ANNO);
      }
      // Set only when both the design and the observed rate are known.
      gruppo.lambda_du_superato = gruppo.lambda_du_progetto && gruppo.lambda_du_osservato &&
                                  *gruppo.lambda_du_osservato > *gruppo.lambda_du_progetto;
    }
    out.push_back(std::move(gruppo));
  }
  return out;
}

// Today's date as a Data, the default end of the period and the reference for overdue bypasses.
Data oggi_data() {
  // data_oggi always writes a valid date.
  return *data_iso_prefisso_leggi(data_oggi());
}

// False when either value is missing.
bool soglia_superata(const std::optional<double>& valore, const std::optional<double>& soglia) {
  return valore && soglia && *valore > *soglia;
}

Esito<StatisticheEsercizio> statistiche_componi(const RigaJson& sif, const RegistroSif& r, std::optional<Data> dal, Data al,
                                                const DispositivoLeggi& dispositivo_leggi,
                                                const QuantitaLeggi& quantita_leggi) {
  StatisticheEsercizio s;
  // A SIF row without an id gives 0.
  s.sif_id = campo_intero_leggi(sif, "id").value_or(0);
  s.codice = campo_testo_leggi(sif, "sif_id");
  s.titolo = campo_testo_leggi(sif, "title");
  s.demand_mode = campo_testo_leggi(sif, "demand_mode");
  // Without a given start the period begins at the SIF's earliest dated record; with none, dal,
  // anni and every rate stay empty.
  if (!dal) dal = primo_giorno(r);
  if (dal) {
    const double giorni = static_cast<double>((al - *dal).count());
    // 730 days give 730 / 365.25 ≈ 1.999 years; a period of zero days leaves anni empty instead of
    // dividing by zero.
    if (giorni > 0) s.anni = giorni / GIORNI_ANNO;
    s.dal = data_iso_formatta(*dal);
  }
  s.al = data_iso_formatta(al);
  for (const DomandaRegistrata& d : r.domande) {
    if (!nel_periodo(d.data, dal, al)) continue;
    // A real demand whose outcome is anything but "success", including empty, counts as failed;
    // types not named here are not counted.
    if (d.tipo == "real_demand") {
      ++s.domande_reali;
      if (d.esito != "success") ++s.domande_fallite;
    } else if (d.tipo == "spurious_trip") {
      ++s.interventi_spuri;
    } else if (d.tipo == "manual_trip") {
      ++s.interventi_manuali;
    } else if (d.tipo == "test") {
      ++s.prove;
    }
  }
  s.domanda_srs = r.domanda_srs;
  s.spurio_srs = r.spurio_srs;
  // Active and overdue bypasses are counted against today, whatever the period.
  const Data adesso_giorno = oggi_data();
  for (const BypassRegistrato& b : r.bypass) {
    if (b.senza_fine) {
      ++s.bypass_attivi;
      // Overdue means the planned end lies strictly before today.
      if (b.prevista && *b.prevista < adesso_giorno) ++s.bypass_scaduti;
    }
    // A bypass counts for the period when it started by `al` and has no end, or there is no start,
    // or it ended on or after `dal`.
    if (b.inizio && *b.inizio <= al && (!b.fine || !dal || *b.fine >= *dal)) ++s.bypass;
  }
  auto guasti = guasti_raggruppa(r, s.sif_id, dal, al, s.anni, dispositivo_leggi, quantita_leggi);
  if (!guasti) return fallisce(guasti.error());
  s.guasti = std::move(*guasti);
  if (s.anni) {
    // Rates are events per year over the period.
    s.frequenza_domanda = static_cast<double>(s.domande_reali) / *s.anni;
    s.frequenza_spuria = static_cast<double>(s.interventi_spuri) / *s.anni;
  }
  s.domanda_superata = soglia_superata(s.frequenza_domanda, s.domanda_srs);
  s.spurio_superato = soglia_superata(s.frequenza_spuria, s.spurio_srs);
  // A SIF not in high demand mode with more than one real demand per year is flagged as beyond low
  // demand.
  s.oltre_bassa_domanda = s.demand_mode != "high" && soglia_superata(s.frequenza_domanda, 1.0);
  return s;
}

// ---- one SIF by its own queries ----

// The queries of a SIF's records: its columns, table, condition and order, and the reader of a row. One
// SIF's query adds "sif_id = ?1" to the condition; the query of all SIFs puts sif_id first among the
// columns instead. The first-day queries run only when the period has no first day.
struct LetturaRegistro {
  const char* colonne;
  const char* tabella;
  const char* condizione;  // empty: none
  const char* ordine;      // empty: none
  // Reads one result row into the register, starting at column `da`.
  EsitoVuoto (*aggiungi)(const Istruzione& st, int da, RegistroSif& r);
  // True for the queries needed only to find the first day of the period.
  bool primo_giorno = false;
};

// Each column list must match the order its reader takes from `da` on; failures are ordered by id,
// so a group takes the tag of its lowest id first.
const LetturaRegistro LETTURE[] = {
    {"event_date, event_type, outcome", "sif_demand", "", "", domanda_aggiungi},
    {"device_id, tag_number, detected_date, failure_mode, closed_date", "sif_failure", "", "id", guasto_aggiungi},
    {"start_date, planned_end_date, end_date", "sif_bypass", "", "", bypass_aggiungi},
    {"demand_rate, max_spurious_trip_rate", "srs", "", "", srs_aggiungi},
    {"validation_date", "sil_validation", "status = 'completed'", "", primo_altro_aggiungi, true},
    {"test_date", "proof_test", "", "", primo_altro_aggiungi, true},
};

std::string lettura_sql(const LetturaRegistro& l, bool una_sif) {
  // For sif_demand and one SIF this gives "SELECT event_date, event_type, outcome FROM sif_demand
  // WHERE sif_id = ?1"; for all SIFs sif_id leads the columns and there is no WHERE.
  std::string sql = std::string("SELECT ") + (una_sif ? "" : "sif_id, ") + l.colonne + " FROM " + l.tabella;
  std::string condizione = una_sif ? "sif_id = ?1" : "";
  // Joined with AND, so sil_validation for one SIF gives "WHERE sif_id = ?1 AND status =
  // 'completed'".
  if (*l.condizione) condizione += (condizione.empty() ? "" : " AND ") + std::string(l.condizione);
  if (!condizione.empty()) sql += " WHERE " + condizione;
  if (*l.ordine) sql += std::string(" ORDER BY ") + l.ordine;
  return sql;
}

Esito<RegistroSif> registro_sif_leggi(Connessione& c, std::int64_t sif, bool primo_altro) {
  RegistroSif r;
  for (const LetturaRegistro& l : LETTURE) {
    // First-day queries are skipped when the caller gave a start.
    if (l.primo_giorno && !primo_altro) continue;
    // The reader starts at column 0, since a single SIF's query has no sif_id column.
    auto p = righe_interroga(c, lettura_sql(l, true), {sif}, [&](const Istruzione& st) { return l.aggiungi(st, 0, r); });
    if (!p) return fallisce(p.error());
  }
  return r;
}

DispositivoLeggi dispositivo_per_query(Connessione& c) {
  // Captures the connection by reference, so the function must not be called after it is closed; a
  // missing device gives none.
  return [&c](std::int64_t id) -> Esito<std::optional<DispositivoEsercizio>> {
    std::optional<DispositivoEsercizio> d;
    auto p = righe_interroga(c, "SELECT manufacturer, model, lambda_du FROM device WHERE id = ?1", {id},
                       [&](const Istruzione& st) { return dispositivo_metti(st, 0, d); });
    if (!p) return fallisce(p.error());
    return d;
  };
}

QuantitaLeggi quantita_per_query(Connessione& c) {
  return [&c](std::int64_t sif, std::int64_t dispositivo) -> Esito<std::int64_t> {
    // SUM over no rows is NULL, and COALESCE turns it into 0.
    return c.intero("SELECT COALESCE(SUM(quantity), 0) FROM sif_device WHERE sif_id = ?1 AND device_id = ?2",
                    {sif, dispositivo});
  };
}

// ---- every SIF, one read per table ----

struct ProgettoEsercizio {
  // Registers by SIF id, created on a SIF's first row in any table.
  std::unordered_map<std::int64_t, RegistroSif> registri;
  // Every device by id, present or not in any SIF.
  std::unordered_map<std::int64_t, std::optional<DispositivoEsercizio>> dispositivi;
  // Summed quantity per (SIF id, device id) pair.
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> quantita;
};

Esito<ProgettoEsercizio> progetto_leggi(Connessione& c, bool primo_altro) {
  ProgettoEsercizio p;
  for (const LetturaRegistro& l : LETTURE) {
    if (l.primo_giorno && !primo_altro) continue;
    auto r = righe_interroga(c, lettura_sql(l, false), {}, [&](const Istruzione& st) -> EsitoVuoto {
      QRV_COLONNA(sif, colonna_intero(st, 0));
      // Rows whose sif_id is NULL belong to no SIF and are skipped.
      if (!sif) return {};
      return l.aggiungi(st, 1, p.registri[*sif]);
    });
    if (!r) return fallisce(r.error());
  }
  auto dispositivi = righe_interroga(c, "SELECT id, manufacturer, model, lambda_du FROM device", {},
                               [&](const Istruzione& st) { return dispositivo_metti(st, 1, p.dispositivi[st.intero(0)]); });
  if (!dispositivi) return fallisce(dispositivi.error());
  auto quantita = righe_interroga(
      c, "SELECT sif_id, device_id, COALESCE(SUM(quantity), 0) FROM sif_device GROUP BY sif_id, device_id", {},
      [&](const Istruzione& st) -> EsitoVuoto {
        QRV_COLONNA(totale, colonna_intero(st, 2));
        // A NULL total counts as 0.
        p.quantita[{st.intero(0), st.intero(1)}] = totale.value_or(0);
        return {};
      });
  if (!quantita) return fallisce(quantita.error());
  return p;
}

}  // namespace

Esito<StatisticheEsercizio> esercizio_sif_calcola(Connessione& c, const RigaJson& sif, std::optional<Data> dal, Data al) {
  // The first-day queries run only when no start was given; a SIF row without an id reads the
  // records of id 0.
  auto r = registro_sif_leggi(c, campo_intero_leggi(sif, "id").value_or(0), !dal);
  if (!r) return fallisce(r.error());
  return statistiche_componi(sif, *r, dal, al, dispositivo_per_query(c), quantita_per_query(c));
}

Esito<std::vector<StatisticheEsercizio>> esercizio_statistiche_calcola(Connessione& c, const FiltroEsercizio& filtro) {
  std::optional<Data> dal;
  // A missing or blank start means no bound; a bad one fails under the field name "dal".
  if (auto t = filtro.dal; t && !testo_trim(*t).empty()) {
    auto d = data_campo_interpreta("dal", *t);
    if (!d) return fallisce(d.error());
    dal = *d;
  }
  // The end defaults to today when missing or blank.
  Data al = oggi_data();
  if (auto t = filtro.al; t && !testo_trim(*t).empty()) {
    auto d = data_campo_interpreta("al", *t);
    if (!d) return fallisce(d.error());
    al = *d;
  }
  // An end before the start is refused; equal dates are accepted.
  if (dal && al < *dal) {
    return fallisce(errore_crea("validation.date_order").con("field", "al").con("after", "dal"));
  }
  std::vector<StatisticheEsercizio> out;
  // One SIF goes through its own queries; a SIF that cannot be loaded fails the whole call.
  if (filtro.sif_id) {
    auto sif = entita_carica(c, "sif", *filtro.sif_id);
    if (!sif) return fallisce(sif.error());
    auto s = esercizio_sif_calcola(c, *sif, dal, al);
    if (!s) return fallisce(s.error());
    out.push_back(std::move(*s));
    return out;
  }
  auto sif = entita_elenca(c, "sif");
  if (!sif) return fallisce(sif.error());
  // With no SIFs no table is read.
  if (sif->empty()) return out;
  auto progetto = progetto_leggi(c, !dal);
  if (!progetto) return fallisce(progetto.error());
  // Lookups in the maps read once, giving what the per-query readers give: none for an unknown
  // device, 0 for an unlisted pair, which then counts as 1.
  const DispositivoLeggi dispositivo = [&](std::int64_t id) -> Esito<std::optional<DispositivoEsercizio>> {
    auto it = progetto->dispositivi.find(id);
    return it == progetto->dispositivi.end() ? std::optional<DispositivoEsercizio>{} : it->second;
  };
  const QuantitaLeggi quantita = [&](std::int64_t s, std::int64_t d) -> Esito<std::int64_t> {
    auto it = progetto->quantita.find({s, d});
    return it == progetto->quantita.end() ? 0 : it->second;
  };
  // A SIF with no records gets an empty register, so it still gives a row of zero counts.
  const RegistroSif vuoto;
  out.reserve(sif->size());
  for (const RigaJson& riga : *sif) {
    auto it = progetto->registri.find(campo_intero_leggi(riga, "id").value_or(0));
    auto s = statistiche_componi(riga, it == progetto->registri.end() ? vuoto : it->second, dal, al, dispositivo,
                                 quantita);
    if (!s) return fallisce(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace qrv::db
