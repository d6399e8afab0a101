// Library documents: listing, upload, edit, file read, delete, export and open.
#include "qrv-db/libreria/libreria_documenti.h"

#include "qrv-base/file.h"
#include "qrv-base/testo.h"
#include "qrv-db/blob.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"

namespace qrv::db {
namespace fs = std::filesystem;

namespace {

// Only a present string with non-empty text counts. A null, a number or an empty title therefore
// still gets its default below.
bool testo_pieno(const RigaJson& riga, const char* campo) {
  auto it = riga.find(campo);
  return it != riga.end() && it->is_string() && !testo_vuoto(it->get<std::string>());
}

// The connection is local, so it is dropped when this returns. The library is closed before the
// export or open step writes anything outside it.
Esito<FileAllegato> file_dalla_libreria(const fs::path& libreria, std::int64_t id) {
  auto c = libreria_file_apri(libreria);
  if (!c) return fallisce(c.error());
  return libreria_documento_file_leggi(*c, id);
}

}  // namespace

Esito<std::vector<RigaJson>> libreria_documenti_elenca(Connessione& c, std::int64_t dispositivo) {
  // id DESC orders documents that share the same created_at.
  return righe_json_leggi(c, "SELECT * FROM library_document WHERE device_id = ?1 ORDER BY created_at DESC, id DESC",
                          dispositivo);
}

Esito<RigaJson> libreria_documento_carica(Connessione& c, std::int64_t dispositivo, const FileAllegato& file,
                                          const RigaJson& dati) {
  auto oggetto = libreria_dati_leggi(dati);
  if (!oggetto) return oggetto;
  // The data shape, the file name and size, and the device's existence are all checked before the
  // transaction.
  if (auto r = allegato_verifica(file.nome, file.contenuto.size()); !r) return fallisce(r.error());
  if (auto r = libreria_riga_richiedi(c, "library_device", dispositivo); !r) return r;
  RigaJson riga = riga_colonne_scegli(*oggetto, COLONNE_DOCUMENTO_LIBRERIA);
  // For "manual.v2.pdf" the last dot is at 9, so the title is "manual.v2". With no dot, rfind
  // gives npos and substr keeps the whole name.
  if (!testo_pieno(riga, "title")) riga["title"] = file.nome.substr(0, file.nome.rfind('.'));
  if (!testo_pieno(riga, "document_type")) riga["document_type"] = "certificate";
  // These are set after the chosen columns, so command data can never override the device, the
  // file name or the size.
  riga["device_id"] = dispositivo;
  riga["file_name"] = file.nome;
  riga["file_size"] = static_cast<std::int64_t>(file.contenuto.size());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    // The content is saved inside the transaction, so a failing insert also rolls back the new
    // blob. The digest blob_salva returns becomes the row's file_sha256.
    auto digest = blob_salva(c, file.nome, file.contenuto);
    if (!digest) return fallisce(digest.error());
    riga["file_sha256"] = *digest;
    auto id = libreria_riga_inserisci(c, "library_document", std::move(riga));
    if (!id) return fallisce(id.error());
    return libreria_riga_richiedi(c, "library_document", *id);
  });
}

Esito<RigaJson> libreria_documento_aggiorna(Connessione& c, std::int64_t id, const RigaJson& dati) {
  auto oggetto = libreria_dati_leggi(dati);
  if (!oggetto) return oggetto;
  // Only COLONNE_DOCUMENTO_LIBRERIA keys pass; any other key in the data is dropped without an
  // error.
  const RigaJson modifiche = riga_colonne_scegli(*oggetto, COLONNE_DOCUMENTO_LIBRERIA);
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    if (auto r = libreria_riga_modifica(c, "library_document", id, modifiche); !r) return fallisce(r.error());
    return libreria_riga_richiedi(c, "library_document", id);
  });
}

Esito<FileAllegato> libreria_documento_file_leggi(Connessione& c, std::int64_t id) {
  auto riga = libreria_riga_richiedi(c, "library_document", id);
  if (!riga) return fallisce(riga.error());
  // The content is looked up by the digest the row stores, not by the file name.
  auto contenuto = blob_leggi(c, campo_testo_leggi(*riga, "file_sha256"));
  if (!contenuto) return fallisce(contenuto.error());
  return FileAllegato{campo_testo_leggi(*riga, "file_name"), std::move(*contenuto)};
}

EsitoVuoto libreria_documento_elimina(Connessione& c, std::int64_t id) {
  if (auto r = libreria_riga_richiedi(c, "library_document", id); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> EsitoVuoto {
    if (auto r = sql_esegui_con_id(c, "DELETE FROM library_document WHERE id = ?1", id); !r)
      return fallisce(r.error());
    // NOT IN keeps content that another document still names, so a shared file survives.
    if (auto r = libreria_blob_orfani_elimina(c); !r) return fallisce(r.error());
    return {};
  });
}

EsitoVuoto libreria_documento_esporta(const fs::path& libreria, std::int64_t id, const fs::path& percorso) {
  auto file = file_dalla_libreria(libreria, id);
  if (!file) return fallisce(file.error());
  return file_scrivi_atomico(percorso, file->contenuto);
}

EsitoVuoto libreria_documento_apri(const fs::path& libreria, std::int64_t id) {
  auto file = file_dalla_libreria(libreria, id);
  if (!file) return fallisce(file.error());
  return file_apri_con_sistema(*file);
}

}  // namespace qrv::db
