// Atomic file writes (temporary file + fsync + rename) through the file seam, and bounded file reads.
#include "qrv-base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/cripto.h"
#include "qrv-base/testo.h"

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

// True when the place `dove` (with `id`, the identity of what is there) is a database file of the
// process or a name SQLite uses beside one. Without `anche_il_nome`, a database's own name counts only
// when it names the file itself: a new file may be created where a database of the process is missing
// (the library is made so), never at its journals.
bool luogo_di_database(const Luogo& dove, const std::optional<Identita>& id, bool anche_il_nome) {
  const auto protetti = database_protetti();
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

// A folder named through a descriptor of this process ("/proc/self/fd/N"), as an atomic write hands out
// its temporary path: kept as it is, since resolving it gives a name that someone may have swapped since.
bool cartella_tenuta_tramite_descrittore(const fs::path& cartella) {
  if (cartella.parent_path() != "/proc/self/fd") return false;
  const std::string n = cartella.filename().string();
  if (n.empty() || !std::all_of(n.begin(), n.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return false;
  struct stat st {};
  return ::stat(cartella.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ErroreApp percorso_invalido(std::string dettaglio) { return errore_crea("io.invalid_path").con("detail", std::move(dettaglio)); }

// A folder held open (O_PATH) while a file is written in it: the check of the final name, the temporary
// file and the rename all go through this descriptor, so they see one folder even when its path is
// renamed or swapped for a link meanwhile.
class CartellaTenuta {
 public:
  CartellaTenuta() = default;
  CartellaTenuta(int fd, fs::path percorso) : fd_(fd), percorso_(std::move(percorso)) {}
  ~CartellaTenuta() {
    if (fd_ >= 0) ::close(fd_);
  }
  CartellaTenuta(CartellaTenuta&& altra) noexcept
      : fd_(std::exchange(altra.fd_, -1)), percorso_(std::move(altra.percorso_)) {}
  CartellaTenuta& operator=(CartellaTenuta&& altra) noexcept {
    if (this != &altra) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(altra.fd_, -1);
      percorso_ = std::move(altra.percorso_);
    }
    return *this;
  }

  static Esito<CartellaTenuta> apri(const fs::path& risolta) {
    int fd = ::open(risolta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fallisce(errore_da_io_testo(risolta.string() + ": " + std::strerror(errno)));
    return CartellaTenuta(fd, risolta);
  }

  int fd() const { return fd_; }
  // The folder's path as it was resolved; what the descriptor holds is the folder found there then.
  const fs::path& percorso() const { return percorso_; }
  std::optional<Identita> id() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return Identita{st.st_dev, st.st_ino};
  }

 private:
  int fd_ = -1;
  fs::path percorso_;
};

// A destination once checked: its folder held open, the final name in it, and the permission bits of the
// regular file it replaces.
struct Destinazione {
  CartellaTenuta cartella;
  std::string nome;
  std::optional<mode_t> permessi;
};

Esito<Destinazione> destinazione_tieni(const fs::path& percorso, SeEsiste se_esiste, bool segui_collegamenti) {
  auto rifiutata = [&](const char* motivo) {
    return fallisce(errore_da_io_testo(percorso.string() + motivo));
  };
  auto risolto = percorso_risolvi(percorso);
  if (!risolto) return fallisce(risolto.error());
  Destinazione d;
  std::optional<Identita> id;
  for (bool seguito = false;;) {
    auto cartella = CartellaTenuta::apri(risolto->parent_path());
    if (!cartella) return fallisce(cartella.error());
    d.cartella = std::move(*cartella);
    d.nome = risolto->filename().string();
    const int fd = d.cartella.fd();
    struct stat st {};
    if (::fstatat(fd, d.nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fallisce(errore_da_io_errno(errno));
      break;
    }
    // What is there, a link followed: compared by identity with the databases of the process.
    struct stat seguito_st {};
    if (::fstatat(fd, d.nome.c_str(), &seguito_st, 0) == 0) id = Identita{seguito_st.st_dev, seguito_st.st_ino};
    if (se_esiste == SeEsiste::rifiuta) break;
    if (S_ISLNK(st.st_mode)) {
      if (!segui_collegamenti) break;  // the rename replaces the link itself
      if (seguito) return rifiutata(" changed while it was checked");
      if (!id) return rifiutata(" is a link that leads to nothing");
      if (!S_ISREG(seguito_st.st_mode)) return rifiutata(" is a link to something that is not a regular file");
      // The file the link leads to is replaced in its own folder, which is then held and checked instead.
      std::error_code ec;
      fs::path reale = fs::canonical(d.cartella.percorso() / d.nome, ec);
      if (ec) return fallisce(errore_da_io(ec));
      risolto = std::move(reale);
      seguito = true;
      continue;
    }
    if (!S_ISREG(st.st_mode)) return rifiutata(" is not a regular file");
    // As cp would: a file this user may not write is not replaced behind its owner's back.
    if (::faccessat(fd, d.nome.c_str(), W_OK, AT_EACCESS) != 0) {
      return fallisce(errore_da_io_testo(percorso.string() + ": " + std::strerror(errno)));
    }
    d.permessi = st.st_mode & 07777;
    break;
  }
  const Luogo dove{d.cartella.percorso(), d.cartella.id(), d.nome};
  if (luogo_di_database(dove, id, se_esiste == SeEsiste::sostituisci)) {
    return rifiutata(" is an open database file or a name of its journals");
  }
  return d;
}

std::string nome_temporaneo(const std::string& nome) {
  unsigned char r[BYTE_CASUALI_TEMPORANEO];
  byte_casuali(r, sizeof r);
  return "." + nome + std::string(SUFFISSO_TEMPORANEO) + esadecimale(r, sizeof r);
}

// The work folder of one write: made by this program in the destination's held folder, mode 0700, so
// that no other user may add, remove or swap a name inside it; the temporary file lives in it under the
// folder's own hidden name. Every step that comes back to that file by name (a library or SQLite opening
// it, SQLite's journals, the sync, the cleanup, the rename) therefore reaches the file this write made,
// even when another user replaces the folder's name in a shared folder meanwhile: the folder itself is
// reached through its descriptor.
class CartellaDiLavoro {
 public:
  CartellaDiLavoro(const CartellaDiLavoro&) = delete;
  CartellaDiLavoro& operator=(const CartellaDiLavoro&) = delete;
  ~CartellaDiLavoro() { rimuovi(); }

  static Esito<std::unique_ptr<CartellaDiLavoro>> crea(const CartellaTenuta& dove, const std::string& nome) {
    if (auto r = ambiente_file().crea_cartella_in(dove.fd(), nome); !r) return fallisce(errore_da_io(r.error()));
    std::unique_ptr<CartellaDiLavoro> l(new CartellaDiLavoro(dove, nome));
    l->fd_ = ::openat(dove.fd(), nome.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // Whatever took the name between the two calls is neither used nor removed.
    if (l->fd_ < 0 || ::fstat(l->fd_, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
      return fallisce(errore_da_io_testo((dove.percorso() / nome).string() + ": the folder changed while the file was written"));
    }
    l->id_ = Identita{st.st_dev, st.st_ino};
    return l;
  }

  int fd() const { return fd_; }
  // The temporary file's name, in this folder.
  const std::string& nome() const { return nome_; }
  // The temporary file's path for a writer that opens it by path: through this folder's descriptor, which
  // the system resolves to this very folder (sqlite.h keeps SQLite from reading it by name).
  fs::path percorso() const {
    const fs::path tramite = "/proc/self/fd/" + std::to_string(fd_);
    if (::access(tramite.c_str(), F_OK) == 0) return tramite / nome_;
    return dove_.percorso() / nome_ / nome_;
  }
  // A regular file at the temporary file's name, made by the writer here.
  bool file_presente() const {
    struct stat st {};
    return ::fstatat(fd_, nome_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  }

  // Removes what is inside (all of it made by this write: nobody else may write here), then the folder,
  // while its name in the held folder still names it. An empty folder that stays loses nobody anything,
  // so its removal is not a step of the file seam.
  void rimuovi() {
    if (fd_ < 0) return;
    if (id_) {
      if (int elenco = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); elenco >= 0) {
        std::vector<std::string> nomi;
        if (DIR* cartella = ::fdopendir(elenco)) {
          while (const dirent* e = ::readdir(cartella)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") nomi.emplace_back(n);
          }
          ::closedir(cartella);
        } else {
          ::close(elenco);
        }
        for (const std::string& n : nomi) (void)ambiente_file().rimuovi_in(fd_, n);
      }
      struct stat st {};
      if (::fstatat(dove_.fd(), nome_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
          Identita{st.st_dev, st.st_ino} == id_) {
        (void)::unlinkat(dove_.fd(), nome_.c_str(), AT_REMOVEDIR);
      }
    }
    ::close(fd_);
    fd_ = -1;
  }

 private:
  CartellaDiLavoro(const CartellaTenuta& dove, std::string nome) : dove_(dove), nome_(std::move(nome)) {}
  const CartellaTenuta& dove_;
  std::string nome_;
  int fd_ = -1;
  std::optional<Identita> id_;
};

constexpr const char* GIORNALI[] = {"-journal", "-wal"};

// The journals of the name `nome` in the folder `cartella` (its descriptor), looked at without following links.
EsitoVuoto giornali_in(int cartella, const fs::path& percorso_cartella, const std::string& nome) {
  for (const char* suffisso : GIORNALI) {
    const std::string giornale = nome + suffisso;
    struct stat st {};
    if (::fstatat(cartella, giornale.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return fallisce(errore_crea("file.journal_exists").con("path", (percorso_cartella / giornale).string()));
    }
    if (errno != ENOENT) return fallisce(errore_da_io_testo((percorso_cartella / giornale).string() + ": " + std::strerror(errno)));
  }
  return {};
}

// Writes through `scrittore` (given the held destination and the work folder) the temporary file in the
// work folder, then syncs it, gives it the permissions of the file it replaces, and renames it into place
// in the held folder; a failure removes the work folder with what is in it.
using ScrittoreIn = std::function<EsitoVuoto(const Destinazione&, const CartellaDiLavoro&)>;

EsitoVuoto scrivi_in(const fs::path& percorso, SeEsiste se_esiste, bool segui_collegamenti, bool mantieni_permessi,
                     const ScrittoreIn& scrittore, std::optional<mode_t> permessi_se_nuovo = std::nullopt,
                     bool database = false) {
  auto d = destinazione_tieni(percorso, se_esiste, segui_collegamenti);
  if (!d) return fallisce(d.error());
  auto giornali = [&] { return database ? giornali_in(d->cartella.fd(), d->cartella.percorso(), d->nome) : EsitoVuoto{}; };
  if (auto r = giornali(); !r) return r;
  AmbienteFile& amb = ambiente_file();
  const int fd = d->cartella.fd();
  auto lavoro = CartellaDiLavoro::crea(d->cartella, nome_temporaneo(d->nome));
  if (!lavoro) return fallisce(lavoro.error());
  const int dentro = (*lavoro)->fd();
  const std::string& tmp = (*lavoro)->nome();
  auto fallita = [&](ErroreApp e) {
    (*lavoro)->rimuovi();
    return fallisce(std::move(e));
  };
  if (auto r = scrittore(*d, **lavoro); !r) return fallita(r.error());
  // A writer that resolved the path itself may have made its file elsewhere: nothing else is renamed.
  if (!(*lavoro)->file_presente()) {
    return fallita(errore_da_io_testo(percorso.string() + ": the folder changed while the file was written"));
  }
  if (auto r = amb.sincronizza_file_in(dentro, tmp); !r) return fallita(errore_da_io(r.error()));
  // A replaced file's bits are kept (unless it is private); a new file gets the bits asked for, if any.
  const std::optional<mode_t> permessi = d->permessi ? (mantieni_permessi ? d->permessi : std::nullopt) : permessi_se_nuovo;
  if (permessi) {
    if (auto r = amb.permessi_in(dentro, tmp, *permessi); !r) return fallita(errore_da_io(r.error()));
  }
  // A journal that appeared while the file was written would be rolled into it just the same.
  if (auto r = giornali(); !r) return fallita(r.error());
  if (auto r = amb.rinomina_tra(dentro, tmp, fd, d->nome, se_esiste == SeEsiste::sostituisci); !r) {
    return fallita(errore_da_io(r.error()));
  }
  (*lavoro)->rimuovi();
  // Makes the rename itself durable. The new file is in place by now and a failure here cannot bring the
  // previous one back, so it is not reported as a failed write.
  (void)amb.sincronizza_cartella_in(fd);
  return {};
}

// The folders from `assoluto` down that do not exist yet, below the deepest one that does (resolved):
// "." and ".." are taken only where the file system can read them, so a path names one place.
struct PianoCartelle {
  fs::path base;
  std::vector<fs::path> da_creare;
};

Esito<PianoCartelle> cartelle_pianifica(const fs::path& cartella) {
  if (cartella.native().find('\0') != std::string::npos) return fallisce(percorso_invalido("NUL byte in the path"));
  std::error_code ec;
  fs::path assoluto = fs::absolute(cartella, ec);
  if (ec || cartella.empty()) return fallisce(percorso_invalido("no absolute form"));
  fs::path esistente = assoluto.root_path();
  auto it = assoluto.begin();
  // Counted on the one copy of the root: iterators of two separate root_path() results are not comparable.
  for (std::advance(it, std::distance(esistente.begin(), esistente.end())); it != assoluto.end(); ++it) {
    if (it->empty()) continue;
    fs::path prossima = esistente / *it;
    struct stat st {};
    if (::stat(prossima.c_str(), &st) != 0) break;
    esistente = std::move(prossima);
  }
  PianoCartelle piano;
  char* reale = ::realpath(esistente.c_str(), nullptr);
  if (reale == nullptr) return fallisce(errore_da_io_testo(esistente.string() + ": " + std::strerror(errno)));
  piano.base = reale;
  std::free(reale);
  struct stat st {};
  if (::stat(piano.base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fallisce(percorso_invalido(esistente.string() + " is not a folder"));
  }
  fs::path dentro = piano.base;
  for (; it != assoluto.end(); ++it) {
    if (it->empty()) continue;
    if (*it == "." || *it == "..") {
      return fallisce(percorso_invalido(cartella.string() + ": \"" + it->string() + "\" below a missing folder"));
    }
    dentro /= *it;
    piano.da_creare.push_back(dentro);
  }
  return piano;
}

EsitoVuoto cartelle_verifica(const PianoCartelle& piano) {
  for (const fs::path& c : piano.da_creare) {
    if (luogo_di_database(luogo_di(c), std::nullopt, true)) {
      return fallisce(errore_da_io_testo(c.string() + " is an open database file or a name of its journals"));
    }
  }
  return {};
}

EsitoVuoto cartelle_esegui(const PianoCartelle& piano) {
  for (const fs::path& c : piano.da_creare) {
    if (::mkdir(c.c_str(), 0777) != 0 && errno != EEXIST) {
      return fallisce(errore_da_io_testo(c.string() + ": " + std::strerror(errno)));
    }
  }
  return {};
}

}  // namespace

mode_t maschera_creazione() {
  // Read, not set: umask(2) changes it, racing other threads that create files meanwhile.
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char riga[256];
    unsigned maschera = 0;
    bool trovata = false;
    while (!trovata && std::fgets(riga, sizeof riga, f) != nullptr) trovata = std::sscanf(riga, "Umask: %o", &maschera) == 1;
    std::fclose(f);
    if (trovata) return static_cast<mode_t>(maschera & 0777);
  }
  return 022;
}

bool nome_temporaneo_atomico(std::string_view nome) {
  constexpr std::size_t cifre = 2 * BYTE_CASUALI_TEMPORANEO;
  const std::size_t coda = SUFFISSO_TEMPORANEO.size() + cifre;
  if (nome.size() < 2 + coda || nome.front() != '.') return false;
  if (nome.substr(nome.size() - coda, SUFFISSO_TEMPORANEO.size()) != SUFFISSO_TEMPORANEO) return false;
  const std::string_view esa = nome.substr(nome.size() - cifre);
  return std::all_of(esa.begin(), esa.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

void avanzo_atomico_rimuovi(const fs::path& percorso) {
  AmbienteFile& amb = ambiente_file();
  std::error_code ec;
  if (fs::symlink_status(percorso, ec).type() == fs::file_type::directory) {
    for (fs::directory_iterator it(percorso, ec), fine; !ec && it != fine; it.increment(ec)) {
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) (void)amb.rimuovi(it->path());
    }
    fs::remove(percorso, ec);  // only once empty
    return;
  }
  (void)amb.rimuovi(percorso);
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
  auto d = destinazione_tieni(percorso, se_esiste, true);
  if (!d) return fallisce(d.error());
  return d->cartella.percorso() / d->nome;
}

bool database_del_processo(const fs::path& percorso) {
  return luogo_di_database(luogo_di(percorso), identita(percorso), true);
}

Esito<fs::path> percorso_nome_file(const fs::path& percorso) {
  if (percorso.empty()) return fallisce(percorso_invalido("empty path"));
  if (percorso.native().find('\0') != std::string::npos) return fallisce(percorso_invalido("NUL byte in the path"));
  const fs::path nome = percorso.filename();
  if (nome.empty() || nome == "." || nome == "..") return fallisce(percorso_invalido(percorso.string() + " names no file"));
  return nome;
}

Esito<fs::path> percorso_risolvi(const fs::path& percorso) {
  auto nome = percorso_nome_file(percorso);
  if (!nome) return fallisce(nome.error());
  std::error_code ec;
  fs::path assoluto = fs::absolute(percorso, ec);
  if (ec) return fallisce(percorso_invalido("no absolute form"));
  const fs::path cartella = assoluto.parent_path();
  if (cartella_tenuta_tramite_descrittore(cartella)) return assoluto;
  char* reale = ::realpath(cartella.c_str(), nullptr);
  if (reale == nullptr) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR || err == ELOOP) {
      return fallisce(percorso_invalido(cartella.string() + ": " + std::strerror(err)));
    }
    return fallisce(errore_da_io_testo(cartella.string() + ": " + std::strerror(err)));
  }
  fs::path risolta(reale);
  std::free(reale);
  struct stat st {};
  if (::stat(risolta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fallisce(percorso_invalido(cartella.string() + " is not a folder"));
  }
  return risolta / *nome;
}

Esito<fs::path> cartelle_crea(const fs::path& cartella) {
  auto piano = cartelle_pianifica(cartella);
  if (!piano) return fallisce(piano.error());
  if (auto r = cartelle_verifica(*piano); !r) return fallisce(r.error());
  if (auto r = cartelle_esegui(*piano); !r) return fallisce(r.error());
  return piano->da_creare.empty() ? piano->base : piano->da_creare.back();
}

namespace {

// A new file's place as checked before anything is made: the folders missing above it and its path as it
// will be (absolute, the existing folders resolved).
struct PianoFileNuovo {
  PianoCartelle cartelle;
  fs::path percorso;
};

Esito<PianoFileNuovo> file_nuovo_pianifica(const fs::path& percorso) {
  auto nome = percorso_nome_file(percorso);
  if (!nome) return fallisce(nome.error());
  std::error_code ec;
  fs::path assoluto = fs::absolute(percorso, ec);
  if (ec) return fallisce(percorso_invalido("no absolute form"));
  auto piano = cartelle_pianifica(assoluto.parent_path());
  if (!piano) return fallisce(piano.error());
  const fs::path cartella = piano->da_creare.empty() ? piano->base : piano->da_creare.back();
  // The file is checked where it will be before any folder is made for it.
  if (auto r = cartelle_verifica(*piano); !r) return fallisce(r.error());
  if (luogo_di_database(luogo_di(cartella / *nome), identita(cartella / *nome), false)) {
    return fallisce(errore_da_io_testo(percorso.string() + " is an open database file or a name of its journals"));
  }
  return PianoFileNuovo{std::move(*piano), cartella / *nome};
}

}  // namespace

Esito<fs::path> file_nuovo_verifica(const fs::path& percorso) {
  auto piano = file_nuovo_pianifica(percorso);
  if (!piano) return fallisce(piano.error());
  return std::move(piano->percorso);
}

Esito<fs::path> file_nuovo_prepara(const fs::path& percorso) {
  auto piano = file_nuovo_pianifica(percorso);
  if (!piano) return fallisce(piano.error());
  if (auto r = cartelle_esegui(piano->cartelle); !r) return fallisce(r.error());
  return percorso_risolvi(piano->percorso);
}

Esito<fs::path> percorso_da_conservare(const fs::path& percorso) {
  auto forma = percorso_occupato(percorso, true) ? percorso_risolvi(percorso) : file_nuovo_verifica(percorso);
  if (!forma) return forma;
  if (!utf8_valido(forma->native())) return fallisce(percorso_invalido("the absolute path is not valid UTF-8 text"));
  return forma;
}

EsitoVuoto file_scrivi_atomico_con(const fs::path& percorso,
                                   const std::function<EsitoVuoto(const fs::path&)>& scrittore, SeEsiste se_esiste,
                                   const OpzioniScrittura& opzioni) {
  // The writer's library picks the new file's mode itself: a shared one is given its bits afterwards.
  std::optional<mode_t> permessi_se_nuovo;
  if (opzioni.condiviso) permessi_se_nuovo = 0666 & ~maschera_creazione();
  return scrivi_in(
      percorso, se_esiste, opzioni.segui_collegamenti, true,
      [&](const Destinazione&, const CartellaDiLavoro& lavoro) { return scrittore(lavoro.percorso()); },
      permessi_se_nuovo, opzioni.database);
}

EsitoVuoto giornali_accanto_verifica(const fs::path& percorso) {
  std::error_code ec;
  const fs::path assoluto = fs::absolute(percorso, ec);
  if (ec) return fallisce(percorso_invalido("no absolute form"));
  // A folder that is not there yet holds no journal.
  const int cartella = ::open(assoluto.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (cartella < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fallisce(errore_da_io_testo(assoluto.parent_path().string() + ": " + std::strerror(errno)));
  }
  auto esito = giornali_in(cartella, assoluto.parent_path(), assoluto.filename().string());
  ::close(cartella);
  return esito;
}

namespace {

EsitoVuoto scrivi_atomico_come(const fs::path& percorso, std::string_view contenuto, ModoCreazione modo,
                               bool segui_collegamenti) {
  // A private copy replaces a link planted at its path and stays private; a file for the user replaces the
  // file a link leads to (unless told not to follow it) and keeps its permissions.
  const bool per_utente = modo != ModoCreazione::privato;
  return scrivi_in(percorso, SeEsiste::sostituisci, per_utente && segui_collegamenti, per_utente,
                   [&](const Destinazione&, const CartellaDiLavoro& lavoro) -> EsitoVuoto {
                     auto f = ambiente_file().crea_in(lavoro.fd(), lavoro.nome(), modo);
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

EsitoVuoto file_scrivi_atomico(const fs::path& percorso, std::string_view contenuto, const OpzioniScrittura& opzioni) {
  return scrivi_atomico_come(percorso, contenuto, opzioni.condiviso ? ModoCreazione::condiviso : ModoCreazione::nuovo,
                             opzioni.segui_collegamenti);
}

EsitoVuoto file_scrivi_privato(const fs::path& percorso, std::string_view contenuto) {
  return scrivi_atomico_come(percorso, contenuto, ModoCreazione::privato, false);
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

namespace {

// At most `massimo` + 1 bytes from the descriptor's position; the descriptor stays open.
Esito<std::string> leggi_da(int fd, std::size_t massimo, std::size_t previsti) {
  const std::size_t limite = massimo == SIZE_MAX ? SIZE_MAX : massimo + 1;
  std::string out;
  // One byte beyond the expected size, so that the end of the file is seen without growing the buffer.
  out.resize(std::min(std::max<std::size_t>(previsti, 65535) + 1, limite));
  std::size_t letti = 0;
  while (letti < limite) {
    if (letti == out.size()) out.resize(out.size() > limite / 2 ? limite : out.size() * 2);
    ssize_t n = ::read(fd, out.data() + letti, out.size() - letti);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallisce(errore_da_io_errno(errno));
    }
    if (n == 0) break;
    letti += static_cast<std::size_t>(n);
  }
  out.resize(letti);
  return out;
}

Esito<std::string> al_massimo(Esito<std::string> out, std::size_t massimo) {
  if (out && out->size() > massimo)
    return fallisce(errore_crea("io.too_large").con("max", static_cast<std::uint64_t>(massimo)));
  return out;
}

}  // namespace

Esito<std::string> file_leggi_inizio(const fs::path& percorso, std::size_t massimo, std::size_t previsti) {
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fallisce(errore_da_io_errno(errno));
  auto out = leggi_da(fd, massimo, previsti);
  ::close(fd);
  return out;
}

Esito<std::string> file_leggi(const fs::path& percorso, std::size_t massimo) {
  return al_massimo(file_leggi_inizio(percorso, massimo), massimo);
}

Esito<std::string> file_leggi_descrittore(int fd, std::size_t massimo) { return al_massimo(leggi_da(fd, massimo, 0), massimo); }

}  // namespace qrv
