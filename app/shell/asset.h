// The embedded front end: a table of files compiled into the program, each stored as a Brotli stream,
// and the rules by which the window shell answers a page request from it (path normalisation, fallback to
// the page, content types, headers).
//
// The table is built at build time by qrv-asset-gen from the front end's dist folder; its entries are
// sorted by path so a lookup is a binary search. Nothing is cached: each request decompresses afresh.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrv::app {

// One file: its path below the dist folder ("/index.html", "/assets/App-1a2b3c4d.js") and where its
// Brotli stream lies in the table's blob.
struct VoceAsset {
  std::string_view percorso;
  std::size_t inizio;
  std::size_t lunghezza;
};

struct AssetIncorporati {
  std::span<const VoceAsset> voci;  // sorted by path, paths unique
  const unsigned char* blob;
  // "'sha256-<base64>'" of every script file's decompressed bytes, sorted; used to extend the page policy.
  std::span<const std::string_view> digest_script;
};

// The decompressed bytes of the file at exactly `percorso`, or none when the table has no such path or its
// stream does not decompress.
std::optional<std::string> asset_leggi(const AssetIncorporati& tabella, std::string_view percorso);

// Brotli stream to bytes; none for a broken or truncated stream.
std::optional<std::string> brotli_decomprimi(const unsigned char* dati, std::size_t n);

// Decodes %XX escapes; a '%' not followed by two hex digits is kept as it stands.
std::string percento_decodifica(std::string_view s);

// Encodes like the page's encodeURIComponent: everything but letters, digits and -_.!~*'() as %XX.
std::string percento_codifica_componente(std::string_view s);

// The table key for the path part of a request address: query and fragment dropped, one trailing "/"
// dropped, escapes decoded, "/index.html" for the empty path, always with one leading "/".
std::string asset_chiave(std::string_view percorso_richiesta);

// The content type the page is served with: by the content's signature where it has one (images, fonts),
// otherwise by the path's extension; SVG always by extension.
std::string tipo_contenuto(std::string_view percorso, std::string_view contenuto);

// A complete answer to a page request for the program's own origin.
struct RispostaAsset {
  int stato = 200;
  std::string tipo;                                        // content type
  std::vector<std::pair<std::string, std::string>> header;  // besides the content type
  std::string corpo;
};

// Answers the request for `percorso_richiesta` (the address's path, query and fragment, as the webview
// gives it): the exact file, else the key + ".html", the key + "/index.html", and finally the page itself;
// status 500 with "asset not found: <path>" when not even the page can be served. `origine` is the page's
// own origin (for Access-Control-Allow-Origin); `politica` the Content-Security-Policy value, sent with
// every answer.
RispostaAsset asset_rispondi(const AssetIncorporati& tabella, std::string_view percorso_richiesta,
                             std::string_view origine, std::string_view politica);

}  // namespace qrv::app
