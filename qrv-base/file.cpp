// Atomic file writes (temporary file + fsync + rename) through the file seam, and bounded file reads.
#include "qrv-base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/cripto.h"

namespace qrv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SUFFISSO_TEMPORANEO = ".tmp-";
constexpr std::size_t BYTE_CASUALI_TEMPORANEO = 6;

fs::path temporaneo_accanto(const fs::path& percorso) {
  unsigned char r[BYTE_CASUALI_TEMPORANEO];
  byte_casuali(r, sizeof r);
  return percorso.parent_path() /
         ("." + percorso.filename().string() + std::string(SUFFISSO_TEMPORANEO) + esadecimale(r, sizeof r));
}

}  // namespace

bool nome_temporaneo_atomico(std::string_view nome) {
  constexpr std::size_t cifre = 2 * BYTE_CASUALI_TEMPORANEO;
  const std::size_t coda = SUFFISSO_TEMPORANEO.size() + cifre;
  if (nome.size() < 2 + coda || nome.front() != '.') return false;
  if (nome.substr(nome.size() - coda, SUFFISSO_TEMPORANEO.size()) != SUFFISSO_TEMPORANEO) return false;
  const std::string_view esa = nome.substr(nome.size() - cifre);
  return std::all_of(esa.begin(), esa.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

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

namespace {

EsitoVuoto scrivi_atomico_come(const fs::path& percorso, std::string_view contenuto, ModoCreazione modo) {
  return file_scrivi_atomico_con(percorso, [&](const fs::path& tmp) -> EsitoVuoto {
    auto f = ambiente_file().crea(tmp, modo);
    if (!f) return fallisce(errore_da_io(f.error()));
    if (auto r = (*f)->scrivi(contenuto); !r) return fallisce(errore_da_io(r.error()));
    if (auto r = (*f)->chiudi(); !r) return fallisce(errore_da_io(r.error()));
    return {};
  });
}

// Creates the folder with mode 0700 when missing, then checks without following links that it is a real
// folder of this user and takes every permission of others away.
Esito<fs::path> cartella_propria(fs::path cartella) {
  if (::mkdir(cartella.c_str(), 0700) != 0 && errno != EEXIST) return fallisce(errore_da_io_errno(errno));
  int fd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    // O_NOFOLLOW on a link gives ELOOP, O_DIRECTORY on anything else ENOTDIR.
    if (err == ELOOP || err == ENOTDIR)
      return fallisce(errore_da_io_testo(cartella.string() + " is not a folder of its own"));
    return fallisce(errore_da_io_errno(err));
  }
  struct stat st {};
  EsitoVuoto esito;
  if (::fstat(fd, &st) != 0) {
    esito = fallisce(errore_da_io_errno(errno));
  } else if (st.st_uid != ::geteuid()) {
    esito = fallisce(errore_da_io_testo(cartella.string() + " belongs to another user"));
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    esito = fallisce(errore_da_io_errno(errno));
  }
  ::close(fd);
  if (!esito) return fallisce(esito.error());
  return cartella;
}

}  // namespace

EsitoVuoto file_scrivi_atomico(const fs::path& percorso, std::string_view contenuto) {
  return scrivi_atomico_come(percorso, contenuto, ModoCreazione::nuovo);
}

EsitoVuoto file_scrivi_privato(const fs::path& percorso, std::string_view contenuto) {
  return scrivi_atomico_come(percorso, contenuto, ModoCreazione::privato);
}

Esito<fs::path> cartella_privata() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && fs::path(runtime).is_absolute()) return cartella_propria(fs::path(runtime) / "quorvel");
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fallisce(errore_da_io(ec));
  return cartella_propria(temp / ("quorvel-" + std::to_string(::geteuid())));
}

Esito<fs::path> cartella_privata_sotto(std::string_view nome) {
  if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string_view::npos ||
      nome.find('\0') != std::string_view::npos)
    return fallisce(errore_da_io_testo("not a folder name: " + std::string(nome)));
  auto base = cartella_privata();
  if (!base) return base;
  return cartella_propria(*base / std::string(nome));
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

EsitoVuoto destinazione_non_database(const fs::path& destinazione, const fs::path& database) {
  struct stat d {};
  if (::stat(destinazione.c_str(), &d) != 0) return {};
  for (const char* suffisso : {"", "-journal", "-wal"}) {
    fs::path accanto = database;
    accanto += suffisso;
    struct stat b {};
    if (::stat(accanto.c_str(), &b) == 0 && b.st_dev == d.st_dev && b.st_ino == d.st_ino) {
      return fallisce(errore_da_io_testo(destinazione.string() + " is an open database file or its journal"));
    }
  }
  return {};
}

Esito<std::string> file_leggi_inizio(const fs::path& percorso, std::size_t massimo, std::size_t previsti) {
  const std::size_t limite = massimo == SIZE_MAX ? SIZE_MAX : massimo + 1;
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fallisce(errore_da_io_errno(errno));
  std::string out;
  // One byte beyond the expected size, so that the end of the file is seen without growing the buffer.
  out.resize(std::min(std::max<std::size_t>(previsti, 65535) + 1, limite));
  std::size_t letti = 0;
  while (letti < limite) {
    if (letti == out.size()) out.resize(out.size() > limite / 2 ? limite : out.size() * 2);
    ssize_t n = ::read(fd, out.data() + letti, out.size() - letti);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fallisce(errore_da_io_errno(err));
    }
    if (n == 0) break;
    letti += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(letti);
  return out;
}

Esito<std::string> file_leggi(const fs::path& percorso, std::size_t massimo) {
  auto out = file_leggi_inizio(percorso, massimo);
  if (out && out->size() > massimo)
    return fallisce(errore_crea("io.too_large").con("max", static_cast<std::uint64_t>(massimo)));
  return out;
}

}  // namespace qrv
