// The real file environment over POSIX calls, and the installation of another one by tests.
#include "qrv-base/ambiente_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qrv {
namespace fs = std::filesystem;

namespace {

std::unexpected<std::error_code> errore_os(int numero) {
  return std::unexpected(std::error_code(numero, std::system_category()));
}

class FileScritturaReale final : public FileScrittura {
 public:
  explicit FileScritturaReale(int fd) : fd_(fd) {}
  ~FileScritturaReale() override {
    if (fd_ >= 0) ::close(fd_);
  }

  EsitoOs<void> scrivi(std::string_view dati) override {
    while (!dati.empty()) {
      ssize_t n = ::write(fd_, dati.data(), dati.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errore_os(errno);
      }
      dati.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  EsitoOs<void> sincronizza() override {
    if (::fsync(fd_) != 0) return errore_os(errno);
    return {};
  }
  EsitoOs<void> chiudi() override {
    int fd = fd_;
    fd_ = -1;
    // The descriptor is gone even when close reports a failure; it must not be closed twice.
    if (::close(fd) != 0) return errore_os(errno);
    return {};
  }

 private:
  int fd_;
};

// Runs `operazione` (fsync, fchmod) on a descriptor just opened (or the failure that opening gave), then
// closes it.
template <typename F>
EsitoOs<void> sul_descrittore(int fd, F operazione) {
  if (fd < 0) return errore_os(errno);
  int rc = operazione(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return errore_os(err);
  return {};
}

EsitoOs<void> sincronizza_aperto(const fs::path& p, int flag) {
  return sul_descrittore(::open(p.c_str(), O_RDONLY | O_CLOEXEC | flag), ::fsync);
}

// A name in a held folder, opened for reading without following a link (a fifo does not block).
int apri_in(int cartella, const std::string& nome) {
  return ::openat(cartella, nome.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

mode_t permessi_di(ModoCreazione modo) {
  switch (modo) {
    case ModoCreazione::privato: return 0600;
    case ModoCreazione::condiviso: return 0666;
    default: return 0644;
  }
}

class AmbienteFileReale final : public AmbienteFile {
 public:
  EsitoOs<std::unique_ptr<FileScrittura>> crea(const fs::path& percorso, ModoCreazione modo) override {
    int flag = O_WRONLY | O_CREAT | O_CLOEXEC;
    flag |= modo == ModoCreazione::sostituisci ? O_TRUNC : O_EXCL | O_NOFOLLOW;
    int fd = ::open(percorso.c_str(), flag, permessi_di(modo));
    if (fd < 0) return errore_os(errno);
    return std::make_unique<FileScritturaReale>(fd);
  }
  EsitoOs<void> sincronizza_file(const fs::path& percorso) override { return sincronizza_aperto(percorso, 0); }
  EsitoOs<void> rinomina(const fs::path& da, const fs::path& a) override {
    if (::rename(da.c_str(), a.c_str()) != 0) return errore_os(errno);
    return {};
  }
  EsitoOs<void> rinomina_senza_sostituire(const fs::path& da, const fs::path& a) override {
    if (::renameat2(AT_FDCWD, da.c_str(), AT_FDCWD, a.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return errore_os(errno);
    // A file system without the flag: a hard link refuses an existing name just as well.
    if (::link(da.c_str(), a.c_str()) != 0) return errore_os(errno);
    ::unlink(da.c_str());
    return {};
  }
  EsitoOs<void> rimuovi(const fs::path& percorso) override {
    if (::unlink(percorso.c_str()) != 0) return errore_os(errno);
    return {};
  }
  EsitoOs<void> sincronizza_cartella(const fs::path& cartella) override {
    return sincronizza_aperto(cartella.empty() ? fs::path(".") : cartella, O_DIRECTORY);
  }

  EsitoOs<std::unique_ptr<FileScrittura>> crea_in(int cartella, const std::string& nome, ModoCreazione modo) override {
    int flag = O_WRONLY | O_CREAT | O_CLOEXEC;
    flag |= modo == ModoCreazione::sostituisci ? O_TRUNC : O_EXCL | O_NOFOLLOW;
    int fd = ::openat(cartella, nome.c_str(), flag, permessi_di(modo));
    if (fd < 0) return errore_os(errno);
    return std::make_unique<FileScritturaReale>(fd);
  }
  EsitoOs<void> sincronizza_file_in(int cartella, const std::string& nome) override {
    return sul_descrittore(apri_in(cartella, nome), ::fsync);
  }
  EsitoOs<void> permessi_in(int cartella, const std::string& nome, mode_t permessi) override {
    // Through a descriptor of the file itself: fchmodat would follow a link put in its place.
    return sul_descrittore(apri_in(cartella, nome), [permessi](int fd) { return ::fchmod(fd, permessi); });
  }
  EsitoOs<void> rinomina_in(int cartella, const std::string& da, const std::string& a, bool sostituisci) override {
    return rinomina_tra(cartella, da, cartella, a, sostituisci);
  }
  EsitoOs<void> rinomina_tra(int da_cartella, const std::string& da, int a_cartella, const std::string& a,
                             bool sostituisci) override {
    if (sostituisci) {
      if (::renameat(da_cartella, da.c_str(), a_cartella, a.c_str()) != 0) return errore_os(errno);
      return {};
    }
    if (::renameat2(da_cartella, da.c_str(), a_cartella, a.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return errore_os(errno);
    // A file system without the flag: a hard link refuses an existing name just as well.
    if (::linkat(da_cartella, da.c_str(), a_cartella, a.c_str(), 0) != 0) return errore_os(errno);
    ::unlinkat(da_cartella, da.c_str(), 0);
    return {};
  }
  EsitoOs<void> crea_cartella_in(int cartella, const std::string& nome) override {
    // mkdir(2) never follows a link at the name: whatever is there gives EEXIST.
    if (::mkdirat(cartella, nome.c_str(), 0700) != 0) return errore_os(errno);
    return {};
  }
  EsitoOs<void> rimuovi_in(int cartella, const std::string& nome) override {
    if (::unlinkat(cartella, nome.c_str(), 0) != 0) return errore_os(errno);
    return {};
  }
  EsitoOs<void> sincronizza_cartella_in(int cartella) override {
    // A descriptor opened with O_PATH cannot be synced: the folder is opened again through it.
    return sul_descrittore(::openat(cartella, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), ::fsync);
  }
};

std::atomic<AmbienteFile*> installato{nullptr};

}  // namespace

AmbienteFile& ambiente_file_reale() {
  static AmbienteFileReale reale;
  return reale;
}

AmbienteFile& ambiente_file() {
  AmbienteFile* a = installato.load(std::memory_order_acquire);
  return a != nullptr ? *a : ambiente_file_reale();
}

AmbienteFileInstallato::AmbienteFileInstallato(AmbienteFile& ambiente)
    : precedente_(installato.exchange(&ambiente, std::memory_order_acq_rel)) {}

AmbienteFileInstallato::~AmbienteFileInstallato() { installato.store(precedente_, std::memory_order_release); }

}  // namespace qrv
