// Operational statistics of each SIF: demands and trips over a period against the SRS's rates, the low
// demand assumption, bypasses that overlap the period or are still open, and the detected failures per
// device with the observed λDU against the design λDU. Read-only; the command, the report section and
// the workbook export all call esercizio_statistiche_calcola.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::db {

struct FiltroEsercizio {
  std::optional<std::int64_t> sif_id;  // none: every SIF
  std::optional<std::string> dal, al;  // first and last day; blank counts as absent
};

// The failures of one device (or of one tag, without a device) detected in the period.
struct GuastiDispositivo {
  std::optional<std::int64_t> device_id;
  std::string dispositivo;  // manufacturer and model
  std::string tag;
  std::int64_t quantita = 1;
  std::int64_t dangerous_detected = 0, dangerous_undetected = 0, safe_detected = 0, safe_undetected = 0;
  std::int64_t aperti = 0;
  std::optional<double> lambda_du_progetto, lambda_du_osservato;  // FIT
  bool lambda_du_superato = false;
};

struct StatisticheEsercizio {
  std::int64_t sif_id = 0;
  std::string codice, titolo, demand_mode;
  std::optional<std::string> dal;
  std::string al;
  std::optional<double> anni;
  std::int64_t domande_reali = 0, domande_fallite = 0, interventi_spuri = 0, interventi_manuali = 0, prove = 0;
  std::optional<double> frequenza_domanda, frequenza_spuria, domanda_srs, spurio_srs;
  bool domanda_superata = false, spurio_superato = false, oltre_bassa_domanda = false;
  std::int64_t bypass = 0, bypass_attivi = 0, bypass_scaduti = 0;
  std::vector<GuastiDispositivo> guasti;
};

// One entry per SIF of the filter, in the register's order. Without a SIF each table is read once for
// all SIFs rather than once per SIF; the figures are the same.
Esito<std::vector<StatisticheEsercizio>> esercizio_statistiche_calcola(Connessione& c, const FiltroEsercizio& filtro);
// One SIF's statistics; without a first day the SIF's earliest dated record starts the period.
Esito<StatisticheEsercizio> esercizio_sif_calcola(Connessione& c, const RigaJson& sif, std::optional<Data> dal, Data al);

}  // namespace qrv::db
