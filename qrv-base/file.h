// Files the program writes for the user: written to a temporary file in the same folder, flushed, and
// renamed into place, so a failure never destroys the previous file and leaves no temporary file. Every
// step goes through the file seam (ambiente_file.h), where tests fail it.
//
// Every such write first checks its destination (`destinazione_verifica`): a file is never written over
// a database file of the process or a name SQLite uses beside one, nor over anything but a regular file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"

namespace qrv {

// What an atomic write does with a link at its destination and which mode a new file gets; the defaults
// are those of a file the user asked for.
struct OpzioniScrittura {
  // False: a link at the path is replaced by the rename, never followed (for folders that others may write
  // in, whose callers refuse the links they can see).
  bool segui_collegamenti = true;
  // A new file gets mode 0666 less the file-creation mask, as other programs make the files that a group
  // shares (a file that SQLite makes is 0644 whatever the mask); a replaced file keeps its bits either way.
  bool condiviso = false;
  // A database file: never put beside a journal of its final name (`giornali_accanto_verifica`), which is
  // checked before anything is written and again before the rename.
  bool database = false;
};

// A link at the path that leads to a regular file is followed: that file is replaced, in its own folder.
EsitoVuoto file_scrivi_atomico(const std::filesystem::path& percorso, std::string_view contenuto,
                               const OpzioniScrittura& opzioni = {});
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
  sostituisci,  // the regular file at the path (or the one a link there leads to) is replaced
  rifiuta,      // anything at the path (a dangling link too) makes the final rename fail with EEXIST
};

// For large outputs: the destination is checked first (`destinazione_verifica`: `percorso`, or the file a
// link there leads to) and its folder is held open from then on; `scrittore` writes into the temporary
// path it is given: a name beginning with a dot, inside a folder of the same name that this write made in
// the destination's folder with mode 0700, reached through that folder's descriptor, so that no other
// user can put a link or a file of theirs in the writer's way (SQLite opens such a path as it is,
// sqlite.h). On success the temporary file is synced, given the permission bits of the file it replaces
// and renamed onto the destination in the held folder; on failure (a writer that made no file there, for
// one) the folder goes with whatever the writer left in it, journals too. Nothing outside that folder is
// ever removed or renamed into place.
//
// Every write here (and `file_scrivi_atomico`) keeps the permission bits of a regular file it replaces,
// and refuses ("io.error") to replace a file that this user may not write, as cp would.
EsitoVuoto file_scrivi_atomico_con(const std::filesystem::path& percorso,
                                   const std::function<EsitoVuoto(const std::filesystem::path&)>& scrittore,
                                   SeEsiste se_esiste = SeEsiste::sostituisci,
                                   const OpzioniScrittura& opzioni = {});
// Whether a file name is one of the temporary names the atomic writes above use ("." + name + ".tmp-" +
// 12 hex digits): what a writer killed before its rename leaves behind, a folder of this user with the
// temporary file of the same name (and SQLite's journals) inside.
bool nome_temporaneo_atomico(std::string_view nome);
// Removes such a leftover: a folder (never followed through a link) with the files in it, or a file.
// Best effort, through the file seam.
void avanzo_atomico_rimuovi(const std::filesystem::path& percorso);

// A new database file is never put where a "-journal" or "-wal" of its name already lies: left by a writer
// killed while it wrote an earlier file of that name, since moved or removed, SQLite would roll it into the
// new file at its first open. "file.journal_exists" {path: that journal} when anything is at either name
// (a link too); such a journal is never removed here, as it may belong to a file that was only moved.
EsitoVuoto giornali_accanto_verifica(const std::filesystem::path& percorso);

// Removes an SQLite database file that a failed operation started, with the journal files SQLite may have
// left beside it. Best effort; only regular files go, so a folder in a journal's place stays.
void file_database_rimuovi(const std::filesystem::path& percorso);

// The process's file-creation mask (umask); the usual 022 when the system does not tell.
mode_t maschera_creazione();

// True when the file system gives metadata for the path: a file, a folder or anything else. A link counts
// as itself unless `segui`, when a dangling one counts as nothing. Unreadable metadata counts as nothing.
bool percorso_occupato(const std::filesystem::path& percorso, bool segui = false);

// ---- destinations ----

// The database files of the process: the files that a source registered here names (the application
// registers its open project and its device library, open at this moment or not) and every file that an
// SQLite connection holds open (sqlite.h marks them). A source is asked at each check, on the checking
// thread, while a lock of this module is held: it must only copy paths, never write files or open
// databases. The registration ends with the object, under the same lock.
class DatabaseProtetti {
 public:
  explicit DatabaseProtetti(std::function<std::vector<std::filesystem::path>()> fonte);
  ~DatabaseProtetti();
  DatabaseProtetti(const DatabaseProtetti&) = delete;
  DatabaseProtetti& operator=(const DatabaseProtetti&) = delete;

 private:
  std::function<std::vector<std::filesystem::path>()> fonte_;
};

// Counted marks of the files that SQLite connections hold open, by the absolute name SQLite uses.
void database_aperto_segna(const std::string& nome);
void database_aperto_rilascia(const std::string& nome);

// Where a file written at `percorso` lands (its folder resolved, `percorso_risolvi`, whose refusals it
// gives), or "io.error" {detail} when it may not be written there:
// - a database file of the process, or a name SQLite uses beside one ("-journal", "-wal", "-shm"),
//   whether or not that file exists yet: compared by folder and name (absolute, with links and "." and
//   ".." of the folder resolved, or the folder's identity) and, for what exists, by device and inode.
//   With `rifiuta` (a new file), the name of a database that does not exist is free: the library file
//   is created at its own name;
// - with `sostituisci`, something that exists and is not a regular file (a folder, a fifo, a socket, a
//   device), and a link that does not lead to a regular file (to nothing, to a folder, ...); a link that
//   leads to one gives that file, checked as above. With `rifiuta` whatever exists is left to the
//   rename, which refuses it;
// - with `sostituisci`, a regular file this user may not write.
// The atomic writes above call it before anything is written; a caller that creates a file by other
// means calls it itself.
Esito<std::filesystem::path> destinazione_verifica(const std::filesystem::path& percorso,
                                                    SeEsiste se_esiste = SeEsiste::sostituisci);

// True when the file at the path (a link followed) is a database file of the process or a name SQLite uses
// beside one, as `destinazione_verifica` judges it with `sostituisci`.
bool database_del_processo(const std::filesystem::path& percorso);

// ---- user paths ----

// The final name of a path that must name a file: "io.invalid_path" {detail} for an empty path, a NUL
// byte, or a path ending in "/", "." or "..", whose last name is a folder's. Every writer refuses such a
// destination; none adds a name of its own to it.
Esito<std::filesystem::path> percorso_nome_file(const std::filesystem::path& percorso);

// One meaning for a path that a user gave: made absolute, its folder resolved by the file system (links,
// "." and ".."), the final name kept. Both the destination check and SQLite get this path, so a
// "nosuch/.." that the system cannot read is never read lexically by one of them. "io.invalid_path"
// {detail} for an empty path, a NUL byte, no final name, or a folder that does not exist or is none.
Esito<std::filesystem::path> percorso_risolvi(const std::filesystem::path& percorso);

// Creates the folders missing from `cartella` and returns it resolved. No folder is made at a database
// file of the process or a name SQLite uses beside one ("io.error"), and below a missing folder "." and
// ".." are refused ("io.invalid_path"), before anything is made.
Esito<std::filesystem::path> cartelle_crea(const std::filesystem::path& cartella);
// For a new file at `percorso` whose folders may be missing: the file's place is checked (as
// `destinazione_verifica` with `rifiuta` would, and as `cartelle_crea` checks the folders) before any
// folder is made; returns the path resolved (`percorso_risolvi`).
Esito<std::filesystem::path> file_nuovo_prepara(const std::filesystem::path& percorso);
// The same checks, nothing made: the path the file would have, absolute, as those checks use it. What is
// stored to be created later (a library chosen in the preferences) passes them while the databases it
// must not touch are still those of the process.
Esito<std::filesystem::path> file_nuovo_verifica(const std::filesystem::path& percorso);

// The form in which a path is kept to be opened again later (the session's project, the recent projects,
// the library chosen): absolute with its existing folders resolved, as `percorso_risolvi` gives it for
// what exists and `file_nuovo_verifica` (its checks included, nothing made) for a file still to be made.
// Kept paths are held and shown as text, so a form that is not valid UTF-8 (a working folder named with
// other bytes) is refused with "io.invalid_path" {detail}: a command asks for it before it writes anything.
Esito<std::filesystem::path> percorso_da_conservare(const std::filesystem::path& percorso);

// Reads a whole file, refusing files larger than `massimo` bytes ("io.too_large" with max).
Esito<std::string> file_leggi(const std::filesystem::path& percorso, std::size_t massimo = SIZE_MAX);
// As `file_leggi`, from a descriptor open for reading, which stays open.
Esito<std::string> file_leggi_descrittore(int fd, std::size_t massimo = SIZE_MAX);
// Reads at most `massimo` + 1 bytes from the start of a file: a longer result than `massimo` tells the
// caller that the file is larger, without reading the rest. `previsti` (the size the caller expects, for
// example from the file system) sizes the buffer up front.
Esito<std::string> file_leggi_inizio(const std::filesystem::path& percorso, std::size_t massimo,
                                     std::size_t previsti = 0);

}  // namespace qrv
