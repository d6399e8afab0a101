// Helpers shared by the tests of qrv-base and of the libraries above it: a private temporary folder, the
// permission bits of a path, and an environment variable set for the length of a test.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "qrv-base/cripto.h"

namespace qrv::prova {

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

}  // namespace qrv::prova
