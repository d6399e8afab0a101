// Atomic file writes (temporary file + fsync + rename) and bounded file reads.
#include "qrv-base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "qrv-base/cripto.h"

namespace qrv {
namespace fs = std::filesystem;

namespace {

fs::path temporaneo_accanto(const fs::path& percorso) {
  unsigned char r[6];
  byte_casuali(r, sizeof r);
  return percorso.parent_path() / ("." + percorso.filename().string() + ".tmp-" + esadecimale(r, sizeof r));
}

EsitoVuoto sincronizza(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fallisce(errore_da_io_errno(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fallisce(errore_da_io_errno(err));
  return {};
}

}  // namespace

EsitoVuoto file_scrivi_atomico_con(const fs::path& percorso,
                                   const std::function<EsitoVuoto(const fs::path&)>& scrittore) {
  fs::path tmp = temporaneo_accanto(percorso);
  auto pulisci = [&] {
    std::error_code ec;
    fs::remove(tmp, ec);
  };
  if (auto r = scrittore(tmp); !r) {
    pulisci();
    return r;
  }
  if (auto r = sincronizza(tmp); !r) {
    pulisci();
    return r;
  }
  if (::rename(tmp.c_str(), percorso.c_str()) != 0) {
    int err = errno;
    pulisci();
    return fallisce(errore_da_io_errno(err));
  }
  // Make the rename itself durable.
  fs::path cartella = percorso.parent_path().empty() ? fs::path(".") : percorso.parent_path();
  int dfd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

EsitoVuoto file_scrivi_atomico(const fs::path& percorso, std::string_view contenuto) {
  return file_scrivi_atomico_con(percorso, [&](const fs::path& tmp) -> EsitoVuoto {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fallisce(errore_da_io_errno(errno));
    std::size_t scritti = 0;
    while (scritti < contenuto.size()) {
      ssize_t n = ::write(fd, contenuto.data() + scritti, contenuto.size() - scritti);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        return fallisce(errore_da_io_errno(err));
      }
      scritti += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fallisce(errore_da_io_errno(errno));
    return {};
  });
}

Esito<std::string> file_leggi(const fs::path& percorso, std::size_t massimo) {
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fallisce(errore_da_io_errno(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fallisce(errore_da_io_errno(err));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > massimo) {
      ::close(fd);
      return fallisce(errore_crea("io.too_large").con("max", static_cast<std::uint64_t>(massimo)));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace qrv
