// The blob store: attachment contents kept once per SHA-256 digest in the `blob` table of a project or
// library file, with the checks of a file before it is attached and of received content against its
// expected digest. All operations run on the caller's connection inside the caller's transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::db {

// An attachment reference in a row: the file's name, the digest of its content (64 lower-case hex digits,
// the key of the blob table) and its size in bytes.
struct RiferimentoBlob {
  std::string file_name;
  std::string file_sha256;
  std::int64_t file_size = 0;
  bool operator==(const RiferimentoBlob&) const = default;
};

// Largest attachable file: 200 MiB.
inline constexpr std::uint64_t ALLEGATO_MASSIMO_BYTE = 209'715'200;

std::string sha256_hex(std::string_view contenuto);
std::string mime_da_estensione(std::string_view nome_file);
// "file.extension_not_allowed" {name} or "file.too_large" {max}; the extension is checked first.
EsitoVuoto allegato_verifica(std::string_view nome_file, std::uint64_t dimensione);
// Stores the content once (INSERT OR IGNORE: the first MIME type and time stay) and returns its digest.
Esito<std::string> blob_salva(Connessione& c, std::string_view nome_file, std::string_view contenuto);
// "file.content_missing" {sha256} when the digest is not stored.
Esito<std::string> blob_leggi(Connessione& c, std::string_view sha256);
Esito<bool> blob_esiste(Connessione& c, std::string_view sha256);
// Stores received content only when its digest equals the expected one byte for byte;
// "file.hash_mismatch" {sha256: expected} otherwise.
EsitoVuoto blob_hash_verifica(Connessione& c, std::string_view atteso, std::string_view nome_file,
                              std::string_view contenuto);
// Digests that project rows reference (documents, SRS attachments, report logo) and the file lacks.
Esito<std::vector<std::string>> blob_mancanti_elenca(Connessione& c);
// Column 0 of every row as text; a NULL or non-text value is a failure.
Esito<std::vector<std::string>> colonna_testi_raccogli(Istruzione& st);

}  // namespace qrv::db
