// The LOPA scenarios in which a SIF acts or which concern its matrix's hazard, and the text that lists the
// SIF's procedures or its drawings and related documents, for the SRS proposal.
#include <algorithm>
#include <limits>

#include "qrv-base/testo.h"
#include "qrv-db/documenti/proposta_srs_dati.h"
#include "qrv-db/documenti/testi_proposta.h"
#include "qrv-db/registri/colonne.h"

namespace qrv::db {

namespace {

constexpr struct {
  Etichetta procedure{"Procedures", "Procedure"};
  Etichetta disegni{"Drawings", "Disegni"};
  Etichetta documenti{"Documents linked to the SIF", "Documenti collegati alla SIF"};
} ETICHETTE_DOCUMENTI;

// The document types listed among the drawings and related documents; procedures are listed apart.
constexpr std::string_view TIPI_DISEGNO[] = {"p_id",      "manual",      "drawing",     "io_list",
                                             "datasheet", "calculation", "certificate", "specification"};

std::string testo_pulito(const Istruzione& st, int i) { return std::string(testo_trim(st.testo(i))); }

}  // namespace

Esito<std::vector<ScenarioLopaSrs>> scenari_lopa_srs_leggi(Connessione& c, std::int64_t sif_id,
                                                           std::optional<std::int64_t> hazard_id) {
  ValoreSql hazard = nullptr;
  if (hazard_id) hazard = *hazard_id;
  std::vector<ScenarioLopaSrs> out;
  auto r = righe_interroga(
      c,
      "SELECT s.scenario_id, s.title, s.initiating_cause, s.initiating_event_frequency, s.consequence_description,\n"
      "       EXISTS (SELECT 1 FROM lopa_layer l WHERE l.scenario_id = s.id AND l.layer_type = 'sis' AND "
      "l.linked_sif_id = ?1)\n"
      "  FROM lopa_scenario s\n"
      " WHERE s.id IN (SELECT scenario_id FROM lopa_layer WHERE layer_type = 'sis' AND linked_sif_id = ?1)\n"
      "    OR (?2 IS NOT NULL AND s.hazard_id = ?2)\n"
      " ORDER BY s.scenario_id, s.id",
      {sif_id, hazard}, [&](const Istruzione& st) {
        ScenarioLopaSrs s;
        s.codice = testo_pulito(st, 0);
        s.titolo = testo_pulito(st, 1);
        s.causa = testo_pulito(st, 2);
        // The column's check lets a text through; it is no frequency, and reading it as 0 would understate
        // the demand, so it stays not finite and the demand rate is left out.
        const int tipo = st.tipo(3);
        s.frequenza =
            tipo == SQLITE_INTEGER || tipo == SQLITE_FLOAT ? st.reale(3) : std::numeric_limits<double>::quiet_NaN();
        s.conseguenza = testo_pulito(st, 4);
        s.strato_sif = st.intero(5) != 0;
        out.push_back(std::move(s));
        return EsitoVuoto{};
      });
  if (!r) return fallisce(r.error());
  return out;
}

std::string documenti_collegati_testo(const std::optional<RigaJson>& matrice,
                                      const std::vector<DocumentoCollegatoSrs>& documenti, bool it, bool procedure) {
  std::vector<std::string> righe;
  const Etichetta& etichetta = procedure ? ETICHETTE_DOCUMENTI.procedure : ETICHETTE_DOCUMENTI.disegni;
  if (matrice) {
    const std::string testo = campo_testo_esatto(*matrice, procedure ? "related_procedures" : "related_drawings");
    if (!testo_vuoto(testo)) {
      testo_aggiungi_unico(righe, std::string(etichetta.in(it)) + ": " + std::string(testo_trim(testo)));
    }
  }
  std::vector<std::string> voci;
  for (const auto& d : documenti) {
    const bool tenuto =
        procedure ? d.tipo == "procedure"
                  : std::find(std::begin(TIPI_DISEGNO), std::end(TIPI_DISEGNO), d.tipo) != std::end(TIPI_DISEGNO);
    if (tenuto) voci.push_back(numero_titolo_unisci(d.numero, d.titolo, TRATTINO_SRS));
  }
  if (!voci.empty()) {
    testo_aggiungi_unico(righe, std::string(ETICHETTE_DOCUMENTI.documenti.in(it)) + ":");
    for (const auto& v : voci) testo_aggiungi_unico(righe, "- " + v);
  }
  return testi_unisci(righe, "\n");
}

}  // namespace qrv::db
