// Database files whose path is longer than SQLite's own limit (its unix VFS takes about 500 bytes, the
// program takes paths up to 4 KiB): such a file is opened through a descriptor of its folder, held from
// the open of the file until SQLite closes it, as "/proc/self/fd/N/<name>". SQLite names the journals
// after that path, so they lie beside the file in the very folder held.
//
// Every file connection goes through the VFS "qrv-cartella", a thin layer over the default VFS of the
// moment of each open (the fault VFS of the tests included). It keeps a name through a folder's descriptor
// as it is (the default VFS would read the descriptor's link back into the folder's path, which may be long
// or, in a folder others may write, swapped meanwhile), so that the temporary file of an atomic write
// (file.h) is opened in the very folder held; every other name it leaves to the default VFS. It owns the folder's descriptor with the main file, and remembers that file's real path, by
// which the database-of-the-process marks (file.h) name it. Internal to qrv-base: sqlite.cpp uses it.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "qrv-base/errore.h"

namespace qrv {

// The name of the VFS above, registered (not as the default) on first use.
const char* vfs_cartella_nome();

// True when SQLite's default VFS cannot take `percorso` (absolute) or the names of its journals.
bool percorso_oltre_sqlite(const std::filesystem::path& percorso);

// Opens `percorso` (absolute, its folder resolved, a link at its final name followed) through its held
// folder with `flag`; on success `*db` is the open handle, otherwise the SQLite result code (with `*db`
// possibly set, to be closed by the caller as after sqlite3_open_v2) or an ErroreApp before SQLite ran.
Esito<int> database_apri_tramite_cartella(const std::filesystem::path& percorso, int flag, sqlite3** db);

// The real path of a main database file opened above, or none for any other handle.
std::optional<std::string> database_nome_reale(sqlite3* db);

}  // namespace qrv
