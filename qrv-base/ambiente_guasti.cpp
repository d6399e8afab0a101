// The fault-injecting file environment: counts the operations of the seam and fails the chosen one.
#include "qrv-base/ambiente_guasti.h"

namespace qrv {
namespace fs = std::filesystem;

namespace {

// The folder a held descriptor stands for, so that the log reads as the path-based steps do.
std::string percorso_in(int cartella, const std::string& nome) {
  // Resolves the descriptor through its /proc/self/fd link, so a descriptor held on /home/u/p with
  // `nome` "x.tmp" is logged as "/home/u/p/x.tmp". When the link cannot be read, the label "<fd
  // N>" takes the folder's place. An empty `nome`, as sincronizza_cartella_in passes, logs the
  // folder itself with a trailing separator.
  std::error_code ec;
  fs::path dove = fs::read_symlink("/proc/self/fd/" + std::to_string(cartella), ec);
  return ((ec ? fs::path("<fd " + std::to_string(cartella) + ">") : dove) / nome).string();
}

// Wraps a file handed out by the lower environment. Each of its three calls counts as one step in
// the same counter as the environment's own operations, labelled with the path given at creation.
class FileScritturaGuasti final : public FileScrittura {
 public:
  FileScritturaGuasti(AmbienteFileGuasti& ambiente, std::unique_ptr<FileScrittura> sotto, std::string nome)
      : ambiente_(ambiente), sotto_(std::move(sotto)), nome_(std::move(nome)) {}

  // One step per call, however many bytes are passed. When this step is the planned failure, no
  // byte reaches the real file.
  EsitoOs<void> scrivi(std::string_view dati) override {
    if (auto r = ambiente_.passo("scrivi " + nome_); !r) return r;
    return sotto_->scrivi(dati);
  }
  EsitoOs<void> sincronizza() override {
    if (auto r = ambiente_.passo("sincronizza " + nome_); !r) return r;
    return sotto_->sincronizza();
  }
  EsitoOs<void> chiudi() override {
    // A failed close still releases the descriptor, as close(2) does.
    auto r = ambiente_.passo("chiudi " + nome_);
    auto c = sotto_->chiudi();
    // The underlying close has already run either way. When this step was the planned failure, the
    // injected error is returned and the real close result is dropped.
    return r ? c : r;
  }

 private:
  // Every step goes to this environment's counter and log, which is why the environment must
  // outlive each file it hands out.
  AmbienteFileGuasti& ambiente_;
  std::unique_ptr<FileScrittura> sotto_;
  std::string nome_;
};

}  // namespace

// Resets the log and the outcome as well as the counter, so operazioni, registro, colpito and
// passo_fallito describe only the run after this call.
void AmbienteFileGuasti::fallisci_al(std::int64_t n, int numero_errore) {
  std::lock_guard blocco(mutex_);
  contati_ = 0;
  bersaglio_ = n;
  numero_errore_ = numero_errore;
  colpito_ = false;
  passo_fallito_.clear();
  registro_.clear();
}

std::int64_t AmbienteFileGuasti::operazioni() const {
  std::lock_guard blocco(mutex_);
  return contati_;
}

// Returns a copy taken under the mutex, so it does not change while the test reads it, even if
// files on other threads keep logging.
std::vector<std::string> AmbienteFileGuasti::registro() const {
  std::lock_guard blocco(mutex_);
  return registro_;
}

bool AmbienteFileGuasti::colpito() const {
  std::lock_guard blocco(mutex_);
  return colpito_;
}

std::string AmbienteFileGuasti::passo_fallito() const {
  std::lock_guard blocco(mutex_);
  return passo_fallito_;
}

// Every step is logged, the failing one included. The counter only grows, so the error is handed
// out at most once. With bersaglio_ 2, the first call counts 1 and passes, the second counts 2 and
// fails, and the third counts 3 and passes. Because the counter is at least 1 after the increment,
// n = 0 (or a negative n) never fails.
EsitoOs<void> AmbienteFileGuasti::passo(std::string descrizione) {
  std::lock_guard blocco(mutex_);
  registro_.push_back(descrizione);
  if (++contati_ != bersaglio_) return {};
  colpito_ = true;
  passo_fallito_ = std::move(descrizione);
  return std::unexpected(std::error_code(numero_errore_, std::system_category()));
}

EsitoOs<std::unique_ptr<FileScrittura>> AmbienteFileGuasti::crea(const fs::path& percorso, ModoCreazione modo) {
  // The fault is checked before the lower call, so a failed step creates nothing. The error is
  // rewrapped because the return type differs from passo's.
  if (auto r = passo("crea " + percorso.string()); !r) return std::unexpected(r.error());
  auto f = sotto_.crea(percorso, modo);
  // A failure of the lower environment is returned unwrapped. Its step has already been counted
  // and logged.
  if (!f) return f;
  return std::make_unique<FileScritturaGuasti>(*this, std::move(*f), percorso.string());
}

EsitoOs<void> AmbienteFileGuasti::sincronizza_file(const fs::path& percorso) {
  if (auto r = passo("sincronizza_file " + percorso.string()); !r) return r;
  return sotto_.sincronizza_file(percorso);
}

EsitoOs<void> AmbienteFileGuasti::rinomina(const fs::path& da, const fs::path& a) {
  if (auto r = passo("rinomina " + da.string() + " -> " + a.string()); !r) return r;
  return sotto_.rinomina(da, a);
}

EsitoOs<void> AmbienteFileGuasti::rinomina_senza_sostituire(const fs::path& da, const fs::path& a) {
  if (auto r = passo("rinomina_senza_sostituire " + da.string() + " -> " + a.string()); !r) return r;
  return sotto_.rinomina_senza_sostituire(da, a);
}

EsitoOs<void> AmbienteFileGuasti::rimuovi(const fs::path& percorso) {
  if (auto r = passo("rimuovi " + percorso.string()); !r) return r;
  return sotto_.rimuovi(percorso);
}

EsitoOs<void> AmbienteFileGuasti::sincronizza_cartella(const fs::path& cartella) {
  if (auto r = passo("sincronizza_cartella " + cartella.string()); !r) return r;
  return sotto_.sincronizza_cartella(cartella);
}

EsitoOs<std::unique_ptr<FileScrittura>> AmbienteFileGuasti::crea_in(int cartella, const std::string& nome,
                                                                  ModoCreazione modo) {
  // The path is resolved once and reused as the wrapped file's label, so its later steps log the
  // name as it was at creation.
  const std::string percorso = percorso_in(cartella, nome);
  if (auto r = passo("crea " + percorso); !r) return std::unexpected(r.error());
  auto f = sotto_.crea_in(cartella, nome, modo);
  if (!f) return f;
  return std::make_unique<FileScritturaGuasti>(*this, std::move(*f), percorso);
}

EsitoOs<void> AmbienteFileGuasti::sincronizza_file_in(int cartella, const std::string& nome) {
  if (auto r = passo("sincronizza_file " + percorso_in(cartella, nome)); !r) return r;
  return sotto_.sincronizza_file_in(cartella, nome);
}

EsitoOs<void> AmbienteFileGuasti::permessi_in(int cartella, const std::string& nome, mode_t permessi) {
  if (auto r = passo("permessi " + percorso_in(cartella, nome)); !r) return r;
  return sotto_.permessi_in(cartella, nome, permessi);
}

EsitoOs<void> AmbienteFileGuasti::rinomina_in(int cartella, const std::string& da, const std::string& a,
                                              bool sostituisci) {
  // Uses the same verbs as the path-based calls, so a test matching registro entries gets the same
  // labels whichever form a write path uses.
  const char* verbo = sostituisci ? "rinomina " : "rinomina_senza_sostituire ";
  if (auto r = passo(verbo + percorso_in(cartella, da) + " -> " + percorso_in(cartella, a)); !r) return r;
  return sotto_.rinomina_in(cartella, da, a, sostituisci);
}

EsitoOs<void> AmbienteFileGuasti::rinomina_tra(int da_cartella, const std::string& da, int a_cartella,
                                               const std::string& a, bool sostituisci) {
  const char* verbo = sostituisci ? "rinomina " : "rinomina_senza_sostituire ";
  // Each descriptor is resolved on its own, since the two names may lie in different folders.
  if (auto r = passo(verbo + percorso_in(da_cartella, da) + " -> " + percorso_in(a_cartella, a)); !r) return r;
  return sotto_.rinomina_tra(da_cartella, da, a_cartella, a, sostituisci);
}

EsitoOs<void> AmbienteFileGuasti::crea_cartella_in(int cartella, const std::string& nome) {
  if (auto r = passo("crea_cartella " + percorso_in(cartella, nome)); !r) return r;
  return sotto_.crea_cartella_in(cartella, nome);
}

EsitoOs<void> AmbienteFileGuasti::rimuovi_in(int cartella, const std::string& nome) {
  if (auto r = passo("rimuovi " + percorso_in(cartella, nome)); !r) return r;
  return sotto_.rimuovi_in(cartella, nome);
}

EsitoOs<void> AmbienteFileGuasti::sincronizza_cartella_in(int cartella) {
  if (auto r = passo("sincronizza_cartella " + percorso_in(cartella, "")); !r) return r;
  return sotto_.sincronizza_cartella_in(cartella);
}

}  // namespace qrv
