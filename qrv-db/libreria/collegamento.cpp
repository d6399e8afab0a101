// The link between project devices and the device library: copy, comparison, update and document import.
#include "qrv-db/libreria/collegamento.h"

#include <set>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/blob.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/righe.h"

namespace qrv::db {

namespace {

// A pointer into the row for the field, or null when the row has no such key.
const RigaJson* valore_in(const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(campo);
  return it == riga.end() ? nullptr : &*it;
}

RigaJson valore_o_nullo(const RigaJson& riga, std::string_view campo) {
  const RigaJson* v = valore_in(riga, campo);
  // Returns a copy; an absent field becomes JSON null.
  return v ? *v : RigaJson(nullptr);
}

std::optional<std::string> testo_se_stringa(const RigaJson& riga, std::string_view campo) {
  const RigaJson* v = valore_in(riga, campo);
  // Only string values count; a number or null in the field gives none rather than its text.
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// The walk of an update: the library uids of the composites being updated, so that a library composite
// reaching itself (a crafted file) ends instead of recursing without end.
EsitoVuoto albero_aggiorna(Connessione& progetto, Connessione& libreria, const Attore& attore, std::int64_t id,
                           std::set<std::string>& in_corso) {
  // The device must carry a library uid ("device.not_from_library" otherwise) and that uid must
  // still exist in the library ("library.device_not_found").
  auto riga = entita_carica(progetto, "device", id);
  if (!riga) return fallisce(riga.error());
  auto uid = dispositivo_uid_libreria_leggi(*riga);
  if (!uid) return fallisce(uid.error());
  auto lib = libreria_dispositivo_richiedi(libreria, *uid);
  if (!lib) return fallisce(lib.error());
  RigaJson nuovi = dispositivo_riga_da_libreria(*lib);
  nuovi["library_synced_at"] = adesso_rfc3339();

  const auto composito = campo_intero_leggi(*lib, "is_composite");
  // A simple device only has its library columns and sync time rewritten; nothing else is touched.
  if (!composito || *composito == 0) return entita_modifica(progetto, attore, "device", id, std::move(nuovi));
  // The uid stays in `in_corso` while its members are walked and is erased after them, so the same
  // composite may appear twice on separate branches, but one that reaches itself fails with
  // "validation.nested_composite".
  if (!in_corso.insert(*uid).second) return fallisce(errore_crea("validation.nested_composite"));

  // A library row without an id reads the components of parent 0.
  auto membri = componenti_libreria_leggi(libreria, campo_intero_leggi(*lib, "id").value_or(0));
  if (!membri) return fallisce(membri.error());
  std::vector<std::int64_t> ids_membri;
  ids_membri.reserve(membri->size());
  // Members already in the project (matched by library uid, lowest id first) are updated
  // recursively; missing ones are copied fresh. `ids_membri[i]` always belongs to `(*membri)[i]`,
  // which the relinking below relies on.
  for (const auto& m : *membri) {
    auto esistente = dispositivo_per_library_uid(progetto, m.figlio_uid);
    if (!esistente) return fallisce(esistente.error());
    if (*esistente) {
      if (auto r = albero_aggiorna(progetto, libreria, attore, **esistente, in_corso); !r) return r;
      ids_membri.push_back(**esistente);
    } else {
      auto nuovo = dispositivo_libreria_copia(progetto, libreria, attore, m.figlio_uid);
      if (!nuovo) return fallisce(nuovo.error());
      ids_membri.push_back(*nuovo);
    }
  }
  // All old component links of this composite are removed before the new ones go in, so the
  // project's member list ends up exactly the library's, in the library's order with its link
  // attributes.
  auto st = progetto.prepara("SELECT id FROM device_component WHERE parent_id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({id}); !r) return fallisce(r.error());
  auto vecchi = id_elenco_leggi(*st);
  if (!vecchi) return fallisce(vecchi.error());
  for (std::int64_t link : *vecchi) {
    if (auto r = entita_rimuovi(progetto, attore, "device_component", link); !r) return r;
  }
  if (auto r = entita_modifica(progetto, attore, "device", id, std::move(nuovi)); !r) return r;
  for (std::size_t i = 0; i < membri->size(); ++i) {
    auto link = componente_progetto_inserisci(progetto, attore, id, ids_membri[i], (*membri)[i].collegamento);
    if (!link) return fallisce(link.error());
  }
  // Reached only on success; on an error the walk stops anyway, so the leftover uid does no harm.
  in_corso.erase(*uid);
  return {};
}

// The documents of one library device, newest first.
constexpr std::string_view SQL_DOCUMENTI_DISPOSITIVO =
    "SELECT * FROM library_document WHERE device_id = ?1 ORDER BY created_at DESC, id DESC";

std::string testo_o(std::string testo, std::string_view predefinito) {
  // The fallback replaces only an empty text, which is what the trimming readers return for absent
  // or non-text values.
  return testo.empty() ? std::string(predefinito) : testo;
}

EsitoVuoto documento_libreria_copia(Connessione& progetto, Connessione& libreria, const Attore& attore,
                                    const RigaJson& dispositivo, const RigaJson& doc) {
  const std::string nome_file = campo_testo_leggi(doc, "file_name");
  // The content is looked up in the library by the stored digest and saved again in the project;
  // the project's own digest is what the new row stores.
  auto contenuto = blob_leggi(libreria, campo_testo_leggi(doc, "file_sha256"));
  if (!contenuto) return fallisce(contenuto.error());
  auto digest = blob_salva(progetto, nome_file, *contenuto);
  if (!digest) return fallisce(digest.error());
  const std::string tipo = campo_testo_leggi(doc, "document_type");
  const std::string descrizione = campo_testo_leggi(doc, "description");
  RigaJson riga = RigaJson::object();
  riga["title"] = campo_testo_leggi(doc, "title");
  riga["description"] = descrizione;
  riga["file_name"] = nome_file;
  riga["document_type"] = tipo;
  riga["status"] = "approved";
  riga["file_sha256"] = *digest;
  // The size is taken from the bytes actually copied, not from any size recorded in the library.
  riga["file_size"] = static_cast<std::int64_t>(contenuto->size());
  riga["source_library_document_uid"] = campo_testo_leggi(doc, "global_uid");
  riga["author_id"] = attore.id;
  riga["owner_id"] = attore.id;
  auto documento = entita_inserisci(progetto, attore, "document", std::move(riga));
  if (!documento) return fallisce(documento.error());

  const std::string produttore = campo_testo_leggi(dispositivo, "manufacturer");
  const std::string modello = campo_testo_leggi(dispositivo, "model");
  RigaJson sotto = RigaJson::object();
  sotto["document_id"] = *documento;
  // Trimmed so that an empty model or manufacturer leaves no stray blank: with an empty model the
  // text is just the manufacturer.
  sotto["equipment_covered"] = std::string(testo_trim(produttore + " " + modello));
  sotto["manufacturer"] = produttore;
  // Only "manual" gives a manual record; every other document type, an empty one included, becomes
  // a SIL certificate.
  if (tipo == "manual") {
    sotto["manual_type"] = "user";
    sotto["model_number"] = modello;
    auto r = entita_inserisci(progetto, attore, "document_manual", std::move(sotto));
    if (!r) return fallisce(r.error());
    return {};
  }
  sotto["certificate_type"] = "sil_certificate";
  // Required certificate fields fall back to "N/A", and the issue date to today's date.
  sotto["certificate_number"] = testo_o(campo_testo_leggi(doc, "certificate_number"), "N/A");
  sotto["issuing_authority"] = testo_o(campo_testo_leggi(doc, "issuing_authority"), "N/A");
  sotto["issue_date"] = testo_o(campo_testo_leggi(doc, "issue_date"), data_oggi());
  // `valid_until` is copied as stored (null when absent) rather than trimmed to text.
  sotto["valid_until"] = valore_o_nullo(doc, "valid_until");
  sotto["scope_of_certificate"] = testo_o(descrizione, "N/A");
  sotto["model_numbers"] = modello;
  auto r = entita_inserisci(progetto, attore, "document_certificate", std::move(sotto));
  if (!r) return fallisce(r.error());
  return {};
}

}  // namespace

// ---- reading both sides ----

Esito<std::string> dispositivo_uid_libreria_leggi(const RigaJson& riga) {
  std::string uid = campo_testo_leggi(riga, "library_uid");
  // An absent, non-text or blank `library_uid` all count as not from the library.
  if (uid.empty()) return fallisce(errore_crea("device.not_from_library"));
  return uid;
}

Esito<std::optional<RigaJson>> libreria_dispositivo_per_uid(Connessione& libreria, std::string_view uid) {
  auto st = libreria.prepara("SELECT * FROM library_device WHERE global_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({std::string(uid)}); !r) return fallisce(r.error());
  // Read under the names of after the step: the statement is kept, and prepared again for a changed table.
  auto righe = righe_json_tutte(*st, false);
  if (!righe) return fallisce(righe.error());
  // An unknown uid is not an error here; `libreria_dispositivo_richiedi` turns it into one.
  if (righe->empty()) return std::optional<RigaJson>{};
  return std::optional<RigaJson>{std::move(righe->front())};
}

Esito<RigaJson> libreria_dispositivo_richiedi(Connessione& libreria, std::string_view uid) {
  auto riga = libreria_dispositivo_per_uid(libreria, uid);
  if (!riga) return fallisce(riga.error());
  if (!*riga) return fallisce(errore_crea("library.device_not_found").con("uid", std::string(uid)));
  return std::move(**riga);
}

Esito<std::optional<std::int64_t>> dispositivo_per_library_uid(Connessione& progetto, std::string_view uid) {
  // When several project devices share a library uid, the one with the lowest id is the one used
  // everywhere.
  auto st = progetto.prepara("SELECT id FROM device WHERE library_uid = ?1 ORDER BY id LIMIT 1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({std::string(uid)}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{st->intero(0)};
}

RigaJson dispositivo_riga_da_libreria(const RigaJson& riga_libreria) {
  // Only the columns listed in COLONNE_DISPOSITIVO_LIBRERIA pass, so the library row's own id and
  // uid do not overwrite project fields.
  return riga_colonne_scegli(riga_libreria, COLONNE_DISPOSITIVO_LIBRERIA);
}

Esito<std::vector<MembroLibreria>> componenti_libreria_leggi(Connessione& libreria, std::int64_t padre) {
  // Members come in (sort_order, id) order; the child's uid is moved out of the row and what
  // remains is kept as the link's attributes.
  auto righe = righe_json_leggi(libreria,
                                "SELECT d.global_uid AS figlio_uid, c.quantity, c.voting, c.beta_factor, c.sort_order\n"
                                "         FROM library_component c JOIN library_device d ON d.id = c.device_id\n"
                                "         WHERE c.parent_id = ?1 ORDER BY c.sort_order, c.id",
                                padre);
  if (!righe) return fallisce(righe.error());
  std::vector<MembroLibreria> out;
  out.reserve(righe->size());
  for (auto& r : *righe) {
    MembroLibreria m;
    m.figlio_uid = campo_testo_leggi(r, "figlio_uid");
    r.erase("figlio_uid");
    m.collegamento = std::move(r);
    out.push_back(std::move(m));
  }
  return out;
}

Esito<std::int64_t> componente_progetto_inserisci(Connessione& progetto, const Attore& attore, std::int64_t padre,
                                                  std::int64_t membro, const RigaJson& collegamento) {
  // The link attributes are filtered to COLONNE_COMPONENTE_LIBRERIA first, then parent and member
  // ids are set, so they always win over anything in the library row.
  RigaJson riga = riga_colonne_scegli(collegamento, COLONNE_COMPONENTE_LIBRERIA);
  riga["parent_id"] = padre;
  riga["device_id"] = membro;
  return entita_inserisci(progetto, attore, "device_component", std::move(riga));
}

// ---- copy and update ----

Esito<std::int64_t> dispositivo_libreria_copia(Connessione& progetto, Connessione& libreria, const Attore& attore,
                                               std::string_view uid) {
  // A device already copied is returned as it is, without refreshing it from the library; updating
  // is left to `dispositivo_albero_aggiorna`.
  auto esistente = dispositivo_per_library_uid(progetto, uid);
  if (!esistente) return fallisce(esistente.error());
  if (*esistente) return **esistente;
  auto lib = libreria_dispositivo_richiedi(libreria, uid);
  if (!lib) return fallisce(lib.error());
  RigaJson riga = dispositivo_riga_da_libreria(*lib);
  riga["library_uid"] = std::string(uid);
  riga["library_synced_at"] = adesso_rfc3339();
  // The composite's row goes in before its members, so a member listed twice, or one that refers back,
  // is found by its library uid and reused.
  auto id = entita_inserisci(progetto, attore, "device", std::move(riga));
  if (!id) return fallisce(id.error());
  const auto composito = campo_intero_leggi(*lib, "is_composite");
  // A simple device ends here; only composites go on to their members.
  if (!composito || *composito == 0) return *id;
  auto membri = componenti_libreria_leggi(libreria, campo_intero_leggi(*lib, "id").value_or(0));
  if (!membri) return fallisce(membri.error());
  for (const auto& m : *membri) {
    auto membro = dispositivo_libreria_copia(progetto, libreria, attore, m.figlio_uid);
    if (!membro) return fallisce(membro.error());
    auto link = componente_progetto_inserisci(progetto, attore, *id, *membro, m.collegamento);
    if (!link) return fallisce(link.error());
  }
  return *id;
}

EsitoVuoto dispositivo_albero_aggiorna(Connessione& progetto, Connessione& libreria, const Attore& attore,
                                       std::int64_t id) {
  // Each update starts from an empty set of composites in progress.
  std::set<std::string> in_corso;
  return albero_aggiorna(progetto, libreria, attore, id, in_corso);
}

Esito<std::int64_t> dispositivo_da_libreria_esegui(Connessione& progetto, Connessione& libreria,
                                                   const Attore& attore, std::string_view uid) {
  // Only administrators and safety engineers may copy; the check is made before the transaction is
  // opened.
  if (auto r = permesso_verifica(progetto, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}); !r) {
    return fallisce(r.error());
  }
  return in_transazione(progetto, [&] { return dispositivo_libreria_copia(progetto, libreria, attore, uid); });
}

EsitoVuoto dispositivo_aggiorna_da_libreria_esegui(Connessione& progetto, Connessione& libreria,
                                                   const Attore& attore, std::int64_t id) {
  if (auto r = permesso_verifica(progetto, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}); !r) return r;
  return in_transazione(progetto, [&] { return dispositivo_albero_aggiorna(progetto, libreria, attore, id); });
}

// ---- comparison ----

std::vector<DifferenzaCampo> differenze_dispositivo_calcola(const RigaJson& progetto, const RigaJson& libreria) {
  std::vector<DifferenzaCampo> out;
  // Each library column is compared, with an absent field passed as a null pointer; a difference
  // records the project value, then the library value, either shown as null when absent.
  for (std::string_view campo : COLONNE_DISPOSITIVO_LIBRERIA) {
    const RigaJson* p = valore_in(progetto, campo);
    const RigaJson* l = valore_in(libreria, campo);
    if (valori_json_confronta(p, l)) continue;
    out.push_back({std::string(campo), p ? *p : RigaJson(nullptr), l ? *l : RigaJson(nullptr)});
  }
  return out;
}

namespace {

// Whether the project composite's members differ from the library composite's, position by position.
Esito<bool> membri_diversi(Connessione& progetto, Connessione& libreria, std::int64_t id, const RigaJson& lib) {
  // The project's members are read in the same (sort_order, id) order as the library's, so
  // position i on each side is meant to be the same member.
  auto nostri = righe_json_leggi(
      progetto,
      "SELECT d.id AS figlio_id, d.library_uid AS figlio_uid, c.quantity, c.voting, c.beta_factor, c.sort_order\n"
      "         FROM device_component c JOIN device d ON d.id = c.device_id WHERE c.parent_id = ?1 ORDER BY "
      "c.sort_order, c.id",
      id);
  if (!nostri) return fallisce(nostri.error());
  auto loro = componenti_libreria_leggi(libreria, campo_intero_leggi(lib, "id").value_or(0));
  if (!loro) return fallisce(loro.error());
  // A different member count already settles the answer without loading any device.
  if (nostri->size() != loro->size()) return true;
  for (std::size_t i = 0; i < nostri->size(); ++i) {
    const RigaJson& p = (*nostri)[i];
    const MembroLibreria& l = (*loro)[i];
    // Checks go from cheapest to dearest: child uid, then link attributes, then the member's own
    // library columns; the first difference returns true. A member missing from the library is an
    // error, not a difference.
    if (campo_testo_leggi(p, "figlio_uid") != l.figlio_uid) return true;
    for (std::string_view campo : COLONNE_COMPONENTE_LIBRERIA) {
      if (!valori_json_confronta(valore_in(p, campo), valore_in(l.collegamento, campo))) return true;
    }
    auto membro = entita_carica(progetto, "device", campo_intero_leggi(p, "figlio_id").value_or(0));
    if (!membro) return fallisce(membro.error());
    auto membro_lib = libreria_dispositivo_richiedi(libreria, l.figlio_uid);
    if (!membro_lib) return fallisce(membro_lib.error());
    if (!differenze_dispositivo_calcola(*membro, *membro_lib).empty()) return true;
  }
  return false;
}

}  // namespace

Esito<ConfrontoLibreria> dispositivo_libreria_confronta(Connessione& progetto, Connessione& libreria,
                                                        std::int64_t id) {
  auto riga = entita_carica(progetto, "device", id);
  if (!riga) return fallisce(riga.error());
  auto uid = dispositivo_uid_libreria_leggi(*riga);
  if (!uid) return fallisce(uid.error());
  ConfrontoLibreria out;
  out.library_uid = *uid;
  out.library_synced_at = testo_se_stringa(*riga, "library_synced_at");
  // A device whose library row is gone is not an error: the result comes back with its uid and
  // sync time but no differences, and `in_libreria` is set only when the row was found.
  auto lib = libreria_dispositivo_per_uid(libreria, *uid);
  if (!lib) return fallisce(lib.error());
  if (!*lib) return out;
  out.differenze = differenze_dispositivo_calcola(*riga, **lib);
  // Members are compared when either side is composite, so a device that became or stopped being
  // composite is caught.
  const bool composito = campo_intero_leggi(*riga, "is_composite").value_or(0) != 0 ||
                         campo_intero_leggi(**lib, "is_composite").value_or(0) != 0;
  if (composito) {
    auto diversi = membri_diversi(progetto, libreria, id, **lib);
    if (!diversi) return fallisce(diversi.error());
    out.componenti_diversi = *diversi;
  }
  out.library_updated_at = testo_se_stringa(**lib, "updated_at");
  out.in_libreria = true;
  return out;
}

// ---- documents ----

Esito<EsitoImportDocumenti> documenti_libreria_importa(Connessione& progetto, Connessione& libreria,
                                                       const Attore& attore, std::int64_t id) {
  // Unlike copy and update, project managers may also import documents.
  if (auto r = permesso_verifica(progetto, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER, RUOLO_SAFETY_ENGINEER});
      !r) {
    return fallisce(r.error());
  }
  auto riga = entita_carica(progetto, "device", id);
  if (!riga) return fallisce(riga.error());
  auto uid = dispositivo_uid_libreria_leggi(*riga);
  if (!uid) return fallisce(uid.error());
  auto lib = libreria_dispositivo_richiedi(libreria, *uid);
  if (!lib) return fallisce(lib.error());
  // The documents come from the library device and its direct members only; members of nested
  // composites are not collected.
  std::vector<RigaJson> dispositivi{*lib};
  if (campo_intero_leggi(*lib, "is_composite").value_or(0) != 0) {
    auto membri = componenti_libreria_leggi(libreria, campo_intero_leggi(*lib, "id").value_or(0));
    if (!membri) return fallisce(membri.error());
    for (const auto& m : *membri) {
      auto d = libreria_dispositivo_richiedi(libreria, m.figlio_uid);
      if (!d) return fallisce(d.error());
      dispositivi.push_back(std::move(*d));
    }
  }
  return in_transazione(progetto, [&]() -> Esito<EsitoImportDocumenti> {
    EsitoImportDocumenti esito;
    // `visti` keeps a document shared by several devices from being handled twice in one call; a
    // document already in the project, found by its source uid, is counted as present rather than
    // copied again.
    std::set<std::string> visti;
    for (const RigaJson& d : dispositivi) {
      auto documenti = righe_json_leggi(libreria, SQL_DOCUMENTI_DISPOSITIVO, campo_intero_leggi(d, "id").value_or(0));
      if (!documenti) return fallisce(documenti.error());
      for (const RigaJson& doc : *documenti) {
        std::string u = campo_testo_leggi(doc, "global_uid");
        if (!visti.insert(u).second) continue;
        auto presenti = progetto.intero("SELECT COUNT(*) FROM document WHERE source_library_document_uid = ?1", {u});
        if (!presenti) return fallisce(presenti.error());
        if (*presenti > 0) {
          ++esito.gia_presenti;
          continue;
        }
        // The owning device `d` gives the manufacturer and model written into the manual or
        // certificate record.
        if (auto r = documento_libreria_copia(progetto, libreria, attore, d, doc); !r) return fallisce(r.error());
        ++esito.importati;
      }
    }
    return esito;
  });
}

}  // namespace qrv::db
