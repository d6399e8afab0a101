// Blob store: one copy per digest, MIME by extension, attachability, digest checks, missing contents.
#include <gtest/gtest.h>

#include "qrv-db/blob.h"

using namespace qrv;
using namespace qrv::db;

namespace {

// The columns the store touches, as the project schema declares them.
Connessione archivio() {
  auto c = Connessione::apri_memoria();
  EXPECT_TRUE(c->esegui(R"(
    CREATE TABLE blob (sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, mime TEXT NOT NULL DEFAULT 'application/octet-stream',
                       content BLOB NOT NULL, created_at TEXT NOT NULL);
    CREATE TABLE document (id INTEGER PRIMARY KEY, file_sha256 TEXT);
    CREATE TABLE srs_attachment (id INTEGER PRIMARY KEY, file_sha256 TEXT NOT NULL);
    CREATE TABLE setting (id INTEGER PRIMARY KEY, config_type TEXT, key TEXT, value TEXT);)"));
  return std::move(*c);
}

}  // namespace

// Saving the same bytes under a second name returns the same digest and adds no row. The stored
// MIME stays the one derived from the first name (PDF), not the text type the second name would
// give.
TEST(Blob, OneCopyPerDigestFirstMimeWins) {
  auto c = archivio();
  auto a = blob_salva(c, "a.pdf", "same bytes");
  auto b = blob_salva(c, "b.txt", "same bytes");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM blob"), 1);
  EXPECT_EQ(**c.testo_opzionale("SELECT mime FROM blob"), "application/pdf");
  EXPECT_EQ(*blob_leggi(c, *a), "same bytes");

  // Empty content is a real blob: it gets a row of size 0 and reads back as empty text, not as
  // missing content.
  auto vuoto = blob_salva(c, "empty.txt", "");
  ASSERT_TRUE(vuoto);
  EXPECT_EQ(*vuoto, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*c.intero("SELECT size FROM blob WHERE sha256 = ?1", {*vuoto}), 0);
  EXPECT_EQ(*blob_leggi(c, *vuoto), "");

  // For a digest with no row, reading fails with file.content_missing carrying that digest, while
  // blob_esiste succeeds and answers false.
  auto manca = blob_leggi(c, std::string(64, '0'));
  ASSERT_FALSE(manca);
  EXPECT_EQ(manca.error(), errore_crea("file.content_missing").con("sha256", std::string(64, '0')));
  EXPECT_FALSE(*blob_esiste(c, std::string(64, '0')));
}

TEST(Blob, MimeAndAttachability) {
  struct {
    const char* nome;
    const char* mime;
  } mime[] = {{"Report.PDF", "application/pdf"},     {"drawing.dwg", "application/octet-stream"},
              {"archive.tar.gz", "application/octet-stream"}, {"noext", "application/octet-stream"},
              {"dot.", "application/octet-stream"},  {".pdf", "application/pdf"},
              {"x.JPEG", "image/jpeg"}};
  // Only the text after the last dot counts, matched without regard to case. So "archive.tar.gz"
  // falls back to the generic type, "dot." has no extension, and ".pdf" is still a PDF.
  for (const auto& m : mime) EXPECT_EQ(mime_da_estensione(m.nome), m.mime) << m.nome;

  // The size limit, 209715200 bytes (200 × 1048576), is inclusive. One byte more fails with
  // file.too_large carrying the limit.
  EXPECT_TRUE(allegato_verifica("plan.DWG", 1000));
  EXPECT_TRUE(allegato_verifica("big.pdf", 209715200));
  auto grande = allegato_verifica("big.pdf", 209715201);
  ASSERT_FALSE(grande);
  EXPECT_EQ(grande.error(), errore_crea("file.too_large").con("max", 209715200));
  auto exe = allegato_verifica("setup.exe", 1);
  ASSERT_FALSE(exe);
  EXPECT_EQ(exe.error(), errore_crea("file.extension_not_allowed").con("name", "setup.exe"));
  // The extension is checked before the size, so a forbidden extension is what gets reported even
  // when the size is also over the limit.
  EXPECT_EQ(allegato_verifica("setup.exe", 1ull << 40).error().key, "file.extension_not_allowed");
}

TEST(Blob, HashCheckAndMissingList) {
  auto c = archivio();
  std::string atteso = sha256_hex("content");
  std::string maiuscolo = atteso;
  for (char& ch : maiuscolo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(blob_hash_verifica(c, sha256_hex("other"), "f.pdf", "content").error().key, "file.hash_mismatch");
  // blob_hash_verifica compares digests as exact text. The uppercase form of the correct digest is
  // a mismatch, and the error echoes the digest as it was given; neither failed check stores
  // anything.
  EXPECT_EQ(blob_hash_verifica(c, maiuscolo, "f.pdf", "content").error(),
            errore_crea("file.hash_mismatch").con("sha256", maiuscolo));
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM blob"), 0);

  // Three kinds of reference: the same digest from a document and from an attachment, a document
  // with NULL, and an empty logo setting. The missing list names the digest once and skips the
  // other two; once a check passes, the content is stored and nothing is missing.
  ASSERT_TRUE(c.esegui_con("INSERT INTO document(file_sha256) VALUES (?1), (NULL)", {atteso}));
  ASSERT_TRUE(c.esegui_con("INSERT INTO srs_attachment(file_sha256) VALUES (?1)", {atteso}));
  ASSERT_TRUE(c.esegui("INSERT INTO setting(config_type, key, value) VALUES ('report', 'logo_sha256', '')"));
  EXPECT_EQ(*blob_mancanti_elenca(c), std::vector<std::string>{atteso});
  ASSERT_TRUE(blob_hash_verifica(c, atteso, "f.pdf", "content"));
  EXPECT_TRUE(blob_mancanti_elenca(c)->empty());
}
