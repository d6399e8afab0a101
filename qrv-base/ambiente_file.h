// The one seam through which the program writes files: creating a file for writing, writing, syncing and
// closing it, syncing a file that another writer made, renaming, removing, and syncing a folder. Every
// write path of the program (atomic writes, preferences, ZIP output, the cleanup of a failed project
// creation or copy) goes through `ambiente_file()`, so a test can install an environment that fails any
// one of those steps and then check that nothing the user had was lost.
//
// Contract:
// - Failures are the operating system's error as a `std::error_code` (system category); callers turn it
//   into an `ErroreApp` with `errore_da_io`. Nothing here throws.
// - The real environment is used unless a test installs another with `AmbienteFileInstallato`; the
//   program itself never installs one. The installed environment is not owned: it must outlive the guard,
//   and every `FileScrittura` it handed out must be destroyed before it.
// - Threads: the real environment is safe to use from any thread. Installing or removing an environment
//   is for tests, while no other thread uses the seam. A `FileScrittura` belongs to one thread.
// - Reads are not part of the seam: they cannot lose the previous state.
// - A write path whose bytes come from a library that opens its own files (SQLite, a workbook writer)
//   lets it write a temporary path handed out by `file_scrivi_atomico_con` (file.h); the sync, the
//   rename and the cleanup still go through the seam. SQLite's own calls are failed by the test VFS
//   (vfs_guasti.h) instead.
//
// A test installs a fault plan like this (see ambiente_guasti.h):
//   AmbienteFileGuasti guasti;                   // wraps the real environment
//   AmbienteFileInstallato installato(guasti);   // every write path now goes through `guasti`
//   guasti.fallisci_al(3);                       // the third operation from here on fails with EIO
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <system_error>

#include <sys/types.h>

namespace qrv {

template <typename T>
using EsitoOs = std::expected<T, std::error_code>;

// A file open for writing. The destructor closes it when `chiudi` was not called, ignoring failures.
class FileScrittura {
 public:
  FileScrittura() = default;
  FileScrittura(const FileScrittura&) = delete;
  FileScrittura& operator=(const FileScrittura&) = delete;
  virtual ~FileScrittura() = default;

  // Writes all of `dati` (short writes and interruptions are retried).
  virtual EsitoOs<void> scrivi(std::string_view dati) = 0;
  // Makes the written data durable (fsync).
  virtual EsitoOs<void> sincronizza() = 0;
  // Closes the file; the object must not be used afterwards.
  virtual EsitoOs<void> chiudi() = 0;
};

enum class ModoCreazione {
  nuovo,        // the path must not exist; a link at the path is not followed
  sostituisci,  // created or truncated
  privato,      // as `nuovo`, readable and writable by the owner only (mode 0600)
  condiviso,    // as `nuovo`, with mode 0666 as other programs create files that a group may share
};

class AmbienteFile {
 public:
  AmbienteFile() = default;
  AmbienteFile(const AmbienteFile&) = delete;
  AmbienteFile& operator=(const AmbienteFile&) = delete;
  virtual ~AmbienteFile() = default;

  // Opens `percorso` for writing with mode 0644, 0600 when `privato`, 0666 when `condiviso` (before the
  // file-creation mask).
  virtual EsitoOs<std::unique_ptr<FileScrittura>> crea(const std::filesystem::path& percorso, ModoCreazione modo) = 0;
  // Makes a file written by someone else (a library, SQLite) durable.
  virtual EsitoOs<void> sincronizza_file(const std::filesystem::path& percorso) = 0;
  // Renames atomically, replacing whatever file is at `a`.
  virtual EsitoOs<void> rinomina(const std::filesystem::path& da, const std::filesystem::path& a) = 0;
  // Renames atomically only when nothing (not even a dangling link) is at `a`; EEXIST otherwise.
  virtual EsitoOs<void> rinomina_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a) = 0;
  // Removes one name: a file or a link itself, never a folder.
  virtual EsitoOs<void> rimuovi(const std::filesystem::path& percorso) = 0;
  // Makes the entries of a folder (a rename, a new file) durable.
  virtual EsitoOs<void> sincronizza_cartella(const std::filesystem::path& cartella) = 0;

  // The same steps on plain names inside a folder held open (`cartella`, a descriptor opened with
  // O_PATH | O_DIRECTORY, as openat(2) takes it): what an atomic write uses once it has checked its
  // destination, so that a folder renamed or swapped for a link meanwhile cannot send it elsewhere.
  virtual EsitoOs<std::unique_ptr<FileScrittura>> crea_in(int cartella, const std::string& nome, ModoCreazione modo) = 0;
  virtual EsitoOs<void> sincronizza_file_in(int cartella, const std::string& nome) = 0;
  // Sets the permission bits of a regular file (never through a link), whatever the file-creation mask.
  virtual EsitoOs<void> permessi_in(int cartella, const std::string& nome, mode_t permessi) = 0;
  // Renames atomically within the folder; without `sostituisci`, only when nothing is at `a` (EEXIST).
  virtual EsitoOs<void> rinomina_in(int cartella, const std::string& da, const std::string& a, bool sostituisci) = 0;
  virtual EsitoOs<void> rimuovi_in(int cartella, const std::string& nome) = 0;
  virtual EsitoOs<void> sincronizza_cartella_in(int cartella) = 0;
  // Creates the folder `nome` in the held folder, readable and writable by this user alone (mode 0700),
  // never through a link; EEXIST when anything is at the name.
  virtual EsitoOs<void> crea_cartella_in(int cartella, const std::string& nome) = 0;
  // As `rinomina_in`, from a name in one held folder to a name in another (on the same file system).
  virtual EsitoOs<void> rinomina_tra(int da_cartella, const std::string& da, int a_cartella, const std::string& a,
                                     bool sostituisci) = 0;
};

// The environment in use: the installed one, else the real one.
AmbienteFile& ambiente_file();
// The operating system's file operations; lives for the whole process.
AmbienteFile& ambiente_file_reale();

// Installs an environment for the lifetime of the guard and restores the previous one afterwards.
class AmbienteFileInstallato {
 public:
  explicit AmbienteFileInstallato(AmbienteFile& ambiente);
  ~AmbienteFileInstallato();
  AmbienteFileInstallato(const AmbienteFileInstallato&) = delete;
  AmbienteFileInstallato& operator=(const AmbienteFileInstallato&) = delete;

 private:
  AmbienteFile* precedente_;
};

}  // namespace qrv
