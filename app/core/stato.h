// The one application state of the process: the configuration and data folders fixed at start, the
// session (open project file and signed-in user) and the user's preferences with their file
// `preferenze.json`.
//
// StatoApp is built once at start (avvio_prepara) and lives until the process ends; it is neither copied
// nor moved. The session and the preferences each sit behind their own mutex, which is held only while
// their values are copied or changed, never across file or database work, and never together.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/file.h"
#include "qrv-base/json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::app {

// The signed-in user of the open project: id, login name, display name, global id, role keys.
using Attore = db::Attore;

// A deep copy that shares nothing with the original.
Attore attore_clona(const Attore& attore);

struct DatiSessione {
  std::optional<std::filesystem::path> percorso_progetto;
  std::optional<Attore> attore;
};

inline constexpr std::size_t RECENTI_MASSIMO = 10;
inline constexpr std::string_view PREFERENZE_FILE = "preferenze.json";
inline constexpr std::string_view LIBRERIA_FILE_PREDEFINITO = "libreria.qrvlib";

struct Preferenze {
  std::string lingua = "en";
  std::optional<std::filesystem::path> libreria;  // none: the default file in the data folder
  std::vector<std::filesystem::path> recenti;     // most recent first
  std::string tema = "system";
  bool operator==(const Preferenze&) const = default;
};

class StatoApp {
 public:
  StatoApp(std::filesystem::path cartella_config, std::filesystem::path cartella_dati, Preferenze preferenze);
  StatoApp(const StatoApp&) = delete;
  StatoApp& operator=(const StatoApp&) = delete;

  // Fixed at start, so read without a lock.
  const std::filesystem::path cartella_config;
  const std::filesystem::path cartella_dati;

  // Runs `f` on the session under its lock; `f` must not touch files or take the other lock.
  template <typename F>
  decltype(auto) con_sessione(F&& f) {
    std::lock_guard<std::mutex> blocco(mutex_sessione_);
    return std::forward<F>(f)(sessione_);
  }
  template <typename F>
  decltype(auto) con_preferenze(F&& f) {
    std::lock_guard<std::mutex> blocco(mutex_preferenze_);
    return std::forward<F>(f)(preferenze_);
  }

  DatiSessione sessione_copia();
  Preferenze preferenze_copia();

 private:
  std::mutex mutex_sessione_;
  DatiSessione sessione_;
  std::mutex mutex_preferenze_;
  Preferenze preferenze_;
  // The open project and the library, whether a connection holds them now or not, are never the
  // destination of a file written for the user. Last, so it goes first.
  DatabaseProtetti protetti_;
};

// ---- preferences ----

// Reads `preferenze.json` of the configuration folder. A missing, unreadable or invalid file gives the
// defaults; a valid object that lacks a known key gives that key its empty value.
Preferenze preferenze_carica(const std::filesystem::path& cartella_config);
// Reads the preferences from the file's text; none when the text is not a valid preferences value.
std::optional<Preferenze> preferenze_analizza(std::string_view testo);
// The file's text: indented JSON, keys "lingua", "libreria", "recenti", "tema", no final line break.
std::string preferenze_testo(const Preferenze& p);
// The compact JSON object of the same four keys, as the commands answer it.
Json preferenze_json(const Preferenze& p);

// Writes the current preferences to `preferenze.json`, creating the configuration folder when missing.
// The file is replaced atomically, so a failed save leaves the previous file whole.
EsitoVuoto preferenze_salva(StatoApp& stato);

// Puts `percorso` first among the recent projects (removing equal paths, keeping at most ten) and saves.
// A failed save leaves the new list in memory.
EsitoVuoto recenti_aggiungi(StatoApp& stato, const std::filesystem::path& percorso);

// Equality of paths by their components, compared byte for byte: repeated and trailing separators do not
// count, "." counts only as the first component of a relative path, ".." is an ordinary component.
bool percorsi_uguali(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a chosen library path can name a file: not empty (with the extension added it would be a hidden
// file in the working folder) and without a NUL byte (the system call would read a shorter name).
bool percorso_libreria_valido(const std::filesystem::path& percorso);

// The device-library file to use: the chosen one, or `libreria.qrvlib` in the data folder.
std::filesystem::path libreria_percorso_risolvi(StatoApp& stato);

// ---- start-up ----

inline constexpr std::string_view APP_IDENTIFICATORE = "quorvel";
inline constexpr std::string_view VARIABILE_CARTELLA_CONFIG = "QRV_CONFIG_DIR";

struct Cartelle {
  std::filesystem::path config;
  std::filesystem::path dati;
};

// Reads an environment variable; none when it is not set. Injectable so tests can fix the environment.
using LettoreAmbiente = std::function<std::optional<std::string>(std::string_view nome)>;
std::optional<std::string> ambiente_processo(std::string_view nome);

// Chooses the two folders: QRV_CONFIG_DIR (even empty) for both; otherwise the XDG configuration and data
// folders of the application, "." for a configuration folder that cannot be formed and the configuration
// folder for a data folder that cannot be formed. Nothing is created or tested on disk.
Cartelle cartelle_scegli(const LettoreAmbiente& ambiente);

// Start-up of the core: folders, preferences (nothing is written), empty session. Never fails.
std::unique_ptr<StatoApp> avvio_prepara(const LettoreAmbiente& ambiente = ambiente_processo);

// A state for the given configuration folder, which is also the data folder (as with QRV_CONFIG_DIR).
std::unique_ptr<StatoApp> stato_per_cartella(const std::filesystem::path& cartella);

}  // namespace qrv::app
