// The hub folder: atomic writes, the hub state file, the lock with its ownership checks, attachments.
#include "qrv-sync/hub.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/cripto.h"
#include "qrv-base/file.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/blob.h"

namespace qrv::sync {

namespace fs = std::filesystem;

// Turns a system error code into an "io.error" whose detail reads "<path>: <system message>", by
// way of the text overload below.
ErroreApp errore_io_percorso(const fs::path& percorso, const std::error_code& ec) {
  return errore_io_percorso(percorso, ec.message());
}

ErroreApp errore_io_percorso(const fs::path& percorso, std::string_view testo) {
  return errore_da_io_testo(percorso.string() + ": " + std::string(testo));
}

ErroreApp errore_io_percorso(const fs::path& percorso, const ErroreApp& e) {
  // Only the file layer's "io.error" gets the path put in front; any other key, such as
  // "io.too_large" or "sync.hub_damaged", goes back as it came.
  if (e.key != "io.error") return e;
  auto it = e.params.find("detail");
  // A missing or non-string detail still yields a path-named error, with the text "<path>: " and
  // nothing after it.
  return errore_io_percorso(percorso, it != e.params.end() && it->second.is_string() ? it->second.get<std::string>() : "");
}

namespace {

std::chrono::nanoseconds tempo_modifica(const struct stat& s) {
  // Seconds and nanoseconds are added into one value, so two modification times compare exactly;
  // the stale-lock check relies on this to see a renewal within the same second.
  return std::chrono::seconds(s.st_mtim.tv_sec) + std::chrono::nanoseconds(s.st_mtim.tv_nsec);
}

// The hub folder's clock: the modification time of a probe file written there now.
Esito<std::chrono::nanoseconds> ora_della_cartella(const fs::path& hub) {
  // The uuid makes the probe's name unique, so two workstations probing at once never meet on it,
  // and O_EXCL never reuses a file that is already there.
  const fs::path sonda = hub / (".hub.lock." + uuid_v7_genera() + ".probe");
  int fd = ::open(sonda.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fallisce(errore_io_percorso(sonda, std::error_code(errno, std::system_category())));
  struct stat s{};
  int r = ::fstat(fd, &s);
  // errno is saved before close and remove run, because either may overwrite it before the failure
  // is reported.
  int errore = errno;
  ::close(fd);
  (void)ambiente_file().rimuovi(sonda);
  if (r != 0) return fallisce(errore_io_percorso(sonda, std::error_code(errore, std::system_category())));
  return tempo_modifica(s);
}

// Moves whatever is at `lock` aside; removes it when `togliere` holds for it, else puts it back (when a
// new lock has appeared meanwhile the one moved aside was broken anyway and goes).
template <typename F>
void blocco_togli_se(const fs::path& lock, F togliere) {
  AmbienteFile& amb = ambiente_file();
  // The aside name is unique to this call, so the check and the removal below act on a file that
  // no other workstation can reach by name.
  const fs::path da_parte = lock.parent_path() / (".hub.lock." + uuid_v7_genera() + ".aside");
  // Fails when nothing is at `lock` any more (released, or already moved by another breaker), and
  // then nothing is done.
  if (!amb.rinomina_senza_sostituire(lock, da_parte)) return;
  struct stat s{};
  // `togliere` judges the file as it is now, after the move, so a renewal or replacement made just
  // before the rename is still seen.
  if (::lstat(da_parte.c_str(), &s) == 0 && togliere(s)) {
    (void)amb.rimuovi(da_parte);
    return;
  }
  // Putting it back fails when a new lock was created at the name in the meantime; the old one is
  // then removed.
  if (!amb.rinomina_senza_sostituire(da_parte, lock)) (void)amb.rimuovi(da_parte);
}

}  // namespace

EsitoVuoto cartella_crea(const fs::path& cartella) {
  if (auto r = cartelle_crea(cartella); !r) return fallisce(r.error());
  return {};
}

ErroreApp hub_danneggiato(const fs::path& percorso, VoceHub tipo) {
  ErroreApp e = errore_crea("sync.hub_damaged").con("path", percorso.string());
  // The master copy's error carries only the path, so it is never worded as a plain file or
  // folder.
  if (tipo != VoceHub::copia) e.con("kind", tipo == VoceHub::file ? "file" : "folder");
  return e;
}

EsitoVuoto voce_hub_controlla(const fs::path& percorso, VoceHub tipo) {
  struct stat s{};
  if (::lstat(percorso.c_str(), &s) != 0) {
    if (errno == ENOENT) return {};
    return fallisce(errore_io_percorso(percorso, std::error_code(errno, std::system_category())));
  }
  // Both `copia` and `file` require a regular file; lstat makes a symbolic link fail this test.
  if (tipo == VoceHub::cartella ? !S_ISDIR(s.st_mode) : !S_ISREG(s.st_mode)) return fallisce(hub_danneggiato(percorso, tipo));
  return {};
}

EsitoVuoto nomi_hub_verifica(const fs::path& hub) {
  if (auto r = voce_hub_controlla(hub / "hub.quorvel", VoceHub::copia); !r) return r;
  // The journals of the master copy are checked as plain files, because SQLite would write through
  // a link at their names.
  for (const char* nome : {"hub.quorvel-journal", "hub.quorvel-wal", "hub.quorvel-shm", "hub.lock", "hub_state.json"}) {
    if (auto r = voce_hub_controlla(hub / nome, VoceHub::file); !r) return r;
  }
  for (const char* nome : {"incoming", "applied", "blobs"}) {
    if (auto r = voce_hub_controlla(hub / nome, VoceHub::cartella); !r) return r;
  }
  return {};
}

Esito<bool> voce_hub_presente(const fs::path& percorso, bool segui) {
  struct stat s{};
  // `segui` chooses between stat, which follows a final link, and lstat, which judges the link
  // itself.
  if ((segui ? ::stat(percorso.c_str(), &s) : ::lstat(percorso.c_str(), &s)) == 0) return true;
  // Only a name that is not there is absent: a folder on the way that this user may not search hides a hub,
  // it does not remove it.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fallisce(errore_io_percorso(percorso, std::error_code(errno, std::system_category())));
}

EsitoVuoto maschera_hub_verifica(const fs::path& hub) {
  struct stat s{};
  if (::stat(hub.c_str(), &s) != 0) {
    if (errno == ENOENT) return {};
    return fallisce(errore_io_percorso(hub, std::error_code(errno, std::system_category())));
  }
  const mode_t maschera = maschera_creazione();
  // Only a real folder that its group may write, under a umask that clears a group read or write
  // bit, is refused; for example umask 022 gives 0022 & 0060 = 0020, which is refused, while 002
  // gives 0, which passes.
  if (!S_ISDIR(s.st_mode) || (s.st_mode & S_IWGRP) == 0 || (maschera & 0060) == 0) return {};
  char testo[8];
  // Four octal digits, for example "0022" or "0077".
  std::snprintf(testo, sizeof testo, "%04o", static_cast<unsigned>(maschera));
  return fallisce(errore_crea("sync.hub_umask").con("path", hub.string()).con("umask", std::string(testo)));
}

EsitoVuoto sottocartella_hub_crea(const fs::path& hub, std::string_view nome) {
  const fs::path cartella = hub / std::string(nome);
  // An existing name is not an error here; the check below then refuses a file or a link found at
  // it.
  if (::mkdir(cartella.c_str(), 0777) != 0 && errno != EEXIST) {
    return fallisce(errore_io_percorso(cartella, std::error_code(errno, std::system_category())));
  }
  return voce_hub_controlla(cartella, VoceHub::cartella);
}

EsitoVuoto file_atomico_scrivi(const fs::path& percorso, std::string_view contenuto) {
  // The check comes before the write, so a link or special file already at the target is reported
  // as damage instead of being quietly replaced.
  if (auto r = voce_hub_controlla(percorso, VoceHub::file); !r) return r;
  if (auto r = file_scrivi_atomico(percorso, contenuto, OpzioniScrittura{.segui_collegamenti = false, .condiviso = true}); !r) {
    return fallisce(errore_io_percorso(percorso, r.error()));
  }
  return {};
}

Esito<std::optional<std::string>> file_hub_leggi(const fs::path& percorso, std::size_t massimo) {
  // Without following a link, and without blocking on a fifo put there.
  const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    // With O_NOFOLLOW a final symbolic link makes open fail with ELOOP, which counts as damage,
    // not as a plain I/O error.
    if (errno == ELOOP) return fallisce(hub_danneggiato(percorso, VoceHub::file));
    return fallisce(errore_da_io_errno(errno));
  }
  struct stat s{};
  // The result starts as the damage error, so a folder or fifo that opened without blocking falls
  // through and is refused once fstat shows it is not regular.
  Esito<std::string> letto = fallisce(hub_danneggiato(percorso, VoceHub::file));
  if (::fstat(fd, &s) != 0) {
    letto = fallisce(errore_da_io_errno(errno));
  } else if (S_ISREG(s.st_mode)) {
    letto = file_leggi_descrittore(fd, massimo);
  }
  ::close(fd);
  if (!letto) return fallisce(letto.error());
  return std::optional<std::string>(std::move(*letto));
}

Esito<std::string> file_hub_richiedi(const fs::path& percorso, std::size_t massimo) {
  auto testo = file_hub_leggi(percorso, massimo);
  if (!testo) return fallisce(errore_io_percorso(percorso, testo.error()));
  // An absent file becomes ENOENT naming the path, so every caller gets the same wording for a
  // missing required file.
  if (!*testo) return fallisce(errore_io_percorso(percorso, std::make_error_code(std::errc::no_such_file_or_directory)));
  return std::move(**testo);
}

// ---- hub state ----

Esito<StatoHub> stato_hub_leggi(const fs::path& hub) {
  auto presente = voce_hub_presente(hub / "hub.quorvel");
  if (!presente) return fallisce(presente.error());
  if (!*presente) return fallisce(errore_crea("sync.hub_not_found").con("path", hub.string()));
  const fs::path file = hub / "hub_state.json";
  auto invalido = [&] { return fallisce(errore_crea("sync.hub_state_invalid").con("path", file.string())); };
  auto testo = file_hub_leggi(file, STATO_HUB_MASSIMO_BYTE);
  if (!testo) {
    // An oversized state file is treated as an invalid state, not as an I/O failure.
    if (testo.error().key == "io.too_large") return invalido();
    return fallisce(errore_io_percorso(file, testo.error()));
  }
  // No state file is a valid hub at revision 0 with an empty `updated_at`.
  if (!*testo) return StatoHub{};
  auto v = json_analizza(**testo);
  if (!v || !v->is_object()) return invalido();
  auto rev = v->find("revision");
  auto ora = v->find("updated_at");
  if (rev == v->end() || ora == v->end() || !ora->is_string() || !rev->is_number_integer()) return invalido();
  // A positive integer above INT64_MAX would not survive the signed read below, so it is rejected;
  // for example 2^63 fails here.
  if (rev->is_number_unsigned() && rev->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return invalido();
  return StatoHub{rev->get<std::int64_t>(), ora->get<std::string>()};
}

std::string stato_hub_testo(const StatoHub& s) {
  // For revision 7 the text is "{", "  \"revision\": 7,", "  \"updated_at\": \"...\"", "}", with
  // the time escaped as a JSON string.
  std::string out = "{\n  \"revision\": " + std::to_string(s.revision) + ",\n  \"updated_at\": ";
  json_stringa_scrivi(out, s.updated_at);
  out += "\n}";
  return out;
}

EsitoVuoto stato_hub_scrivi(const fs::path& hub, std::int64_t revision) {
  return file_atomico_scrivi(hub / "hub_state.json", stato_hub_testo(StatoHub{revision, adesso_rfc3339()}));
}

// ---- lock ----

BloccoHub::BloccoHub(BloccoHub&& altro) noexcept
    : percorso_(std::move(altro.percorso_)),
      fd_(std::exchange(altro.fd_, -1)),
      dispositivo_(altro.dispositivo_),
      inode_(altro.inode_) {}

// A moved-from guard has fd_ -1, so its destructor does nothing and only the guard it moved into
// ever removes the lock.
BloccoHub::~BloccoHub() { rilascia(); }

void BloccoHub::tocca() {
  // futimens with null sets the modification time to now, and that time is the one `hub_blocca`
  // compares against the folder clock to judge staleness.
  if (fd_ >= 0) (void)::futimens(fd_, nullptr);
}

EsitoVuoto BloccoHub::possesso_verifica() {
  tocca();
  struct stat s{};
  // The device and inode recorded at creation identify this guard's file; a lock that another
  // workstation put at the same name has a different inode and fails the check.
  if (fd_ < 0 || ::lstat(percorso_.c_str(), &s) != 0 || s.st_dev != dispositivo_ || s.st_ino != inode_) {
    return fallisce(errore_crea("sync.hub_busy"));
  }
  return {};
}

void BloccoHub::rilascia() {
  if (fd_ < 0) return;
  // The lock is removed only when the file at the name still has this guard's device and inode; a
  // replacement is put back untouched.
  blocco_togli_se(percorso_, [&](const struct stat& s) { return s.st_dev == dispositivo_ && s.st_ino == inode_; });
  ::close(fd_);
  fd_ = -1;
}

Esito<BloccoHub> hub_blocca(const fs::path& hub, const std::function<void(std::chrono::milliseconds)>& attesa) {
  const fs::path lock = hub / "hub.lock";
  for (int tentativo = 0; tentativo < BLOCCO_TENTATIVI; ++tentativo) {
    int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      const std::string contenuto = adesso_rfc3339() + "\n";
      (void)!::write(fd, contenuto.data(), contenuto.size());
      struct stat s{};
      if (::fstat(fd, &s) != 0) {
        const int errore = errno;
        ::close(fd);
        (void)ambiente_file().rimuovi(lock);
        return fallisce(errore_io_percorso(lock, std::error_code(errore, std::system_category())));
      }
      return BloccoHub(lock, fd, s.st_dev, s.st_ino);
    }
    if (errno != EEXIST) return fallisce(errore_io_percorso(lock, std::error_code(errno, std::system_category())));
    struct stat visto{};
    // A lock that vanished between the failed create and this lstat is retried at once, though the
    // attempt still counts toward the 50.
    if (::lstat(lock.c_str(), &visto) != 0) continue;  // released meanwhile
    auto ora = ora_della_cartella(hub);
    if (!ora) return fallisce(ora.error());
    // Both times come from the hub's file system; for example a probe at 1000 s and a lock dated
    // 900 s gives 100 s, within 120 s, so the loop waits.
    if (*ora - tempo_modifica(visto) <= BLOCCO_SCADENZA) {
      if (attesa) attesa(BLOCCO_ATTESA);
      else std::this_thread::sleep_for(BLOCCO_ATTESA);
      continue;
    }
    // Stale: only the very file judged stale goes; one renewed or replaced meanwhile is put back.
    blocco_togli_se(lock, [&](const struct stat& s) {
      // The device, inode and modification time must all match what was seen; a holder's `tocca`
      // since then changes the time, and the lock is put back.
      return s.st_dev == visto.st_dev && s.st_ino == visto.st_ino && tempo_modifica(s) == tempo_modifica(visto);
    });
  }
  return fallisce(errore_crea("sync.hub_busy"));
}

// ---- leftovers and damage ----

bool avanzo_temporaneo_hub(std::string_view nome) {
  if (nome_temporaneo_atomico(nome)) return true;
  if (nome.size() < 2 || nome.front() != '.') return false;
  constexpr std::string_view BLOCCO = ".hub.lock.";
  // The lock's helpers write ".probe" and ".aside" files under this prefix; any other name under
  // it is not a leftover.
  if (nome.starts_with(BLOCCO)) return nome.ends_with(".probe") || nome.ends_with(".aside");
  // The publishing copy: "." + a package id (UUID text) + ".tmp".
  constexpr std::string_view TMP = ".tmp";
  // The name must be exactly 41 characters: "." plus 36 uuid characters plus ".tmp".
  return nome.ends_with(TMP) && nome.size() == 1 + 36 + TMP.size() && uuid_valido(nome.substr(1, 36));
}

ErroreApp errore_copia_hub(const fs::path& hub, ErroreApp e) {
  bool danneggiato = e.key == "project.not_a_project_file";
  if (e.key == "db.error") {
    auto it = e.params.find("detail");
    const std::string testo = it != e.params.end() && it->second.is_string() ? it->second.get<std::string>() : "";
    // SQLite's messages are matched as prefixes of the detail, because the stored detail may carry
    // more text after them.
    for (std::string_view segno : {std::string_view(sqlite3_errstr(SQLITE_CORRUPT)), std::string_view(sqlite3_errstr(SQLITE_NOTADB)),
                                   std::string_view("malformed database schema")}) {
      danneggiato = danneggiato || testo.starts_with(segno);
    }
  }
  if (!danneggiato) return e;
  return hub_danneggiato(hub / "hub.quorvel", VoceHub::copia);
}

Esito<Connessione> copia_hub_apri(const fs::path& hub, const std::function<Esito<Connessione>(const fs::path&)>& apri) {
  const fs::path file = hub / "hub.quorvel";
  auto danneggiata = [&] { return fallisce(hub_danneggiato(file, VoceHub::copia)); };
  struct stat prima {};
  // A missing master copy is handed to `apri`, so the caller's own open decides how it is
  // reported.
  if (::lstat(file.c_str(), &prima) != 0) return apri(file);
  // A name this process already holds as a database is refused before SQLite opens it a second
  // time.
  if (!S_ISREG(prima.st_mode) || database_del_processo(file)) return danneggiata();
  // SQLite follows a link at its journals' names and writes the journal through it.
  for (const char* suffisso : {"-journal", "-wal", "-shm"}) {
    fs::path accanto = file;
    accanto += suffisso;
    if (auto r = voce_hub_controlla(accanto, VoceHub::file); !r) return fallisce(r.error());
  }
  auto c = apri(file);
  if (!c) {
    // SQLite says only that it could not open the file: a file this user may not read is named as such.
    if (::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES) {
      return fallisce(errore_io_percorso(file, std::error_code(EACCES, std::system_category())));
    }
    return c;
  }
  // Another file put in its place between the check and the opening is not the one checked, even when the
  // path shows the checked file again by now (a link there for an instant): the path must still be that
  // file, and so must the file SQLite holds open. SQLite names it by the path it resolved, links followed,
  // and tells whether the file at that name is still the one its descriptor holds.
  struct stat dopo {};
  // The lstat taken after opening must show the same regular file as before, and the connection
  // must still hold that same file; either mismatch means a swap, and the connection is given up.
  if (::lstat(file.c_str(), &dopo) != 0 || !S_ISREG(dopo.st_mode) || dopo.st_dev != prima.st_dev ||
      dopo.st_ino != prima.st_ino || !connessione_file_e(*c, prima.st_dev, prima.st_ino)) {
    return danneggiata();
  }
  return c;
}

// ---- attachments ----

namespace {

std::optional<fs::path> allegato_percorso(const fs::path& hub, std::string_view digest) {
  // A digest that is not 64 lower-case hex digits never becomes a path, so it cannot reach outside
  // `blobs`.
  if (!sha256_esadecimale_valido(digest)) return std::nullopt;
  return hub / "blobs" / std::string(digest);
}

}  // namespace

bool allegato_hub_presente(const fs::path& hub, std::string_view digest) {
  // A folder check that fails, or an error in it, makes the result false instead of an error, as
  // only presence is asked here.
  auto p = allegato_percorso(hub, digest);
  struct stat s{};
  // Nothing found through a link in the folder's place counts, as the folder's writers refuse one.
  return p && voce_hub_controlla(hub / "blobs", VoceHub::cartella) && ::lstat(p->c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

EsitoVuoto allegato_hub_scrivi(const fs::path& hub, std::string_view digest, std::string_view contenuto) {
  auto p = allegato_percorso(hub, digest);
  if (!p) return fallisce(errore_crea("file.hash_mismatch").con("sha256", std::string(digest)));
  // Ensures `blobs` exists and is a real folder before the attachment is written into it.
  if (auto r = sottocartella_hub_crea(hub, "blobs"); !r) return r;
  return file_atomico_scrivi(*p, contenuto);
}

Esito<std::optional<std::string>> allegato_hub_leggi(const fs::path& hub, std::string_view digest) {
  auto p = allegato_percorso(hub, digest);
  if (!p) return std::optional<std::string>();
  if (auto r = voce_hub_controlla(hub / "blobs", VoceHub::cartella); !r) return fallisce(r.error());
  auto contenuto = file_hub_leggi(*p, db::ALLEGATO_MASSIMO_BYTE);
  if (!contenuto) return fallisce(errore_io_percorso(*p, contenuto.error()));
  // The digest was already checked as lower-case hex, so it is compared directly with the
  // lower-case hash text; an absent file skips the hash and is returned as none.
  if (*contenuto && esadecimale(sha256(**contenuto)) != digest) {
    return fallisce(errore_crea("file.hash_mismatch").con("sha256", std::string(digest)));
  }
  return contenuto;
}

}  // namespace qrv::sync
