// The fixed description of the application that the window shell is started with: identity, the main
// window, the page policy, the default window icon, the permission grants and the embedded assets.
//
// Everything here is decided when the program is built; nothing is read from a file or the environment.
// `generated_context` assembles it once per process, on the start-up thread (see avvio.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/asset.h"
#include "app/shell/permessi.h"
#include "qrv-base/errore.h"
#include "qrv-base/versione.h"

namespace qrv::app {

inline constexpr const char* NOME_PRODOTTO = "Quorvel";

struct VersioneSemantica {
  unsigned maggiore = 0, minore = 0, correzione = 0;
  bool operator==(const VersioneSemantica&) const = default;
};

// "MAJOR.MINOR.PATCH" with plain decimal numbers (no leading zeros, no pre-release or build part).
Esito<VersioneSemantica> versione_analizza(std::string_view testo);

// A window label: letters, digits, '-', '/', ':' and '_', not empty.
bool etichetta_valida(std::string_view etichetta);

struct ConfigFinestra {
  std::string etichetta;
  std::string pagina;  // path of the page below the program's origin, with its query
  std::string titolo;
  int larghezza = 0, altezza = 0;            // inner size, logical pixels
  int larghezza_min = 0, altezza_min = 0;    // 0: no minimum
  bool ridimensionabile = true;
};

struct InfoProdotto {
  std::string nome;
  VersioneSemantica versione;
  std::string descrizione;
  std::string nome_pacchetto;
  std::string autori;
};

struct ContestoApplicazione {
  std::string identificatore;  // the core's application identifier, which names the per-user folders
  std::vector<ConfigFinestra> finestre;  // created at start: exactly the main window
  const AssetIncorporati* asset = nullptr;
  std::array<std::uint8_t, 32 * 32 * 4> icona{};  // default window icon, RGBA row by row
  InfoProdotto prodotto;
  InsiemePermessi permessi;
  std::string politica_contenuti;  // Content-Security-Policy of every page answer
};

// Builds the context around the embedded table. Fails only on an invalid built-in value.
Esito<ContestoApplicazione> generated_context(const AssetIncorporati& asset);

// The page policy: only the program's own scripts (plus the digests of its script files), styles, fonts,
// images and workers; no plugins, frames, forms or foreign connections.
std::string politica_contenuti(const AssetIncorporati& asset);

// Settings of the help window for a document ("manuale" or "guida-iec"); the address is built here from
// the language and the optional anchor, never taken from the page.
Esito<ConfigFinestra> finestra_aiuto(std::string_view documento, std::string_view lingua, std::string_view ancora,
                                     std::string_view titolo);

// The parts of a help-page address as the front end writes it, "index.html?doc=<id>&lang=<it|en>" with an
// optional "#<percent-encoded anchor>" (a leading "/" allowed); none for any other address. The shell then
// builds the address anew from the parts with finestra_aiuto, so nothing else of the text reaches a window.
struct IndirizzoAiuto {
  std::string documento, lingua, ancora;
};
std::optional<IndirizzoAiuto> indirizzo_aiuto_analizza(std::string_view indirizzo);

}  // namespace qrv::app
