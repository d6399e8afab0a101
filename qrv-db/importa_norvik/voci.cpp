// The item writer and item protocol of the Norvik import, and the lookups its steps share.
#include "qrv-db/importa_norvik/voci.h"

#include <cmath>
#include <limits>

#include "qrv-base/numero.h"
#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/importa_norvik/codici.h"
#include "qrv-db/importa_norvik/schema.h"
#include "qrv-db/importa_norvik/valori.h"

namespace qrv::db {

namespace {

bool tipo_numerico(const ColonnaNorvik& col) { return col.tipo == "INTEGER" || col.tipo == "REAL"; }

// The SQL value of a value written after the insert, by the column's declared type.
ValoreSql valore_dopo_converti(const ColonnaNorvik& col, const RigaJson& v) {
  const bool reale = col.tipo == "REAL";
  const bool intero = col.tipo == "INTEGER";
  if (v.is_null()) {
    if (reale || intero || !col.non_nullo) return nullptr;
    return std::string();
  }
  if (v.is_boolean()) return std::int64_t{v.get<bool>() ? 1 : 0};
  if (v.is_number()) {
    if (reale) return v.get<double>();
    if (intero) return v.is_number_integer() && !v.is_number_unsigned() ? v.get<std::int64_t>()
                                                                        : intero_norvik_arrotonda(v.get<double>());
    return json_scrivi(v);
  }
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    std::string_view pulito = testo_trim(t);
    if (reale) {
      if (auto d = numero_reale_leggi(pulito)) return *d;
    } else if (intero) {
      if (auto i = numero_intero_leggi(pulito)) return *i;
    }
    // A text that does not parse for its numeric column is written untrimmed, as given.
    return t;
  }
  return json_scrivi(v);
}

// A value that cannot become a number is dropped from an INTEGER or REAL column rather than written as a
// text that its CHECK refuses (which would cost the whole item).
void non_numeri_scarta(ImportazioneNorvik& s, const SchemaTabellaNorvik& t, std::string_view tabella, RigaJson& dopo,
                       std::string_view etichetta) {
  for (auto it = dopo.begin(); it != dopo.end();) {
    const ColonnaNorvik* col = t.colonna(it.key());
    // A numeric text with a comma decimal counts as a number.
    bool numero = it->is_null() || it->is_boolean() || it->is_number() ||
                  (it->is_string() &&
                   decimale_leggi(virgola_in_punto(testo_trim(it->get_ref<const std::string&>()))).has_value());
    if (!col || !tipo_numerico(*col) || numero) {
      ++it;
      continue;
    }
    std::string valore = it->is_string() ? it->get<std::string>() : json_scrivi(*it);
    avviso_aggiungi(s, "invalid_value_ignored",
                    {{"code", std::string(etichetta)}, {"entity", std::string(tabella)}, {"field", it.key()},
                     {"value", valore}});
    it = dopo.erase(it);
  }
}

}  // namespace

// The steps run in this order: fit values, insert, register codes, write after-insert values,
// count. Any failure returns before the count, and voce_norvik_cornice also restores the counts.
Esito<std::int64_t> voce_norvik_scrivi(ImportazioneNorvik& s, std::string_view tabella, RigaJson riga,
                                       RigaJson dopo, std::string_view etichetta) {
  if (auto r = valori_norvik_adatta(s, tabella, riga, etichetta, false); !r) return fallisce(r.error());
  auto id = entita_inserisci(s.connessione, s.autore, tabella, std::move(riga));
  if (!id) return fallisce(id.error());
  if (auto r = codici_riga_registra(s, tabella, *id); !r) return fallisce(r.error());
  if (auto r = voce_norvik_aggiorna(s, tabella, *id, std::move(dopo), etichetta); !r) return fallisce(r.error());
  conteggio_aggiungi(s, tabella);
  return *id;
}

EsitoVuoto voce_norvik_aggiorna(ImportazioneNorvik& s, std::string_view tabella, std::int64_t rowid, RigaJson dopo,
                                std::string_view etichetta) {
  // Nothing to write, so the table description is not read.
  if (!dopo.is_object() || dopo.empty()) return {};
  auto t = schema_tabella_norvik_leggi(s, tabella);
  if (!t) return fallisce(t.error());
  const SchemaTabellaNorvik& schema = **t;
  // Only real column names reach the statement: anything else the caller passed goes here.
  for (auto it = dopo.begin(); it != dopo.end();) {
    if (schema.colonna(it.key())) ++it;
    else it = dopo.erase(it);
  }
  // With scarta set, out-of-range and unlisted values are dropped rather than replaced.
  if (auto r = valori_norvik_adatta(s, tabella, dopo, etichetta, true); !r) return r;
  non_numeri_scarta(s, schema, tabella, dopo, etichetta);
  // Every value was dropped, so no UPDATE is issued.
  if (dopo.empty()) return {};

  std::string sql = "UPDATE " + nome_sql_norvik(tabella) + " SET ";
  std::vector<ValoreSql> valori;
  for (auto it = dopo.begin(); it != dopo.end(); ++it) {
    const ColonnaNorvik* col = schema.colonna(it.key());
    if (!valori.empty()) sql += ", ";
    // col cannot be null: keys without a column were removed above, and the fitting steps only
    // remove or rewrite keys.
    sql += nome_sql_norvik(col->nome) + " = ?";
    valori.push_back(valore_dopo_converti(*col, *it));
  }
  sql += " WHERE rowid = ?";
  valori.push_back(rowid);
  if (auto r = sql_esegui_con_valori(s.connessione, sql, valori); !r) return fallisce(r.error());
  return entita_segna_modificata(s.connessione, tabella, rowid);
}

// Runs one item inside a savepoint. On failure it rolls back the database, drops the warnings the
// item raised, restores counts and taken codes, then adds one "skipped" warning. An empty id means
// skipped; an error is returned only when the savepoint statements themselves fail.
Esito<std::optional<std::int64_t>> voce_norvik_cornice(ImportazioneNorvik& s, std::string_view tabella,
                                                       std::string_view etichetta, const CorpoVoce& corpo) {
  Connessione& c = s.connessione;
  if (auto r = c.esegui("SAVEPOINT norvik_voce"); !r) return fallisce(r.error());
  const std::size_t avvisi_prima = s.avvisi.size();
  Conteggi conteggi_prima = s.conteggi;
  // Cleared so that a rollback undoes only the codes of this item.
  s.codici_voce.clear();

  Esito<std::int64_t> id = corpo();
  if (id) {
    if (auto r = c.esegui("RELEASE norvik_voce"); !r) return fallisce(r.error());
    s.codici_voce.clear();
    return std::optional<std::int64_t>(*id);
  }
  // ROLLBACK TO leaves the savepoint open, so it is released afterwards.
  if (auto r = c.esegui("ROLLBACK TO norvik_voce; RELEASE norvik_voce"); !r) return fallisce(r.error());
  s.avvisi.resize(avvisi_prima);
  s.conteggi = std::move(conteggi_prima);
  codici_voce_annulla(s);
  avviso_aggiungi(s, "skipped",
                  {{"code", std::string(etichetta)}, {"entity", std::string(tabella)}, {"error", id.error().key},
                   {"errorParams", errore_parametri_json(id.error())}});
  return std::optional<std::int64_t>();
}

Esito<std::optional<std::int64_t>> voce_norvik_importa(ImportazioneNorvik& s, std::string_view tabella,
                                                       RigaJson riga, RigaJson dopo, std::string_view etichetta,
                                                       const SeguitoVoce& seguito) {
  // seguito runs inside the same savepoint, so if it fails the item's row is rolled back too.
  return voce_norvik_cornice(s, tabella, etichetta, [&]() -> Esito<std::int64_t> {
    Esito<std::int64_t> id = voce_norvik_scrivi(s, tabella, std::move(riga), std::move(dopo), etichetta);
    if (id && seguito) {
      if (auto r = seguito(*id); !r) return fallisce(r.error());
    }
    return id;
  });
}

// Entries that are not objects are skipped. The pointers point into the given value and are valid
// only while it lives.
std::vector<const Json*> oggetti_norvik_elenca(const Json* valore) {
  std::vector<const Json*> out;
  if (!valore || !valore->is_array()) return out;
  for (const auto& e : *valore) {
    if (e.is_object()) out.push_back(&e);
  }
  return out;
}

// Inserts the code either way and returns true when it was already present.
bool codice_in_uso_aggiungi(std::unordered_set<std::string>& codici, std::string_view codice) {
  return !codici.emplace(codice).second;
}

void codice_cambiato_segnala(ImportazioneNorvik& s, std::string_view entita, std::string_view da,
                             std::string_view a) {
  // Compares the trimmed export code with the assigned code: " SIF001" assigned "SIF001" gives no
  // warning.
  if (testo_trim(da) == a) return;
  avviso_aggiungi(s, "code_changed", {{"entity", std::string(entita)}, {"from", std::string(da)}, {"to", std::string(a)}});
}

void riferimento_mancante_segnala(ImportazioneNorvik& s, std::string_view entita, std::string_view codice,
                                  std::string_view destinazione, std::string_view riferimento) {
  avviso_aggiungi(s, "missing_reference",
                  {{"code", std::string(codice)}, {"entity", std::string(entita)},
                   {"ref", std::string(riferimento)}, {"target", std::string(destinazione)}});
}

// Finds a row by name, ignoring case and surrounding spaces, and creates it if it is missing. The
// id is cached per (table, lower-cased name). A blank name gives null.
Esito<RigaJson> riga_per_nome_trova(ImportazioneNorvik& s, std::string_view tabella, std::string_view nome) {
  std::string t(testo_trim(nome));
  if (t.empty()) return RigaJson(nullptr);
  std::pair<std::string, std::string> chiave{std::string(tabella), testo_minuscolo(t)};
  if (auto it = s.mappa_categorie.find(chiave); it != s.mappa_categorie.end()) return RigaJson(it->second);
  auto trovato = s.connessione.prepara("SELECT id FROM " + nome_sql_norvik(tabella) +
                                       " WHERE lower(trim(name)) = ?1 ORDER BY id LIMIT 1");
  if (!trovato) return fallisce(trovato.error());
  if (auto r = trovato->lega(1, chiave.second); !r) return fallisce(r.error());
  auto riga = trovato->passo();
  if (!riga) return fallisce(riga.error());
  std::int64_t id = 0;
  if (*riga) {
    id = trovato->intero(0);
  } else {
    trovato->azzera();
    RigaJson nuova = RigaJson::object();
    nuova["name"] = t;
    // The row is written without its own savepoint, so a failure here fails the caller's item.
    auto creato = voce_norvik_scrivi(s, tabella, std::move(nuova), RigaJson::object(), t);
    if (!creato) return fallisce(creato.error());
    id = *creato;
  }
  s.mappa_categorie.emplace(std::move(chiave), id);
  return RigaJson(id);
}

// References that name no imported user leave their column out of the result.
RigaJson utenti_colonne_norvik(const ImportazioneNorvik& s, const Json& voce, ColonneUtente coppie) {
  RigaJson out = RigaJson::object();
  for (const auto& [colonna, chiave] : coppie) {
    RigaJson id = utente_norvik_id(s, campo_norvik(voce, chiave));
    if (!id.is_null()) out[std::string(colonna)] = std::move(id);
  }
  return out;
}

void avviso_aggiungi(ImportazioneNorvik& s, std::string_view codice, std::map<std::string, Json> parametri) {
  s.avvisi.push_back(AvvisoImport{"norvik.warning." + std::string(codice), std::move(parametri)});
}

}  // namespace qrv::db
