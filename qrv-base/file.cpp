// Atomic file writes (temporary file + fsync + rename) through the file seam, and bounded file reads.
#include "qrv-base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/cripto.h"

namespace qrv {
namespace fs = std::filesystem;

// ---- database files of the process ----

namespace {

constexpr std::string_view SUFFISSO_TEMPORANEO = ".tmp-";
constexpr std::size_t BYTE_CASUALI_TEMPORANEO = 6;

using Fonte = std::function<std::vector<fs::path>()>;

struct Registro {
  std::mutex mutex;
  std::vector<const Fonte*> fonti;
  std::unordered_map<std::string, int> aperti;
};

// Never destroyed: connections may still close while static objects go at exit.
Registro& registro() {
  static Registro* r = new Registro;
  return *r;
}

std::vector<fs::path> database_protetti() {
  Registro& r = registro();
  std::lock_guard<std::mutex> blocco(r.mutex);
  std::vector<fs::path> out;
  for (const auto& [nome, n] : r.aperti) out.emplace_back(nome);
  for (const Fonte* f : r.fonti) {
    for (auto& p : (*f)()) out.push_back(std::move(p));
  }
  return out;
}

using Identita = std::pair<dev_t, ino_t>;

std::optional<Identita> identita(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return Identita{st.st_dev, st.st_ino};
}

// A file's place: its folder (absolute, links and "." and ".." resolved as far as the folder exists),
// the folder's identity when it exists, and the name in it.
struct Luogo {
  fs::path cartella;
  std::optional<Identita> id_cartella;
  std::string nome;
};

Luogo luogo_di(const fs::path& p) {
  std::error_code ec;
  fs::path assoluto = fs::absolute(p, ec);
  if (ec) assoluto = p;
  Luogo l;
  l.nome = assoluto.filename().string();
  fs::path cartella = assoluto.parent_path();
  fs::path risolta = fs::weakly_canonical(cartella, ec);
  l.cartella = ec ? cartella.lexically_normal() : risolta;
  l.id_cartella = identita(l.cartella);
  return l;
}

bool stesso_luogo(const Luogo& a, const Luogo& b) {
  if (a.nome != b.nome) return false;
  return a.cartella == b.cartella || (a.id_cartella && a.id_cartella == b.id_cartella);
}

// True when `destinazione` is a database file of the process or a name SQLite uses beside one. Without
// `anche_il_nome`, a database's own name counts only when it names the file itself: a new file may be
// created where a database of the process is missing (the library is made so), never at its journals.
bool destinazione_di_database(const fs::path& destinazione, bool anche_il_nome) {
  const auto protetti = database_protetti();
  if (protetti.empty()) return false;
  const Luogo dove = luogo_di(destinazione);
  const auto id = identita(destinazione);
  for (const fs::path& database : protetti) {
    // SQLite names its journals after the path it was given, or after the file a link leads to.
    std::vector<fs::path> nomi{database};
    std::error_code ec;
    if (fs::path reale = fs::canonical(database, ec); !ec && reale != database) nomi.push_back(std::move(reale));
    for (const fs::path& nome : nomi) {
      const Luogo base = luogo_di(nome);
      for (const char* suffisso : {"", "-journal", "-wal", "-shm"}) {
        Luogo accanto = base;
        accanto.nome += suffisso;
        if ((*suffisso || anche_il_nome) && stesso_luogo(dove, accanto)) return true;
        if (!id) continue;
        fs::path file = nome;
        file += suffisso;
        if (identita(file) == id) return true;
      }
    }
  }
  return false;
}

Esito<fs::path> verifica(const fs::path& percorso, SeEsiste se_esiste, bool segui_collegamenti) {
  auto rifiutata = [&](const char* motivo) {
    return fallisce(errore_da_io_testo(percorso.string() + motivo));
  };
  fs::path bersaglio = percorso;
  struct stat st {};
  if (se_esiste == SeEsiste::sostituisci && ::lstat(percorso.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) && segui_collegamenti) {
      if (::stat(percorso.c_str(), &st) != 0) return rifiutata(" is a link that leads to nothing");
      if (!S_ISREG(st.st_mode)) return rifiutata(" is a link to something that is not a regular file");
      std::error_code ec;
      bersaglio = fs::canonical(percorso, ec);
      if (ec) return fallisce(errore_da_io(ec));
    } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      return rifiutata(" is not a regular file");
    }
  }
  if (destinazione_di_database(bersaglio, se_esiste == SeEsiste::sostituisci)) {
    return rifiutata(" is an open database file or a name of its journals");
  }
  return bersaglio;
}

fs::path temporaneo_accanto(const fs::path& percorso) {
  unsigned char r[BYTE_CASUALI_TEMPORANEO];
  byte_casuali(r, sizeof r);
  return percorso.parent_path() /
         ("." + percorso.filename().string() + std::string(SUFFISSO_TEMPORANEO) + esadecimale(r, sizeof r));
}

EsitoVuoto scrivi_con(const fs::path& percorso, const std::function<EsitoVuoto(const fs::path&)>& scrittore,
                      SeEsiste se_esiste, bool segui_collegamenti) {
  auto destinazione = verifica(percorso, se_esiste, segui_collegamenti);
  if (!destinazione) return fallisce(destinazione.error());
  AmbienteFile& amb = ambiente_file();
  fs::path tmp = temporaneo_accanto(*destinazione);
  auto fallita = [&](ErroreApp e) {
    (void)amb.rimuovi(tmp);
    return fallisce(std::move(e));
  };
  if (auto r = scrittore(tmp); !r) return fallita(r.error());
  if (auto r = amb.sincronizza_file(tmp); !r) return fallita(errore_da_io(r.error()));
  auto r = se_esiste == SeEsiste::sostituisci ? amb.rinomina(tmp, *destinazione)
                                              : amb.rinomina_senza_sostituire(tmp, *destinazione);
  if (!r) return fallita(errore_da_io(r.error()));
  // Makes the rename itself durable. The new file is in place by now and a failure here cannot bring the
  // previous one back, so it is not reported as a failed write.
  (void)amb.sincronizza_cartella(destinazione->parent_path());
  return {};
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

DatabaseProtetti::DatabaseProtetti(std::function<std::vector<fs::path>()> fonte) : fonte_(std::move(fonte)) {
  Registro& r = registro();
  std::lock_guard<std::mutex> blocco(r.mutex);
  r.fonti.push_back(&fonte_);
}

DatabaseProtetti::~DatabaseProtetti() {
  Registro& r = registro();
  std::lock_guard<std::mutex> blocco(r.mutex);
  std::erase(r.fonti, &fonte_);
}

void database_aperto_segna(const std::string& nome) {
  Registro& r = registro();
  std::lock_guard<std::mutex> blocco(r.mutex);
  ++r.aperti[nome];
}

void database_aperto_rilascia(const std::string& nome) {
  Registro& r = registro();
  std::lock_guard<std::mutex> blocco(r.mutex);
  auto it = r.aperti.find(nome);
  if (it != r.aperti.end() && --it->second == 0) r.aperti.erase(it);
}

Esito<fs::path> destinazione_verifica(const fs::path& percorso, SeEsiste se_esiste) {
  return verifica(percorso, se_esiste, true);
}

EsitoVuoto file_scrivi_atomico_con(const fs::path& percorso,
                                   const std::function<EsitoVuoto(const fs::path&)>& scrittore, SeEsiste se_esiste) {
  return scrivi_con(percorso, scrittore, se_esiste, true);
}

namespace {

EsitoVuoto scrivi_atomico_come(const fs::path& percorso, std::string_view contenuto, ModoCreazione modo) {
  // A private copy replaces a link planted at its path; a file for the user replaces the file a link leads to.
  const bool segui_collegamenti = modo != ModoCreazione::privato;
  return scrivi_con(percorso, [&](const fs::path& tmp) -> EsitoVuoto {
    auto f = ambiente_file().crea(tmp, modo);
    if (!f) return fallisce(errore_da_io(f.error()));
    if (auto r = (*f)->scrivi(contenuto); !r) return fallisce(errore_da_io(r.error()));
    if (auto r = (*f)->chiudi(); !r) return fallisce(errore_da_io(r.error()));
    return {};
  }, SeEsiste::sostituisci, segui_collegamenti);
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
