// Document records: field helpers, subtype rows, links, the attached file's reference, the access log,
// and the bodies of creation, update, link replacement and the detail read.
#include <algorithm>
#include <set>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/blob.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/regole/codici.h"

namespace qrv::db {

namespace {

// Keeps document records: the fields callers may write, the per-type subtype row, the links to
// SIFs and hazards, the stored attachment and the access log. Creation and update check the
// actor's role and filter the request to writable fields. Then, in one in_transazione call, they
// write the document row, its file, its subtype row and its links before reloading the row for the
// reply. Subtype rows follow document_type because rows of every other subtype table are removed.
// Links are replaced by difference, so unchanged links keep their rows. Detail reads gather the
// row, the subtype row and the sorted link targets, optionally logging a view.
constexpr std::array<std::string_view, 8> NOMI_AZIONE_DOCUMENTO = {
    "submit_review", "review", "reject", "approve", "activate", "archive", "obsolete", "new_revision"};

// Only the two link tables of the register ever reach the SQL text.
bool collegamento_valido(std::string_view tabella, std::string_view colonna) {
  // Both callers abort on any other pair before building SQL, so the table and column names
  // concatenated into their queries can only be these two.
  return (tabella == "document_sif" && colonna == "sif_id") ||
         (tabella == "document_hazard" && colonna == "hazard_id");
}

}  // namespace

// Indexes by the enumerator's integer value, so the array's order must follow AzioneDocumento's
// order.
std::string_view azione_documento_nome(AzioneDocumento a) { return NOMI_AZIONE_DOCUMENTO[static_cast<std::size_t>(a)]; }

// Strings come back trimmed and numbers as their JSON text, e.g. 42 as "42". A missing key, null,
// boolean, array or object, or a row that is not an object, gives an empty string.
std::string campo_testo_copia(const RigaJson& riga, std::string_view chiave) {
  if (!riga.is_object()) return {};
  auto it = riga.find(chiave);
  if (it == riga.end()) return {};
  if (it->is_string()) return std::string(testo_trim(it->get_ref<const std::string&>()));
  if (it->is_number()) return json_scrivi(*it);
  return {};
}

// Empty means no pointer, JSON null, or a string that is blank after trimming; 0, false and empty
// arrays count as values.
bool valore_vuoto(const RigaJson* valore) {
  if (!valore || valore->is_null()) return true;
  return valore->is_string() && testo_trim(valore->get_ref<const std::string&>()).empty();
}

// Fails only when the table has no descriptor; otherwise a request that is not an object gives an
// empty object.
Esito<RigaJson> campi_tabella_filtra(std::string_view tabella, const RigaJson& dati,
                                     std::initializer_list<std::string_view> esclusi) {
  auto descrittore = entita_descrittore_trova(tabella);
  if (!descrittore) return fallisce(descrittore.error());
  RigaJson out = RigaJson::object();
  if (!dati.is_object()) return out;
  for (const auto& [chiave, valore] : dati.items()) {
    const auto& protetti = (*descrittore)->campi_protetti;
    // Dropped keys are id, accounting columns, the descriptor's protected fields and the caller's
    // exclusions; everything else is copied as is. With exclusions {"status"}, the request {"id":
    // 5, "status": "active", "title": "X"} keeps only title, provided title is neither protected
    // nor accounting.
    if (chiave == "id" || colonna_contabile(chiave)) continue;
    if (std::find(protetti.begin(), protetti.end(), chiave) != protetti.end()) continue;
    if (std::find(esclusi.begin(), esclusi.end(), chiave) != esclusi.end()) continue;
    out[chiave] = valore;
  }
  return out;
}

// Linear search of SOTTOTIPI_DOCUMENTO; the first matching pair wins and an unknown type gives
// none.
std::optional<std::string_view> documento_sottotipo_tabella(std::string_view tipo) {
  for (const auto& [t, tabella] : SOTTOTIPI_DOCUMENTO) {
    if (t == tipo) return tabella;
  }
  return std::nullopt;
}

std::optional<std::string_view> documento_tipo_di_sottotipo(std::string_view tabella) {
  for (const auto& [tipo, t] : SOTTOTIPI_DOCUMENTO) {
    if (t == tabella) return tipo;
  }
  return std::nullopt;
}

// Defaults for the type column of the five subtype tables listed; any other table gets an empty
// object.
RigaJson sottotipo_valori_predefiniti(std::string_view tabella) {
  RigaJson out = RigaJson::object();
  if (tabella == "document_procedure") out["procedure_type"] = "operating";
  if (tabella == "document_io_list") out["list_type"] = "complete";
  if (tabella == "document_certificate") out["certificate_type"] = "sil_certificate";
  if (tabella == "document_manual") out["manual_type"] = "operation";
  if (tabella == "document_drawing") out["drawing_type"] = "pid";
  return out;
}

// Makes the subtype rows match the stored document_type. Rows in other subtype tables are removed,
// then the document's own table row is updated or inserted from sottotipo.
EsitoVuoto documento_sottotipo_scrivi(Connessione& c, const Attore& attore, std::int64_t id,
                                      const std::optional<RigaJson>& sottotipo) {
  auto tipo = c.testo_opzionale("SELECT document_type FROM document WHERE id = ?1", {id});
  if (!tipo) return fallisce(tipo.error());
  // A document that does not exist fails here. A NULL document_type reads as an empty type, which
  // matches no subtype table.
  if (!*tipo) return fallisce(errore_crea("db.not_found").con("entity", "document").con("id", id));
  const std::string tipo_testo = (**tipo).value_or(std::string());
  auto propria = documento_sottotipo_tabella(tipo_testo);
  // Removing the other tables' rows first means a change of document_type drops the old subtype
  // row.
  for (const auto& [t, tabella] : SOTTOTIPI_DOCUMENTO) {
    if (propria && tabella == *propria) continue;
    auto riga = entita_trova(c, tabella, id);
    if (!riga) return fallisce(riga.error());
    if (*riga) {
      if (auto r = entita_rimuovi(c, attore, tabella, id); !r) return r;
    }
  }
  // When this type has no subtype table, there is nothing more to write.
  if (!propria) return {};
  // document_id is excluded from the request and set from id below, so a request cannot point the
  // row at another document.
  auto campi = campi_tabella_filtra(*propria, sottotipo.value_or(RigaJson::object()), {"document_id"});
  if (!campi) return fallisce(campi.error());
  auto esistente = entita_trova(c, *propria, id);
  if (!esistente) return fallisce(esistente.error());
  if (*esistente) {
    // An existing row with nothing to change is left alone, and entita_modifica is not called.
    if (campi->empty()) return {};
    return entita_modifica(c, attore, *propria, id, std::move(*campi));
  }
  RigaJson nuova = sottotipo_valori_predefiniti(*propria);
  for (const auto& [chiave, valore] : campi->items()) {
    // Blank values do not override a default: {"procedure_type": ""} for document_procedure keeps
    // "operating". A blank value for a key with no default is still stored.
    if (valore_vuoto(&valore) && nuova.contains(chiave)) continue;
    nuova[chiave] = valore;
  }
  nuova["document_id"] = id;
  auto inserita = entita_inserisci(c, attore, *propria, std::move(nuova));
  if (!inserita) return fallisce(inserita.error());
  return {};
}

// Replaces the document's links by difference. With existing targets {1, 2} and ids {2, 3, 3}, the
// link to 1 is removed, the link to 2 keeps its row, and one link to 3 is inserted. An empty ids
// removes every link.
EsitoVuoto documento_collegamenti_imposta(Connessione& c, const Attore& attore, std::string_view tabella,
                                          std::string_view colonna, std::int64_t id,
                                          const std::vector<std::int64_t>& ids) {
  if (!collegamento_valido(tabella, colonna)) std::abort();
  // The set collapses duplicate ids, so each target gets at most one new link.
  const std::set<std::int64_t> voluti(ids.begin(), ids.end());
  auto st = c.prepara("SELECT id, " + sql_identificatore(colonna) + " FROM " + sql_identificatore(tabella) + " WHERE document_id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({id}); !r) return r;
  std::vector<std::pair<std::int64_t, std::int64_t>> esistenti;
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    esistenti.emplace_back(st->intero(0), st->intero(1));
  }
  *st = Istruzione();
  // The read statement was released just above, so all reads are finished before removals and
  // inserts touch the table.
  std::set<std::int64_t> presenti;
  for (const auto& [link, bersaglio] : esistenti) {
    // Links whose target is still wanted are kept and remembered, so the insert loop skips them.
    if (voluti.contains(bersaglio)) {
      presenti.insert(bersaglio);
      continue;
    }
    if (auto r = entita_rimuovi(c, attore, tabella, link); !r) return r;
  }
  for (std::int64_t bersaglio : voluti) {
    if (presenti.contains(bersaglio)) continue;
    RigaJson nuova = RigaJson::object();
    nuova["document_id"] = id;
    nuova[std::string(colonna)] = bersaglio;
    if (auto r = entita_inserisci(c, attore, tabella, std::move(nuova)); !r) return fallisce(r.error());
  }
  return {};
}

// Returns the link targets in ascending order, behind the same pair guard as the link replacement.
Esito<std::vector<std::int64_t>> documento_dettaglio_leggi(Connessione& c, std::string_view tabella,
                                                           std::string_view colonna, std::int64_t id) {
  if (!collegamento_valido(tabella, colonna)) std::abort();
  auto st = c.prepara("SELECT " + sql_identificatore(colonna) + " FROM " + sql_identificatore(tabella) +
                      " WHERE document_id = ?1 ORDER BY " + sql_identificatore(colonna));
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({id}); !r) return fallisce(r.error());
  return id_elenco_leggi(*st);
}

// Checks name and size before storing, so a rejected file stores no blob. The document row then
// takes the name, the value blob_salva returned as file_sha256, and the byte size.
EsitoVuoto documento_file_imposta(Connessione& c, const Attore& attore, std::int64_t id, std::string_view nome,
                                  std::string_view contenuto) {
  if (auto r = allegato_verifica(nome, contenuto.size()); !r) return r;
  auto sha = blob_salva(c, nome, contenuto);
  if (!sha) return fallisce(sha.error());
  RigaJson modifiche = RigaJson::object();
  modifiche["file_name"] = std::string(nome);
  modifiche["file_sha256"] = *sha;
  modifiche["file_size"] = static_cast<std::int64_t>(contenuto.size());
  return entita_modifica(c, attore, "document", id, std::move(modifiche));
}

EsitoVuoto documento_accesso_registra(Connessione& c, const Attore& attore, std::int64_t id,
                                      std::string_view tipo) {
  // Only view, download, edit and approve are accepted; any other type fails with db.invalid_value
  // carrying that value.
  if (tipo != "view" && tipo != "download" && tipo != "edit" && tipo != "approve") {
    return fallisce(errore_crea("db.invalid_value").con("field", "access_type").con("value", std::string(tipo)));
  }
  // Written with plain SQL rather than entita_inserisci, stamped with the current time in RFC 3339
  // form.
  auto r = c.esegui_con(
      "INSERT INTO document_access (document_id, user_uid, access_type, access_date) VALUES (?1, ?2, ?3, ?4)",
      {id, attore.uid, std::string(tipo), adesso_rfc3339()});
  if (!r) return fallisce(r.error());
  return {};
}

Esito<RigaJson> documento_crea_e_leggi(Connessione& c, const Attore& attore, const DatiDocumento& dati,
                                       const std::optional<FileAllegato>& file) {
  // Permission and file size are checked before the transaction, so a refused request writes
  // nothing.
  if (auto r = permesso_verifica(c, attore.id, RUOLI_DOCUMENTO); !r) return fallisce(r.error());
  if (file) {
    if (auto r = allegato_verifica(file->nome, file->contenuto.size()); !r) return fallisce(r.error());
  }
  // status and file_name are stripped from the request. status is forced to draft below, and the
  // file name comes only from an attached file.
  auto riga = campi_tabella_filtra("document", dati.documento, {"status", "file_name"});
  if (!riga) return fallisce(riga.error());
  const std::string tipo = campo_testo_copia(*riga, "document_type");
  if (tipo.empty()) return fallisce(errore_crea("validation.required").con("field", "document_type"));
  // A blank or missing number is generated from the document type.
  if (campo_testo_copia(*riga, "document_number").empty()) {
    auto numero = documento_numero_genera(c, tipo);
    if (!numero) return fallisce(numero.error());
    (*riga)["document_number"] = *numero;
  }
  // A missing or blank author or owner defaults to the acting user's id.
  for (const char* chiave : {"author_id", "owner_id"}) {
    auto it = riga->find(chiave);
    if (it == riga->end() || valore_vuoto(&*it)) (*riga)[chiave] = attore.id;
  }
  (*riga)["status"] = "draft";
  // Insert, file, subtype, links and reload all run in one in_transazione call. Links are written
  // only for the lists the request carries.
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto id = entita_inserisci(c, attore, "document", std::move(*riga));
    if (!id) return fallisce(id.error());
    if (file) {
      if (auto r = documento_file_imposta(c, attore, *id, file->nome, file->contenuto); !r) return fallisce(r.error());
    }
    if (auto r = documento_sottotipo_scrivi(c, attore, *id, dati.sottotipo); !r) return fallisce(r.error());
    if (dati.sif) {
      if (auto r = documento_collegamenti_imposta(c, attore, "document_sif", "sif_id", *id, *dati.sif); !r) {
        return fallisce(r.error());
      }
    }
    if (dati.hazard) {
      if (auto r = documento_collegamenti_imposta(c, attore, "document_hazard", "hazard_id", *id, *dati.hazard); !r) {
        return fallisce(r.error());
      }
    }
    // The reply is the row read back inside the transaction, including the generated number and
    // the draft status.
    return entita_carica(c, "document", *id);
  });
}

// Creates through documento_crea_e_leggi and returns only the id of the reloaded row.
Esito<std::int64_t> documento_crea_esegui(Connessione& c, const Attore& attore, const DatiDocumento& dati,
                                          const std::optional<FileAllegato>& file) {
  auto riga = documento_crea_e_leggi(c, attore, dati, file);
  if (!riga) return fallisce(riga.error());
  return (*riga)["id"].get<std::int64_t>();
}

// Unlike creation, fields the request leaves out are not changed. The number is regenerated only
// when the request sends it blank.
Esito<RigaJson> documento_aggiorna_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                          const DatiDocumento& dati) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_DOCUMENTO); !r) return fallisce(r.error());
  auto campi = campi_tabella_filtra("document", dati.documento, {"status", "file_name"});
  if (!campi) return fallisce(campi.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto riga = entita_carica(c, "document", id);
    if (!riga) return fallisce(riga.error());
    if (campi->contains("document_number") && campo_testo_copia(*campi, "document_number").empty()) {
      // The type for a new number comes from the request when it carries one, else from the stored
      // row. So changing the type and clearing the number together numbers the document by the new
      // type.
      const RigaJson& fonte = campi->contains("document_type") ? *campi : *riga;
      auto numero = documento_numero_genera(c, campo_testo_copia(fonte, "document_type"));
      if (!numero) return fallisce(numero.error());
      (*campi)["document_number"] = *numero;
    }
    // An empty field set skips the update, yet the subtype, the links and the edit log entry still
    // run.
    if (!campi->empty()) {
      if (auto r = entita_modifica(c, attore, "document", id, *campi); !r) return fallisce(r.error());
    }
    // Runs even without a subtype in the request. Rows of other subtype tables are removed, and a
    // missing row in the document's own table is created with defaults.
    if (auto r = documento_sottotipo_scrivi(c, attore, id, dati.sottotipo); !r) return fallisce(r.error());
    if (dati.sif) {
      if (auto r = documento_collegamenti_imposta(c, attore, "document_sif", "sif_id", id, *dati.sif); !r) {
        return fallisce(r.error());
      }
    }
    if (dati.hazard) {
      if (auto r = documento_collegamenti_imposta(c, attore, "document_hazard", "hazard_id", id, *dati.hazard); !r) {
        return fallisce(r.error());
      }
    }
    if (auto r = documento_accesso_registra(c, attore, id, "edit"); !r) return fallisce(r.error());
    // Read before COMMIT, so that a failed reply always means nothing was kept.
    return entita_carica(c, "document", id);
  });
}

// The document must exist before the links change; a missing document fails before anything is
// written.
EsitoVuoto documento_collegamenti_sostituisci(Connessione& c, const Attore& attore, std::int64_t id,
                                              std::string_view tabella, std::string_view colonna,
                                              const std::vector<std::int64_t>& ids) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_DOCUMENTO); !r) return r;
  return in_transazione(c, [&]() -> EsitoVuoto {
    if (auto riga = entita_carica(c, "document", id); !riga) return fallisce(riga.error());
    return documento_collegamenti_imposta(c, attore, tabella, colonna, id, ids);
  });
}

// The view is logged only when registra_vista is set, and it is logged before the link lists are
// read.
Esito<DettaglioDocumento> documento_dettaglio_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                                     bool registra_vista) {
  auto riga = entita_carica(c, "document", id);
  if (!riga) return fallisce(riga.error());
  DettaglioDocumento d;
  d.documento = std::move(*riga);
  d.tabella_sottotipo = documento_sottotipo_tabella(campo_testo_copia(d.documento, "document_type"));
  // A type with no subtype table, or a subtype row that does not exist, leaves sottotipo empty.
  if (d.tabella_sottotipo) {
    auto sotto = entita_trova(c, *d.tabella_sottotipo, id);
    if (!sotto) return fallisce(sotto.error());
    d.sottotipo = std::move(*sotto);
  }
  if (registra_vista) {
    if (auto r = documento_accesso_registra(c, attore, id, "view"); !r) return fallisce(r.error());
  }
  auto sif = documento_dettaglio_leggi(c, "document_sif", "sif_id", id);
  if (!sif) return fallisce(sif.error());
  auto hazard = documento_dettaglio_leggi(c, "document_hazard", "hazard_id", id);
  if (!hazard) return fallisce(hazard.error());
  d.sif = std::move(*sif);
  d.hazard = std::move(*hazard);
  return d;
}

}  // namespace qrv::db
