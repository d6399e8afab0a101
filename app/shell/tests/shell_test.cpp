// Tests of the window shell's pure parts: the embedded asset table and how a page request is answered,
// the page policy, the window grants, the bridge's request reading and answers, the application context
// and the scripted dialog answers. The GTK side is covered end to end in e2e/.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/stato.h"
#include "app/shell/asset.h"
#include "app/shell/contesto.h"
#include "app/shell/dialoghi_script.h"
#include "app/shell/permessi.h"
#include "app/shell/ponte.h"
#include "qrv-base/cripto.h"

namespace qrv::app {
// The embedded asset table every test here reads; its entries are the files under DIST, as the
// first test checks entry by entry.
const AssetIncorporati& asset_prova();
}

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

// QRV_TEST_DATA must be defined at compile time; the tests compare every table entry and every
// page answer with the bytes stored below this folder.
const fs::path DIST = fs::path(QRV_TEST_DATA) / "distribuzione";

// Reads the whole file in binary mode so the comparison with decompressed table content is byte
// for byte, with no newline translation.
std::string leggi(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds Brotli streams by hand for tests that need a table other than the generated one.
std::string comprimi(std::string_view s) {
  // The buffer holds the encoder's worst case plus slack, so compression cannot run out of room.
  std::string out(BrotliEncoderMaxCompressedSize(s.size()) + 16, '\0');
  std::size_t n = out.size();
  // Quality 5 and a window of 22 bits are ordinary encoder settings; on success the call
  // overwrites n with the real compressed length.
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(), reinterpret_cast<const uint8_t*>(s.data()),
                                    &n, reinterpret_cast<uint8_t*>(out.data())));
  // Trims the buffer to that length so the returned string is exactly one stream, with no trailing
  // zero bytes.
  out.resize(n);
  return out;
}

// Returns the first header with this exact name, or "<absent>" so a missing header shows up
// plainly in the failure message instead of as an empty string.
std::string header(const RispostaAsset& r, std::string_view nome) {
  for (const auto& [k, v] : r.header)
    if (k == nome) return v;
  return "<absent>";
}

}  // namespace

// Walks the fixture folder, turns each file into a "/"-rooted key with forward slashes, sorts the
// keys, and requires the table to list exactly those keys in the same order, each decompressing to
// the file's bytes.
TEST(Asset, TableHoldsEveryFileOfTheFolderSortedAndDecompressesExactly) {
  const auto& t = asset_prova();
  std::vector<std::string> attesi;
  for (const auto& e : fs::recursive_directory_iterator(DIST))
    if (e.is_regular_file()) attesi.push_back("/" + fs::relative(e.path(), DIST).generic_string());
  std::sort(attesi.begin(), attesi.end());
  ASSERT_EQ(t.voci.size(), attesi.size());
  for (std::size_t i = 0; i < attesi.size(); ++i) {
    EXPECT_EQ(t.voci[i].percorso, attesi[i]);
    auto contenuto = asset_leggi(t, attesi[i]);
    ASSERT_TRUE(contenuto) << attesi[i];
    EXPECT_EQ(*contenuto, leggi(DIST / attesi[i].substr(1))) << attesi[i];
  }
  EXPECT_FALSE(asset_leggi(t, "index.html"));   // keys always start with "/"
  EXPECT_FALSE(asset_leggi(t, "/INDEX.HTML"));  // and match exactly
}

// For each .js or .mjs entry, the expected CSP source is "'sha256-" + base64 of the SHA-256 + "'";
// the table's digests must equal these after sorting.
TEST(Asset, ScriptDigestsAreTheBase64Sha256OfEachScriptFile) {
  const auto& t = asset_prova();
  std::vector<std::string> attesi;
  for (const auto& v : t.voci) {
    std::string_view p = v.percorso;
    if (!p.ends_with(".js") && !p.ends_with(".mjs")) continue;
    Sha256 h = sha256(*asset_leggi(t, p));
    unsigned char b64[64];
    // A 32-byte digest encodes to 44 base64 characters with padding, which fits the 64-byte buffer
    // along with the terminating NUL that EVP_EncodeBlock writes.
    int n = EVP_EncodeBlock(b64, h.data(), static_cast<int>(h.size()));
    attesi.push_back("'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'");
  }
  std::sort(attesi.begin(), attesi.end());
  // The fixture holds exactly two script files, so the policy test below can join the two digests
  // directly.
  ASSERT_EQ(attesi.size(), 2u);
  ASSERT_EQ(t.digest_script.size(), attesi.size());
  for (std::size_t i = 0; i < attesi.size(); ++i) {
    EXPECT_EQ(t.digest_script[i], attesi[i]);
    // 8 characters of "'sha256-", 44 of base64 and the closing quote give 53.
    EXPECT_EQ(t.digest_script[i].size(), 53u);
  }
}

// Query and fragment are dropped, a trailing slash is ignored, escapes are decoded, then the key
// is tried as is, with ".html", and with "/index.html"; anything still missing gets index.html.
// The type follows the content, not the extension, as the webp file named .png shows.
TEST(Asset, RequestPathsAreNormalisedAndFallBackToThePage) {
  struct Caso {
    const char* richiesta;
    const char* file;  // below the fixture folder
    const char* tipo;
  } casi[] = {
      {"/", "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {"/index.html?doc=manuale&lang=it#58-lopa", "index.html", "text/html"},
      {"/?doc=guida-iec", "index.html", "text/html"},
      {"/assets/App-Ab12_-cd.js", "assets/App-Ab12_-cd.js", "text/javascript"},
      {"/assets/App-Ab12_-cd.js/", "assets/App-Ab12_-cd.js", "text/javascript"},
      {"/assets/App-Ab12_-cd.js?v=2#x", "assets/App-Ab12_-cd.js", "text/javascript"},
      {"/assets/pdf.worker-Zz99yy00.mjs", "assets/pdf.worker-Zz99yy00.mjs", "text/javascript"},
      {"/assets/missing-Aa00bb11.js", "index.html", "text/html"},  // a missing script gets the page
      {"/no/such/screen", "index.html", "text/html"},
      {"/assets/nota%20con%20spazio.txt", "assets/nota con spazio.txt", "text/plain"},
      {"/%61ssets/index-Cc33dd44.css", "assets/index-Cc33dd44.css", "text/css"},
      {"/manuale", "manuale.html", "text/html"},           // key + ".html"
      {"/guida", "guida/index.html", "text/html"},         // key + "/index.html"
      {"/guida/", "guida/index.html", "text/html"},
      {"/favicon.png", "favicon.png", "image/png"},
      {"/assets/screenshot.it-Mm33nn44.webp", "assets/screenshot.it-Mm33nn44.webp", "image/webp"},
      {"/assets/webp-named-png-Oo55pp66.png", "assets/webp-named-png-Oo55pp66.png", "image/webp"},  // content wins
      {"/assets/risk-graph.it-Ee55ff66.svg", "assets/risk-graph.it-Ee55ff66.svg", "image/svg+xml"},
      {"/assets/KaTeX_Main-Regular-Gg77hh88.woff2", "assets/KaTeX_Main-Regular-Gg77hh88.woff2", "application/font-woff"},
      {"/assets/KaTeX_Main-Regular-Ii99jj00.woff", "assets/KaTeX_Main-Regular-Ii99jj00.woff", "application/font-woff"},
      {"/assets/KaTeX_Main-Regular-Kk11ll22.ttf", "assets/KaTeX_Main-Regular-Kk11ll22.ttf", "application/font-sfnt"},
  };
  for (const auto& c : casi) {
    // The origin and the policy are passed in and must come back unchanged as the only two headers
    // of every answer.
    auto r = asset_rispondi(asset_prova(), c.richiesta, "quorvel://localhost", "default-src 'self'");
    EXPECT_EQ(r.stato, 200) << c.richiesta;
    EXPECT_EQ(r.tipo, c.tipo) << c.richiesta;
    EXPECT_EQ(r.corpo, leggi(DIST / c.file)) << c.richiesta;
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "quorvel://localhost") << c.richiesta;
    EXPECT_EQ(header(r, "Content-Security-Policy"), "default-src 'self'") << c.richiesta;
    EXPECT_EQ(r.header.size(), 2u) << c.richiesta;
  }
}

// A hand-built table where one entry decodes and the page entry is cut short, so the page fallback
// itself fails.
TEST(Asset, BrokenStreamsCountAsMissingAndNoPageGives500) {
  const std::string buono = comprimi("testo"), pagina = comprimi("<html></html>");
  // The blob is the good stream followed by the page stream minus its last 3 bytes.
  std::string blob = buono + pagina.substr(0, pagina.size() - 3);  // the page's stream is truncated
  // Each entry is a path, an offset into the blob and a length; the second starts right after the
  // first stream.
  const VoceAsset voci[] = {{"/a.txt", 0, buono.size()}, {"/index.html", buono.size(), pagina.size() - 3}};
  // The digest list is left empty because only lookups are tested here.
  AssetIncorporati t{voci, reinterpret_cast<const unsigned char*>(blob.data()), {}};

  EXPECT_EQ(*asset_leggi(t, "/a.txt"), "testo");
  EXPECT_FALSE(asset_leggi(t, "/index.html"));
  auto r = asset_rispondi(t, "/a.txt", "quorvel://localhost", "");
  EXPECT_EQ(r.stato, 200);
  EXPECT_EQ(r.tipo, "text/plain");

  // "/manca/qui" is missing and the page cannot be decoded, so the answer is a 500 whose text
  // names the decoded path with the query removed; the origin header is still set.
  r = asset_rispondi(t, "/manca%2Fqui?x=1", "quorvel://localhost", "");
  EXPECT_EQ(r.stato, 500);
  EXPECT_EQ(r.tipo, "text/plain");
  EXPECT_EQ(r.corpo, "asset not found: /manca/qui");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "quorvel://localhost");

  // A stream followed by stray bytes is not what the generator wrote.
  std::string coda = buono + "xx";
  // A complete stream followed by extra bytes is rejected as a whole rather than accepted up to
  // its end.
  EXPECT_FALSE(brotli_decomprimi(reinterpret_cast<const unsigned char*>(coda.data()), coda.size()));
  EXPECT_FALSE(brotli_decomprimi(reinterpret_cast<const unsigned char*>("garbage"), 7));
}

// Decoding accepts hex escapes of either case; a "%" without two hex digits after it stays
// literal. Encoding writes uppercase hex and keeps the same unreserved characters as JavaScript's
// encodeURIComponent.
TEST(Asset, PercentEscapes) {
  EXPECT_EQ(percento_decodifica("a%20b%2Fc%c3%A8"), "a b/c\xc3\xa8");
  EXPECT_EQ(percento_decodifica("100%"), "100%");
  EXPECT_EQ(percento_decodifica("%zz%4"), "%zz%4");
  EXPECT_EQ(percento_codifica_componente("5.8 LOPA/è#?&"), "5.8%20LOPA%2F%C3%A8%23%3F%26");
  EXPECT_EQ(percento_codifica_componente("a-_.!~*'()z"), "a-_.!~*'()z");
}

// Splits the policy on "; " and requires each expected directive to appear as a whole item; the
// forbidden words are then searched in the full text, so even a lone "*" anywhere fails.
TEST(Politica, AllowsOnlyTheProgramsOwnContent) {
  const std::string p = politica_contenuti(asset_prova());
  const std::string digest = std::string(asset_prova().digest_script[0]) + " " + std::string(asset_prova().digest_script[1]);
  std::vector<std::string> direttive;
  // The bound is inclusive so the last directive, which has no separator after it, is collected;
  // once find returns npos, fine becomes p.size() and inizio jumps past the end.
  for (std::size_t inizio = 0; inizio <= p.size();) {
    auto fine = std::min(p.find("; ", inizio), p.size());
    direttive.push_back(p.substr(inizio, fine - inizio));
    inizio = fine + 2;
  }
  for (const std::string& attesa :
       {std::string("default-src 'self'"), "script-src 'self' " + digest, std::string("style-src 'self'"),
        std::string("img-src 'self' data: blob:"), std::string("font-src 'self' data:"),
        std::string("worker-src 'self' blob:"), std::string("connect-src 'self'"), std::string("object-src 'none'"),
        std::string("frame-src 'none'"), std::string("base-uri 'none'"), std::string("form-action 'none'"),
        std::string("frame-ancestors 'none'")})
    EXPECT_NE(std::find(direttive.begin(), direttive.end(), attesa), direttive.end()) << attesa << "\n" << p;
  for (const char* vietato : {"unsafe-inline", "unsafe-eval", "http:", "https:", "*"})
    EXPECT_EQ(p.find(vietato), std::string::npos) << vietato;
}

// Grants depend only on the exact window label: "main" gets every core command and the listed
// shell operations except window and file ones, the two help windows get only "preferenze" and a
// small set of shell operations, and any other label, including "Main", gets nothing.
TEST(Permessi, WindowLabelTimesRequest) {
  const auto permessi = permessi_predefiniti();
  struct Caso {
    const char* finestra;
    const char* comando;
    bool ammesso;
  } casi[] = {
      {"main", "sessione", true},
      {"main", "sif_calcola_verifica", true},
      {"main", "comando_inesistente", true},  // unknown names are the dispatcher's to refuse
      {"main", "plugin:dialog|open", true},
      {"main", "plugin:dialog|save", true},
      {"main", "plugin:dialog|message", true},
      {"main", "plugin:opener|open_url", true},
      {"main", "plugin:webview|create_webview_window", true},
      {"main", "plugin:event|emit_to", true},
      {"main", "plugin:window|close", false},
      {"main", "plugin:window|set_size", false},
      {"main", "plugin:opener|open_path", false},
      {"main", "plugin:fs|read_file", false},
      {"manuale", "preferenze", true},
      {"guida-iec", "preferenze", true},
      {"manuale", "sessione", false},
      {"guida-iec", "progetto_apri", false},
      {"manuale", "plugin:dialog|open", false},
      {"guida-iec", "plugin:dialog|message", false},  // the page's confirm
      {"manuale", "plugin:opener|open_url", true},
      {"guida-iec", "plugin:webview|create_webview_window", true},
      {"manuale", "plugin:window|set_title", true},
      {"manuale", "plugin:window|set_focus", true},
      {"manuale", "plugin:window|unminimize", true},
      {"manuale", "plugin:window|get_all_windows", true},
      {"manuale", "plugin:event|emit_to", true},
      {"altra", "preferenze", false},
      {"altra", "plugin:opener|open_url", false},
      {"", "sessione", false},
      {"Main", "sessione", false},
  };
  // An empty result means allowed; a refusal carries the message the page will see.
  for (const auto& c : casi) {
    auto esito = permesso_finestra_verifica(permessi, c.finestra, c.comando);
    if (c.ammesso) {
      EXPECT_FALSE(esito) << c.finestra << " " << c.comando;
    } else {
      ASSERT_TRUE(esito) << c.finestra << " " << c.comando;
      // The refusal text has one fixed form with the requested command name in it, e.g. "Command
      // sessione not allowed by ACL".
      EXPECT_EQ(*esito, "Command " + std::string(c.comando) + " not allowed by ACL");
    }
  }
}

// Accepted: http or https with something after "//", in any letter case, and mailto or tel with
// something after the colon. Rejected: empty remainders, spaces, a trailing newline, other schemes
// and the app's own scheme.
TEST(Permessi, OpenerScope) {
  const auto permessi = permessi_predefiniti();
  for (const char* si : {"https://example.org/a?b=c", "http://x", "HTTPS://X", "mailto:a@b.it", "tel:+390212345"})
    EXPECT_TRUE(url_nell_ambito(permessi, si)) << si;
  for (const char* no : {"https://", "mailto:", "file:///etc/passwd", "javascript:alert(1)", "quorvel://localhost/",
                         "https://a b", " https://x", "https://x\n", "ftp://x", "data:text/html,x", ""})
    EXPECT_FALSE(url_nell_ambito(permessi, no)) << no;
}

// The method and the key are checked before the body is read, so a refused request never costs a
// body read; only the accepted call makes the counter reach one.
TEST(Ponte, BodyIsReadOnlyForTheRightKey) {
  const std::string k = chiave_invocazione_genera();
  int letture = 0;
  // Stands for a body of the largest size a page may send.
  const LettoreCorpo corpo = [&] {
    ++letture;
    return std::string("{}");
  };
  struct Caso {
    const char* metodo;
    std::string chiave;
    int stato;
  };
  // Empty, shortened and same-length wrong keys give 403; the right key with GET gives 405.
  for (const auto& [metodo, chiave, stato] : std::vector<Caso>{
           {"POST", "", 403}, {"POST", k.substr(1), 403}, {"POST", std::string(k.size(), '0'), 403}, {"GET", k, 405}}) {
    auto r = richiesta_analizza("/__qrv/invoca/sessione", metodo, chiave, k, corpo);
    ASSERT_TRUE(std::holds_alternative<RifiutoPonte>(r)) << chiave;
    EXPECT_EQ(std::get<RifiutoPonte>(r).stato, stato) << chiave;
  }
  EXPECT_EQ(letture, 0);
  EXPECT_TRUE(std::holds_alternative<RichiestaComando>(richiesta_analizza("/__qrv/invoca/sessione", "POST", k, k, corpo)));
  EXPECT_EQ(letture, 1);
}

// Checks run in the order seen in the cases: method (405), key (403), command name (400), then
// body size (413) and body form (400).
TEST(Ponte, RequestReading) {
  const std::string k = chiave_invocazione_genera();
  auto rifiuto = [&](std::string_view percorso, std::string_view metodo, std::string_view chiave, std::string_view corpo) {
    auto r = richiesta_analizza(percorso, metodo, chiave, k, corpo);
    return std::holds_alternative<RifiutoPonte>(r) ? std::get<RifiutoPonte>(r) : RifiutoPonte{0, ""};
  };
  EXPECT_EQ(rifiuto("/__qrv/invoca/sessione", "GET", k, "").stato, 405);
  EXPECT_EQ(rifiuto("/__qrv/invoca/sessione", "POST", "", "{}").stato, 403);
  EXPECT_EQ(rifiuto("/__qrv/invoca/sessione", "POST", std::string(64, '0'), "{}").stato, 403);
  EXPECT_EQ(rifiuto("/__qrv/invoca/sessione", "POST", k.substr(1), "{}").testo, "request refused: invalid invoke key");
  EXPECT_EQ(rifiuto("/__qrv/invoca/", "POST", k, "{}").stato, 400);
  // A name that decodes to a lone 0xFF byte is refused like an empty name.
  EXPECT_EQ(rifiuto("/__qrv/invoca/%FF", "POST", k, "{}").stato, 400);
  EXPECT_EQ(rifiuto("/__qrv/invoca/x", "POST", k, "[1]").testo, "invalid arguments for command x: expected a JSON object");
  // Duplicate keys in the arguments object are refused rather than resolved to one of the values.
  EXPECT_EQ(rifiuto("/__qrv/invoca/x", "POST", k, R"({"a":1,"a":2})").stato, 400);
  EXPECT_EQ(rifiuto("/__qrv/invoca/x", "POST", k, "{").stato, 400);
  // One byte over CORPO_MASSIMO is enough for 413, even though the body is only spaces.
  EXPECT_EQ(rifiuto("/__qrv/invoca/x", "POST", k, std::string(CORPO_MASSIMO + 1, ' ')).stato, 413);
  // An empty key never matches, even an empty expected one.
  EXPECT_TRUE(std::holds_alternative<RifiutoPonte>(richiesta_analizza("/__qrv/invoca/x", "POST", "", "", "{}")));

  // The command name is percent-decoded, so %3A and %7C become ":" and "|", and the arguments
  // round-trip through the JSON writer unchanged.
  auto r = richiesta_analizza("/__qrv/invoca/plugin%3Adialog%7Copen", "POST", k, k, R"({"title":"Apri","n":2.5})");
  ASSERT_TRUE(std::holds_alternative<RichiestaComando>(r));
  EXPECT_EQ(std::get<RichiestaComando>(r).nome, "plugin:dialog|open");
  EXPECT_EQ(json_scrivi(std::get<RichiestaComando>(r).argomenti), R"({"title":"Apri","n":2.5})");
  // An empty body stands for an empty arguments object.
  r = richiesta_analizza("/__qrv/invoca/esci", "POST", k, k, "");
  ASSERT_TRUE(std::holds_alternative<RichiestaComando>(r));
  EXPECT_EQ(std::get<RichiestaComando>(r).argomenti, Json::object());

  // The prefix includes the trailing slash, so "/__qrv/invocare" is not a command path.
  EXPECT_TRUE(percorso_invoca("/__qrv/invoca/x"));
  EXPECT_FALSE(percorso_invoca("/__qrv/invocare"));
  EXPECT_FALSE(percorso_invoca("/index.html"));
}

// json replies go out as 200 application/json, errore replies as 400 application/json, testo
// replies as 400 plain UTF-8 text; in each case the body is the reply's text unchanged.
TEST(Ponte, AnswersByReplyKind) {
  using T = RispostaComando::Tipo;
  struct Caso {
    RispostaComando r;
    int stato;
    const char* tipo;
  } casi[] = {
      {{T::json, R"({"a":1})", {}}, 200, "application/json"},
      {{T::json, "null", {}}, 200, "application/json"},
      {{T::errore, R"({"key":"db.unique","params":{"detail":"x"}})", {}}, 400, "application/json"},
      {{T::testo, "invalid args `id` for command x", {}}, 400, "text/plain; charset=utf-8"},
  };
  for (const auto& c : casi) {
    auto p = risposta_ponte_da_comando(c.r);
    EXPECT_EQ(p.stato, c.stato);
    EXPECT_EQ(p.tipo, c.tipo);
    EXPECT_EQ(p.corpo, c.r.testo);
  }
  // Byte replies go out as 200 octet-stream with the bytes as they are, embedded zero bytes
  // included.
  RispostaComando byte{T::byte, {}, {0x25, 0x50, 0x00, 0xff, 0x00}};
  auto p = risposta_ponte_da_comando(byte);
  EXPECT_EQ(p.stato, 200);
  EXPECT_EQ(p.tipo, "application/octet-stream");
  EXPECT_EQ(p.corpo, std::string("\x25\x50\x00\xff\x00", 5));
}

// Raw Deflate back to text, as the page's DecompressionStream("deflate-raw") does.
std::string inflate_grezzo(const std::string& dati) {
  // A negative window size tells zlib to expect raw Deflate with no header or checksum.
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  // One 1 MiB buffer and a single Z_FINISH call: the call returns Z_STREAM_END only if the whole
  // text fits, which holds for the reply built below.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dati.data()));
  z.avail_in = static_cast<uInt>(dati.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out is the count actually written, so the buffer is trimmed to the decompressed text.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// A JSON reply of at least COMPRIMI_DA_BYTE bytes is sent raw-Deflate compressed and marked; the
// repeated rows must shrink below a tenth and inflate back exactly.
TEST(Ponte, LongJsonRepliesTravelCompressed) {
  using T = RispostaComando::Tipo;
  std::string righe = "[";
  while (righe.size() < COMPRIMI_DA_BYTE) righe += R"({"id":1,"title":"Loss of containment"},)";
  righe += "null]";
  auto lunga = risposta_ponte_da_comando({T::json, righe, {}});
  EXPECT_TRUE(lunga.compresso);
  EXPECT_EQ(lunga.tipo, "application/json");
  EXPECT_LT(lunga.corpo.size(), righe.size() / 10);
  EXPECT_EQ(inflate_grezzo(lunga.corpo), righe);
  // Short replies, errors of any length and bytes go as they are.
  const std::string corta(COMPRIMI_DA_BYTE - 1, ' ');
  // One byte under the threshold stays uncompressed, and an error reply is never compressed
  // however long it is.
  for (const auto& r : {RispostaComando{T::json, corta, {}}, RispostaComando{T::errore, righe, {}}}) {
    auto p = risposta_ponte_da_comando(r);
    EXPECT_FALSE(p.compresso);
    EXPECT_EQ(p.corpo, r.testo);
  }
  // Byte replies stay uncompressed even at twice the threshold.
  EXPECT_FALSE(risposta_ponte_da_comando({T::byte, {}, std::vector<unsigned char>(COMPRIMI_DA_BYTE * 2, 7)}).compresso);
  // The page reads the mark under the same header name.
  EXPECT_NE(script_ponte("k", "main").find(R"(const codifica = "Qrv-Encoding";)"), std::string::npos);
}

// Each key is 64 hex characters, and two calls give different keys.
TEST(Ponte, KeyAndScript) {
  const std::string a = chiave_invocazione_genera(), b = chiave_invocazione_genera();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }));
  EXPECT_NE(a, b);
  // Values are written as JSON strings, so no label or key can break out of the script.
  const std::string s = script_ponte("k\"ey", "ma</script>\"in");
  EXPECT_NE(s.find(R"(const chiave = "k\"ey";)"), std::string::npos);
  EXPECT_NE(s.find(R"(const etichetta = "ma</script>\"in";)"), std::string::npos);
}

// The context holds one window, "main", with fixed size and minimums; its policy is the one
// computed from the same table, and it points at that table rather than at a copy.
TEST(Contesto, GeneratedContext) {
  auto c = generated_context(asset_prova());
  ASSERT_TRUE(c);
  ASSERT_EQ(c->finestre.size(), 1u);
  const auto& f = c->finestre[0];
  EXPECT_EQ(f.etichetta, "main");
  EXPECT_EQ(f.pagina, "/index.html");
  EXPECT_EQ(f.titolo, "Quorvel");
  EXPECT_EQ(std::tuple(f.larghezza, f.altezza, f.larghezza_min, f.altezza_min), std::tuple(1280, 800, 960, 600));
  EXPECT_TRUE(f.ridimensionabile);
  EXPECT_EQ(c->prodotto.nome, "Quorvel");
  EXPECT_EQ(c->prodotto.versione, (VersioneSemantica{0, 1, 0}));
  EXPECT_EQ(c->politica_contenuti, politica_contenuti(asset_prova()));
  EXPECT_EQ(c->asset, &asset_prova());
  // The icon is checked only for its byte count and for containing at least one 255 byte from
  // offset 3 onward.
  EXPECT_EQ(c->icona.size(), 4096u);
  EXPECT_TRUE(std::any_of(c->icona.begin() + 3, c->icona.end(), [](auto v) { return v == 255; }));
  EXPECT_EQ(c->identificatore, APP_IDENTIFICATORE);  // one identifier names the folders and the application
}

// Versions must be exactly three dot-separated decimal numbers without leading zeros, signs,
// suffixes or whitespace.
TEST(Contesto, VersionsAndLabels) {
  EXPECT_EQ(*versione_analizza("0.1.0"), (VersioneSemantica{0, 1, 0}));
  EXPECT_EQ(*versione_analizza("10.20.30"), (VersioneSemantica{10, 20, 30}));
  for (const char* no : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-rc1", "1.2.3+b", "a.b.c", "1..3", "-1.2.3", " 1.2.3"})
    EXPECT_FALSE(versione_analizza(no)) << no;
  // Letters, digits, "-", "_", "/" and ":" are accepted in labels; an empty label, a space, a
  // non-ASCII letter or a dot are not.
  for (const char* si : {"main", "guida-iec", "a_b/c:d"}) EXPECT_TRUE(etichetta_valida(si)) << si;
  for (const char* no : {"", "a b", "è", "a.b"}) EXPECT_FALSE(etichetta_valida(no)) << no;
}

// Only "manuale" and "guida-iec" are documents and only "it" and "en" are languages; the anchor is
// encoded as one component after "#", and an empty anchor leaves the "#" out.
TEST(Contesto, HelpWindowAddressIsBuiltHere) {
  auto f = finestra_aiuto("manuale", "en", "5.8 LOPA", "User manual — Quorvel");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->etichetta, "manuale");
  EXPECT_EQ(f->pagina, "/index.html?doc=manuale&lang=en#5.8%20LOPA");
  EXPECT_EQ(f->titolo, "User manual — Quorvel");
  EXPECT_EQ(std::tuple(f->larghezza, f->altezza, f->larghezza_min, f->altezza_min), std::tuple(1100, 800, 640, 480));
  EXPECT_EQ(finestra_aiuto("guida-iec", "it", "", "")->pagina, "/index.html?doc=guida-iec&lang=it");
  EXPECT_EQ(finestra_aiuto("guida-iec", "it", "a#b&c=\"d\"", "")->pagina,
            "/index.html?doc=guida-iec&lang=it#a%23b%26c%3D%22d%22");
  // A window label that is not a help document, such as "main", is refused like any foreign
  // string.
  EXPECT_EQ(finestra_aiuto("main", "it", "", "").error().key, "help.unknown_document");
  EXPECT_EQ(finestra_aiuto("https://evil.example", "it", "", "").error().key, "help.unknown_document");
  EXPECT_EQ(finestra_aiuto("manuale", "de", "", "").error().key, "help.unknown_language");
  EXPECT_EQ(finestra_aiuto("manuale", "en&x=1", "", "").error().key, "help.unknown_language");
}

// Only a relative or "/"-rooted index.html with exactly doc then lang, both known, is accepted;
// the anchor comes back decoded. Hosts, schemes, extra or reordered parameters and a bare page are
// refused.
TEST(Contesto, HelpAddressesFromThePageAreOnlyTakenApart) {
  auto a = indirizzo_aiuto_analizza("index.html?doc=manuale&lang=it#5.8%20LOPA");
  ASSERT_TRUE(a);
  EXPECT_EQ(std::tuple(a->documento, a->lingua, a->ancora), std::tuple("manuale", "it", "5.8 LOPA"));
  a = indirizzo_aiuto_analizza("/index.html?doc=guida-iec&lang=en");
  ASSERT_TRUE(a);
  EXPECT_EQ(std::tuple(a->documento, a->lingua, a->ancora), std::tuple("guida-iec", "en", ""));
  for (const char* no : {"https://evil.example/index.html?doc=manuale&lang=it", "index.html?doc=altro&lang=it",
                         "index.html?doc=manuale&lang=de", "index.html?doc=manuale&lang=it&x=1",
                         "index.html?lang=it&doc=manuale", "//evil.example/index.html?doc=manuale&lang=it",
                         "file:///index.html?doc=manuale&lang=it", "index.html", ""})
    EXPECT_FALSE(indirizzo_aiuto_analizza(no)) << no;
}

// Answers are read from a JSON object of lists; index n takes the n-th answer of that dialog kind,
// including null. Past the end, or with an empty path, the result is no_dialog_answer; a value of
// the wrong type is json.error.
TEST(DialoghiScriptati, AnswersInOrderAndNeverWaits) {
  // The random key in the file name keeps concurrent test runs from sharing the file.
  const fs::path file = fs::temp_directory_path() / ("qrv-dialoghi-" + chiave_invocazione_genera() + ".json");
  {
    std::ofstream(file) << R"({"open": ["/tmp/a.quorvel", null], "save": [3], "confirm": [true, false]})";
  }
  EXPECT_EQ(*dialogo_scriptato(file, "open", 0), "/tmp/a.quorvel");
  EXPECT_TRUE(dialogo_scriptato(file, "open", 1)->is_null());
  EXPECT_EQ(dialogo_scriptato(file, "open", 2).error().key, "automation.no_dialog_answer");
  // The save dialog's answer 3 is a number, so it fails as json.error instead of being used as a
  // path.
  EXPECT_EQ(dialogo_scriptato(file, "save", 0).error().key, "json.error");
  EXPECT_EQ(*dialogo_scriptato(file, "confirm", 0), true);
  EXPECT_EQ(*dialogo_scriptato(file, "confirm", 1), false);
  EXPECT_EQ(dialogo_scriptato(file, "confirm", 2).error().key, "automation.no_dialog_answer");
  // An empty path means no script at all, so no file is read.
  EXPECT_EQ(dialogo_scriptato("", "open", 0).error().key, "automation.no_dialog_answer");
  fs::remove(file);
  // Once the file is gone, reading it fails as io.error, which is distinct from having no answer.
  EXPECT_EQ(dialogo_scriptato(file, "open", 0).error().key, "io.error");
}
