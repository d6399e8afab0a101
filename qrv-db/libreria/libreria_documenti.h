// The bodies of the library's document commands: certificates and manuals of a library device, whose
// contents are kept once per SHA-256 in the library file's `blob` table. Listing, upload, edit, delete and
// reading a document's file run on a connection from libreria_file_apri; export and open take the
// library's path, read the file and close the library before they write anything outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/file_allegato.h"

namespace qrv::db {

// The documents of a device, newest first; empty for a device without documents or no device.
Esito<std::vector<RigaJson>> libreria_documenti_elenca(Connessione& c, std::int64_t dispositivo);
// Stores the file as a new document of the device: `dati` (an object or null) gives the seven editable
// columns, anything else in it is ignored; the title defaults to the file name without its last
// extension, the type to "certificate". The extension must be an attachable one. Content and row are
// written in one transaction.
Esito<RigaJson> libreria_documento_carica(Connessione& c, std::int64_t dispositivo, const FileAllegato& file,
                                          const RigaJson& dati);
// Changes the editable columns only (device, file and digest stay) and answers the row.
Esito<RigaJson> libreria_documento_aggiorna(Connessione& c, std::int64_t id, const RigaJson& dati);
// "db.not_found" {entity, id}; "file.content_missing" {sha256} when the content is not stored.
Esito<FileAllegato> libreria_documento_file_leggi(Connessione& c, std::int64_t id);
// Deletes the document and every content no document names any more.
EsitoVuoto libreria_documento_elimina(Connessione& c, std::int64_t id);

// Writes the document's content to `percorso` atomically. The library file itself and its -journal and
// -wal files (the same file after links) are refused with "io.error" {detail}.
EsitoVuoto libreria_documento_esporta(const std::filesystem::path& libreria, std::int64_t id,
                                      const std::filesystem::path& percorso);
// Opens the document with the desktop's default application through a private temporary copy.
EsitoVuoto libreria_documento_apri(const std::filesystem::path& libreria, std::int64_t id);

}  // namespace qrv::db
