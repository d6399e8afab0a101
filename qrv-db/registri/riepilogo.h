// The register summary of the dashboard, and the three reads it is made of that the report sections share:
// cybersecurity findings, SIFs in validation or operation without a released application program, and
// overdue audits. Independence findings come from indipendenza.h. Read-only; today is data_oggi, taken
// once per operation and compared with stored dates as text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/registri/indipendenza.h"

namespace qrv::db {

struct ZonaCyber {
  std::int64_t id = 0;
  std::string codice, nome, tipo;
  std::int64_t sl_target = 0;
  std::optional<std::int64_t> sl_raggiunto;
};

struct RischioCyber {
  std::int64_t id = 0;
  std::string numero, minaccia, stato, livello, livello_residuo;
  std::optional<std::string> review_date;
};

struct RiepilogoCyber {
  std::int64_t zone = 0, condotti = 0, rischi = 0, rischi_aperti = 0;
  std::map<std::string, std::int64_t> per_livello, per_livello_residuo;  // risks not closed, by stored level
  std::vector<ZonaCyber> zone_sl;                  // zones holding the SIS below their target level
  std::vector<RischioCyber> residuo_alto;          // open, effective level high or very high
  std::vector<RischioCyber> senza_contromisure;    // open, no countermeasures
  std::vector<RischioCyber> senza_riesame;         // not closed, never reviewed
  std::vector<RischioCyber> riesame_scaduto;       // not closed, review date before today
};

struct SifSenzaProgramma {
  std::int64_t sif_id = 0;
  std::string codice, titolo, stato;
};

struct AuditSegnalato {
  std::int64_t id = 0;
  std::string numero, titolo, stato;
  std::string data;    // the overdue date, cut to its date part
  std::string motivo;  // "planned_overdue" or "follow_up_overdue"
};

struct RiepilogoRegistri {
  RiepilogoCyber cyber;
  std::vector<SifSenzaProgramma> sif_senza_programma;
  std::vector<IndipendenzaFsa> indipendenza;
  std::vector<AuditSegnalato> audit;
};

Esito<RiepilogoCyber> cyber_riepilogo(Connessione& c);
Esito<std::vector<SifSenzaProgramma>> sif_senza_programma_elenco(Connessione& c);
Esito<std::vector<AuditSegnalato>> audit_scadenze_elenco(Connessione& c);
// The four reads in order; the first failure is the result.
Esito<RiepilogoRegistri> registri_riepilogo(Connessione& c);

}  // namespace qrv::db
