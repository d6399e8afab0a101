// The library row layer: reads, command data, row checks, inserts and updates that follow the file's own
// columns, and the recomputation of the composites a write touches.
#include "qrv-db/libreria/righe.h"

#include <set>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/dispositivi.h"

namespace qrv::db {

namespace {

// The insert and update loops skip these columns. The insert appends global_uid and both
// timestamps itself, and SQLite assigns id.
constexpr std::array<std::string_view, 4> PROTETTE{"id", "global_uid", "created_at", "updated_at"};

bool protetta(std::string_view nome) {
  for (auto p : PROTETTE)
    if (p == nome) return true;
  return false;
}

// Table names are concatenated into SQL text, so only these three names get past
// tabella_libreria_verifica; any other name fails with "db.unknown_entity".
bool tabella_libreria(std::string_view t) {
  return t == "library_device" || t == "library_component" || t == "library_document";
}

EsitoVuoto tabella_libreria_verifica(std::string_view t) {
  if (tabella_libreria(t)) return {};
  return fallisce(errore_crea("db.unknown_entity").con("entity", std::string(t)));
}

bool colonna_presente(const std::vector<ColonnaTabella>& colonne, std::string_view nome) {
  for (const auto& c : colonne)
    if (c.nome == nome) return true;
  return false;
}

// {"a", "b"} becomes "a, b"; an empty list becomes "".
std::string elenco_unito(const std::vector<std::string>& parti) {
  std::string out;
  for (const auto& p : parti) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

// A null becomes an empty object, so "no data" means "no fields". Arrays, strings and numbers
// fail; an object is returned unchanged.
Esito<RigaJson> libreria_dati_leggi(const RigaJson& dati) {
  if (dati.is_null()) return RigaJson::object();
  if (!dati.is_object()) return fallisce(errore_crea("json.object_expected"));
  return dati;
}

// The columns come from the file's own table info, so the row functions follow whatever columns
// this file has.
Esito<std::vector<ColonnaTabella>> libreria_colonne_leggi(Connessione& c, std::string_view tabella) {
  if (auto r = tabella_libreria_verifica(tabella); !r) return fallisce(r.error());
  return colonne_pragma_leggi(c, tabella);
}

// A missing row is an empty optional, not an error. Only a failing query is an error.
Esito<std::optional<RigaJson>> libreria_riga_leggi(Connessione& c, std::string_view tabella, std::int64_t id) {
  if (auto r = tabella_libreria_verifica(tabella); !r) return fallisce(r.error());
  auto righe = righe_json_leggi(c, "SELECT * FROM " + std::string(tabella) + " WHERE id = ?1", id);
  if (!righe) return fallisce(righe.error());
  if (righe->empty()) return std::optional<RigaJson>{};
  return std::optional<RigaJson>{std::move(righe->front())};
}

Esito<RigaJson> libreria_riga_richiedi(Connessione& c, std::string_view tabella, std::int64_t id) {
  auto r = libreria_riga_leggi(c, tabella, id);
  if (!r) return fallisce(r.error());
  if (!*r) return fallisce(errore_crea("db.not_found").con("entity", std::string(tabella)).con("id", id));
  return std::move(**r);
}

Esito<RigaJson> libreria_campi_filtra(Connessione& c, std::string_view tabella, const RigaJson& dati) {
  auto colonne = libreria_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  return campi_filtra(PROTETTE, *colonne, dati);
}

EsitoVuoto libreria_riga_valida(Connessione& c, std::string_view tabella, const RigaJson* memorizzata,
                                RigaJson& riga) {
  // Devices get their derived values, with the stored row (null on insert) to compare against, and
  // member links are checked against their composite. Any other table is treated as documents and
  // needs the four fields.
  if (tabella == "library_device") return dispositivo_valori_deriva(c, TABELLE_LIBRERIA, memorizzata, riga);
  if (tabella == "library_component") return componente_composito_valida(c, TABELLE_LIBRERIA, riga);
  for (auto campo : {"device_id", "title", "file_name", "file_sha256"}) {
    if (auto r = campo_obbligatorio_verifica(riga, campo); !r) return r;
  }
  return {};
}

// `padri`, when given, is a precomputed map from member to its parents. It saves one query per
// device during the recomputation.
Esito<std::int64_t> libreria_riga_inserisci(Connessione& c, std::string_view tabella, RigaJson riga,
                                            const PadriDispositivi* padri) {
  auto id = libreria_riga_inserisci_senza_ricalcolo(c, tabella, std::move(riga));
  if (!id) return fallisce(id.error());
  if (auto r = libreria_compositi_ricalcola(c, tabella, *id, nullptr, padri); !r) return fallisce(r.error());
  return *id;
}

Esito<std::int64_t> libreria_riga_inserisci_senza_ricalcolo(Connessione& c, std::string_view tabella, RigaJson riga) {
  auto colonne = libreria_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  // A non-object becomes an empty object, so validation reports the missing fields instead of
  // failing on the type.
  if (!riga.is_object()) riga = RigaJson::object();
  if (auto r = libreria_riga_valida(c, tabella, nullptr, riga); !r) return fallisce(r.error());

  std::string uid;
  // A non-empty global_uid from the row is kept; otherwise a new UUID v7 is generated.
  if (auto it = riga.find("global_uid"); it != riga.end() && it->is_string() && !testo_vuoto(it->get<std::string>()))
    uid = it->get<std::string>();
  else
    uid = uuid_v7_genera();

  std::vector<std::string> nomi;
  std::vector<ValoreSql> valori;
  // The loop follows the file's column order and takes only keys present in the row. Keys without
  // a column are ignored here, and protected ones are skipped so global_uid is not added twice.
  for (const auto& col : *colonne) {
    if (protetta(col.nome) || !riga.contains(col.nome)) continue;
    auto v = valore_colonna_converti(col, riga[col.nome]);
    if (!v) return fallisce(v.error());
    nomi.push_back(sql_identificatore(col.nome));
    valori.push_back(std::move(*v));
  }
  nomi.emplace_back("global_uid");
  valori.emplace_back(uid);
  // Both timestamps are added only if the file has created_at. They get the same instant, so a new
  // row starts with created_at equal to updated_at.
  if (colonna_presente(*colonne, "created_at")) {
    const std::string ora = adesso_rfc3339();
    nomi.emplace_back("created_at");
    valori.emplace_back(ora);
    nomi.emplace_back("updated_at");
    valori.emplace_back(ora);
  }
  // One positional ? per value: three names give "?, ?, ?".
  std::vector<std::string> segnaposti(nomi.size(), "?");
  const std::string sql = "INSERT INTO " + std::string(tabella) + " (" + elenco_unito(nomi) + ") VALUES (" +
                          elenco_unito(segnaposti) + ")";
  if (auto r = sql_esegui_con_valori(c, sql, valori); !r) return fallisce(r.error());
  return c.ultimo_rowid();
}

EsitoVuoto libreria_riga_modifica(Connessione& c, std::string_view tabella, std::int64_t id, const RigaJson& modifiche,
                                  const PadriDispositivi* padri) {
  auto colonne = libreria_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  auto memorizzata = libreria_riga_richiedi(c, tabella, id);
  if (!memorizzata) return fallisce(memorizzata.error());
  // The changes are laid over a copy of the stored row, so validation and derivation see the whole
  // row and not just the changed keys.
  RigaJson nuova = *memorizzata;
  if (modifiche.is_object()) {
    for (auto it = modifiche.begin(); it != modifiche.end(); ++it) {
      // The first key without a column fails with "db.unknown_field" before anything is written.
      if (!colonna_presente(*colonne, it.key()))
        return fallisce(errore_crea("db.unknown_field").con("field", it.key()));
      nuova[it.key()] = *it;
    }
  }
  if (auto r = libreria_riga_valida(c, tabella, &*memorizzata, nuova); !r) return r;

  std::vector<std::string> assegnazioni;
  std::vector<ValoreSql> valori;
  // Every present, unprotected column is written, not only the changed ones, because derivation
  // may have altered columns the data never named.
  for (const auto& col : *colonne) {
    if (protetta(col.nome) || !nuova.contains(col.nome)) continue;
    auto v = valore_colonna_converti(col, nuova[col.nome]);
    if (!v) return fallisce(v.error());
    assegnazioni.push_back(sql_identificatore(col.nome) + " = ?");
    valori.push_back(std::move(*v));
  }
  if (colonna_presente(*colonne, "updated_at")) {
    assegnazioni.emplace_back("updated_at = ?");
    valori.emplace_back(adesso_rfc3339());
  }
  // id is bound last because it fills the final ? in the WHERE clause.
  valori.emplace_back(id);
  const std::string sql = "UPDATE " + std::string(tabella) + " SET " + elenco_unito(assegnazioni) + " WHERE id = ?";
  if (auto r = sql_esegui_con_valori(c, sql, valori); !r) return fallisce(r.error());
  // The stored row is passed on, so a link moved to another parent recomputes both the old and the
  // new composite.
  return libreria_compositi_ricalcola(c, tabella, id, &*memorizzata, padri);
}

Esito<PadriDispositivi> libreria_padri_leggi(Connessione& c) {
  auto st = c.prepara("SELECT device_id, parent_id FROM library_component");
  if (!st) return fallisce(st.error());
  PadriDispositivi out;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    // Each link adds its parent under its member device. A device in two composites therefore maps
    // to two parents.
    out[st->intero(0)].push_back(st->intero(1));
  }
  return out;
}

EsitoVuoto libreria_compositi_ricalcola(Connessione& c, std::string_view tabella, std::int64_t id,
                                        const RigaJson* memorizzata, const PadriDispositivi* noti) {
  std::set<std::int64_t> padri;
  std::optional<std::int64_t> lasciato;
  // For a device, the parents come from `noti` when given, otherwise from one query. For a link,
  // they are its old parent (if a stored row is given) and its current one. Documents touch no
  // composite, so the set stays empty.
  if (tabella == "library_device" && noti) {
    if (auto it = noti->find(id); it != noti->end()) padri.insert(it->second.begin(), it->second.end());
  } else if (tabella == "library_device") {
    auto st = c.prepara("SELECT DISTINCT parent_id FROM library_component WHERE device_id = ?1");
    if (!st) return fallisce(st.error());
    if (auto r = st->lega_tutti({id}); !r) return r;
    auto ids = id_elenco_leggi(*st);
    if (!ids) return fallisce(ids.error());
    padri.insert(ids->begin(), ids->end());
  } else if (tabella == "library_component") {
    if (memorizzata) {
      lasciato = campo_intero_leggi(*memorizzata, "parent_id");
      if (lasciato) padri.insert(*lasciato);
    }
    auto attuale = libreria_riga_richiedi(c, tabella, id);
    if (!attuale) return fallisce(attuale.error());
    if (auto p = campo_intero_leggi(*attuale, "parent_id")) padri.insert(*p);
  }
  for (auto padre : padri) {
    // Only the old parent is recomputed with its member values discarded. If a link moves from 5
    // to 7, then 5 is recomputed with membro_tolto and 7 normally. If the parent stays 5, the set
    // holds 5 once, with membro_tolto true.
    if (auto r = libreria_composito_ricalcola(c, padre, padre == lasciato); !r) return r;
  }
  return {};
}

EsitoVuoto libreria_composito_ricalcola(Connessione& c, std::int64_t id, bool membro_tolto) {
  auto riga = libreria_riga_leggi(c, "library_device", id);
  if (!riga) return fallisce(riga.error());
  // A missing device, such as an id of 0, is no error and nothing is done.
  if (!*riga) return {};
  RigaJson copia = **riga;
  if (membro_tolto) {
    if (auto r = valori_dei_membri_scarta(c, TABELLE_LIBRERIA, id, copia); !r) return r;
  }
  // Values are derived on a copy, so that only the columns that differ from the stored row are
  // collected below.
  if (auto r = dispositivo_valori_deriva(c, TABELLE_LIBRERIA, &**riga, copia); !r) return r;
  RigaJson diverse = RigaJson::object();
  for (auto it = copia.begin(); it != copia.end(); ++it) {
    auto prima = (*riga)->find(it.key());
    if (!valori_json_confronta(&*it, prima == (*riga)->end() ? nullptr : &*prima)) diverse[it.key()] = *it;
  }
  // If nothing differs, nothing is written and updated_at stays. Otherwise libreria_riga_modifica
  // recomputes this device's own parents in turn, so a change climbs composite by composite until
  // a level no longer changes.
  if (diverse.empty()) return {};
  return libreria_riga_modifica(c, "library_device", id, diverse);
}

Esito<std::int64_t> libreria_blob_orfani_elimina(Connessione& c) {
  return c.esegui_con("DELETE FROM blob WHERE sha256 NOT IN (SELECT file_sha256 FROM library_document)", {});
}

RigaJson riga_colonne_scegli(const RigaJson& riga, std::span<const std::string_view> colonne) {
  RigaJson out = RigaJson::object();
  if (!riga.is_object()) return out;
  for (auto nome : colonne) {
    // Absent keys stay absent rather than becoming null, so an update leaves those columns
    // untouched.
    auto it = riga.find(std::string(nome));
    if (it != riga.end()) out[std::string(nome)] = *it;
  }
  return out;
}

Esito<std::string> libreria_uid_disponibile(Connessione& c, std::string_view tabella, std::string_view proposto) {
  if (auto r = tabella_libreria_verifica(tabella); !r) return fallisce(r.error());
  // A proposed uid is kept only if it is non-empty and no row of the table already has it.
  // Otherwise, for example when it is already taken, a fresh UUID v7 is returned.
  if (!testo_vuoto(proposto)) {
    auto n = c.intero("SELECT COUNT(*) FROM " + std::string(tabella) + " WHERE global_uid = ?1", {std::string(proposto)});
    if (!n) return fallisce(n.error());
    if (*n == 0) return std::string(proposto);
  }
  return uuid_v7_genera();
}

}  // namespace qrv::db
