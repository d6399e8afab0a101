// Attachment files on the user's side of the blob store: reading a file the user chose into memory, with
// the size bounded before anything is read, and opening an attachment with the desktop's default
// application through a private temporary copy. The library documents, the document register and the SRS
// attachments use both.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"

namespace qrv::db {

// A file held in memory.
struct FileAllegato {
  std::string nome;       // file name, without folders
  std::string contenuto;  // bytes
};

// Reads a file chosen by the user. The size is taken from the file system first (following links) and
// checked against ALLEGATO_MASSIMO_BYTE, then at most that many bytes plus one are read, so a file that
// grows meanwhile is refused as well. The name is the path's last component as UTF-8 (invalid bytes become
// U+FFFD; trailing slashes and "." components do not count). "io.error" {detail}, "file.too_large" {max},
// "file.invalid_path" for the root or a path ending in "..".
Esito<FileAllegato> file_allegato_leggi(const std::filesystem::path& percorso);

// The name under which a temporary copy of `nome` is written: its last component, with NUL, control
// characters (C0, DEL, C1) made "_", invalid UTF-8 made U+FFFD, and "file" for "", "." and "..".
std::string allegato_nome_sicuro(std::string_view nome);

// Writes the file to `<private folder>/<first 16 hex digits of its SHA-256>/<safe name>` (folders 0700,
// file 0600, written under a temporary name and renamed, so no link is followed) and opens it with the
// desktop's default application through the launcher seam. The copy stays afterwards. The safe name's
// extension must be an attachable one ("file.extension_not_allowed" {name}); "io.error" {detail} when the
// copy cannot be made; "file.open_failed" {detail} when no application opens it.
EsitoVuoto file_apri_con_sistema(const FileAllegato& file);

}  // namespace qrv::db
