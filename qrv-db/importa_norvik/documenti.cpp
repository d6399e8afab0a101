// Documents and device documents of the Norvik import: the document row with its file, the subtype row
// and the links to SIFs and hazards.
#include <algorithm>
#include <set>

#include "qrv-base/testo.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/importa_norvik/codici.h"
#include "qrv-db/importa_norvik/esportazione.h"
#include "qrv-db/importa_norvik/importatori.h"
#include "qrv-db/importa_norvik/schema.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/importa_norvik/voci.h"

namespace qrv::db {

namespace {

// Fields copied as the export gives them into the document row; the number, the user columns, the
// category and the file columns are set separately afterwards.
constexpr std::string_view CAMPI_DOCUMENTO[] = {
    "title",         "document_type",   "description",       "keywords",          "revision_date",
    "status",        "is_controlled",   "review_date",       "review_comments",   "approval_date",
    "approval_comments", "confidentiality_level", "effective_date", "expiry_date", "review_frequency",
    "next_review_date"};

// Sets the three file columns from a blob reference. It is called only when file_voce_importa
// returned a reference, so a missing or oversized attachment leaves these columns unset.
void file_riga_imposta(RigaJson& riga, const RiferimentoBlob& f) {
  riga["file_name"] = f.file_name;
  riga["file_sha256"] = f.file_sha256;
  riga["file_size"] = f.file_size;
}

// The subtype row from the export's fields: only the table's own columns, never its keys, and the type
// column's default where the export leaves it empty.
Esito<RigaJson> sottotipo_norvik_riga(ImportazioneNorvik& s, std::string_view tabella, const Json& dati,
                                      std::int64_t documento) {
  // The table's schema decides which export keys are real columns: a key the table lacks is
  // dropped, not passed on to fail the insert.
  auto schema = schema_tabella_norvik_leggi(s, tabella);
  if (!schema) return fallisce(schema.error());
  RigaJson riga = RigaJson::object();
  for (auto it = dati.begin(); it != dati.end(); ++it) {
    const std::string& k = it.key();
    // The row's own key, its link and its global identity are never taken from the export; the
    // link is set by the import instead.
    if (k == "id" || k == "document_id" || k == "global_uid" || !(*schema)->colonna(k)) continue;
    riga[k] = RigaJson(*it);
  }
  // A default fills a column only when the key is absent or its text is empty: an export type of
  // "" takes the default, while any other value is kept.
  RigaJson predefiniti = sottotipo_valori_predefiniti(tabella);
  for (auto it = predefiniti.begin(); it != predefiniti.end(); ++it) {
    auto v = riga.find(it.key());
    if (v == riga.end() || valore_norvik_testo(*v).empty()) riga[it.key()] = *it;
  }
  // Set last so that neither an export key nor a default can replace the link to the new document.
  riga["document_id"] = documento;
  return riga;
}

EsitoVuoto sottotipo_norvik_importa(ImportazioneNorvik& s, const Json& voce, std::int64_t documento,
                                    const std::string& codice) {
  // An item without a specialized_data object gets no subtype row and no warning.
  const Json* dati = campo_norvik(voce, "specialized_data");
  if (!dati || !dati->is_object()) return {};
  const std::string modello = valore_norvik_testo(campo_norvik(*dati, "model"));
  // A model with no subtype table is reported with the type the export declares, and the document
  // stays without a subtype.
  auto tabella = documento_sottotipo_tabella(modello);
  auto mancata = [&](const std::string& tipo) {
    avviso_aggiungi(s, "subtype_mismatch", {{"code", codice}, {"model", modello}, {"type", tipo}});
  };
  if (!tabella) {
    mancata(campo_norvik_testo(voce, "document_type"));
    return {};
  }
  // The type actually stored for the document is compared with the model, not the export's own
  // field. A mismatch is reported with the stored type and writes no subtype.
  auto tipo = s.connessione.testo_opzionale("SELECT document_type FROM document WHERE id = ?1", {documento});
  if (!tipo) return fallisce(tipo.error());
  // Empty when the query finds no row or the column is NULL.
  const std::string salvato = *tipo && **tipo ? ***tipo : std::string();
  if (salvato != modello) {
    mancata(salvato);
    return {};
  }
  auto riga = sottotipo_norvik_riga(s, *tabella, *dati, documento);
  if (!riga) return fallisce(riga.error());
  // The subtype row goes through the item frame with no after-insert columns; the document's code
  // names it in warnings.
  auto r = voce_norvik_importa(s, *tabella, std::move(*riga), RigaJson::object(), codice);
  if (!r) return fallisce(r.error());
  return {};
}

EsitoVuoto documento_norvik_importa(ImportazioneNorvik& s, const Json& voce) {
  // An empty export number skips the uniqueness search, so the document is stored with an empty
  // number rather than "IMPORTED".
  const std::string da = campo_norvik_testo(voce, "document_number");
  std::string numero;
  if (!da.empty()) {
    // A number another document already holds gets a suffix, such as "D-100" becoming "D-100-2".
    // The change is then reported by codice_cambiato_segnala.
    auto unico = codice_norvik_unico(s, "document", "document_number", da);
    if (!unico) return fallisce(unico.error());
    numero = std::move(*unico);
    codice_cambiato_segnala(s, "document", da, numero);
  }
  // The name of the item in warnings and in its frame: the unique number, or the title when there
  // is no number.
  const std::string codice = numero.empty() ? campo_norvik_testo(voce, "title") : numero;

  RigaJson riga = campi_norvik_copia(voce, CAMPI_DOCUMENTO);
  riga["document_number"] = numero;
  // Each user reference of the export is mapped to a user id through utente_norvik_id; the
  // reviewer and approver keys share their column names.
  for (const auto& [chiave, colonna] : {std::pair<const char*, const char*>{"author", "author_id"},
                                        {"owner", "owner_id"},
                                        {"reviewed_by", "reviewed_by"},
                                        {"approved_by", "approved_by"}}) {
    riga[colonna] = utente_norvik_id(s, campo_norvik(voce, chiave));
  }
  // The category is found by name. Its lookup error is returned before the item frame opens, so it
  // ends the whole run.
  auto categoria = riga_per_nome_trova(s, "document_category", campo_norvik_testo(voce, "category"));
  if (!categoria) return fallisce(categoria.error());
  riga["category_id"] = std::move(*categoria);
  // Columns handed to the writer separately from the insert row, as the after-insert values.
  RigaJson dopo = utenti_colonne_norvik(s, voce, {{"created_by", "created_by"}});
  const std::string percorso = campo_norvik_testo(voce, "file_zip_path");
  // Lowercased before it is compared with the hash of the stored reference.
  const std::string hash = testo_minuscolo(campo_norvik_testo(voce, "file_hash"));

  // The attachment read and the insert run inside one item frame. An empty result means the item
  // was skipped, and then no subtype or links follow.
  auto id = voce_norvik_cornice(s, "document", codice, [&]() -> Esito<std::int64_t> {
    if (!percorso.empty()) {
      auto file = file_voce_importa(s, percorso, codice);
      if (!file) return fallisce(file.error());
      if (*file) {
        // A hash mismatch only warns, and the file is still attached; an export without a hash
        // skips the check.
        if (!hash.empty() && hash != (*file)->file_sha256) {
          avviso_aggiungi(s, "file_hash_mismatch", {{"code", codice}, {"entity", "document"}, {"path", percorso}});
        }
        file_riga_imposta(riga, **file);
      }
    }
    return voce_norvik_scrivi(s, "document", std::move(riga), std::move(dopo), codice);
  });
  if (!id) return fallisce(id.error());
  if (!*id) return {};
  // Order after the insert: the subtype, then SIF links, then hazard links. The first error
  // returned stops the rest.
  if (auto r = sottotipo_norvik_importa(s, voce, **id, codice); !r) return r;
  if (auto r = collegamenti_documento_importa(s, **id, codice, "document_sif", "sif_id", "sif",
                                              riferimenti_testi_raccogli(campo_norvik(voce, "related_sifs")));
      !r) {
    return r;
  }
  return collegamenti_documento_importa(s, **id, codice, "document_hazard", "hazard_id", "hazard",
                                        riferimenti_testi_raccogli(campo_norvik(voce, "related_hazards")));
}

// A link row through the item frame; a failure skips this link alone.
EsitoVuoto collegamento_norvik_scrivi(ImportazioneNorvik& s, std::int64_t documento, std::string_view codice,
                                      std::string_view tabella, std::string_view colonna, std::int64_t id) {
  RigaJson riga = RigaJson::object();
  riga["document_id"] = documento;
  riga[std::string(colonna)] = id;
  // Each link is its own item with no after-insert columns.
  auto r = voce_norvik_importa(s, tabella, std::move(riga), RigaJson::object(), codice);
  if (!r) return fallisce(r.error());
  return {};
}

// The text of an entry, or "N/A" for an empty one.
std::string testo_o_na(const Json& voce, std::string_view chiave) {
  // Empty text, including an absent key, becomes "N/A".
  std::string t = campo_norvik_testo(voce, chiave);
  return t.empty() ? std::string("N/A") : t;
}

EsitoVuoto documento_dispositivo_importa(ImportazioneNorvik& s, const Json& voce) {
  const std::string produttore = campo_norvik_testo(voce, "device_manufacturer");
  const std::string modello = campo_norvik_testo(voce, "device_model");
  std::set<std::int64_t> dispositivi;
  // Devices are matched by exact manufacturer and model among those this run already mapped. With
  // no match the device document is not imported, and no warning is raised.
  for (const auto& [chiave, id] : s.mappa_dispositivi) {
    if (std::get<0>(chiave) == produttore && std::get<1>(chiave) == modello) dispositivi.insert(id);
  }
  if (dispositivi.empty()) return {};
  std::set<std::int64_t> sif;
  // Every SIF that uses any matched device is gathered into a set, so a SIF that two devices share
  // gets one link. The statement is reset before each new binding.
  auto st = s.connessione.prepara("SELECT DISTINCT sif_id FROM sif_device WHERE device_id = ?1");
  if (!st) return fallisce(st.error());
  for (std::int64_t d : dispositivi) {
    st->azzera();
    if (auto r = st->lega(1, d); !r) return fallisce(r.error());
    while (true) {
      auto passo = st->passo();
      if (!passo) return fallisce(passo.error());
      if (!*passo) break;
      sif.insert(st->intero(0));
    }
  }

  // The item's name for warnings, built untrimmed: manufacturer "ABC", model "X1" and title "Data
  // sheet" give "ABC X1: Data sheet".
  const std::string codice = produttore + " " + modello + ": " + campo_norvik_testo(voce, "title");
  // Any type other than "manual" is imported as a certificate.
  const bool manuale = campo_norvik_testo(voce, "document_type") == "manual";
  const std::string percorso = campo_norvik_testo(voce, "file_zip_path");
  // Trimmed, so an empty manufacturer with model "X1" gives "X1", not " X1".
  const std::string apparecchio(testo_trim(produttore + " " + modello));

  auto id = voce_norvik_cornice(s, "document", codice, [&]() -> Esito<std::int64_t> {
    RigaJson riga = campi_norvik_copia(voce, {"title", "description"});
    riga["document_type"] = manuale ? "manual" : "certificate";
    riga["status"] = "approved";
    // Author and owner are both the import's administrator, whatever the export names.
    riga["author_id"] = s.autore.id;
    riga["owner_id"] = s.autore.id;
    if (!percorso.empty()) {
      auto file = file_voce_importa(s, percorso, codice);
      if (!file) return fallisce(file.error());
      if (*file) file_riga_imposta(riga, **file);
    }
    auto documento = voce_norvik_scrivi(s, "document", std::move(riga), RigaJson::object(), codice);
    // A failed document insert returns before any subtype row is written.
    if (!documento) return documento;
    RigaJson sotto = RigaJson::object();
    sotto["document_id"] = *documento;
    sotto["equipment_covered"] = apparecchio;
    sotto["manufacturer"] = produttore;
    if (manuale) {
      sotto["manual_type"] = "user";
      sotto["model_number"] = modello;
    } else {
      sotto["certificate_type"] = "sil_certificate";
      sotto["certificate_number"] = testo_o_na(voce, "certificate_number");
      sotto["issuing_authority"] = testo_o_na(voce, "issuing_authority");
      // A certificate without an issue date has none: the column allows it, and no day is invented.
      const std::string emesso = campo_norvik_testo(voce, "issue_date");
      sotto["issue_date"] = emesso.empty() ? RigaJson(nullptr) : RigaJson(emesso);
      const Json* valido = campo_norvik(voce, "valid_until");
      // Copied as the export gives it when the key is present, unlike the issue date; an absent
      // key gives null.
      sotto["valid_until"] = valido ? RigaJson(*valido) : RigaJson(nullptr);
      sotto["scope_of_certificate"] = testo_o_na(voce, "description");
      sotto["model_numbers"] = modello;
    }
    // The subtype table follows the same manual/certificate choice as the document type.
    auto r = voce_norvik_scrivi(s, manuale ? "document_manual" : "document_certificate", std::move(sotto),
                                RigaJson::object(), codice);
    if (!r) return fallisce(r.error());
    return documento;
  });
  if (!id) return fallisce(id.error());
  if (!*id) return {};
  // SIF links are written after the frame closes, one per distinct SIF. The first failing link
  // ends the import with its error.
  for (std::int64_t f : sif) {
    if (auto r = collegamento_norvik_scrivi(s, **id, codice, "document_sif", "sif_id", f); !r) return r;
  }
  return {};
}

}  // namespace

std::vector<std::string> riferimenti_testi_raccogli(const Json* valore) {
  std::vector<std::string> out;
  // Without an array the list is empty, so no links and no warnings follow.
  if (!valore || !valore->is_array()) return out;
  for (const auto& e : *valore) out.push_back(valore_norvik_testo(&e));
  return out;
}

EsitoVuoto collegamenti_documento_importa(ImportazioneNorvik& s, std::int64_t documento, std::string_view codice,
                                         std::string_view tabella, std::string_view colonna,
                                         std::string_view destinazione, const std::vector<std::string>& testi) {
  // "sif" selects the SIF map; any other destination selects the hazard map.
  const auto& mappa = destinazione == "sif" ? s.mappa_sif : s.mappa_hazard;
  std::set<std::int64_t> collegati;
  for (const auto& t : testi) {
    auto it = mappa.find(t);
    // An unmapped reference is reported and skipped without failing the document.
    if (it == mappa.end()) {
      riferimento_mancante_segnala(s, tabella, codice, destinazione, t);
      continue;
    }
    // A target already linked for this document is skipped, whether its text repeats or two texts
    // map to one id.
    if (!collegati.insert(it->second).second) continue;
    if (auto r = collegamento_norvik_scrivi(s, documento, codice, tabella, colonna, it->second); !r) return r;
  }
  return {};
}

EsitoVuoto documenti_norvik_importa(ImportazioneNorvik& s) {
  // Documents are imported in export order; the first error ends the step.
  for (const Json* d : oggetti_norvik_elenca(campo_norvik(s.dati, "documents"))) {
    if (auto r = documento_norvik_importa(s, *d); !r) return r;
  }
  return {};
}

EsitoVuoto documenti_dispositivi_norvik_importa(ImportazioneNorvik& s) {
  // The same order and stop rule, for device documents.
  for (const Json* d : oggetti_norvik_elenca(campo_norvik(s.dati, "device_documents"))) {
    if (auto r = documento_dispositivo_importa(s, *d); !r) return r;
  }
  return {};
}

}  // namespace qrv::db
