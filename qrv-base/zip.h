// ZIP archives: our own central-directory reader (methods Stored, Deflate, Deflate64, bzip2, LZMA and
// Zstandard) and writer (Stored and Deflate), safe against hostile archives.
//
// Reading trusts nothing an archive says about itself. Entry names are data, never paths: a name is matched
// byte for byte, and an archive whose names are empty, absolute, hold a ".." component or a control
// character, or repeat one another, is refused as a whole when its directory is read. The number of entries,
// each entry's decompressed size and the total decompressed over the life of the archive are capped; sizes
// are counted while decompressing (never taken from the headers) and every entry's CRC-32 and size are
// checked against the directory once it is read. ZIP64 records are read and, when an archive needs them,
// written. Encrypted entries and archives split over several disks are refused.
//
// An `ArchivioZip` or `ScrittoreZip` is used by one thread at a time; an archive counts its decompressed bytes,
// so reading is not const. Failures are `ErroreZip` values; `errore_da_zip` turns them into an `ErroreApp`.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "qrv-base/errore.h"

namespace qrv {

enum class TipoErroreZip {
  io,                 // the file underneath could not be opened, read or written
  archivio_invalido,  // not a ZIP archive, a damaged directory, a hostile or repeated entry name
  non_supportato,     // a compression method, encryption or split archive this reader does not handle
  dati_corrotti,      // an entry's compressed data is corrupt or truncated, or its CRC-32 or size is wrong
  troppo_grande,      // an entry decompresses to more than the caller's cap (`massimo`)
  limite_superato,    // one of the archive's own caps (`LimitiZip`) was exceeded
};

struct ErroreZip {
  TipoErroreZip tipo;
  std::string dettaglio;      // the description of the fault, naming the entry where there is one
  std::error_code codice{};   // for `io`: the operating-system error, when there is one
  std::uint64_t massimo = 0;  // for `troppo_grande`: the caller's cap
};

template <typename T>
using EsitoZip = std::expected<T, ErroreZip>;

// The one rule by which ZIP failures become an `ErroreApp`: a failure of the file underneath is "io.error"
// (`detail` worded as `errore_da_io` words it); corrupt entry data is "io.error" with the reader's detail, as
// it surfaces while reading an entry's bytes; an entry over the caller's cap is "file.too_large" with `max`;
// anything else (not a ZIP, damaged, unsupported, over the archive's caps) is `chiave_archivio_invalido`
// with `detail`.
ErroreApp errore_da_zip(const ErroreZip& e, std::string chiave_archivio_invalido);
// The same rule for the Norvik import: "io.error" or "norvik.zip_invalid".
ErroreApp errore_da_zip_norvik(const ErroreZip& e);

// Caps a reader applies whatever the caller asks for. The per-entry cap of a read is the smaller of this
// and the caller's `massimo`.
struct LimitiZip {
  std::size_t voci_massime = 100'000;
  std::uint64_t byte_voce_massimi = std::uint64_t{1} << 30;   // 1 GiB decompressed per entry
  std::uint64_t byte_totali_massimi = std::uint64_t{8} << 30; // 8 GiB decompressed over the archive's life
  std::uint64_t directory_massima = std::uint64_t{64} << 20;  // 64 MiB of central directory
};

enum class MetodoZip : std::uint16_t {
  memorizzato = 0,
  deflate = 8,
  deflate64 = 9,
  bzip2 = 12,
  lzma = 14,
  zstd = 93,
};

// One entry as the central directory describes it. The sizes and the CRC-32 are what the directory claims;
// a read checks the content against them.
struct VoceZip {
  std::string nome;  // the stored bytes, unchanged
  std::uint16_t metodo = 0;
  std::uint16_t flag = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t dimensione_compressa = 0;
  std::uint64_t dimensione = 0;
  std::uint64_t offset_locale = 0;
  std::uint16_t ora_dos = 0;
  std::uint16_t data_dos = 0;
  std::uint16_t creato_da = 0;
  std::uint32_t attributi_esterni = 0;

  bool cartella() const { return !nome.empty() && nome.back() == '/'; }
};

// Why a name cannot be an entry name (empty, absolute, a ".." component, a control character), or none.
std::optional<std::string> zip_nome_difetto(std::string_view nome);

class SorgenteZip;

class ArchivioZip {
 public:
  // Opens the file read-only and reads its central directory.
  static EsitoZip<ArchivioZip> apri(const std::filesystem::path& percorso, LimitiZip limiti = {});
  // Reads an archive held in memory (tests, fuzzing, small archives).
  static EsitoZip<ArchivioZip> da_memoria(std::string dati, LimitiZip limiti = {});

  ArchivioZip(ArchivioZip&&) noexcept;
  ArchivioZip& operator=(ArchivioZip&&) noexcept;
  ~ArchivioZip();

  // Entries in central-directory order.
  const std::vector<VoceZip>& voci() const { return voci_; }
  // The entry with exactly this name, or null. The pointer lives as long as the archive.
  const VoceZip* trova(std::string_view nome) const;

  // The entry's decompressed content, checked against its CRC-32 and size. At most `massimo` + 1 bytes are
  // ever decompressed; more than `massimo` bytes is `troppo_grande` with `massimo`.
  EsitoZip<std::string> leggi(const VoceZip& voce, std::uint64_t massimo);
  // The same by exact name; none when no entry has that name.
  EsitoZip<std::optional<std::string>> leggi(std::string_view nome, std::uint64_t massimo);

 private:
  ArchivioZip(std::unique_ptr<SorgenteZip> sorgente, LimitiZip limiti);
  EsitoZip<void> directory_leggi();

  std::unique_ptr<SorgenteZip> sorgente_;
  LimitiZip limiti_;
  std::vector<VoceZip> voci_;
  std::unordered_map<std::string, std::size_t> indice_;
  std::uint64_t inizio_directory_ = 0;
  std::uint64_t byte_letti_ = 0;
};

// `dati` as a raw Deflate stream (no zlib or gzip wrapper) at `livello` 0..9: the writer's encoder, also
// used where a large text travels compressed. Below 4 GiB; none when the encoder fails.
std::optional<std::string> deflate_grezzo_comprimi(std::string_view dati, int livello);

struct OpzioniVoceZip {
  MetodoZip metodo = MetodoZip::deflate;  // memorizzato or deflate
  int livello = 6;                        // Deflate level 0..9
  std::uint32_t modo = 0644;              // Unix permission bits of a regular file
  // Written in the MS-DOS date and time fields as UTC (two-second resolution, clamped to 1980..2107).
  std::chrono::sys_seconds modificato{std::chrono::sys_days{std::chrono::year{1980} / 1 / 1}};
};

class DestinazioneZip;

// Writes an archive entry by entry, then its central directory. Entry names follow the reader's rules (and
// must be valid UTF-8); a name written twice is refused. Each entry's content is given whole and must be
// below 4 GiB; offsets and counts beyond the classic limits get ZIP64 records.
class ScrittoreZip {
 public:
  // Creates the file at `percorso` through the file seam and writes it through an 8 KiB buffer. Nothing may
  // be at the path: a link there is never followed, so a file it leads to is never truncated.
  static EsitoZip<ScrittoreZip> crea(const std::filesystem::path& percorso);
  // Writes into memory; `contenuto()` holds the archive once `chiudi` succeeded.
  static ScrittoreZip in_memoria();

  ScrittoreZip(ScrittoreZip&&) noexcept;
  ScrittoreZip& operator=(ScrittoreZip&&) noexcept;
  ~ScrittoreZip();

  EsitoZip<void> aggiungi(std::string_view nome, std::string_view dati, const OpzioniVoceZip& opzioni = {});
  // Writes the central directory, flushes and closes the output. After a failure of the output every
  // further call fails.
  EsitoZip<void> chiudi();
  const std::string& contenuto() const;

 private:
  struct VoceScritta;
  explicit ScrittoreZip(std::unique_ptr<DestinazioneZip> destinazione);
  EsitoZip<void> emetti(const std::string& byte);

  std::unique_ptr<DestinazioneZip> destinazione_;
  std::vector<VoceScritta> voci_;
  std::unordered_map<std::string, std::size_t> nomi_;
  std::uint64_t posizione_ = 0;
  std::optional<ErroreZip> guasto_;
  bool chiuso_ = false;
};

}  // namespace qrv
