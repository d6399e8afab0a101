// Tests of the ZIP layer: archives written by other tools read back byte for byte in every method, hostile
// archives each give their error, our own archives pass `unzip -t`, and the Deflate64 inflater's failures.
// The fixtures under data/zip are made by data/zip/genera.py.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/cripto.h"
#include "qrv-base/deflate64.h"
#include "qrv-base/file.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/zip.h"

using namespace qrv;
namespace fs = std::filesystem;
using prova::CartellaTemporanea;

namespace {

const fs::path DATI = fs::path(QRV_TEST_DATA) / "zip";

// Reads a fixture whole; when it can't be read, it records a test failure and returns an empty
// string, so the test goes on and fails on content rather than crashing.
std::string fixture(const std::string& nome) {
  auto r = file_leggi(DATI / nome);
  EXPECT_TRUE(r.has_value()) << nome;
  return r.value_or("");
}

// The same generator as lungo() in genera.py.
std::string lungo() {
  // A linear congruential generator seeded at 12345; each step keeps x below 2^31, and bits 16 and
  // up, taken mod 4, pick one of the letters a to d.
  std::uint64_t x = 12345;
  std::string blocco;
  for (int i = 0; i < 36000; ++i) {
    x = (x * 1103515245 + 12345) % (std::uint64_t{1} << 31);
    blocco += static_cast<char>('a' + (x >> 16) % 4);
  }
  // The total is 36000 * 3 + 70000 = 178000 bytes. The second block repeats the first 36000 bytes
  // back, which is beyond 32 KiB but within 64 KiB; the run of zeros sits between the second and
  // third copies.
  return blocco + blocco + std::string(70000, '\0') + blocco;
}

int unzip_t(const fs::path& archivio) {
  // -tqq tests every entry and prints nothing; all output is thrown away, so only the exit status
  // counts.
  std::string comando = "unzip -tqq '" + archivio.string() + "' >/dev/null 2>&1";
  int rc = std::system(comando.c_str());
  // Gives the exit status of unzip, where 0 means every entry tested good, or -1 when the process
  // did not exit normally.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// 200 MiB (200 * 1048576): a per-read cap well above every fixture's content, so that in the tests
// which pass it, only the archive's own limits can stop a read.
constexpr std::uint64_t MASSIMO = 209'715'200;

}  // namespace

TEST(ZipLettura, ArchivesOfOtherToolsReadBackByteForByte) {
  const std::string testo = fixture("testo.txt"), dati = fixture("dati.bin"), grande = lungo();
  struct Voce {
    const char* nome;
    MetodoZip metodo;
    std::string atteso;
  };
  struct Caso {
    const char* archivio;
    std::vector<Voce> voci;  // every entry, in directory order
  };
  // The entries of the zip command-line fixtures, reused below for the Zip64 variant, which must
  // read back the same as the plain one.
  const std::vector<Voce> info_zip = {{"testo.txt", MetodoZip::deflate, testo},
                                      {"dati.bin", MetodoZip::memorizzato, dati},
                                      {"cartella/", MetodoZip::memorizzato, ""},
                                      {"cartella/annidato.txt", MetodoZip::deflate, testo.substr(0, 100)}};
  const Caso casi[] = {
      {"zip-cli.zip", info_zip},
      {"zip-cli-zip64.zip", info_zip},
      {"zip-cli-flusso.zip", {{"-", MetodoZip::deflate, testo}}},
      {"zip-cli-commento.zip", {{"testo.txt", MetodoZip::deflate, testo}}},
      {"python-metodi.zip",
       {{"stored.txt", MetodoZip::memorizzato, testo},
        {"deflate.bin", MetodoZip::deflate, grande},
        {"bzip2.bin", MetodoZip::bzip2, grande},
        {"lzma.bin", MetodoZip::lzma, grande},
        {"vuoto.txt", MetodoZip::deflate, ""},
        {"lettere-\xC3\xA0\xC3\xA8.txt", MetodoZip::deflate, testo}}},
      {"7z-deflate64.zip",
       {{"dati.bin", MetodoZip::deflate64, dati},
        {"lungo.bin", MetodoZip::deflate64, grande},
        {"testo.txt", MetodoZip::deflate64, testo}}},
      {"zstd.zip",
       {{"zstd.txt", MetodoZip::zstd, testo},
        {"zstd-lungo.bin", MetodoZip::zstd, grande},
        {"zstd-due-frame.bin", MetodoZip::zstd, dati}}},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.archivio);
    auto a = ArchivioZip::apri(DATI / c.archivio);
    ASSERT_TRUE(a.has_value()) << a.error().dettaglio;
    ASSERT_EQ(a->voci().size(), c.voci.size());
    for (std::size_t i = 0; i < c.voci.size(); ++i) {
      const Voce& v = c.voci[i];
      SCOPED_TRACE(v.nome);
      EXPECT_EQ(a->voci()[i].nome, v.nome);
      // The directory keeps the method as a raw 16-bit number, so the enum is cast to compare.
      EXPECT_EQ(a->voci()[i].metodo, static_cast<std::uint16_t>(v.metodo));
      // leggi by name gives an error only for a failed read; a name that isn't in the archive
      // gives an empty optional, as the next test shows.
      auto contenuto = a->leggi(v.nome, MASSIMO);
      ASSERT_TRUE(contenuto.has_value()) << contenuto.error().dettaglio;
      ASSERT_TRUE(contenuto->has_value());
      EXPECT_TRUE(**contenuto == v.atteso) << "content differs";
    }
  }
}

TEST(ZipLettura, NamesMatchExactlyAndMissingEntriesAreNone) {
  auto a = ArchivioZip::da_memoria(fixture("zip-cli.zip"));
  ASSERT_TRUE(a.has_value());
  EXPECT_NE(a->trova("cartella/annidato.txt"), nullptr);
  // Each name differs from a present one only by folder, case, being the bare folder, the
  // separator, or a trailing space: lookup matches bytes exactly, with no normalising.
  for (const char* assente : {"annidato.txt", "TESTO.TXT", "cartella", "cartella\\annidato.txt", "testo.txt "}) {
    EXPECT_EQ(a->trova(assente), nullptr) << assente;
    auto r = a->leggi(assente, MASSIMO);
    // A missing entry is not an error: the outer result holds a value whose inner optional is
    // empty.
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value()) << assente;
  }
}

TEST(ZipLettura, HostileArchivesEachGiveTheirError) {
  enum class Fase { apertura, lettura };
  struct Caso {
    const char* archivio;
    Fase fase;
    TipoErroreZip tipo;
    const char* dettaglio;  // part of the description
    const char* chiave;     // as the Norvik import reports it
  };
  using enum TipoErroreZip;
  // Faults in names, counts or the end record are caught by apri itself; faults in a local header,
  // encryption, method or data show only when the single entry is read.
  const Caso casi[] = {
      {"duplicato.zip", Fase::apertura, archivio_invalido, "occurs more than once", "norvik.zip_invalid"},
      {"punti.zip", Fase::apertura, archivio_invalido, "\"..\" component", "norvik.zip_invalid"},
      {"punti-backslash.zip", Fase::apertura, archivio_invalido, "\"..\" component", "norvik.zip_invalid"},
      {"assoluto.zip", Fase::apertura, archivio_invalido, "absolute path", "norvik.zip_invalid"},
      {"assoluto-unita.zip", Fase::apertura, archivio_invalido, "drive letter", "norvik.zip_invalid"},
      {"controllo.zip", Fase::apertura, archivio_invalido, "\"a\\x01b.txt\": the name holds a control character",
       "norvik.zip_invalid"},
      {"a-capo.zip", Fase::apertura, archivio_invalido, "control character", "norvik.zip_invalid"},
      {"nome-vuoto.zip", Fase::apertura, archivio_invalido, "the name is empty", "norvik.zip_invalid"},
      {"voci-oltre-limite.zip", Fase::apertura, limite_superato, "holds 1000000 entries", "norvik.zip_invalid"},
      {"troncato.zip", Fase::apertura, archivio_invalido, "no end of central directory", "norvik.zip_invalid"},
      {"non-zip.zip", Fase::apertura, archivio_invalido, "not a ZIP archive", "norvik.zip_invalid"},
      {"nome-locale-diverso.zip", Fase::lettura, archivio_invalido, "local header names \"altro.exe\"",
       "norvik.zip_invalid"},
      {"cifrato.zip", Fase::lettura, non_supportato, "encrypted", "norvik.zip_invalid"},
      {"metodo-ignoto.zip", Fase::lettura, non_supportato, "compression method 99", "norvik.zip_invalid"},
      {"crc-errato.zip", Fase::lettura, dati_corrotti, "CRC-32 mismatch", "io.error"},
      {"flusso-troncato.zip", Fase::lettura, dati_corrotti, "ends before the stream does", "io.error"},
      {"dati-corrotti.zip", Fase::lettura, dati_corrotti, "corrupt compressed data", "io.error"},
      {"bomba-bugiarda.zip", Fase::lettura, dati_corrotti, "more than the 1000 bytes the directory says",
       "io.error"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.archivio);
    auto a = ArchivioZip::apri(DATI / "ostili" / c.archivio);
    std::optional<ErroreZip> e;
    if (c.fase == Fase::apertura) {
      ASSERT_FALSE(a.has_value());
      e = a.error();
    } else {
      ASSERT_TRUE(a.has_value()) << a.error().dettaglio;
      // Each read-phase fixture holds exactly one entry, so entry 0 is the faulty one.
      ASSERT_EQ(a->voci().size(), 1u);
      auto r = a->leggi(a->voci()[0], MASSIMO);
      ASSERT_FALSE(r.has_value());
      e = r.error();
    }
    EXPECT_EQ(e->tipo, c.tipo) << e->dettaglio;
    EXPECT_NE(e->dettaglio.find(c.dettaglio), std::string::npos) << e->dettaglio;
    // The Norvik mapping turns corrupt data into io.error and every other kind in this table into
    // norvik.zip_invalid, and carries the description along unchanged as "detail".
    ErroreApp app = errore_da_zip_norvik(*e);
    EXPECT_EQ(app.key, c.chiave);
    EXPECT_EQ(app.params.at("detail"), e->dettaglio);
  }
  // An empty file is no archive either.
  auto vuoto = ArchivioZip::da_memoria("");
  ASSERT_FALSE(vuoto.has_value());
  EXPECT_EQ(vuoto.error().tipo, archivio_invalido);
}

TEST(ZipLettura, BombStopsAtTheCapsAndSizesAreCounted) {
  using enum TipoErroreZip;
  // 10 << 20 is 10485760 bytes of content, which the reads below compare against.
  const std::string bomba = fixture("ostili/bomba.zip");  // 10 MiB of zeros in 10 KB
  {
    // The caller's cap: "file.too_large" with max, as the library and Norvik readers report it.
    auto a = ArchivioZip::da_memoria(bomba);
    ASSERT_TRUE(a.has_value());
    // A cap of 1 MiB, a tenth of the content: the read stops with troppo_grande and reports the
    // cap it hit.
    auto r = a->leggi(a->voci()[0], 1 << 20);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().tipo, troppo_grande);
    EXPECT_EQ(r.error().massimo, 1u << 20);
    // troppo_grande maps to file.too_large whatever key the caller passes; the key given is used
    // for other kinds, as the next block shows.
    ErroreApp app = errore_da_zip(r.error(), "library.zip_invalid");
    EXPECT_EQ(app.key, "file.too_large");
    EXPECT_EQ(app.params.at("max"), 1 << 20);
    // A cap of exactly the content's size reads it.
    auto esatto = a->leggi(a->voci()[0], 10 << 20);
    ASSERT_TRUE(esatto.has_value()) << esatto.error().dettaglio;
    EXPECT_EQ(esatto->size(), 10u << 20);
  }
  {
    // The archive's own per-entry cap, whatever the caller allows.
    auto a = ArchivioZip::da_memoria(bomba, LimitiZip{.byte_voce_massimi = 1 << 20});
    ASSERT_TRUE(a.has_value());
    auto r = a->leggi(a->voci()[0], MASSIMO);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().tipo, limite_superato);
    EXPECT_EQ(errore_da_zip(r.error(), "library.zip_invalid").key, "library.zip_invalid");
  }
  {
    // The total over the archive's life: reading the same entry again and again runs out.
    auto a = ArchivioZip::da_memoria(fixture("zip-cli.zip"), LimitiZip{.byte_totali_massimi = 6000});
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(a->leggi("testo.txt", MASSIMO).has_value());
    EXPECT_TRUE(a->leggi("testo.txt", MASSIMO).has_value());
    auto r = a->leggi("testo.txt", MASSIMO);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().tipo, limite_superato);
    EXPECT_NE(r.error().dettaglio.find("in total"), std::string::npos);
  }
  {
    // zip-cli.zip holds four entries (the four in info_zip), one more than the limit, so apri
    // refuses it before any read.
    auto a = ArchivioZip::da_memoria(fixture("zip-cli.zip"), LimitiZip{.voci_massime = 3});
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().tipo, limite_superato);
  }
}

TEST(ZipLettura, OpeningFailuresAreIoErrors) {
  CartellaTemporanea t;
  auto mancante = ArchivioZip::apri(t.percorso() / "manca.zip");
  ASSERT_FALSE(mancante.has_value());
  EXPECT_EQ(mancante.error().tipo, TipoErroreZip::io);
  ErroreApp app = errore_da_zip_norvik(mancante.error());
  EXPECT_EQ(app.key, "io.error");
  // The description carries the OS message with its errno, in the same form the fault tests use.
  EXPECT_EQ(app.params.at("detail"), "No such file or directory (os error 2)");

  // A folder opens as a path but can't be read as an archive; it too maps to io.error.
  auto cartella = ArchivioZip::apri(t.percorso());
  ASSERT_FALSE(cartella.has_value());
  EXPECT_EQ(errore_da_zip_norvik(cartella.error()).key, "io.error");
}

TEST(ZipScrittura, OurArchivesPassUnzipAndReadBack) {
  CartellaTemporanea t;
  const fs::path percorso = t.percorso() / "libreria.zip";
  const std::string grande = lungo();
  const std::string binario = [] {
    std::string s;
    // Each byte is i * 7919 mod 256, so the pattern repeats every 256 bytes.
    for (int i = 0; i < 70000; ++i) s += static_cast<char>((i * 7919) & 0xFF);
    return s;
  }();
  struct Voce {
    std::string nome;
    std::string dati;
  };
  const std::vector<Voce> voci = {{"manifest.json", "{\n  \"format\": \"quorvel-device-library\"\n}"},
                                  {"devices.json", "{\n  \"devices\": []\n}"},
                                  {"files/" + std::string(64, 'a'), grande},
                                  {"files/" + std::string(64, 'b'), binario},
                                  {"files/vuoto", ""},
                                  {"files/caf\xC3\xA8.txt", "Caff\xC3\xA8\n"}};
  OpzioniVoceZip opzioni;
  using namespace std::chrono;
  // The same modification time for every entry, checked below in its MS-DOS form.
  opzioni.modificato = sys_days{year{2026} / 3 / 1} + hours{9} + minutes{15} + seconds{3};
  {
    auto s = ScrittoreZip::crea(percorso);
    ASSERT_TRUE(s.has_value());
    for (const Voce& v : voci) ASSERT_TRUE(s->aggiungi(v.nome, v.dati, opzioni).has_value()) << v.nome;
    ASSERT_TRUE(s->chiudi().has_value());
  }
  EXPECT_EQ(unzip_t(percorso), 0);

  auto a = ArchivioZip::apri(percorso);
  ASSERT_TRUE(a.has_value()) << a.error().dettaglio;
  ASSERT_EQ(a->voci().size(), voci.size());
  for (std::size_t i = 0; i < voci.size(); ++i) {
    const VoceZip& v = a->voci()[i];
    EXPECT_EQ(v.nome, voci[i].nome);
    EXPECT_EQ(v.metodo, static_cast<std::uint16_t>(MetodoZip::deflate));
    // The upper 16 bits of the external attributes hold the Unix mode: 0100644 is a regular file,
    // read-write for the owner and read-only for the rest.
    EXPECT_EQ(v.attributi_esterni >> 16, 0100644u);
    // 2026-03-01 09:15:02 in MS-DOS fields (seconds halved).
    EXPECT_EQ(v.data_dos, ((2026 - 1980) << 9) | (3 << 5) | 1);
    EXPECT_EQ(v.ora_dos, (9 << 11) | (15 << 5) | 1);
    auto r = a->leggi(v, MASSIMO);
    ASSERT_TRUE(r.has_value()) << r.error().dettaglio;
    EXPECT_TRUE(*r == voci[i].dati) << v.nome;
  }
  // grande alone is 178000 bytes, so the archive must come under 44500 bytes in all, which stored
  // entries could not do.
  EXPECT_LT(fs::file_size(percorso), grande.size() / 4) << "entries should be deflated";
}

TEST(ZipScrittura, ManyEntriesGetZip64RecordsThatUnzipAccepts) {
  CartellaTemporanea t;
  const fs::path percorso = t.percorso() / "molte.zip";
  // 70000 entries is more than the 16-bit entry count of the classic end record can hold (65535),
  // so the writer needs Zip64 records, and unzip must accept them.
  constexpr int N = 70000;
  {
    auto s = ScrittoreZip::crea(percorso);
    ASSERT_TRUE(s.has_value());
    OpzioniVoceZip memorizzata{.metodo = MetodoZip::memorizzato};
    for (int i = 0; i < N; ++i) {
      // Entry i holds the decimal text of i * 3, so the last one can be checked without keeping a
      // table.
      ASSERT_TRUE(s->aggiungi("f/" + std::to_string(i), std::to_string(i * 3), memorizzata).has_value());
    }
    ASSERT_TRUE(s->chiudi().has_value());
  }
  EXPECT_EQ(unzip_t(percorso), 0);
  auto a = ArchivioZip::apri(percorso);
  ASSERT_TRUE(a.has_value()) << a.error().dettaglio;
  ASSERT_EQ(a->voci().size(), static_cast<std::size_t>(N));
  auto ultima = a->leggi("f/" + std::to_string(N - 1), MASSIMO);
  ASSERT_TRUE(ultima.has_value() && ultima->has_value());
  EXPECT_EQ(**ultima, std::to_string((N - 1) * 3));
}

TEST(ZipScrittura, RefusesUnsafeOrRepeatedNamesAndKeepsGoing) {
  ScrittoreZip s = ScrittoreZip::in_memoria();
  ASSERT_TRUE(s.aggiungi("buono.txt", "ok").has_value());
  // Parent step, absolute path, control character, empty name, a repeat of an entry already added,
  // bytes that aren't UTF-8, and a drive letter: each is refused as archivio_invalido.
  for (std::string nome : {std::string("../x"), std::string("/x"), std::string("a\x01"), std::string(""),
                           std::string("buono.txt"), std::string("\xFF\xFE.txt"), std::string("C:\\x")}) {
    auto r = s.aggiungi(nome, "no");
    ASSERT_FALSE(r.has_value()) << nome;
    EXPECT_EQ(r.error().tipo, TipoErroreZip::archivio_invalido);
    EXPECT_EQ(errore_da_zip(r.error(), "library.zip_invalid").key, "library.zip_invalid");
  }
  // A refused name leaves the writer usable: later entries are still added, and the archive closes
  // with only the two good ones.
  ASSERT_TRUE(s.aggiungi("secondo.txt", "ok 2").has_value());
  ASSERT_TRUE(s.chiudi().has_value());
  auto a = ArchivioZip::da_memoria(s.contenuto());
  ASSERT_TRUE(a.has_value());
  ASSERT_EQ(a->voci().size(), 2u);
  // A cap of 100 bytes is enough for the four bytes of "ok 2".
  EXPECT_EQ(**a->leggi("secondo.txt", 100), "ok 2");
}

TEST(ZipScrittura, OutputFailuresAreIoErrorsAndStick) {
  CartellaTemporanea t;
  // The parent folder does not exist, so creation fails at once with an I/O error.
  auto mancante = ScrittoreZip::crea(t.percorso() / "manca" / "x.zip");
  ASSERT_FALSE(mancante.has_value());
  EXPECT_EQ(errore_da_zip(mancante.error(), "library.zip_invalid").key, "io.error");

  // Each step of the output fails once, as a full disk would.
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  std::string incomprimibile;
  // Bytes from the top eight bits of a multiplicative hash of i; stored below with no compression,
  // so all 100000 bytes pass through the output.
  for (int i = 0; i < 100000; ++i) incomprimibile += static_cast<char>((i * 2654435761u) >> 24);
  const fs::path p = t.percorso() / "a.zip";
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 50);
    // A failed try may leave a partial file, and each try must start without one.
    std::filesystem::remove(p);  // each try makes the archive anew
    // The nth step through the file seam fails with ENOSPC, which the error maps to "os error 28";
    // n grows until a whole run goes through without hitting a fault.
    guasti.fallisci_al(n, ENOSPC);
    auto s = ScrittoreZip::crea(p);
    // A fault during creation ends that try; nothing after it can be called.
    if (!s) {
      EXPECT_EQ(errore_da_zip(s.error(), "library.zip_invalid"),
                errore_crea("io.error").con("detail", "No space left on device (os error 28)"));
      continue;
    }
    auto a = s->aggiungi("a.bin", incomprimibile, {.metodo = MetodoZip::memorizzato});
    auto b = s->aggiungi("b.txt", "x");
    auto c = s->chiudi();
    // No step was failed, so every step of writing has had its turn to fail and the loop ends with
    // a whole archive.
    if (!guasti.colpito()) {
      ASSERT_TRUE(a && b && c);
      break;
    }
    // The first failure is reported, and every later call fails as well.
    EXPECT_FALSE(c) << guasti.passo_fallito();
    // Picks the first call that failed, which must carry the ENOSPC error rather than a later,
    // derived one.
    auto primo = !a ? a.error() : !b ? b.error() : c.error();
    EXPECT_EQ(errore_da_zip(primo, "library.zip_invalid"),
              errore_crea("io.error").con("detail", "No space left on device (os error 28)"));
    // Once a fails, the next aggiungi fails as well instead of writing over a broken output.
    if (!a) {
      EXPECT_FALSE(b);
    }
  }
  // p now holds the archive of the run with no fault, so it must read back with both entries.
  auto archivio = ArchivioZip::apri(p);
  ASSERT_TRUE(archivio.has_value());
  EXPECT_EQ(archivio->voci().size(), 2u);
}

TEST(Deflate64, MalformedStreamsEndWithTheirState) {
  // Runs the inflater over a string: the reader callback hands out up to n bytes and returns 0 at
  // the end, and the writer callback returns false once the output reaches fermati_dopo, which
  // asks the inflater to stop.
  auto decodifica = [](std::string ingresso, std::size_t fermati_dopo = SIZE_MAX) {
    std::size_t pos = 0;
    std::string uscita;
    RisultatoInflate64 r = deflate64_decomprimi(
        [&](unsigned char* buf, std::size_t n) -> std::ptrdiff_t {
          // pos never passes ingresso.size(), so the subtraction can't wrap.
          std::size_t k = std::min(n, ingresso.size() - pos);
          std::memcpy(buf, ingresso.data() + pos, k);
          pos += k;
          return static_cast<std::ptrdiff_t>(k);
        },
        [&](const unsigned char* d, std::size_t n) {
          uscita.append(reinterpret_cast<const char*>(d), n);
          return uscita.size() < fermati_dopo;
        });
    return std::pair{r, uscita};
  };
  // A final stored block holding "hello".
  const std::string memorizzato("\x01\x05\x00\xFA\xFFhello", 10);
  auto [ok, testo] = decodifica(memorizzato);
  EXPECT_EQ(ok.stato, StatoInflate64::completato);
  EXPECT_EQ(testo, "hello");

  // Cut after 7 bytes, the stream ends inside the block's data: the inflater wants more input
  // rather than calling the data invalid.
  EXPECT_EQ(decodifica(memorizzato.substr(0, 7)).first.stato, StatoInflate64::input_finito);
  // The same block with one header byte changed is refused as invalid data rather than read.
  EXPECT_EQ(decodifica(std::string("\x01\x05\x00\xFA\xFE", 5) + "hello").first.stato, StatoInflate64::dati_invalidi);
  EXPECT_EQ(decodifica("\x07").first.stato, StatoInflate64::dati_invalidi);  // block type 3
  // With no input at all, the inflater reports input that ran out, not corrupt data.
  EXPECT_EQ(decodifica("").first.stato, StatoInflate64::input_finito);
  // A fixed-code block whose first symbol copies from before the start.
  auto lontano = decodifica(std::string("\x03\x02\x00\x00", 4));
  EXPECT_EQ(lontano.first.stato, StatoInflate64::dati_invalidi);
  EXPECT_EQ(lontano.first.messaggio, "distance too far back");

  // The 7-Zip stream: whole, cut short, and stopped by its reader.
  auto a = ArchivioZip::da_memoria(fixture("7z-deflate64.zip"));
  ASSERT_TRUE(a.has_value());
  const VoceZip* v = a->trova("lungo.bin");
  ASSERT_NE(v, nullptr);
  const std::string archivio = fixture("7z-deflate64.zip");
  // The entry's data starts after the 30-byte fixed local header, the name, and the extra field,
  // whose little-endian length sits at offsets 28 and 29; with an offset of 0, a 9-byte name like
  // lungo.bin and no extra field, the data would start at 39.
  const std::size_t inizio = v->offset_locale + 30 + v->nome.size() +
                             static_cast<unsigned char>(archivio[v->offset_locale + 28]) +
                             (static_cast<unsigned char>(archivio[v->offset_locale + 29]) << 8);
  // The directory's compressed size bounds the raw Deflate64 stream, so the inflater is fed
  // exactly that stream and nothing after it.
  const std::string flusso = archivio.substr(inizio, v->dimensione_compressa);
  auto intero = decodifica(flusso);
  EXPECT_EQ(intero.first.stato, StatoInflate64::completato);
  EXPECT_TRUE(intero.second == lungo());
  // Half the stream ends mid-block: the inflater reports input that ran out.
  EXPECT_EQ(decodifica(flusso.substr(0, flusso.size() / 2)).first.stato, StatoInflate64::input_finito);
  // Stopping asked for once the output reaches 1000 bytes.
  auto fermato = decodifica(flusso, 1000);
  EXPECT_EQ(fermato.first.stato, StatoInflate64::fermato);
  // After the writer asks it to stop, the inflater stops well short of the 178000 bytes of the
  // whole content.
  EXPECT_LT(fermato.second.size(), 100000u);
}
