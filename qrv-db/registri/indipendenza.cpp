// Independence of functional safety assessments.
#include "qrv-db/registri/indipendenza.h"

#include <string_view>

#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/campi.h"

namespace qrv::db {

namespace {

// The assessor as found: the profile id, the display name, and whether the match came from the
// lead_assessor text rather than from assessor_user_id.
struct Assessore {
  std::int64_t id = 0;
  std::string nome;
  bool da_nome = false;
};

// Names are compared after trimming and lowering case, so " Ab " and "ab" match.
std::string nome_confronto(std::string_view testo) { return testo_minuscolo(testo_trim(testo)); }

// A set assessor_user_id wins. If no profile has that id, the result is no assessor, and the
// lead_assessor text is never tried. Otherwise the trimmed, lower-cased lead_assessor is compared
// with each profile's display_name or user_uid in id order. The first hit is taken, so among
// duplicate names the lowest id wins.
Esito<std::optional<Assessore>> assessore_trova(Connessione& c, const RigaJson& valutazione) {
  if (auto id = campo_intero_leggi(valutazione, "assessor_user_id")) {
    auto nome = c.testo_opzionale("SELECT display_name FROM user_profile WHERE id = ?1", {*id});
    if (!nome) return fallisce(nome.error());
    if (!*nome) return std::optional<Assessore>{};
    // A profile whose display_name is NULL still counts as the assessor, with an empty name.
    return std::optional<Assessore>{Assessore{*id, (*nome)->value_or(""), false}};
  }
  const std::string cercato = nome_confronto(campo_testo_leggi(valutazione, "lead_assessor"));
  // A blank lead_assessor would otherwise need a search for empty names, so it gives no assessor
  // at once.
  if (cercato.empty()) return std::optional<Assessore>{};
  auto st = c.prepara("SELECT id, user_uid, display_name FROM user_profile ORDER BY id");
  if (!st) return fallisce(st.error());
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) return std::optional<Assessore>{};
    const std::string nome = st->testo(2);
    if (nome_confronto(nome) == cercato || nome_confronto(st->testo(1)) == cercato) {
      return std::optional<Assessore>{Assessore{st->intero(0), nome, true}};
    }
  }
}

// One table whose rows may name the assessor. The SQL binds the SIF id as ?1, and NULL there
// selects every row. Each result row holds id, then a code, then the role columns in the order of
// `ruoli`.
struct Ambito {
  std::string_view entita;
  std::string_view sql;
  std::vector<std::string_view> ruoli;  // the role columns, from the third column on
  // When set, the scope is read only for assessments whose stage is 1.
  bool solo_fase_1 = false;
};

// Hazards reach a SIF through the SIF's ce_matrix, and LOPA scenarios through a lopa_layer whose
// linked_sif_id is the SIF. Only SIL verifications with is_current = 1 are read.
const Ambito AMBITI[] = {
    {"sif", "SELECT id, sif_id, created_by, updated_by FROM sif WHERE ?1 IS NULL OR id = ?1 ORDER BY sif_id, id",
     {"created_by", "updated_by"}},
    {"srs",
     "SELECT r.id, r.document_number, r.created_by, r.reviewed_by, r.approved_by FROM srs r "
     "WHERE ?1 IS NULL OR r.sif_id = ?1 ORDER BY r.document_number, r.id",
     {"created_by", "reviewed_by", "approved_by"}},
    {"sil_verification",
     "SELECT v.id, s.sif_id || ' rev. ' || v.revision_number, v.verified_by, v.approved_by "
     "FROM sil_verification v JOIN sif s ON s.id = v.sif_id "
     "WHERE v.is_current = 1 AND (?1 IS NULL OR v.sif_id = ?1) ORDER BY s.sif_id, v.id",
     {"verified_by", "approved_by"}},
    {"hazard",
     "SELECT h.id, h.hazard_id, h.created_by, h.reviewed_by, h.approved_by FROM hazard h "
     "WHERE ?1 IS NULL OR h.id IN (SELECT c.hazard_id FROM ce_matrix c JOIN sif s ON s.ce_matrix_id = c.id "
     "WHERE s.id = ?1) ORDER BY h.hazard_id, h.id",
     {"created_by", "reviewed_by", "approved_by"},
     true},
    {"lopa_scenario",
     "SELECT l.id, l.scenario_id, l.created_by FROM lopa_scenario l "
     "WHERE ?1 IS NULL OR l.id IN (SELECT scenario_id FROM lopa_layer WHERE linked_sif_id = ?1) "
     "ORDER BY l.scenario_id, l.id",
     {"created_by"},
     true},
};

// Appends one entry per role column that holds the user's id. A record the user both created and
// approved therefore yields two entries. Any query or bind failure stops at once, with the entries
// found so far left in `out`.
EsitoVuoto coinvolgimenti_raccogli(Connessione& c, const Ambito& ambito, const std::vector<ValoreSql>& sif, std::int64_t utente,
                                   std::vector<Coinvolgimento>& out) {
  auto st = c.prepara(ambito.sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(sif); !r) return fallisce(r.error());
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) return {};
    for (std::size_t i = 0; i < ambito.ruoli.size(); ++i) {
      // Role columns start after id and code: ruoli[0] is result column 2 and ruoli[1] is column
      // 3.
      const int col = static_cast<int>(i) + 2;
      // Only integer cells are compared, so a NULL or text value in a role column never matches.
      if (st->tipo(col) == SQLITE_INTEGER && st->intero(col) == utente) {
        out.push_back(Coinvolgimento{std::string(ambito.entita), st->intero(0), st->testo(1),
                                     std::string(ambito.ruoli[i])});
      }
    }
  }
}

}  // namespace

Esito<std::optional<IndipendenzaFsa>> fsa_indipendenza_verifica(Connessione& c, const RigaJson& valutazione) {
  auto assessore = assessore_trova(c, valutazione);
  if (!assessore) return fallisce(assessore.error());
  if (!*assessore) return std::optional<IndipendenzaFsa>{};
  // A missing stage reads as 0, which skips every scope marked solo_fase_1.
  const std::int64_t fase = campo_intero_leggi(valutazione, "stage").value_or(0);
  const auto sif = campo_intero_leggi(valutazione, "sif_id");
  // A missing sif_id binds NULL, so every record of each scope is scanned, not just one SIF's.
  const std::vector<ValoreSql> sif_sql{sif ? ValoreSql{*sif} : ValoreSql{nullptr}};
  std::vector<Coinvolgimento> coinvolgimenti;
  for (const Ambito& ambito : AMBITI) {
    if (ambito.solo_fase_1 && fase != 1) continue;
    if (auto r = coinvolgimenti_raccogli(c, ambito, sif_sql, (*assessore)->id, coinvolgimenti); !r) {
      return fallisce(r.error());
    }
  }
  // Only a nonempty list is returned as a finding; this is what keeps coinvolgimenti never empty.
  if (coinvolgimenti.empty()) return std::optional<IndipendenzaFsa>{};
  return std::optional<IndipendenzaFsa>{IndipendenzaFsa{campo_intero_leggi(valutazione, "id").value_or(0), fase,
                                                        campo_testo_leggi(valutazione, "title"), (*assessore)->id,
                                                        (*assessore)->nome, (*assessore)->da_nome,
                                                        std::move(coinvolgimenti)}};
}

Esito<std::vector<IndipendenzaFsa>> fsa_indipendenza_elenco(Connessione& c) {
  auto valutazioni = entita_elenca(c, "fs_assessment");
  if (!valutazioni) return fallisce(valutazioni.error());
  std::vector<IndipendenzaFsa> out;
  // Any failed check aborts the whole list. Assessments without a finding are left out.
  for (const RigaJson& v : *valutazioni) {
    auto r = fsa_indipendenza_verifica(c, v);
    if (!r) return fallisce(r.error());
    if (*r) out.push_back(std::move(**r));
  }
  return out;
}

}  // namespace qrv::db
