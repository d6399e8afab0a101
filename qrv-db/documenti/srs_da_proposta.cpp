// SRS records made from the proposal of their SIF: creation with the user's own values laid over the
// proposal, the list of empty fields the proposal could fill, and the filling of the chosen ones.
#include <algorithm>

#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti/proposta_srs.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/registro.h"

namespace qrv::db {

Esito<RigaJson> srs_crea_da_sif_e_leggi(Connessione& c, const Attore& attore, std::int64_t sif_id,
                                        const RigaJson& dati, std::string_view lingua) {
  // The role is checked first. The existing-SRS query that follows runs before the transaction
  // opens.
  if (auto r = permesso_verifica(c, attore.id, RUOLI_SRS); !r) return fallisce(r.error());
  auto st = c.prepara("SELECT id FROM srs WHERE sif_id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({sif_id}); !r) return fallisce(r.error());
  auto esiste = st->passo();
  if (!esiste) return fallisce(esiste.error());
  // The error names the id of the SRS already linked to this SIF.
  if (*esiste) return fallisce(errore_crea("srs.already_exists").con("id", st->intero(0)));
  *st = Istruzione();
  auto riga = srs_proposta_da_sif(c, sif_id, lingua);
  if (!riga) return riga;
  // Only columns of the srs table are kept from the user's values.
  auto campi = campi_tabella_filtra("srs", dati, {"sif_id", "status"});
  if (!campi) return campi;
  // The user's blank values leave the proposal's in place.
  for (const auto& [chiave, valore] : campi->items()) {
    // Numbers are never blank, so a user 0 replaces the proposal's value, while a user "  " keeps
    // it.
    if (!valore_vuoto(&valore)) (*riga)[chiave] = valore;
  }
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto id = entita_inserisci(c, attore, "srs", std::move(*riga));
    if (!id) return fallisce(id.error());
    // Read before COMMIT, so that a failed reply always means nothing was kept.
    return entita_carica(c, "srs", *id);
  });
}

Esito<std::int64_t> srs_crea_da_sif_esegui(Connessione& c, const Attore& attore, std::int64_t sif_id,
                                           const RigaJson& dati, std::string_view lingua) {
  auto riga = srs_crea_da_sif_e_leggi(c, attore, sif_id, dati, lingua);
  if (!riga) return fallisce(riga.error());
  // The id comes from the row read back, so it is returned only when that read succeeded.
  return (*riga)["id"].get<std::int64_t>();
}

Esito<std::vector<CampoSrs>> srs_campi_mancanti(Connessione& c, std::int64_t id, std::string_view lingua) {
  auto riga = entita_carica(c, "srs", id);
  if (!riga) return fallisce(riga.error());
  auto sif = riga->find("sif_id");
  // A sif_id not stored as an integer becomes 0, and the proposal is then asked for SIF 0.
  const std::int64_t sif_id = sif != riga->end() && sif->is_number_integer() ? sif->get<std::int64_t>() : 0;
  auto proposta = srs_proposta_da_sif(c, sif_id, lingua);
  if (!proposta) return fallisce(proposta.error());
  auto descrittore = entita_descrittore_trova("srs");
  if (!descrittore) return fallisce(descrittore.error());
  // Columns the srs descriptor protects are never offered, even when empty.
  const auto& protetti = (*descrittore)->campi_protetti;
  std::vector<CampoSrs> out;
  // A RigaJson walks its keys in ascending byte order already.
  for (const auto& [campo, proposto] : proposta->items()) {
    if (campo == "id" || campo == "sif_id" || colonna_contabile(campo)) continue;
    if (std::find(protetti.begin(), protetti.end(), campo) != protetti.end()) continue;
    auto memorizzato = riga->find(campo);
    // A column already filled in the stored row is skipped; a stored 0 counts as filled.
    if (!valore_vuoto(memorizzato == riga->end() ? nullptr : &*memorizzato)) continue;
    // A column is only offered when the proposal has a non-blank value to give it.
    if (valore_vuoto(&proposto)) continue;
    out.push_back({campo, proposto});
  }
  return out;
}

Esito<RigaJson> srs_completa_esegui(Connessione& c, const Attore& attore, std::int64_t id, std::string_view lingua,
                                    const std::vector<std::string>& campi) {
  // The role and editability are checked here and again inside srs_aggiorna_esegui, which opens
  // its own transaction.
  if (auto r = permesso_verifica(c, attore.id, RUOLI_SRS); !r) return fallisce(r.error());
  auto riga = entita_carica(c, "srs", id);
  if (!riga) return riga;
  if (auto r = srs_modificabile_verifica(*riga); !r) return fallisce(r.error());
  auto mancanti = srs_campi_mancanti(c, id, lingua);
  if (!mancanti) return fallisce(mancanti.error());
  RigaJson scelti = RigaJson::object();
  for (auto& m : *mancanti) {
    // Requested names that are not among the missing columns are ignored, so asking for an already
    // filled column changes nothing.
    if (std::find(campi.begin(), campi.end(), m.campo) != campi.end()) scelti[m.campo] = std::move(m.valore);
  }
  if (scelti.empty()) return riga;
  // Filling goes through the normal update, so a key column such as sil_requirement raises the
  // revision and writes a history row. A chosen column that the update filters out is dropped
  // there.
  return srs_aggiorna_esegui(c, attore, id, scelti);
}

}  // namespace qrv::db
