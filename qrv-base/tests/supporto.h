// Helpers shared by the tests of qrv-base and of the libraries above it: a private temporary folder.
#pragma once

#include <algorithm>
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

}  // namespace qrv::prova
