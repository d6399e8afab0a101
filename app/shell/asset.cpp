// Lookup and serving of the embedded front-end files (see asset.h).
#include "app/shell/asset.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

namespace qrv::app {

// Decodes the whole stream into a string in rounds through a 64 KiB buffer, repeating while the
// decoder reports a full output buffer. Any other result ends the loop, so a truncated or corrupt
// entry stops there and yields nothing.
std::optional<std::string> brotli_decomprimi(const unsigned char* dati, std::size_t n) {
  BrotliDecoderState* stato = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (stato == nullptr) return std::nullopt;
  std::string out;
  std::array<unsigned char, 64 * 1024> buffer;
  std::size_t disponibili = n;
  const uint8_t* prossimo = dati;
  BrotliDecoderResult esito;
  do {
    std::size_t libero = buffer.size();
    uint8_t* scrivi = buffer.data();
    esito = BrotliDecoderDecompressStream(stato, &disponibili, &prossimo, &libero, &scrivi, nullptr);
    // buffer.size() - libero is the number of bytes written in this round.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - libero);
  } while (esito == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // The decoder is released before the result check, so it is freed on success and failure alike.
  BrotliDecoderDestroyInstance(stato);
  // Trailing bytes after a finished stream mean the entry is not what the generator wrote.
  if (esito != BROTLI_DECODER_RESULT_SUCCESS || disponibili != 0) return std::nullopt;
  return out;
}

// The binary search needs the table sorted ascending by percorso under plain string comparison.
// lower_bound lands on the first entry not below the path, so an exact match must still be
// checked.
std::optional<std::string> asset_leggi(const AssetIncorporati& tabella, std::string_view percorso) {
  auto it = std::lower_bound(tabella.voci.begin(), tabella.voci.end(), percorso,
                             [](const VoceAsset& v, std::string_view p) { return v.percorso < p; });
  if (it == tabella.voci.end() || it->percorso != percorso) return std::nullopt;
  // An entry's compressed bytes are lunghezza bytes starting at offset inizio in the shared blob.
  return brotli_decomprimi(tabella.blob + it->inizio, it->lunghezza);
}

namespace {

// Returns -1 for anything that is not a hex digit, which lets the decoder keep a malformed escape
// as literal text.
int cifra_esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the last segment is looked at, so "/a.b/c" has no extension and "x.min.js" gives "js".
std::string_view estensione(std::string_view percorso) {
  auto barra = percorso.rfind('/');
  auto nome = barra == std::string_view::npos ? percorso : percorso.substr(barra + 1);
  auto punto = nome.rfind('.');
  return punto == std::string_view::npos ? std::string_view{} : nome.substr(punto + 1);
}

bool inizia(std::string_view s, std::string_view prefisso) { return s.substr(0, prefisso.size()) == prefisso; }

// Signatures of the binary kinds the front end ships; text formats carry none.
std::optional<std::string_view> tipo_da_firma(std::string_view c) {
  using namespace std::literals;
  if (inizia(c, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (inizia(c, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (inizia(c, "GIF87a"sv) || inizia(c, "GIF89a"sv)) return "image/gif";
  // The length test keeps substr(8, 4) from starting past the end of a short body.
  if (c.size() >= 12 && inizia(c, "RIFF"sv) && c.substr(8, 4) == "WEBP"sv) return "image/webp";
  if (inizia(c, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (inizia(c, "wOFF"sv) || inizia(c, "wOF2"sv)) return "application/font-woff";
  if (inizia(c, "\x00\x01\x00\x00\x00"sv) || inizia(c, "true"sv)) return "application/font-sfnt";
  if (inizia(c, "OTTO"sv)) return "application/font-sfnt";
  if (inizia(c, "%PDF-"sv)) return "application/pdf";
  if (inizia(c, "\x00asm"sv)) return "application/wasm";
  return std::nullopt;
}

// Lookup ignores ASCII letter case, so "PNG" finds png. An unknown or empty extension gives
// application/octet-stream.
std::string_view tipo_da_estensione(std::string_view est) {
  struct Voce {
    std::string_view est, tipo;
  };
  static constexpr Voce tabella[] = {
      {"html", "text/html"},          {"htm", "text/html"},
      {"js", "text/javascript"},      {"mjs", "text/javascript"},
      {"css", "text/css"},            {"svg", "image/svg+xml"},
      {"json", "application/json"},   {"map", "application/json"},
      {"png", "image/png"},           {"webp", "image/webp"},
      {"jpg", "image/jpeg"},          {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},           {"ico", "image/vnd.microsoft.icon"},
      {"woff", "application/font-woff"}, {"woff2", "application/font-woff"},
      {"ttf", "application/font-sfnt"},  {"otf", "application/font-sfnt"},
      {"md", "text/markdown"},        {"txt", "text/plain"},
      {"wasm", "application/wasm"},   {"pdf", "application/pdf"},
  };
  std::string minuscola(est);
  for (auto& c : minuscola)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& v : tabella)
    if (v.est == minuscola) return v.tipo;
  return "application/octet-stream";
}

}  // namespace

// Each valid %XX escape becomes one byte, so "a%20b" gives "a b". A '%' without two hex digits
// after it, as in "%zz", is copied as it is.
std::string percento_decodifica(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int alta = cifra_esadecimale(s[i + 1]), bassa = cifra_esadecimale(s[i + 2]);
      if (alta >= 0 && bassa >= 0) {
        out.push_back(static_cast<char>(alta * 16 + bassa));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Letters, digits and -_.!~*'() pass through unchanged. Every other byte, including each byte of a
// UTF-8 character, becomes %XX with upper-case digits, so "a b/c" gives "a%20b%2Fc".
std::string percento_codifica_componente(std::string_view s) {
  static constexpr std::string_view liberi = "-_.!~*'()";
  static constexpr char cifre[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        liberi.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(cifre[c >> 4]);
      out.push_back(cifre[c & 15]);
    }
  }
  return out;
}

// Query and fragment are cut before decoding, so an encoded "%3F" stays part of the name. One
// trailing slash and one leading slash are dropped: "/docs/?x=1" gives "/docs", and "/" gives
// "/index.html".
std::string asset_chiave(std::string_view percorso_richiesta) {
  std::string_view p = percorso_richiesta;
  if (auto fine = p.find_first_of("?#"); fine != std::string_view::npos) p = p.substr(0, fine);
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string decodificato = percento_decodifica(p);
  std::string_view d = decodificato;
  if (!d.empty() && d.front() == '/') d.remove_prefix(1);
  if (d.empty()) return "/index.html";
  return "/" + std::string(d);
}

std::string tipo_contenuto(std::string_view percorso, std::string_view contenuto) {
  auto est = estensione(percorso);
  // SVG is text and carries no signature, so its extension decides before the content is looked
  // at. Other spellings such as "Svg" reach the same type through the table.
  if (est == "svg" || est == "SVG") return "image/svg+xml";
  // A recognised signature outranks the extension.
  if (auto t = tipo_da_firma(contenuto)) return std::string(*t);
  return std::string(tipo_da_estensione(est));
}

// The origin and policy headers are set before the lookup, so the 500 reply carries them too; the
// policy header is omitted when politica is empty.
RispostaAsset asset_rispondi(const AssetIncorporati& tabella, std::string_view percorso_richiesta,
                             std::string_view origine, std::string_view politica) {
  RispostaAsset r;
  r.header.emplace_back("Access-Control-Allow-Origin", std::string(origine));
  if (!politica.empty()) r.header.emplace_back("Content-Security-Policy", std::string(politica));
  const std::string chiave = asset_chiave(percorso_richiesta);
  // Candidates are tried in order, so "/about" tries "/about", "/about.html", "/about/index.html"
  // and finally "/index.html". Any path without an entry of its own is therefore answered with
  // /index.html. An entry that fails to decode is skipped like a missing one.
  const std::string candidati[] = {chiave, chiave + ".html", chiave + "/index.html", "/index.html"};
  for (const auto& c : candidati) {
    if (auto contenuto = asset_leggi(tabella, c)) {
      r.tipo = tipo_contenuto(c, *contenuto);
      r.corpo = std::move(*contenuto);
      return r;
    }
  }
  // Reached only when not even "/index.html" can be read.
  r.stato = 500;
  r.tipo = "text/plain";
  r.corpo = "asset not found: " + chiave;
  return r;
}

}  // namespace qrv::app
