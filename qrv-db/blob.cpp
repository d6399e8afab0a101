// Content-addressed attachment store.
#include "qrv-db/blob.h"

#include <array>

#include "qrv-base/cripto.h"
#include "qrv-base/tempo.h"

namespace qrv::db {

namespace {

// The text after the last full stop, ASCII letters lower-cased; empty when there is none.
std::string estensione(std::string_view nome) {
  // The search starts from the end, so only the last full stop counts: "plan.v2.PDF" gives "PDF",
  // then "pdf" below. A name ending in a full stop gives an empty text, just like a name with
  // none.
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos) return {};
  std::string e(nome.substr(punto + 1));
  for (char& ch : e) {
    // Only ASCII A–Z are lowered. Every other byte, UTF-8 included, is kept as it is.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return e;
}

}  // namespace

// The same hex text is the key under which blob_salva stores content and against which
// blob_hash_verifica compares an expected digest.
std::string sha256_hex(std::string_view contenuto) { return esadecimale(sha256(contenuto)); }

std::string mime_da_estensione(std::string_view nome_file) {
  // The lookup is a linear scan of exact matches. "dwg" and "dxf" are accepted by
  // allegato_verifica but have no entry here, so they are stored as application/octet-stream.
  static const std::array<std::pair<std::string_view, std::string_view>, 12> TIPI{{
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"doc", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  }};
  // The name's case does not matter: "Report.JPEG" gives "jpeg", which gives image/jpeg.
  std::string e = estensione(nome_file);
  for (const auto& [est, mime] : TIPI) {
    if (e == est) return std::string(mime);
  }
  return "application/octet-stream";
}

EsitoVuoto allegato_verifica(std::string_view nome_file, std::uint64_t dimensione) {
  static const std::array<std::string_view, 14> AMMESSE{"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx",
                                                       "dwg", "dxf", "png", "jpg", "jpeg", "txt", "csv"};
  std::string e = estensione(nome_file);
  bool ammessa = false;
  // A name without an extension yields an empty text, which matches no entry, so it is refused
  // here before the size is looked at.
  for (auto a : AMMESSE) ammessa = ammessa || e == a;
  if (!ammessa) return fallisce(errore_crea("file.extension_not_allowed").con("name", std::string(nome_file)));
  // The test is strictly greater, so a file of exactly 209,715,200 bytes is accepted and one byte
  // more is refused.
  if (dimensione > ALLEGATO_MASSIMO_BYTE) {
    return fallisce(errore_crea("file.too_large").con("max", static_cast<std::int64_t>(ALLEGATO_MASSIMO_BYTE)));
  }
  return {};
}

Esito<std::string> blob_salva(Connessione& c, std::string_view nome_file, std::string_view contenuto) {
  std::string digest = sha256_hex(contenuto);
  // When the digest is already stored, the row is skipped without an error, and the call still
  // succeeds and returns the same digest.
  auto st = c.prepara("INSERT OR IGNORE INTO blob (sha256, size, mime, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!st) return fallisce(st.error());
  // Parameters 1, 2, 3 and 5 go through the generic binder. Parameter 4, the content, is bound
  // separately below.
  for (auto [indice, valore] : {std::pair<int, ValoreSql>{1, digest},
                                {2, static_cast<std::int64_t>(contenuto.size())},
                                {3, mime_da_estensione(nome_file)},
                                {5, adesso_rfc3339()}}) {
    if (auto r = st->lega(indice, valore); !r) return fallisce(r.error());
  }
  // Bound in place: a content of up to 200 MiB is not copied once more for SQLite.
  if (sqlite3_bind_blob64(st->handle(), 4, contenuto.empty() ? "" : contenuto.data(), contenuto.size(),
                          SQLITE_STATIC) != SQLITE_OK) {
    return fallisce(errore_da_sqlite(c.ultimo_errore()));
  }
  if (auto r = st->esegui(); !r) return fallisce(r.error());
  return digest;
}

Esito<std::string> blob_leggi(Connessione& c, std::string_view sha256) {
  auto st = c.prepara("SELECT content FROM blob WHERE sha256 = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({std::string(sha256)}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return fallisce(errore_crea("file.content_missing").con("sha256", std::string(sha256)));
  // A stored NULL or a text in the content column fails here and is never returned as content.
  if (st->tipo(0) != SQLITE_BLOB) {
    // A zero-length blob can read back as NULL-free empty BLOB; anything else is damage.
    return fallisce(errore_da_sqlite(ErroreSqlite{0, "blob content is not a BLOB value"}));
  }
  // Copied once, straight from SQLite's value into the result.
  const void* dati = sqlite3_column_blob(st->handle(), 0);
  // The size is read after sqlite3_column_blob, the order SQLite requires. With n == 0 the pointer
  // may be null, so an empty string is built instead of copying from it.
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st->handle(), 0));
  return n == 0 ? std::string() : std::string(static_cast<const char*>(dati), n);
}

Esito<bool> blob_esiste(Connessione& c, std::string_view sha256) {
  auto n = c.intero("SELECT COUNT(*) FROM blob WHERE sha256 = ?1", {std::string(sha256)});
  if (!n) return fallisce(n.error());
  // Any count above zero means present.
  return *n > 0;
}

EsitoVuoto blob_hash_verifica(Connessione& c, std::string_view atteso, std::string_view nome_file,
                              std::string_view contenuto) {
  // The digest is recomputed from the received bytes and compared as exact text. On a mismatch
  // nothing is written.
  if (sha256_hex(contenuto) != atteso) {
    return fallisce(errore_crea("file.hash_mismatch").con("sha256", std::string(atteso)));
  }
  // The content is stored under its recomputed digest, which equals the expected one at this
  // point.
  auto r = blob_salva(c, nome_file, contenuto);
  if (!r) return fallisce(r.error());
  return {};
}

// Rows are stepped until passo reports no more. The first non-text column 0 fails the whole call,
// and the rows gathered so far are dropped.
Esito<std::vector<std::string>> colonna_testi_raccogli(Istruzione& st) {
  std::vector<std::string> out;
  for (;;) {
    auto p = st.passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    if (st.tipo(0) != SQLITE_TEXT) return fallisce(errore_da_sqlite(ErroreSqlite{0, "column 0 is not a text"}));
    out.push_back(st.testo(0));
  }
  return out;
}

Esito<std::vector<std::string>> blob_mancanti_elenca(Connessione& c) {
  // UNION already removes duplicates across the three sources. Document rows without a file and a
  // blank logo setting are excluded, so they are never listed as missing.
  auto st = c.prepara(R"(SELECT DISTINCT h FROM (
            SELECT file_sha256 AS h FROM document WHERE file_sha256 IS NOT NULL
            UNION SELECT file_sha256 FROM srs_attachment
            UNION SELECT value FROM setting WHERE config_type = 'report' AND key = 'logo_sha256' AND value <> ''
         ) WHERE h NOT IN (SELECT sha256 FROM blob))");
  if (!st) return fallisce(st.error());
  return colonna_testi_raccogli(*st);
}

}  // namespace qrv::db
