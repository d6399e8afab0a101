// Bypass and failure closing.
#include "qrv-db/registri/chiusure.h"

#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::db {

namespace {

// Only users holding one of these roles may close a bypass or a failure; permesso_verifica checks
// this before any date is parsed or any row is read.
const std::vector<std::string_view> RUOLI_REGISTRO_ESERCIZIO = {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER};

// Days from the planned end to the end date, 0 when not positive; a planned end that gives no date (which
// the rules should never let through) counts as none, so nothing after the write can fail.
std::int64_t giorni_ritardo(const RigaJson& riga, Data fine) {
  // Both a failed read and a missing planned end give 0 here.
  auto prevista = campo_data_leggi(riga, "planned_end_date");
  if (!prevista || !*prevista) return 0;
  // A planned end ten days before the end date gives 10; an end date before the planned end gives
  // a negative count, which is returned as 0.
  const auto giorni = (fine - **prevista).count();
  return giorni > 0 ? giorni : 0;
}

}  // namespace

Esito<ChiusuraBypass> bypass_chiudi_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                           std::string_view data) {
  // Role and date checks come before the transaction, so a refused request reads and writes
  // nothing.
  if (auto r = permesso_verifica(c, attore.id, RUOLI_REGISTRO_ESERCIZIO); !r) return fallisce(r.error());
  if (testo_trim(data).empty()) return fallisce(errore_crea("bypass.end_date_required"));
  // A date that does not parse fails under the field name "end_date".
  auto fine = data_campo_interpreta("end_date", data);
  if (!fine) return fallisce(fine.error());
  // Load, status check, write and reload run inside one in_transazione call, so the check and the
  // write act on the same row.
  return in_transazione(c, [&]() -> Esito<ChiusuraBypass> {
    auto riga = entita_carica(c, "sif_bypass", id);
    if (!riga) return fallisce(riga.error());
    // A bypass whose status is already "closed" is refused rather than given a new end date.
    if (campo_testo_leggi(*riga, "status") == "closed") return fallisce(errore_crea("bypass.already_closed"));
    // The rules derive the status from the end date.
    if (auto r = entita_modifica(c, attore, "sif_bypass", id, RigaJson{{"end_date", data_iso_formatta(*fine)}}); !r) {
      return fallisce(r.error());
    }
    // Reloaded because the rules set the status from the end date, so the result holds the stored
    // row rather than the values sent.
    auto dopo = entita_carica(c, "sif_bypass", id);
    if (!dopo) return fallisce(dopo.error());
    // The delay is measured from the reloaded row's planned end to the requested end date.
    const std::int64_t ritardo = giorni_ritardo(*dopo, *fine);
    return ChiusuraBypass{std::move(*dopo), ritardo > 0, ritardo};
  });
}

Esito<RigaJson> guasto_chiudi_esegui(Connessione& c, const Attore& attore, std::int64_t id, std::string_view data) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_REGISTRO_ESERCIZIO); !r) return fallisce(r.error());
  if (testo_trim(data).empty()) return fallisce(errore_crea("failure.closed_date_required"));
  auto chiusura = data_campo_interpreta("closed_date", data);
  if (!chiusura) return fallisce(chiusura.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto riga = entita_carica(c, "sif_failure", id);
    // A failed load is already of the result type, so it is returned as it is.
    if (!riga) return riga;
    // A failure counts as closed when its closed_date is non-empty, so closing it twice is
    // refused.
    if (!campo_testo_leggi(*riga, "closed_date").empty()) return fallisce(errore_crea("failure.already_closed"));
    if (auto r = entita_modifica(c, attore, "sif_failure", id,
                                 RigaJson{{"closed_date", data_iso_formatta(*chiusura)}});
        !r) {
      return fallisce(r.error());
    }
    // Returns the row as stored after the rules have run on the new closed_date.
    return entita_carica(c, "sif_failure", id);
  });
}

}  // namespace qrv::db
