// A register document's attached file: attaching, reading it back (with its "download" row), exporting
// it atomically, the access log's list, and the PDF text escape of the example files' placeholders.
#include <unicode/utf8.h>

#include "qrv-base/file.h"
#include "qrv-db/blob.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/entita/entita.h"

namespace qrv::db {

Esito<FileAllegato> documento_file_leggi(Connessione& c, const Attore& attore, std::int64_t id) {
  auto riga = entita_carica(c, "document", id);
  if (!riga) return fallisce(riga.error());
  // The digest is trimmed. An empty or absent digest means the document has no file, and
  // document.no_file is returned.
  const std::string sha = campo_testo_copia(*riga, "file_sha256");
  if (sha.empty()) return fallisce(errore_crea("document.no_file"));
  // The content is read before the access row is written, so a digest with no stored blob leaves
  // no "download" row behind.
  auto contenuto = blob_leggi(c, sha);
  if (!contenuto) return fallisce(contenuto.error());
  // Outside any transaction: the row stays whatever happens to the copy afterwards.
  if (auto r = documento_accesso_registra(c, attore, id, "download"); !r) return fallisce(r.error());
  return FileAllegato{campo_testo_copia(*riga, "file_name"), std::move(*contenuto)};
}

Esito<RigaJson> documento_carica_file_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                             const FileAllegato& file) {
  // Roles are checked before the transaction opens, so a refused user starts none.
  if (auto r = permesso_verifica(c, attore.id, RUOLI_DOCUMENTO); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    // Loading the row first makes an unknown id fail before any file check or write.
    if (auto riga = entita_carica(c, "document", id); !riga) return riga;
    if (auto r = documento_file_imposta(c, attore, id, file.nome, file.contenuto); !r) return fallisce(r.error());
    // Unlike the reading operations, the "edit" row is written inside the same transaction as the
    // file change.
    if (auto r = documento_accesso_registra(c, attore, id, "edit"); !r) return fallisce(r.error());
    // The row is read again inside the transaction, so it shows the new file name and digest.
    return entita_carica(c, "document", id);
  });
}

EsitoVuoto documento_esporta_file_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                         const std::filesystem::path& destinazione) {
  // Reading through documento_file_leggi means every export also writes a "download" row, and that
  // row stays even if writing the destination fails afterwards.
  auto file = documento_file_leggi(c, attore, id);
  if (!file) return fallisce(file.error());
  return file_scrivi_atomico(destinazione, file->contenuto);
}

Esito<std::vector<AccessoDocumento>> documento_accessi_leggi(Connessione& c, std::int64_t id, std::int64_t limite) {
  // ORDER BY id DESC puts the newest entries first. SQLite treats a negative LIMIT as no limit, so
  // -1 returns every row, while 5 returns the latest five.
  auto st = c.prepara(
      "SELECT user_uid, access_type, access_date FROM document_access WHERE document_id = ?1 "
      "ORDER BY id DESC LIMIT ?2");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({id, limite}); !r) return fallisce(r.error());
  std::vector<AccessoDocumento> out;
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    out.push_back({st->testo(0), st->testo(1), st->testo(2)});
  }
  return out;
}

std::string testo_pdf_proteggi(std::string_view testo) {
  std::string out;
  // This is only a starting size. Escapes can make the output longer, and multi-byte characters
  // can make it shorter.
  out.reserve(testo.size());
  const auto* byte = reinterpret_cast<const std::uint8_t*>(testo.data());
  const auto n = static_cast<std::int32_t>(testo.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 ch = 0;
    // U8_NEXT advances i by one UTF-8 sequence. An ill-formed sequence gives a negative ch, which
    // falls through to the final "?" branch.
    U8_NEXT(byte, i, n, ch);
    // Parentheses and the backslash delimit and escape a PDF literal string, so they must be
    // escaped themselves.
    if (ch == '(' || ch == ')' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch >= 0x20 && ch <= 0x7E) {
      out += static_cast<char>(ch);
    } else if (ch == 0x2013) {
      out += "\\226";
    } else if (ch == 0x2014) {
      out += "\\227";
    } else if (ch == 0x2019) {
      out += "\\222";
    } else if (ch == 0x2194) {
      // The arrow has no WinAnsi glyph and is spelled out in ASCII.
      out += "<->";
    } else if (ch >= 0xA0 && ch <= 0xFF) {
      out += '\\';
      out += static_cast<char>('0' + ((ch >> 6) & 7));
      out += static_cast<char>('0' + ((ch >> 3) & 7));
      out += static_cast<char>('0' + (ch & 7));
    } else {
      // Control characters, DEL, any other code point and ill-formed input each become one "?".
      out += '?';
    }
  }
  return out;
}

}  // namespace qrv::db
