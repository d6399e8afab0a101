// The bridge between a page and the program: the script injected into the program's own pages, and the
// reading of a command request and the writing of its answer on the custom scheme.
//
// A request is a POST to "/__qrv/invoca/<command name, percent-encoded>" of the page's own origin, with
// the JSON argument object as its body and the per-process invoke key in the header "Qrv-Invoke-Key".
// Without the right key a request is refused and never dispatched. See README.md for the page's API.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "app/core/richiesta.h"
#include "qrv-base/json.h"

namespace qrv::app {

inline constexpr const char* SCHEMA = "quorvel";
inline constexpr const char* ORIGINE = "quorvel://localhost";
inline constexpr const char* PERCORSO_INVOCA = "/__qrv/invoca/";
inline constexpr const char* HEADER_CHIAVE = "Qrv-Invoke-Key";
// A JSON reply at least this long travels as raw Deflate, marked by this header, and the page inflates it:
// WebKit hands a custom-scheme body to the page in 8 KiB pieces, each a turn of the main loop and a message
// to the web process, so a list of thousands of rows spent most of its time in transit.
inline constexpr const char* HEADER_CODIFICA = "Qrv-Encoding";
inline constexpr std::size_t COMPRIMI_DA_BYTE = 16u * 1024;
inline constexpr std::size_t CORPO_MASSIMO = 64u * 1024 * 1024;

// 32 random bytes as 64 hex digits, from the process's cryptographic random source.
std::string chiave_invocazione_genera();

// The user script for a window: defines window.__QUORVEL__ (invoke, listen, label) and replaces the page's
// alert and confirm with the native message dialog.
std::string script_ponte(std::string_view chiave, std::string_view etichetta);

// True when the path (with query) addresses the bridge rather than a file.
bool percorso_invoca(std::string_view percorso);

struct RichiestaComando {
  std::string nome;
  Json argomenti;  // always an object
};

// A plain-text answer from the shell itself (refusals).
struct RifiutoPonte {
  int stato;
  std::string testo;
};

// Gives the body of a request (at most a little more than CORPO_MASSIMO bytes are read).
using LettoreCorpo = std::function<std::string()>;

// Reads a bridge request: checks the method and the key (in constant time), and only for a request that
// carries the right key reads the body with `corpo_leggi`, so that a stranger's request costs no read of
// up to CORPO_MASSIMO bytes; then decodes the command name and parses the body.
std::variant<RichiestaComando, RifiutoPonte> richiesta_analizza(std::string_view percorso, std::string_view metodo,
                                                               std::string_view chiave_inviata,
                                                               std::string_view chiave_attesa,
                                                               const LettoreCorpo& corpo_leggi);
// The same with a body already at hand.
std::variant<RichiestaComando, RifiutoPonte> richiesta_analizza(std::string_view percorso, std::string_view metodo,
                                                               std::string_view chiave_inviata,
                                                               std::string_view chiave_attesa,
                                                               std::string_view corpo);

// An answer for the page: status, content type and body bytes.
struct RispostaPonte {
  int stato = 200;
  std::string tipo;
  std::string corpo;
  bool compresso = false;  // corpo is raw Deflate; sent with HEADER_CODIFICA "deflate-raw"
};

// Success JSON and bytes resolve the page's promise; an error value and a plain text reject it.
RispostaPonte risposta_ponte_da_comando(const RispostaComando& r);
RispostaPonte risposta_ponte_json(const Json& valore);
RispostaPonte risposta_ponte_rifiuto(const RifiutoPonte& r);

}  // namespace qrv::app
