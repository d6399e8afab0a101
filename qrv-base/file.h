// Files the program writes for the user: written to a temporary file in the same folder, flushed, and
// renamed into place, so a failure never destroys the previous file and leaves no temporary file. Every
// step goes through the file seam (ambiente_file.h), where tests fail it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"

namespace qrv {

EsitoVuoto file_scrivi_atomico(const std::filesystem::path& percorso, std::string_view contenuto);
// As `file_scrivi_atomico`, the file readable and writable by the owner only (mode 0600). A link planted
// at the path is replaced by the rename, never followed.
EsitoVuoto file_scrivi_privato(const std::filesystem::path& percorso, std::string_view contenuto);

// The user's private folder for temporary copies that other programs open: `$XDG_RUNTIME_DIR/quorvel`
// when that variable holds an absolute path, else `<temp>/quorvel-<uid>`. A missing folder is created;
// an existing one must be a real folder (not a link) owned by the user. Either way it ends with mode
// 0700, so nobody else can plant or swap anything below it. "io.error" {detail} otherwise.
Esito<std::filesystem::path> cartella_privata();
// The folder `nome` (one plain name) inside the private folder, under the same rules.
Esito<std::filesystem::path> cartella_privata_sotto(std::string_view nome);

enum class SeEsiste {
  sostituisci,  // the file at the path is replaced
  rifiuta,      // anything at the path (a dangling link too) makes the final rename fail with EEXIST
};

// For large outputs: `scrittore` writes into the temporary path it is given (a name beginning with a dot,
// in the folder of `percorso`, that did not exist); on success the temporary file is synced and renamed
// onto `percorso`, on failure it is removed. A writer that leaves files of its own beside the temporary
// path (SQLite journals) removes them itself when it fails.
EsitoVuoto file_scrivi_atomico_con(const std::filesystem::path& percorso,
                                   const std::function<EsitoVuoto(const std::filesystem::path&)>& scrittore,
                                   SeEsiste se_esiste = SeEsiste::sostituisci);
// Whether a file name is one of the temporary names the atomic writes above use ("." + name + ".tmp-" +
// 12 hex digits): what a writer killed before its rename leaves behind.
bool nome_temporaneo_atomico(std::string_view nome);

// Removes an SQLite database file that a failed operation started, with the journal files SQLite may have
// left beside it. Best effort; only regular files go, so a folder in a journal's place stays.
void file_database_rimuovi(const std::filesystem::path& percorso);

// True when the file system gives metadata for the path: a file, a folder or anything else. A link counts
// as itself unless `segui`, when a dangling one counts as nothing. Unreadable metadata counts as nothing.
bool percorso_occupato(const std::filesystem::path& percorso, bool segui = false);

// Refuses ("io.error" {detail}) a destination that is, following links, the database file `database` or
// one of its journals (same device and inode): writing there would destroy the open file.
EsitoVuoto destinazione_non_database(const std::filesystem::path& destinazione, const std::filesystem::path& database);

// Reads a whole file, refusing files larger than `massimo` bytes ("io.too_large" with max).
Esito<std::string> file_leggi(const std::filesystem::path& percorso, std::size_t massimo = SIZE_MAX);
// Reads at most `massimo` + 1 bytes from the start of a file: a longer result than `massimo` tells the
// caller that the file is larger, without reading the rest. `previsti` (the size the caller expects, for
// example from the file system) sizes the buffer up front.
Esito<std::string> file_leggi_inizio(const std::filesystem::path& percorso, std::size_t massimo,
                                     std::size_t previsti = 0);

}  // namespace qrv
