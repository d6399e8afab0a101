// The launcher seam: opens a local file with the desktop's default application. The real launcher asks GIO
// for the default application of the file's URI and starts it directly, never through a shell, so no part
// of the path is ever interpreted as a command.
//
// Contract:
// - Failures are "file.open_failed" {detail: the launcher's own text}. Nothing here throws.
// - The real launcher is used unless another is installed with `LanciatoreInstallato`: tests, qrv-invoke
//   and the program in automation mode install a `LanciatoreRegistro`, so they never start an application.
//   The installed launcher is not owned and must outlive the guard.
// - Installing or removing a launcher is for tests, while no other thread uses the seam.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"

namespace qrv {

class Lanciatore {
 public:
  Lanciatore() = default;
  Lanciatore(const Lanciatore&) = delete;
  Lanciatore& operator=(const Lanciatore&) = delete;
  virtual ~Lanciatore() = default;

  virtual EsitoVuoto apri_file(const std::filesystem::path& percorso) = 0;
};

// The launcher in use: the installed one, else the real one.
Lanciatore& lanciatore();
// GIO's default-application launch; lives for the whole process.
Lanciatore& lanciatore_reale();

// Installs a launcher for the lifetime of the guard and restores the previous one afterwards.
class LanciatoreInstallato {
 public:
  explicit LanciatoreInstallato(Lanciatore& l);
  ~LanciatoreInstallato();
  LanciatoreInstallato(const LanciatoreInstallato&) = delete;
  LanciatoreInstallato& operator=(const LanciatoreInstallato&) = delete;

 private:
  Lanciatore* precedente_;
};

// For tests: records every path it is asked to open and starts nothing; with `fallimento` set it answers
// "file.open_failed" with that detail (after recording the path).
class LanciatoreRegistro final : public Lanciatore {
 public:
  EsitoVuoto apri_file(const std::filesystem::path& percorso) override;

  std::vector<std::filesystem::path> aperti;
  std::optional<std::string> fallimento;
};

}  // namespace qrv
