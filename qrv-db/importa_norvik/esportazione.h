// Reading a Norvik export: opening the archive, reading a member by its exact name under a byte limit,
// reading and checking `project_data.json`, and the identity of the project file the export gives.
//
// Nothing here writes anything. The archive keeps its file open until it is released.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/zip.h"
#include "qrv-db/blob.h"
#include "qrv-db/importa_norvik/stato.h"
#include "qrv-db/progetto/progetto_file.h"

namespace qrv::db {

// Largest `project_data.json` read: 256 MiB.
inline constexpr std::uint64_t DATI_PROGETTO_NORVIK_MASSIMO = 268'435'456;

// "norvik.file_not_found" {path} unless the path names a regular file (links followed); "io.error" or
// "norvik.zip_invalid" {detail} when the archive cannot be read.
Esito<ArchivioZip> export_norvik_apri(const std::filesystem::path& percorso);

// The member with exactly this name, whole; none when there is none. More than `limite` bytes is
// "file.too_large" {max}, found while decompressing (never more than limite + 1 bytes are inflated);
// "norvik.zip_invalid" or "io.error" {detail} for the other faults.
Esito<std::optional<std::string>> membro_zip_leggi(ArchivioZip& archivio, std::string_view nome,
                                                   std::uint64_t limite);

// The root value of `project_data.json`: "norvik.not_an_export" without the member or without an object
// under `project`; "norvik.json_invalid" {detail with line and column} for text that is not strict JSON;
// "io.too_large" {max, member: the root key, field: the key that holds it} for a text longer than the
// column of that name holds (limiti_colonne.h: NOME_MAX for names, codes and paths, else TESTO_LUNGO_MAX),
// and "validation.value_too_large" {field, max, member} for a failure rate or interval above its limit,
// anywhere in an object or array of the root.
Esito<Json> dati_progetto_norvik_leggi(ArchivioZip& archivio);

// The attached file an item names by `file_zip_path`, read with the 200 MiB limit of an attachment: its
// reference, its content stored in the blob table only by a real import (the preview only hashes it).
// A missing member raises "file_missing", one over the limit "file_too_large" (both {entity "document",
// code, path}), and gives none; other faults are returned and fail the calling item.
Esito<std::optional<RiferimentoBlob>> file_voce_importa(ImportazioneNorvik& s, std::string_view percorso_membro,
                                                        std::string_view codice);

// The project identity of the export; name and code are never empty.
NuovoProgetto anteprima_norvik_leggi(const Json& dati);

}  // namespace qrv::db
