// The application context and the help-window settings (see contesto.h).
#include "app/shell/contesto.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/core/stato.h"

namespace qrv::app {

namespace {

// The product icon: an orange ring on a transparent ground, drawn at 32 x 32 with soft edges.
std::array<std::uint8_t, 32 * 32 * 4> icona_prodotto() {
  std::array<std::uint8_t, 32 * 32 * 4> px{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Distance from the pixel's centre to the image centre (16, 16).
      double d = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
      // The ring lies between radii 8.5 and 14.5. The nearer edge's distance plus 0.5, clamped to
      // 0..1, gives a one-pixel soft edge. For example, d = 8.5 gives 0.5 and alpha 128, while d =
      // 11.5 gives 3.5, clamped to 1, and alpha 255.
      double copertura = std::clamp(std::min(d - 8.5, 14.5 - d) + 0.5, 0.0, 1.0);
      std::uint8_t* p = &px[static_cast<std::size_t>((y * 32 + x) * 4)];
      p[0] = 0xd9;
      p[1] = 0x48;
      p[2] = 0x0f;
      p[3] = static_cast<std::uint8_t>(std::lround(copertura * 255));
    }
  return px;
}

}  // namespace

Esito<VersioneSemantica> versione_analizza(std::string_view testo) {
  VersioneSemantica v;
  // Pointers to the three fields let one loop fill major, minor and patch in order.
  unsigned* parti[] = {&v.maggiore, &v.minore, &v.correzione};
  std::string_view resto = testo;
  for (int i = 0; i < 3; ++i) {
    auto fine = i < 2 ? resto.find('.') : resto.size();
    if (fine == std::string_view::npos) return fallisce(errore_crea("version.invalid").con("detail", std::string(testo)));
    std::string_view parte = resto.substr(0, fine);
    // An empty part ("1..2") or a leading zero ("01") is rejected, while a lone "0" is accepted.
    if (parte.empty() || (parte.size() > 1 && parte[0] == '0'))
      return fallisce(errore_crea("version.invalid").con("detail", std::string(testo)));
    // from_chars reports numbers too large for unsigned and non-digit starts such as '-' or '+' as
    // errors.
    auto [ptr, ec] = std::from_chars(parte.data(), parte.data() + parte.size(), *parti[i]);
    if (ec != std::errc{} || ptr != parte.data() + parte.size())
      return fallisce(errore_crea("version.invalid").con("detail", std::string(testo)));
    resto = i < 2 ? resto.substr(fine + 1) : std::string_view{};
  }
  return v;
}

bool etichetta_valida(std::string_view etichetta) {
  if (etichetta.empty()) return false;
  for (char c : etichetta) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string politica_contenuti(const AssetIncorporati& asset) {
  std::string script = "script-src 'self'";
  // Empty entries are skipped so that none adds a stray token to script-src.
  for (auto d : asset.digest_script)
    if (!d.empty()) script += " " + std::string(d);
  return "default-src 'self'; " + script +
         "; style-src 'self'; img-src 'self' data: blob:; font-src 'self' data:; worker-src 'self' blob:; "
         "connect-src 'self'; media-src 'self'; object-src 'none'; frame-src 'none'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'";
}

Esito<ContestoApplicazione> generated_context(const AssetIncorporati& asset) {
  ContestoApplicazione c;
  c.identificatore = std::string(APP_IDENTIFICATORE);
  ConfigFinestra principale;
  principale.etichetta = ETICHETTA_PRINCIPALE;
  principale.pagina = "/index.html";
  principale.titolo = NOME_PRODOTTO;
  principale.larghezza = 1280;
  principale.altezza = 800;
  principale.larghezza_min = 960;
  principale.altezza_min = 600;
  // This can fail only if the built-in constant breaks the label rules.
  if (!etichetta_valida(principale.etichetta))
    return fallisce(errore_crea("context.invalid_label").con("detail", principale.etichetta));
  c.finestre.push_back(std::move(principale));
  c.asset = &asset;
  c.icona = icona_prodotto();
  // The built-in version string is parsed on every call, and a parse error is returned as the
  // context's error.
  auto versione = versione_analizza(VERSIONE_PRODOTTO);
  if (!versione) return fallisce(versione.error());
  c.prodotto = {NOME_PRODOTTO, *versione,
                "Quorvel — gestione della sicurezza funzionale IEC 61508/61511, desktop offline", "quorvel",
                "The Quorvel developers"};
  c.permessi = permessi_predefiniti();
  c.politica_contenuti = politica_contenuti(asset);
  return c;
}

Esito<ConfigFinestra> finestra_aiuto(std::string_view documento, std::string_view lingua, std::string_view ancora,
                                     std::string_view titolo) {
  // Document and language must be from the fixed sets before any address is built, so caller text
  // reaches `pagina` only as one of those values.
  if (documento != ETICHETTA_MANUALE && documento != ETICHETTA_GUIDA_IEC)
    return fallisce(errore_crea("help.unknown_document").con("doc", std::string(documento)));
  if (lingua != "it" && lingua != "en")
    return fallisce(errore_crea("help.unknown_language").con("lang", std::string(lingua)));
  ConfigFinestra f;
  f.etichetta = std::string(documento);
  f.pagina = "/index.html?doc=" + f.etichetta + "&lang=" + std::string(lingua);
  // The anchor is percent-encoded so it cannot add query parts or a second '#'. For example, "a
  // b#c" becomes "a%20b%23c".
  if (!ancora.empty()) f.pagina += "#" + percento_codifica_componente(ancora);
  f.titolo = titolo.empty() ? std::string(NOME_PRODOTTO) : std::string(titolo);
  f.larghezza = 1100;
  f.altezza = 800;
  f.larghezza_min = 640;
  f.altezza_min = 480;
  return f;
}

std::optional<IndirizzoAiuto> indirizzo_aiuto_analizza(std::string_view indirizzo) {
  if (!indirizzo.empty() && indirizzo.front() == '/') indirizzo.remove_prefix(1);
  constexpr std::string_view inizio = "index.html?doc=";
  // A shorter address compares unequal here, since substr stops at the view's end.
  if (indirizzo.substr(0, inizio.size()) != inizio) return std::nullopt;
  indirizzo.remove_prefix(inizio.size());
  auto lang = indirizzo.find("&lang=");
  if (lang == std::string_view::npos) return std::nullopt;
  IndirizzoAiuto a;
  // The document is everything before "&lang=". So "doc=manuale&x=1&lang=it" yields "manuale&x=1",
  // which the check below rejects.
  a.documento = std::string(indirizzo.substr(0, lang));
  // 6 is the length of "&lang=".
  indirizzo.remove_prefix(lang + 6);
  auto cancelletto = indirizzo.find('#');
  // With no '#', substr(0, npos) takes the rest as the language, so "it&x" is kept whole and later
  // rejected.
  a.lingua = std::string(indirizzo.substr(0, cancelletto));
  // Decoding reverses finestra_aiuto's encoding, so an address built there parses back to the same
  // parts.
  if (cancelletto != std::string_view::npos) a.ancora = percento_decodifica(indirizzo.substr(cancelletto + 1));
  if (a.documento != ETICHETTA_MANUALE && a.documento != ETICHETTA_GUIDA_IEC) return std::nullopt;
  if (a.lingua != "it" && a.lingua != "en") return std::nullopt;
  return a;
}

}  // namespace qrv::app
