// SRS records: the SIFs without an SRS, the editability check, the comparison of the revision key columns
// and the update that raises the revision when one of them changes.
#include <array>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"
#include "qrv-db/entita/entita.h"

namespace qrv::db {

namespace {

// The requirements whose change makes a new revision, in the order the history row names them.
constexpr std::array<std::string_view, 5> COLONNE_CHIAVE_SRS = {
    "safety_function_description", "functional_requirement", "sil_requirement", "pfd_target",
    "response_time_requirement"};

const RigaJson* srs_valore_trova(const RigaJson& riga, std::string_view chiave) {
  if (!riga.is_object()) return nullptr;
  auto it = riga.find(chiave);
  return it == riga.end() ? nullptr : &*it;
}

// A number for booleans, numbers and texts that read as one once every comma is a point.
std::optional<double> srs_valore_reale(const RigaJson* v) {
  if (!v) return std::nullopt;
  return valore_json_numero(*v);
}

}  // namespace

Esito<std::vector<RigaJson>> srs_sif_disponibili_leggi(Connessione& c) {
  return tabella_righe_leggi(c,
                             "SELECT id, sif_id, title, sil_target, demand_mode FROM sif\n"
                             "WHERE id NOT IN (SELECT sif_id FROM srs) ORDER BY sif_id, id");
}

EsitoVuoto srs_modificabile_verifica(const RigaJson& riga) {
  const std::string stato = campo_testo_copia(riga, "status");
  if (stato == "draft" || stato == "review") return {};
  return fallisce(errore_crea("srs.not_editable").con("status", stato));
}

std::string valore_testo_confronto(const RigaJson* valore) {
  if (!valore || valore->is_null()) return {};
  if (valore->is_string()) return std::string(testo_trim(valore->get_ref<const std::string&>()));
  return json_scrivi(*valore);
}

std::vector<std::string> srs_campi_chiave_modificati(const RigaJson& campi, const RigaJson& memorizzata) {
  std::vector<std::string> out;
  for (auto colonna : COLONNE_CHIAVE_SRS) {
    const RigaJson* nuovo = srs_valore_trova(campi, colonna);
    if (!nuovo) continue;
    const RigaJson* vecchio = srs_valore_trova(memorizzata, colonna);
    auto n = srs_valore_reale(nuovo);
    auto v = srs_valore_reale(vecchio);
    bool cambiato = false;
    // Only when one side is a real number: two texts compare as texts, so "1.0" against "1" is a change.
    if (n && v && (nuovo->is_number() || (vecchio && vecchio->is_number()))) {
      cambiato = *n != *v;
    } else {
      cambiato = valore_testo_confronto(nuovo) != valore_testo_confronto(vecchio);
    }
    if (cambiato) out.emplace_back(colonna);
  }
  return out;
}

Esito<RigaJson> srs_aggiorna_esegui(Connessione& c, const Attore& attore, std::int64_t id, const RigaJson& dati) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_SRS); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto riga = entita_carica(c, "srs", id);
    if (!riga) return riga;
    if (auto r = srs_modificabile_verifica(*riga); !r) return fallisce(r.error());
    auto campi = campi_tabella_filtra(
        "srs", dati, {"sif_id", "status", "review_comments", "approval_comments", "implementation_notes"});
    if (!campi) return campi;
    const auto chiave = srs_campi_chiave_modificati(*campi, *riga);
    if (!chiave.empty()) {
      const std::string base = campo_testo_copia(campi->contains("revision") ? *campi : *riga, "revision");
      const std::string prossima = revisione_successiva(base);
      (*campi)["revision"] = prossima;
      std::string descrizione = "Updated: ";
      for (std::size_t i = 0; i < chiave.size(); ++i) descrizione += (i ? ", " : "") + chiave[i];
      RigaJson revisione = RigaJson::object();
      revisione["srs_id"] = id;
      revisione["revision_number"] = prossima;
      revisione["revision_date"] = adesso_rfc3339();
      revisione["revised_by"] = attore.id;
      revisione["revision_description"] = descrizione;
      if (auto r = entita_inserisci(c, attore, "srs_revision", std::move(revisione)); !r) return fallisce(r.error());
    }
    if (!campi->empty()) {
      if (auto r = entita_modifica(c, attore, "srs", id, std::move(*campi)); !r) return fallisce(r.error());
    }
    // Read before COMMIT, so that a failed reply always means nothing was kept.
    return entita_carica(c, "srs", id);
  });
}

}  // namespace qrv::db
