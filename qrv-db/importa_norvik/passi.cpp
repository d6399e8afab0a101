// Users, project row, hazards and C&E matrices of the Norvik import.
#include "qrv-db/importa_norvik/passi.h"

#include <algorithm>
#include <set>

#include "qrv-base/uuid.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/importa_norvik/codici.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/importa_norvik/voci.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/regole/codici.h"

namespace qrv::db {

namespace {

// Gives the export's "project" object, or a static empty object when it is missing or not an
// object, so callers read its fields without checking. The static lifetime keeps the returned
// reference valid.
const Json& progetto_export(const Json& dati) {
  static const Json vuoto = Json::object();
  const Json* p = campo_norvik(dati, "project");
  return p && p->is_object() ? *p : vuoto;
}

// The id of the account with this login name, created without password when there is none.
Esito<std::int64_t> utente_norvik_assicura(ImportazioneNorvik& s, const std::string& nome,
                                           std::vector<std::string_view>& ruoli) {
  Connessione& c = s.connessione;
  auto st = c.prepara("SELECT id FROM user_profile WHERE user_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega(1, nome); !r) return fallisce(r.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  // An existing account returns at once and `ruoli` is left as the caller passed it, so it only
  // gains the project's roles and never team_member.
  if (*riga) return st->intero(0);
  // Resets the lookup statement before the insert runs on the same connection.
  st->azzera();
  // Written into the caller's vector, so the caller's role loop also inserts team_member for a new
  // account with no project role.
  if (ruoli.empty()) ruoli.push_back(RUOLO_TEAM_MEMBER);
  // ?2 is bound once and used for both user_uid and display_name, so a new account shows its login
  // name. The password stays NULL.
  auto r = c.esegui_con(
      "INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash, active)"
      " VALUES (?1, ?2, ?2, NULL, 1)",
      {uuid_v7_genera(), nome});
  if (!r) return fallisce(r.error());
  // Read right after the insert, before any other statement can change the last rowid.
  const std::int64_t id = c.ultimo_rowid();
  if (auto m = entita_segna_modificata(c, "user_profile", id); !m) return fallisce(m.error());
  conteggio_aggiungi(s, "user_profile");
  s.utenti_creati.push_back(nome);
  return id;
}

constexpr std::string_view CAMPI_HAZARD[] = {
    "title",    "description", "location",       "operating_conditions",     "environmental_conditions",
    "severity", "likelihood",  "existing_safeguards", "administrative_controls", "ppe_requirements",
    "status"};

constexpr std::string_view CAMPI_MATRICE[] = {
    "revision",        "cause_description",        "cause_type",           "input_description",
    "input_logic_description", "effect_description", "consequence_if_no_action", "output_description",
    "safe_state_description",  "sif_required",       "sil_target",           "response_time_required",
    "input_voting_required",   "logic_voting_required", "output_voting_required", "proof_test_interval",
    "maintenance_requirements", "status",            "related_drawings",     "related_procedures"};

constexpr std::string_view CAMPI_IO[] = {
    "io_type",     "tag_number",     "description",   "device_type",        "manufacturer",
    "model",       "signal_type",    "normal_position", "fail_safe_position", "trip_condition",
    "trip_value",  "units",          "input_range",   "accuracy",           "action_description",
    "action_type", "is_safety_related", "sil_rating"};

// The final code of each hazard: its export code when valid and first, else the next free HZnnn; none
// when all 999 numbers are taken.
std::vector<std::optional<std::string>> codici_hazard_assegna(const std::vector<std::string>& codici_export) {
  std::vector<std::optional<std::string>> finali(codici_export.size());
  std::unordered_set<std::string> presi;
  // First pass: a code keeps its place only if it matches the hazard pattern and has not been kept
  // already. For two items both exporting HZ001, the first keeps it and the second waits for a new
  // number.
  for (std::size_t i = 0; i < codici_export.size(); ++i) {
    const std::string& c = codici_export[i];
    if (codice_hazard_regex().corrisponde_tutto(c) && !codice_in_uso_aggiungi(presi, c)) finali[i] = c;
  }
  // No code can carry a number above M, so M only grows with the codes given here.
  unsigned m = 0;
  // The search starts after the highest kept number. With HZ001 and HZ005 kept, M is 5.
  for (unsigned n : numeri_hz_raccogli(presi)) m = std::max(m, n);
  for (std::size_t i = 0; i < codici_export.size(); ++i) {
    if (finali[i]) continue;
    auto scelto = numero_libero_cerca(m, [&](unsigned n) { return codice_hz_libero(presi, n); });
    // No free number: the item stays empty, and the caller skips it with a warning.
    if (!scelto) continue;
    finali[i] = codice_hz(*scelto);
    // Marked taken at once, so the next item's search cannot pick the same number.
    presi.insert(*finali[i]);
    // Raised so the next search starts after the number just given.
    m = std::max(m, *scelto);
  }
  return finali;
}

void chiavi_unisci(RigaJson& in, RigaJson da) {
  // Moves every key of `da` into `in`; a key present in both takes the value from `da`.
  for (auto it = da.begin(); it != da.end(); ++it) in[it.key()] = std::move(*it);
}

}  // namespace

EsitoVuoto utenti_norvik_importa(ImportazioneNorvik& s) {
  const Json& p = progetto_export(s.dati);
  const std::string pm = valore_norvik_testo(campo_norvik(p, "project_manager"));
  const std::string se = valore_norvik_testo(campo_norvik(p, "safety_engineer"));
  // An ordered set, so each referenced name is handled once and in a fixed order from run to run.
  std::set<std::string> nomi;
  utenti_riferiti_raccogli(s.dati, nomi);
  Connessione& c = s.connessione;
  for (const auto& nome : nomi) {
    std::vector<std::string_view> ruoli;
    // A name that is both safety engineer and project manager gets both roles.
    if (nome == se) ruoli.push_back(RUOLO_SAFETY_ENGINEER);
    if (nome == pm) ruoli.push_back(RUOLO_PROJECT_MANAGER);
    auto id = utente_norvik_assicura(s, nome, ruoli);
    if (!id) return fallisce(id.error());
    for (auto ruolo : ruoli) {
      // OR IGNORE leaves a role the account already has untouched. A result of 0 changed rows then
      // skips the change mark below.
      auto r = c.esegui_con("INSERT OR IGNORE INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                            {*id, std::string(ruolo), uuid_v7_genera()});
      if (!r) return fallisce(r.error());
      if (*r == 0) continue;
      if (auto m = entita_segna_modificata(c, "user_role", c.ultimo_rowid()); !m) return m;
    }
    // emplace keeps the first id if the name is already in the map.
    s.mappa_utenti.emplace(nome, *id);
  }
  return {};
}

EsitoVuoto progetto_norvik_riga_scrivi(ImportazioneNorvik& s) {
  const Json& p = progetto_export(s.dati);
  const std::string etichetta = valore_norvik_testo(campo_norvik(p, "project_code"));
  RigaJson riga = campi_norvik_copia(p, {"status", "start_date", "target_completion_date", "progress_percentage"});
  riga["project_manager_id"] = utente_norvik_id(s, campo_norvik(p, "project_manager"));
  riga["safety_engineer_id"] = utente_norvik_id(s, campo_norvik(p, "safety_engineer"));
  // A failure here ends the step before the project row is read or changed.
  if (auto r = valori_norvik_adatta(s, "project", riga, etichetta, false); !r) return r;
  auto id = progetto_id_leggi(s.connessione);
  if (!id) return fallisce(id.error());
  return entita_modifica(s.connessione, s.autore, "project", *id, std::move(riga));
}

EsitoVuoto hazard_norvik_importa(ImportazioneNorvik& s) {
  auto voci = oggetti_norvik_elenca(campo_norvik(s.dati, "hazards"));
  std::vector<std::string> codici_export;
  // All export codes are collected before any insert, so renumbering sees every code at once.
  // Index i lines up `voci`, `codici_export` and `finali`.
  for (const Json* h : voci) codici_export.push_back(valore_norvik_testo(campo_norvik(*h, "hazard_id")));
  auto finali = codici_hazard_assegna(codici_export);

  for (std::size_t i = 0; i < voci.size(); ++i) {
    const Json& h = *voci[i];
    const std::string& da = codici_export[i];
    if (!finali[i]) {
      avviso_aggiungi(s, "skipped", {{"code", da}, {"entity", "hazard"}, {"error", "norvik.no_free_code"}});
      continue;
    }
    const std::string& codice = *finali[i];
    codice_cambiato_segnala(s, "hazard", da, codice);
    RigaJson riga = campi_norvik_copia(h, CAMPI_HAZARD);
    riga["hazard_id"] = codice;
    // Written outside the item: a category made for a hazard that is then skipped stays.
    auto categoria = riga_per_nome_trova(s, "hazard_category", valore_norvik_testo(campo_norvik(h, "category")));
    if (!categoria) return fallisce(categoria.error());
    riga["category_id"] = std::move(*categoria);

    // risk_level and sil_target are taken only when present and not null. They are kept out of the
    // insert row and handed to voce_norvik_importa as its second row, together with the user
    // columns.
    RigaJson dopo = RigaJson::object();
    for (const char* k : {"risk_level", "sil_target"}) {
      const Json* v = campo_norvik(h, k);
      if (v && !v->is_null()) dopo[k] = RigaJson(*v);
    }
    chiavi_unisci(dopo, utenti_colonne_norvik(s, h, {{"created_by", "created_by"}, {"updated_by", "updated_by"}}));
    auto id = voce_norvik_importa(s, "hazard", std::move(riga), std::move(dopo), codice);
    if (!id) return fallisce(id.error());
    // An empty id means the item was skipped. The map is keyed by the export code, not the final
    // code, so matrices that name the export's hazard_id still find it.
    if (*id) s.mappa_hazard.emplace(da, **id);
  }
  return {};
}

EsitoVuoto matrici_norvik_importa(ImportazioneNorvik& s) {
  for (const Json* m : oggetti_norvik_elenca(campo_norvik(s.dati, "cne_matrices"))) {
    const std::string da = valore_norvik_testo(campo_norvik(*m, "matrix_id"));
    // The export code made unique among the matrix_id values of ce_matrix.
    auto codice = codice_norvik_unico(s, "ce_matrix", "matrix_id", da);
    if (!codice) return fallisce(codice.error());
    codice_cambiato_segnala(s, "ce_matrix", da, *codice);

    RigaJson riga = campi_norvik_copia(*m, CAMPI_MATRICE);
    riga["matrix_id"] = *codice;
    if (const Json* h = campo_norvik(*m, "hazard_id")) {
      const std::string rif = valore_norvik_testo(h);
      // An empty hazard reference leaves the matrix unlinked and gives no warning. A reference to
      // a hazard that was not imported is reported, and the matrix is still imported without the
      // link.
      if (!rif.empty()) {
        auto it = s.mappa_hazard.find(rif);
        if (it != s.mappa_hazard.end()) riga["hazard_id"] = it->second;
        else riferimento_mancante_segnala(s, "ce_matrix", *codice, "hazard", rif);
      }
    }
    voting_norvik_normalizza(s, "ce_matrix", *codice, riga,
                             {"input_voting_required", "logic_voting_required", "output_voting_required"});
    auto id = voce_norvik_importa(s, "ce_matrix", std::move(riga),
                                  utenti_colonne_norvik(s, *m, {{"created_by", "created_by"}}), *codice);
    if (!id) return fallisce(id.error());
    // A skipped matrix takes its I/O points with it, since they have no matrix_id to point to.
    if (!*id) continue;
    s.mappa_matrici.emplace(da, **id);

    for (const Json* io : oggetti_norvik_elenca(campo_norvik(*m, "io_points"))) {
      // The label for this point's warnings, the matrix code and the point's tag joined by "/".
      const std::string etichetta = *codice + "/" + valore_norvik_testo(campo_norvik(*io, "tag_number"));
      RigaJson punto = campi_norvik_copia(*io, CAMPI_IO);
      // Points link to the new matrix row id, not to any code.
      punto["matrix_id"] = **id;
      auto r = voce_norvik_importa(s, "ce_io", std::move(punto),
                                   utenti_colonne_norvik(s, *io, {{"created_by", "created_by"}}), etichetta);
      if (!r) return fallisce(r.error());
    }
  }
  return {};
}

}  // namespace qrv::db
