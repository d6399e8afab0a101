// A file environment for fault tests, in the manner of "fail the Nth operation": it forwards every
// operation of the seam (ambiente_file.h) to another environment and fails the one chosen by the test,
// once, with the error the test chose. A test runs a write path with N = 1, 2, 3... until the path
// completes without reaching the failure, so every step is failed once, and after each failure checks
// that the previous file is intact and no temporary file is left.
//
// The object is not copied; it must outlive every file it handed out and the guard that installed it.
// Its counters are guarded by a mutex, so the files it hands out may be used from other threads.
#pragma once

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "qrv-base/ambiente_file.h"

namespace qrv {

class AmbienteFileGuasti final : public AmbienteFile {
 public:
  explicit AmbienteFileGuasti(AmbienteFile& sotto = ambiente_file_reale()) : sotto_(sotto) {}

  // Counts operations from zero again and makes the `n`th one (1-based) fail with `numero_errore`;
  // n = 0 fails nothing but still counts.
  void fallisci_al(std::int64_t n, int numero_errore = EIO);
  // Operations counted since the last `fallisci_al`, and what each one was ("rinomina /a/.x.tmp-1 -> /a/x").
  std::int64_t operazioni() const;
  std::vector<std::string> registro() const;
  // Whether the planned failure was handed out, and which operation it hit.
  bool colpito() const;
  std::string passo_fallito() const;

  EsitoOs<std::unique_ptr<FileScrittura>> crea(const std::filesystem::path& percorso, ModoCreazione modo) override;
  EsitoOs<void> sincronizza_file(const std::filesystem::path& percorso) override;
  EsitoOs<void> rinomina(const std::filesystem::path& da, const std::filesystem::path& a) override;
  EsitoOs<void> rinomina_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a) override;
  EsitoOs<void> rimuovi(const std::filesystem::path& percorso) override;
  EsitoOs<void> sincronizza_cartella(const std::filesystem::path& cartella) override;
  EsitoOs<std::unique_ptr<FileScrittura>> crea_in(int cartella, const std::string& nome, ModoCreazione modo) override;
  EsitoOs<void> sincronizza_file_in(int cartella, const std::string& nome) override;
  EsitoOs<void> permessi_in(int cartella, const std::string& nome, mode_t permessi) override;
  EsitoOs<void> rinomina_in(int cartella, const std::string& da, const std::string& a, bool sostituisci) override;
  EsitoOs<void> rimuovi_in(int cartella, const std::string& nome) override;
  EsitoOs<void> sincronizza_cartella_in(int cartella) override;
  EsitoOs<void> crea_cartella_in(int cartella, const std::string& nome) override;
  EsitoOs<void> rinomina_tra(int da_cartella, const std::string& da, int a_cartella, const std::string& a,
                             bool sostituisci) override;

  // Counts one operation; the error when it is the one to fail. Used by the files handed out.
  EsitoOs<void> passo(std::string descrizione);

 private:
  AmbienteFile& sotto_;
  mutable std::mutex mutex_;
  std::int64_t contati_ = 0;
  std::int64_t bersaglio_ = 0;
  int numero_errore_ = EIO;
  bool colpito_ = false;
  std::string passo_fallito_;
  std::vector<std::string> registro_;
};

}  // namespace qrv
