// The page bridge (see ponte.h).
#include "app/shell/ponte.h"

#include <array>

#include "app/shell/asset.h"
#include "qrv-base/cripto.h"
#include "qrv-base/errore.h"
#include "qrv-base/testo.h"
#include "qrv-base/zip.h"

namespace qrv::app {

// Fills 32 bytes with byte_casuali and hex-encodes them. The shell calls this once per run and
// gives the result both to every window's script and to richiesta_analizza as the expected key, so
// only pages given the script can reach the dispatcher.
std::string chiave_invocazione_genera() {
  std::array<unsigned char, 32> byte;
  byte_casuali(byte.data(), byte.size());
  return esadecimale(byte.data(), byte.size());
}

// Each value reaches the script only through json_stringa_scrivi, so key, label, path and header
// name enter as quoted JavaScript string literals. A quote or backslash in a label cannot break
// out of its literal.
std::string script_ponte(std::string_view chiave, std::string_view etichetta) {
  std::string chiave_js, etichetta_js, percorso_js, codifica_js;
  json_stringa_scrivi(codifica_js, HEADER_CODIFICA);
  json_stringa_scrivi(chiave_js, chiave);
  json_stringa_scrivi(etichetta_js, etichetta);
  json_stringa_scrivi(percorso_js, PERCORSO_INVOCA);
  // The early return makes a second injection do nothing. __QUORVEL__ is frozen, non-writable and
  // non-configurable, so the page cannot swap out invoke. invoke resolves with an ArrayBuffer for
  // octet-stream replies. It inflates a body marked "deflate-raw" before parsing it as JSON. It
  // rejects with parsed JSON for an error typed application/json, and with plain text otherwise.
  return R"JS((() => {
  "use strict";
  if (window.__QUORVEL__) return;
  const chiave = )JS" + chiave_js + R"JS(;
  const etichetta = )JS" + etichetta_js + R"JS(;
  const percorso = )JS" + percorso_js + R"JS(;
  const codifica = )JS" + codifica_js + R"JS(;
  async function invoke(comando, argomenti) {
    if (typeof comando !== "string" || comando === "") throw "invoke: the command name must be a non-empty text";
    const corpo = JSON.stringify(argomenti === undefined || argomenti === null ? {} : argomenti);
    let risposta;
    try {
      risposta = await fetch(percorso + encodeURIComponent(comando), {
        method: "POST",
        headers: { "Content-Type": "application/json", "Qrv-Invoke-Key": chiave },
        body: corpo,
        cache: "no-store",
      });
    } catch (e) {
      throw "Command " + comando + " could not be sent: " + String(e);
    }
    const tipo = risposta.headers.get("Content-Type") || "";
    if (risposta.ok) {
      if (tipo.startsWith("application/octet-stream")) return await risposta.arrayBuffer();
      const corpo = risposta.headers.get(codifica) === "deflate-raw"
        ? new Response(risposta.body.pipeThrough(new DecompressionStream("deflate-raw")))
        : risposta;
      return JSON.parse(await corpo.text());
    }
    if (tipo.startsWith("application/json")) throw JSON.parse(await risposta.text());
    throw await risposta.text();
  }
  function listen(evento, gestore) {
    const ascolta = (e) => {
      if (e.detail && e.detail.event === evento) gestore(e.detail.payload);
    };
    window.addEventListener("qrv:evento", ascolta);
    return () => window.removeEventListener("qrv:evento", ascolta);
  }
  Object.defineProperty(window, "__QUORVEL__", {
    value: Object.freeze({ invoke, listen, label: etichetta }),
    writable: false,
    configurable: false,
  });
  window.alert = (messaggio) => {
    invoke("plugin:dialog|message", { message: String(messaggio ?? ""), kind: "info", buttons: "Ok" }).catch(() => {});
  };
  window.confirm = (messaggio) =>
    invoke("plugin:dialog|message", { message: String(messaggio ?? ""), kind: "info", buttons: "OkCancel" })
      .then((r) => r === true);
})();
)JS";
}

// substr clamps to the path's length, so a shorter path gives a shorter view that cannot compare
// equal. For example, "/__qrv/invoca/ping?x" is true, while "/__qrv/invoca" without the final
// slash is false.
bool percorso_invoca(std::string_view percorso) {
  return percorso.substr(0, std::string_view(PERCORSO_INVOCA).size()) == PERCORSO_INVOCA;
}

std::variant<RichiestaComando, RifiutoPonte> richiesta_analizza(std::string_view percorso, std::string_view metodo,
                                                               std::string_view chiave_inviata,
                                                               std::string_view chiave_attesa,
                                                               const LettoreCorpo& corpo_leggi) {
  // Method and key are checked before the body is touched. An empty expected key refuses every
  // request, even one that sends an empty key, which would otherwise compare equal.
  if (metodo != "POST") return RifiutoPonte{405, "the command bridge takes POST requests only"};
  if (chiave_attesa.empty() || !confronto_costante(chiave_inviata, chiave_attesa))
    return RifiutoPonte{403, "request refused: invalid invoke key"};
  const std::string corpo = corpo_leggi();
  // Assumes the path begins with PERCORSO_INVOCA, which richiesta_schema ensures by calling
  // percorso_invoca first.
  std::string_view codificato = percorso.substr(std::string_view(PERCORSO_INVOCA).size());
  // Query and fragment are cut before percent-decoding, so an encoded "%3F" stays in the name. For
  // example, "plugin%3Adialog%7Copen?x=1" decodes to "plugin:dialog|open".
  if (auto fine = codificato.find_first_of("?#"); fine != std::string_view::npos) codificato = codificato.substr(0, fine);
  std::string nome = percento_decodifica(codificato);
  if (nome.empty() || !utf8_valido(nome)) return RifiutoPonte{400, "request refused: missing or invalid command name"};
  // corpo_leggi stops only after passing the limit, so an oversized body is always longer than
  // CORPO_MASSIMO here. The name is decoded first so that the refusal can name the command.
  if (corpo.size() > CORPO_MASSIMO)
    return RifiutoPonte{413, "Command " + nome + " refused: arguments larger than " + std::to_string(CORPO_MASSIMO) +
                                 " bytes"};
  // An empty body becomes {}, so handlers can look up keys without first checking the type.
  Json argomenti = Json::object();
  if (!corpo.empty()) {
    auto letto = json_analizza(corpo);
    if (!letto) {
      // The parser's "detail" parameter is preferred when it is a text; otherwise the error's key
      // is reported.
      auto d = letto.error().params.find("detail");
      return RifiutoPonte{400, "invalid arguments for command " + nome + ": " +
                                   (d != letto.error().params.end() && d->second.is_string()
                                        ? d->second.get<std::string>()
                                        : letto.error().key)};
    }
    if (!letto->is_object()) return RifiutoPonte{400, "invalid arguments for command " + nome + ": expected a JSON object"};
    argomenti = std::move(*letto);
  }
  return RichiestaComando{std::move(nome), std::move(argomenti)};
}

std::variant<RichiestaComando, RifiutoPonte> richiesta_analizza(std::string_view percorso, std::string_view metodo,
                                                               std::string_view chiave_inviata,
                                                               std::string_view chiave_attesa,
                                                               std::string_view corpo) {
  // Wraps the ready body in a reader, so both overloads share one ordering of checks.
  return richiesta_analizza(percorso, metodo, chiave_inviata, chiave_attesa,
                            LettoreCorpo([corpo] { return std::string(corpo); }));
}

RispostaPonte risposta_ponte_da_comando(const RispostaComando& r) {
  switch (r.tipo) {
    case RispostaComando::Tipo::json:
      // Only successful JSON of at least COMPRIMI_DA_BYTE is compressed. A 20 KiB list goes as raw
      // Deflate flagged compresso. If compression yields nothing, the plain text is sent instead.
      if (r.testo.size() >= COMPRIMI_DA_BYTE) {
        // Level 1: a list of rows shrinks about tenfold in a few milliseconds.
        if (auto c = deflate_grezzo_comprimi(r.testo, 1)) return {200, "application/json", std::move(*c), true};
      }
      return {200, "application/json", r.testo};
    // Error values and plain texts use status 400, which makes the page's invoke reject, with
    // parsed JSON or with text respectively.
    case RispostaComando::Tipo::errore:
      return {400, "application/json", r.testo};
    case RispostaComando::Tipo::testo:
      return {400, "text/plain; charset=utf-8", r.testo};
    case RispostaComando::Tipo::byte:
      return {200, "application/octet-stream", std::string(r.byte.begin(), r.byte.end())};
  }
  // Reached only for a tipo outside the four listed cases.
  return {500, "text/plain; charset=utf-8", "unknown reply kind"};
}

RispostaPonte risposta_ponte_json(const Json& valore) { return {200, "application/json", json_scrivi(valore)}; }

RispostaPonte risposta_ponte_rifiuto(const RifiutoPonte& r) { return {r.stato, "text/plain; charset=utf-8", r.testo}; }

}  // namespace qrv::app
