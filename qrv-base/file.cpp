// Atomic file writes (temporary file + fsync + rename) through the file seam, and bounded file reads.
#include "qrv-base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/cripto.h"

namespace qrv {
namespace fs = std::filesystem;

namespace {

fs::path temporaneo_accanto(const fs::path& percorso) {
  unsigned char r[6];
  byte_casuali(r, sizeof r);
  return percorso.parent_path() / ("." + percorso.filename().string() + ".tmp-" + esadecimale(r, sizeof r));
}

}  // namespace

EsitoVuoto file_scrivi_atomico_con(const fs::path& percorso,
                                   const std::function<EsitoVuoto(const fs::path&)>& scrittore, SeEsiste se_esiste) {
  AmbienteFile& amb = ambiente_file();
  fs::path tmp = temporaneo_accanto(percorso);
  auto fallita = [&](ErroreApp e) {
    (void)amb.rimuovi(tmp);
    return fallisce(std::move(e));
  };
  if (auto r = scrittore(tmp); !r) return fallita(r.error());
  if (auto r = amb.sincronizza_file(tmp); !r) return fallita(errore_da_io(r.error()));
  auto r = se_esiste == SeEsiste::sostituisci ? amb.rinomina(tmp, percorso) : amb.rinomina_senza_sostituire(tmp, percorso);
  if (!r) return fallita(errore_da_io(r.error()));
  // Makes the rename itself durable. The new file is in place by now and a failure here cannot bring the
  // previous one back, so it is not reported as a failed write.
  (void)amb.sincronizza_cartella(percorso.parent_path());
  return {};
}

EsitoVuoto file_scrivi_atomico(const fs::path& percorso, std::string_view contenuto) {
  return file_scrivi_atomico_con(percorso, [&](const fs::path& tmp) -> EsitoVuoto {
    auto f = ambiente_file().crea(tmp, ModoCreazione::nuovo);
    if (!f) return fallisce(errore_da_io(f.error()));
    if (auto r = (*f)->scrivi(contenuto); !r) return fallisce(errore_da_io(r.error()));
    if (auto r = (*f)->chiudi(); !r) return fallisce(errore_da_io(r.error()));
    return {};
  });
}

bool percorso_occupato(const fs::path& percorso, bool segui) {
  std::error_code ec;
  auto s = segui ? fs::status(percorso, ec) : fs::symlink_status(percorso, ec);
  return !ec && s.type() != fs::file_type::not_found;
}

void file_database_rimuovi(const fs::path& percorso) {
  AmbienteFile& amb = ambiente_file();
  std::error_code ec;
  for (const char* suffisso : {"-journal", "-wal", "-shm"}) {
    fs::path accanto = percorso;
    accanto += suffisso;
    if (fs::is_regular_file(fs::symlink_status(accanto, ec))) (void)amb.rimuovi(accanto);
  }
  (void)amb.rimuovi(percorso);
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
