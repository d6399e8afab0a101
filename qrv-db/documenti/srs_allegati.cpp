// Files attached to an SRS: creation and replacement store the content once in the blob store inside the
// same transaction as the row, so a failure keeps neither; reading gives the stored file for an export or
// a temporary copy.
#include "qrv-base/file.h"
#include "qrv-db/blob.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/entita/entita.h"

namespace qrv::db {

namespace {

// Used by both creation and replacement, so both write the same three file columns; the size is
// stored as a signed 64-bit integer.
RigaJson srs_riferimento_file(std::string_view nome, const std::string& sha, std::size_t dimensione) {
  RigaJson m = RigaJson::object();
  m["file_name"] = std::string(nome);
  m["file_sha256"] = sha;
  m["file_size"] = static_cast<std::int64_t>(dimensione);
  return m;
}

// Shared by both creation calls. The role and the file are checked before any transaction, so a
// refused user or file never opens one. From `dati` only columns of srs_attachment are kept,
// without srs_id and file_name, which come from the arguments instead.
Esito<RigaJson> srs_allegato_inserisci(Connessione& c, const Attore& attore, std::int64_t srs_id,
                                       const RigaJson& dati, std::string_view nome, std::string_view contenuto) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_SRS); !r) return fallisce(r.error());
  if (auto r = allegato_verifica(nome, contenuto.size()); !r) return fallisce(r.error());
  auto campi = campi_tabella_filtra("srs_attachment", dati, {"srs_id", "file_name"});
  if (!campi) return campi;
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    // The parent SRS must load before any blob is stored; its load error is returned unchanged.
    if (auto srs = entita_carica(c, "srs", srs_id); !srs) return srs;
    auto sha = blob_salva(c, nome, contenuto);
    if (!sha) return fallisce(sha.error());
    RigaJson riga = std::move(*campi);
    auto titolo = riga.find("title");
    // A missing, null or blank title takes the file name, so "pump.pdf" sent without a title gets
    // the title "pump.pdf".
    if (valore_vuoto(titolo == riga.end() ? nullptr : &*titolo)) riga["title"] = std::string(nome);
    // Overwrites any file_sha256 or file_size that `dati` carried, so the stored reference always
    // matches the content just saved.
    riga.update(srs_riferimento_file(nome, *sha, contenuto.size()));
    // Set last, so the argument always wins over the row's own values.
    riga["srs_id"] = srs_id;
    auto id = entita_inserisci(c, attore, "srs_attachment", std::move(riga));
    if (!id) return fallisce(id.error());
    return entita_carica(c, "srs_attachment", *id);
  });
}

}  // namespace

Esito<RigaJson> srs_allegato_crea_e_leggi(Connessione& c, const Attore& attore, std::int64_t srs_id,
                                          const RigaJson& dati, const FileAllegato& file) {
  return srs_allegato_inserisci(c, attore, srs_id, dati, file.nome, file.contenuto);
}

Esito<std::int64_t> srs_allegato_crea_esegui(Connessione& c, const Attore& attore, std::int64_t srs_id,
                                             const RigaJson& dati, std::string_view nome, std::string_view contenuto) {
  auto riga = srs_allegato_inserisci(c, attore, srs_id, dati, nome, contenuto);
  if (!riga) return fallisce(riga.error());
  // The id is taken from the row read back, so a caller only gets one when that read succeeded
  // too.
  return (*riga)["id"].get<std::int64_t>();
}

Esito<RigaJson> srs_allegato_sostituisci_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                                const FileAllegato& file) {
  // The same checks as creation, made before the transaction opens.
  if (auto r = permesso_verifica(c, attore.id, RUOLI_SRS); !r) return fallisce(r.error());
  if (auto r = allegato_verifica(file.nome, file.contenuto.size()); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    // The attachment must exist before a blob is stored for it.
    if (auto riga = entita_carica(c, "srs_attachment", id); !riga) return riga;
    auto sha = blob_salva(c, file.nome, file.contenuto);
    if (!sha) return fallisce(sha.error());
    // Only the three file columns are changed, which is why title, description, type and version
    // stay.
    if (auto r = entita_modifica(c, attore, "srs_attachment", id,
                                 srs_riferimento_file(file.nome, *sha, file.contenuto.size()));
        !r) {
      return fallisce(r.error());
    }
    return entita_carica(c, "srs_attachment", id);
  });
}

Esito<FileAllegato> srs_allegato_file_leggi(Connessione& c, std::int64_t id) {
  auto riga = entita_carica(c, "srs_attachment", id);
  if (!riga) return fallisce(riga.error());
  // The content is looked up by the hash stored in the row, not by the file name.
  auto contenuto = blob_leggi(c, campo_testo_copia(*riga, "file_sha256"));
  if (!contenuto) return fallisce(contenuto.error());
  return FileAllegato{campo_testo_copia(*riga, "file_name"), std::move(*contenuto)};
}

EsitoVuoto srs_allegato_esporta_esegui(Connessione& c, std::int64_t id, const std::filesystem::path& destinazione) {
  auto file = srs_allegato_file_leggi(c, id);
  if (!file) return fallisce(file.error());
  // Any load or blob error stops the export before the destination is touched.
  return file_scrivi_atomico(destinazione, file->contenuto);
}

}  // namespace qrv::db
