// SIF copy.
#include "qrv-db/sif/copia.h"

#include "qrv-db/entita/entita.h"
#include "qrv-db/sif/codici.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

Esito<std::int64_t> sif_duplica(Connessione& c, const Attore& attore, std::int64_t sif_id) {
  // Roles are checked before the transaction opens, so a refused actor reaches no read or write.
  if (auto r = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}); !r) {
    return fallisce(r.error());
  }
  return in_transazione(c, [&]() -> Esito<std::int64_t> {
    auto sorgente = entita_carica(c, "sif", sif_id);
    if (!sorgente) return fallisce(sorgente.error());
    // A source code that matches no numbering pattern gives an empty prefix, so the copy goes into
    // the plain "SIFnnn" family.
    auto codice = sif_codice_prossimo(c, sif_codice_prefisso(riga_testo(*sorgente, "sif_id")));
    if (!codice) return fallisce(codice.error());

    // The copy goes back to design and loses its matrix link and the computed result columns
    // listed below. Every other column of the source row is carried over.
    RigaJson copia = riga_copia_senza_identita(*sorgente);
    copia["sif_id"] = *codice;
    copia["ce_matrix_id"] = nullptr;
    copia["status"] = "design";
    for (auto colonna : {"sil_achieved", "pfd_total", "pfh_total", "rrf_achieved", "spurious_trip_rate"}) {
      copia[colonna] = nullptr;
    }
    auto nuova = entita_inserisci(c, attore, "sif", std::move(copia));
    if (!nuova) return fallisce(nuova.error());

    // Devices are copied in id order, each one pointed at the new SIF. The first failed insert
    // returns its error out of the transaction body.
    auto dispositivi = elenco_interi_leggi(c, "SELECT id FROM sif_device WHERE sif_id = ?1 ORDER BY id", sif_id);
    if (!dispositivi) return fallisce(dispositivi.error());
    for (std::int64_t id : *dispositivi) {
      auto riga = entita_carica(c, "sif_device", id);
      if (!riga) return fallisce(riga.error());
      RigaJson copia_dispositivo = riga_copia_senza_identita(*riga);
      copia_dispositivo["sif_id"] = *nuova;
      if (auto r = entita_inserisci(c, attore, "sif_device", std::move(copia_dispositivo)); !r) {
        return fallisce(r.error());
      }
    }
    return *nuova;
  });
}

}  // namespace qrv::db
