// The hub folder below the level of packages: its layout, the hub state file with the hub revision, the
// lock that serialises commits, the atomic write of every hub file that readers may see, and the
// attachment files of `blobs`.
//
// Layout: hub.quorvel (master copy), hub_state.json, hub.lock, incoming/, applied/, blobs/. Readers take
// no lock; they rely on whole files appearing by rename. Every I/O failure is "io.error" whose detail
// names the path ("<path>: <system text>"). Everything runs on the calling thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::sync {

inline constexpr std::size_t STATO_HUB_MASSIMO_BYTE = 64 * 1024;
inline constexpr int BLOCCO_TENTATIVI = 50;
inline constexpr std::chrono::milliseconds BLOCCO_ATTESA{100};
inline constexpr std::chrono::seconds BLOCCO_SCADENZA{120};

ErroreApp errore_io_percorso(const std::filesystem::path& percorso, const std::error_code& ec);
ErroreApp errore_io_percorso(const std::filesystem::path& percorso, std::string_view testo);
// An "io.error" of the file layer with the path put in front of its detail; any other error unchanged.
ErroreApp errore_io_percorso(const std::filesystem::path& percorso, const ErroreApp& e);

// Creates a folder with its missing parents (0777 before the umask); none at a name of a database of the
// process or of its journals (`cartelle_crea`, file.h).
EsitoVuoto cartella_crea(const std::filesystem::path& cartella);

// The hub folder's own subfolder `nome` (incoming, applied, blobs), created when missing (0777 before the
// umask); anything there but a real folder (a link to another one) is "sync.hub_damaged" {path, kind:
// "folder"}.
EsitoVuoto sottocartella_hub_crea(const std::filesystem::path& hub, std::string_view nome);

// A file of the hub folder: a temporary file beside the target, synced, renamed over it, folder synced; a
// failure removes the temporary file and leaves the target as it was. Every member of a hub may write in
// it, so a link (or anything but a regular file) at the target is "sync.hub_damaged" {path, kind: "file"}, and
// a link is never followed (one planted after that check is replaced by the rename). A new file gets mode 0666
// less the umask, so that the other members of the folder's group may replace it; a replaced file keeps its
// bits.
EsitoVuoto file_atomico_scrivi(const std::filesystem::path& percorso, std::string_view contenuto);
// A file of the hub folder, read only as what it must be: a regular file that is not a link (checked on
// the descriptor read), else "sync.hub_damaged" {path, kind: "file"}. None when nothing is at the path; the
// reading's own errors ("io.error", "io.too_large" {max}) come unchanged, for the caller to name the path.
Esito<std::optional<std::string>> file_hub_leggi(const std::filesystem::path& percorso, std::size_t massimo);
// As `file_hub_leggi`, for a file that must be there: an "io.error" names the path, a missing file too.
Esito<std::string> file_hub_richiedi(const std::filesystem::path& percorso, std::size_t massimo);
// What a name of the hub must be: its master copy `hub.quorvel`, another file, or a folder.
enum class VoceHub { copia, file, cartella };
// The error of a hub name that is not what it must be, or of a damaged master copy: "sync.hub_damaged"
// {path, kind: "file" or "folder", as `tipo`}; the master copy {path} alone. The window words the refusal by
// `kind`, so that it never calls another file the master copy.
ErroreApp hub_danneggiato(const std::filesystem::path& percorso, VoceHub tipo);

// What one of the hub's own names must be when something is there: a regular file (not a link) or a real
// folder; anything else is `hub_danneggiato`. Nothing there is fine; metadata that cannot be read is
// "io.error" naming the path.
EsitoVuoto voce_hub_controlla(const std::filesystem::path& percorso, VoceHub tipo);
// Every name of the hub checked as the steps that use it check it: hub.quorvel with its journals, hub.lock
// and hub_state.json as files, incoming, applied and blobs as folders. Publishing runs it before it writes
// anything, so that it never makes a hub that every later clone or push refuses.
EsitoVuoto nomi_hub_verifica(const std::filesystem::path& hub);
// Whether something is at the path (a link followed unless `segui` is false): false only when the name is
// not there; a folder on the way that this user may not search is "io.error" naming the path, never an
// absence.
Esito<bool> voce_hub_presente(const std::filesystem::path& percorso, bool segui = true);
// Files and folders of a hub follow their maker's umask. A hub folder that its group may write is shared by
// the group's members: a maker whose umask takes the group's read or write away (022, 077) would leave files
// that the others cannot read or replace, so such a push or publish is "sync.hub_umask" {path: the hub
// folder, umask: four octal digits} before it writes anything. A missing folder passes.
EsitoVuoto maschera_hub_verifica(const std::filesystem::path& hub);

struct StatoHub {
  std::int64_t revision = 0;
  std::string updated_at;
};

// "sync.hub_not_found" {path} without hub.quorvel ("io.error" naming it when a folder on the way may not be
// searched); revision 0 without hub_state.json; "io.error" when the file cannot be read;
// "sync.hub_state_invalid" {path} when it is no accepted state or larger than 64 KiB; "sync.hub_damaged"
// {path} when it is a link or anything but a regular file.
Esito<StatoHub> stato_hub_leggi(const std::filesystem::path& hub);
// The written form: four lines, no final line feed.
std::string stato_hub_testo(const StatoHub& s);
// Writes the revision with the current UTC time.
EsitoVuoto stato_hub_scrivi(const std::filesystem::path& hub, std::int64_t revision);

// The guard of a taken hub lock. It keeps hub.lock open, so that it can tell its own file from one that
// another workstation put there after judging this one stale. Not copied; one thread.
class BloccoHub {
 public:
  BloccoHub(BloccoHub&& altro) noexcept;
  BloccoHub& operator=(BloccoHub&&) = delete;
  BloccoHub(const BloccoHub&) = delete;
  ~BloccoHub();

  // Dates the lock now, so that nobody judges it stale: at every step and inside long loops of the holder.
  void tocca();
  // Touches the lock and checks that hub.lock is still this guard's file; "sync.hub_busy" when it is not.
  // The holder runs it before every step that cannot be undone and rolls back on failure.
  EsitoVuoto possesso_verifica();
  // Removes hub.lock only when it is this guard's file; failures are ignored. The destructor releases.
  void rilascia();
  const std::filesystem::path& percorso() const { return percorso_; }

 private:
  friend Esito<BloccoHub> hub_blocca(const std::filesystem::path&, const std::function<void(std::chrono::milliseconds)>&);
  BloccoHub(std::filesystem::path percorso, int fd, dev_t dispositivo, ino_t inode)
      : percorso_(std::move(percorso)), fd_(fd), dispositivo_(dispositivo), inode_(inode) {}
  std::filesystem::path percorso_;
  int fd_ = -1;
  dev_t dispositivo_ = 0;
  ino_t inode_ = 0;
};

// Up to 50 attempts at creating hub.lock exclusively, waiting 100 ms (through `attesa`) while the lock
// there is at most 120 s old, measured on the hub folder's own clock (the time of a probe file written
// there), so a workstation with a wrong clock breaks no fresh lock. A stale lock is moved aside and
// removed only when it is still the file judged stale, else put back. "sync.hub_busy" after the last
// attempt; "io.error" when the lock cannot be created for another reason.
Esito<BloccoHub> hub_blocca(const std::filesystem::path& hub,
                            const std::function<void(std::chrono::milliseconds)>& attesa = {});

// Whether a name in the hub folder, `incoming` or `blobs` is a temporary file that one of our writers makes
// and removes again (an atomic write's temporary, a publishing copy, a lock probe or a lock moved aside):
// one that stays was left by a writer that died, and the repair under the lock removes it once it is older
// than the lock's age limit.
bool avanzo_temporaneo_hub(std::string_view nome);

// An error met on the hub's master copy: SQLite's "damaged file" failures (a malformed image, not a
// database) and a file that is no project file become "sync.hub_damaged" {path: the master copy's path};
// every other error is given back unchanged.
ErroreApp errore_copia_hub(const std::filesystem::path& hub, ErroreApp e);

// Opens the master copy `hub.quorvel` with `apri` only as what it must be: a regular file, not a symbolic
// link, and not a database file of this process nor a name SQLite uses beside one (a hard link to the open
// project is that file). Anything else, or a file swapped while it was opened (the file SQLite holds open
// is not the one at the path, or the path changed), is "sync.hub_damaged" {path} and nothing is written
// through the connection; so is anything but a regular file at the name of one of its journals {path:
// that name, kind: "file"}. A missing file is left to `apri` to report; one this user may not read is
// "io.error" naming it.
Esito<Connessione> copia_hub_apri(const std::filesystem::path& hub,
                                  const std::function<Esito<Connessione>(const std::filesystem::path&)>& apri);

// The attachment files, named by 64 lower-case hex digits; any other digest never reaches a path and
// counts as absent (a write of one fails with "file.hash_mismatch"). Only a regular file counts as present:
// a link there (or in the place of `blobs`) is "sync.hub_damaged" {path, kind} when it is read or written.
bool allegato_hub_presente(const std::filesystem::path& hub, std::string_view digest);
EsitoVuoto allegato_hub_scrivi(const std::filesystem::path& hub, std::string_view digest, std::string_view contenuto);
// None when absent; "file.hash_mismatch" {sha256} when the content does not hash to the digest.
Esito<std::optional<std::string>> allegato_hub_leggi(const std::filesystem::path& hub, std::string_view digest);

}  // namespace qrv::sync
