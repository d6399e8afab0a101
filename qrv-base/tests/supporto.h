// Helpers shared by the tests of qrv-base and of the libraries above it: a private temporary folder, the
// permission bits of a path, an environment variable set for the length of a test, and a file environment
// that forwards every step to the real one, for tests that act in the middle of a write.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/cripto.h"

namespace qrv::prova {

// The whole content of the file at `p` (empty when it cannot be read).
inline std::string file_byte(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class CartellaTemporanea {
 public:
  CartellaTemporanea() {
    unsigned char r[8];
    byte_casuali(r, sizeof r);
    percorso_ = std::filesystem::temp_directory_path() / ("qrv-base-test-" + esadecimale(r, sizeof r));
    std::filesystem::create_directories(percorso_);
  }
  ~CartellaTemporanea() {
    std::error_code ec;
    // A test may have taken the write permission away.
    std::filesystem::permissions(percorso_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(percorso_, ec);
  }
  CartellaTemporanea(const CartellaTemporanea&) = delete;
  CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;
  const std::filesystem::path& percorso() const { return percorso_; }
  std::filesystem::path operator/(const std::string& nome) const { return percorso_ / nome; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> voci() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(percorso_)) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
  }

 private:
  std::filesystem::path percorso_;
};

// The permission bits of the path itself (a link is not followed).
inline unsigned modo_permessi(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

// Sets (or, with none, removes) an environment variable and restores its previous state at the end.
class VariabileAmbiente {
 public:
  VariabileAmbiente(std::string nome, const std::optional<std::string>& valore) : nome_(std::move(nome)) {
    if (const char* v = std::getenv(nome_.c_str())) prima_ = v;
    imposta(valore);
  }
  ~VariabileAmbiente() { imposta(prima_); }
  VariabileAmbiente(const VariabileAmbiente&) = delete;
  VariabileAmbiente& operator=(const VariabileAmbiente&) = delete;

 private:
  void imposta(const std::optional<std::string>& v) {
    if (v) {
      ::setenv(nome_.c_str(), v->c_str(), 1);
    } else {
      ::unsetenv(nome_.c_str());
    }
  }
  std::string nome_;
  std::optional<std::string> prima_;
};

// Forwards every step of the file seam to the real environment; a test overrides the step at which it
// acts (another program creating a file, a folder swapped) and forwards it too.
class AmbienteFileInoltro : public AmbienteFile {
 public:
  EsitoOs<std::unique_ptr<FileScrittura>> crea(const std::filesystem::path& p, ModoCreazione m) override {
    return reale_.crea(p, m);
  }
  EsitoOs<void> sincronizza_file(const std::filesystem::path& p) override { return reale_.sincronizza_file(p); }
  EsitoOs<void> rinomina(const std::filesystem::path& da, const std::filesystem::path& a) override {
    return reale_.rinomina(da, a);
  }
  EsitoOs<void> rinomina_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a) override {
    return reale_.rinomina_senza_sostituire(da, a);
  }
  EsitoOs<void> rimuovi(const std::filesystem::path& p) override { return reale_.rimuovi(p); }
  EsitoOs<void> sincronizza_cartella(const std::filesystem::path& c) override { return reale_.sincronizza_cartella(c); }
  EsitoOs<std::unique_ptr<FileScrittura>> crea_in(int c, const std::string& n, ModoCreazione m) override {
    return reale_.crea_in(c, n, m);
  }
  EsitoOs<void> sincronizza_file_in(int c, const std::string& n) override { return reale_.sincronizza_file_in(c, n); }
  EsitoOs<void> permessi_in(int c, const std::string& n, mode_t p) override { return reale_.permessi_in(c, n, p); }
  EsitoOs<void> rinomina_in(int c, const std::string& da, const std::string& a, bool s) override {
    return reale_.rinomina_in(c, da, a, s);
  }
  EsitoOs<void> rimuovi_in(int c, const std::string& n) override { return reale_.rimuovi_in(c, n); }
  EsitoOs<void> sincronizza_cartella_in(int c) override { return reale_.sincronizza_cartella_in(c); }
  EsitoOs<void> crea_cartella_in(int c, const std::string& n) override { return reale_.crea_cartella_in(c, n); }
  EsitoOs<void> rinomina_tra(int dc, const std::string& da, int ac, const std::string& a, bool s) override {
    return reale_.rinomina_tra(dc, da, ac, a, s);
  }

 protected:
  AmbienteFile& reale_ = ambiente_file_reale();
};

// Another user who may write in `cartella` (a shared export folder, a hub): as each new hidden name appears
// there (what a write makes before its rename), it is moved to `da_parte` and replaced by a link to
// `bersaglio`, or with `file_altrui` by a file of this other user. A bounded race that runs on its own
// thread until the object ends; what it planted stays, to be checked.
class ScambiaTemporanei {
 public:
  ScambiaTemporanei(std::filesystem::path cartella, std::filesystem::path bersaglio, std::filesystem::path da_parte,
                    bool file_altrui = false)
      : cartella_(std::move(cartella)), bersaglio_(std::move(bersaglio)), da_parte_(std::move(da_parte)),
        file_altrui_(file_altrui), filo_([this] { corri(); }) {}
  ~ScambiaTemporanei() {
    fine_ = true;
    filo_.join();
  }
  ScambiaTemporanei(const ScambiaTemporanei&) = delete;
  ScambiaTemporanei& operator=(const ScambiaTemporanei&) = delete;

  int scambi() const { return scambi_.load(); }

 private:
  void corri() {
    namespace fs = std::filesystem;
    std::set<std::string> piantati;
    for (int giro = 0; !fine_.load(); ++giro) {
      std::error_code ec;
      for (fs::directory_iterator it(cartella_, ec), fine; !ec && it != fine; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (nome.front() != '.' || piantati.count(nome) || it->is_symlink(ec)) continue;
        if (::rename(it->path().c_str(), (da_parte_ / (nome + "-" + std::to_string(giro))).c_str()) != 0) continue;
        if (file_altrui_) {
          std::ofstream(it->path()) << "a file of another user";
        } else {
          fs::create_symlink(bersaglio_, it->path(), ec);
        }
        piantati.insert(nome);
        ++scambi_;
      }
    }
  }

  std::filesystem::path cartella_, bersaglio_, da_parte_;
  bool file_altrui_;
  std::atomic<bool> fine_{false};
  std::atomic<int> scambi_{0};
  std::thread filo_;
};

}  // namespace qrv::prova
