// Rules of hazards, HAZOP, LOPA and cause and effect tables.
#include <cmath>

#include "qrv-base/testo.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/regole/codici.h"
#include "qrv-db/regole/insiemi.h"
#include "qrv-db/regole/ricerche.h"

namespace qrv::db::regole {

// Upper-cases hazard_id, checks its format, writes it back and only then checks uniqueness, so the
// uniqueness check sees the stored form. Missing severity or likelihood read as 0. If the project
// matrix has a cell, its risk_level and sil_target overwrite the row's values. Without a cell, a
// non-null risk_level already in the row is kept as it is. Otherwise the rule fails with both
// numbers as params, e.g. severity 4 and likelihood 2 with no matrix row and no risk_level give
// risk_matrix_cell_missing {severity: 4, likelihood: 2}.
EsitoVuoto hazard(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"hazard_id", "title", "severity", "likelihood"}); !r) return r;
  const std::string codice = testo_maiuscolo(campo_testo_leggi(riga, "hazard_id"));
  if (!testo_regex_verifica(codice_hazard_regex(), codice)) {
    return fallisce(errore_crea("validation.hazard_id_format").con("value", codice));
  }
  riga["hazard_id"] = codice;
  if (auto r = codice_univoco_verifica(c, "hazard", "hazard_id", riga, std::nullopt, precedente); !r) return r;
  const std::int64_t s = campo_intero_leggi(riga, "severity").value_or(0);
  const std::int64_t l = campo_intero_leggi(riga, "likelihood").value_or(0);
  auto cella = rischio_da_matrice(c, s, l);
  if (!cella) return fallisce(cella.error());
  // The outer result is the query; the inner optional is set only when a row for this severity and
  // likelihood exists.
  if (*cella) {
    riga["risk_level"] = (*cella)->livello;
    riga["sil_target"] = (*cella)->sil_target;
    return {};
  }
  auto livello = riga.find("risk_level");
  if (livello != riga.end() && !livello->is_null()) return {};
  return fallisce(errore_parametro_intero_aggiungi(
      errore_parametro_intero_aggiungi(errore_crea("validation.risk_matrix_cell_missing"), "severity", s),
      "likelihood", l));
}

EsitoVuoto hazop_study(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"study_id", "title"}); !r) return r;
  return codice_univoco_verifica(c, "hazop_study", "study_id", riga, std::nullopt, precedente);
}

EsitoVuoto hazop_node(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"node_number", "name"}); !r) return r;
  // Passes "study_id" where the hazard and study rules pass no field, so node numbers are checked
  // together with the study column.
  return codice_univoco_verifica(c, "hazop_node", "node_number", riga, "study_id", precedente);
}

EsitoVuoto hazop_entry(Connessione& c, const RigaJson*, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"parameter", "guide_word"}); !r) return r;
  // A deviation the user wrote is kept; only an empty one is composed, e.g. guide_word "more" with
  // parameter "flow" gives "More Flow".
  if (campo_testo_leggi(riga, "deviation").empty()) {
    riga["deviation"] =
        hazop_deviazione_componi(campo_testo_leggi(riga, "guide_word"), campo_testo_leggi(riga, "parameter"));
  }
  auto s = campo_intero_leggi(riga, "severity");
  auto l = campo_intero_leggi(riga, "likelihood");
  // With both values present, a missing matrix cell leaves risk_level and sil_target as they were
  // and still passes, unlike hazard, which fails.
  if (s && l) {
    auto cella = rischio_da_matrice(c, *s, *l);
    if (!cella) return fallisce(cella.error());
    if (*cella) {
      riga["risk_level"] = (*cella)->livello;
      riga["sil_target"] = (*cella)->sil_target;
    }
    return {};
  }
  // If either value is absent, the derived fields are cleared: risk_level to empty text,
  // sil_target to null.
  riga["risk_level"] = "";
  riga["sil_target"] = nullptr;
  return {};
}

EsitoVuoto lopa_scenario(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"scenario_id", "title", "severity", "initiating_event_frequency"}); !r) return r;
  if (auto r = codice_univoco_verifica(c, "lopa_scenario", "scenario_id", riga, std::nullopt, precedente); !r) {
    return r;
  }
  auto data = campo_reale_leggi(riga, "target_frequency");
  // A non-zero target_frequency from the user is kept; zero or absent is filled from
  // lopa_target_frequency by severity.
  if (data && *data != 0.0) return {};
  auto f = lopa_frequenza_obiettivo_leggi(c, campo_intero_leggi(riga, "severity"));
  if (!f) return fallisce(f.error());
  // No row for this severity stores 0.0; an infinite or NaN value stores null instead of a number.
  if (!*f) {
    riga["target_frequency"] = 0.0;
  } else if (std::isfinite(**f)) {
    riga["target_frequency"] = **f;
  } else {
    riga["target_frequency"] = nullptr;
  }
  return {};
}

EsitoVuoto lopa_layer(Connessione&, const RigaJson*, RigaJson& riga) { return obbligatori(riga, {"layer_type", "pfd"}); }

EsitoVuoto ce_matrix(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"matrix_id"}); !r) return r;
  if (auto r = codice_univoco_verifica(c, "ce_matrix", "matrix_id", riga, std::nullopt, precedente); !r) return r;
  for (auto campo : {"input_voting_required", "logic_voting_required", "output_voting_required"}) {
    if (auto r = voting_verifica(riga, campo); !r) return r;
  }
  auto sil = campo_intero_leggi(riga, "sil_target");
  // A non-zero sil_target is kept. Otherwise it is copied from the linked hazard, and becomes 0
  // when hazard_id is absent or the hazard row does not exist. A hazard whose sil_target is not an
  // integer, NULL included, makes the rule fail instead.
  if (sil && *sil != 0) return {};
  auto h = campo_intero_leggi(riga, "hazard_id");
  if (!h) {
    riga["sil_target"] = 0;
    return {};
  }
  auto v = hazard_sil_target_leggi(c, *h);
  if (!v) return fallisce(v.error());
  riga["sil_target"] = v->value_or(0);
  return {};
}

EsitoVuoto ce_io(Connessione&, const RigaJson*, RigaJson& riga) { return obbligatori(riga, {"io_type", "tag_number"}); }

}  // namespace qrv::db::regole
