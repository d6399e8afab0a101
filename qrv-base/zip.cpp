// ZIP reader and writer: central-directory parsing (with ZIP64), hostile-name and size checks, one
// decompressor per method over zlib, libbz2, liblzma, libzstd and our Deflate64 inflater, and the writer of
// Stored and Deflate entries.
#include "qrv-base/zip.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/deflate64.h"
#include "qrv-base/testo.h"

namespace qrv {

namespace {

// ZIP record signatures, compared against l32 of a record's first four bytes by the reader and
// written with s32 by the writer.
constexpr std::uint32_t FIRMA_LOCALE = 0x04034b50;
constexpr std::uint32_t FIRMA_CENTRALE = 0x02014b50;
constexpr std::uint32_t FIRMA_FINE = 0x06054b50;
constexpr std::uint32_t FIRMA_FINE64 = 0x06064b50;
constexpr std::uint32_t FIRMA_LOCALIZZATORE64 = 0x07064b50;
// Fixed sizes of the end record, a central directory header and a local header, before their
// variable name, extra and comment parts. The reader requires this many bytes before parsing any
// of their fields.
constexpr std::size_t FINE_MIN = 22;
constexpr std::size_t CENTRALE_MIN = 46;
constexpr std::size_t LOCALE_MIN = 30;
// Chunk size for reads from the archive and for each decoder's input and output buffers. tira also
// hands out at most this many bytes per call.
constexpr std::size_t BLOCCO = 64 * 1024;
// Memory a single LZMA entry's decoder may take (its dictionary, chiefly).
constexpr std::uint64_t LZMA_MEMORIA_MASSIMA = std::uint64_t{320} << 20;
// Zstandard windows above 2^27 bytes (128 MiB) are refused, bounding the decoder's memory.
constexpr int ZSTD_FINESTRA_LOG_MASSIMA = 27;

// Little-endian readers. For example, bytes {0x34, 0x12} give 0x1234. The caller must have 2, 4 or
// 8 readable bytes at p.
std::uint16_t l16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t l32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The low half comes from the first four bytes and the high half from the next four.
std::uint64_t l64(const unsigned char* p) { return l32(p) | (static_cast<std::uint64_t>(l32(p + 4)) << 32); }

// Appends little-endian, keeping only the low 16 bits of v. For example, s32(o, 0x01020304)
// appends 04 03 02 01 through two s16 calls.
void s16(std::string& o, std::uint32_t v) {
  o += static_cast<char>(v & 0xFF);
  o += static_cast<char>((v >> 8) & 0xFF);
}
void s32(std::string& o, std::uint32_t v) {
  s16(o, v & 0xFFFF);
  s16(o, v >> 16);
}
void s64(std::string& o, std::uint64_t v) {
  s32(o, static_cast<std::uint32_t>(v));
  s32(o, static_cast<std::uint32_t>(v >> 32));
}

// Always eight hex digits after "0x": 255 gives "0x000000ff", so CRC values in messages have one
// width.
std::string esadecimale32(std::uint32_t v) {
  static const char cifre[] = "0123456789abcdef";
  std::string s = "0x";
  for (int i = 28; i >= 0; i -= 4) s += cifre[(v >> i) & 0xF];
  return s;
}

// An entry name for an error text: quoted, control bytes escaped, long names shortened.
std::string citato(std::string_view nome) {
  // At most MOSTRATI bytes of the name are shown. Quote and backslash get a backslash, C0 controls
  // and DEL become \xHH, and bytes from 0x80 up pass unchanged. For example, a"b followed by a
  // newline gives "a\"b\x0A".
  static const char cifre[] = "0123456789ABCDEF";
  constexpr std::size_t MOSTRATI = 200;
  std::string r = "\"";
  for (std::size_t i = 0; i < nome.size() && i < MOSTRATI; ++i) {
    auto c = static_cast<unsigned char>(nome[i]);
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      r += "\\x";
      r += cifre[c >> 4];
      r += cifre[c & 0xF];
    } else {
      r += static_cast<char>(c);
    }
  }
  // "..." is added only when bytes were dropped, so a name of exactly 200 bytes is shown whole.
  if (nome.size() > MOSTRATI) r += "...";
  r += '"';
  return r;
}

std::unexpected<ErroreZip> errore(TipoErroreZip tipo, std::string dettaglio) {
  return std::unexpected(ErroreZip{tipo, std::move(dettaglio)});
}

// Keeps the errno as an error_code beside the text, so errore_da_zip can map it through
// errore_da_io rather than by text.
std::unexpected<ErroreZip> errore_os(int numero, const std::string& cosa) {
  std::error_code ec(numero, std::system_category());
  return std::unexpected(ErroreZip{TipoErroreZip::io, cosa + ": " + ec.message(), ec});
}

// Decompression over pull/push callbacks, shared by every method.
enum class Fine { completato, invalido, troncato, errore_ingresso, fermato };
// messaggio is filled only for Fine::invalido. Every other outcome is described by the caller from
// the Fine value alone.
struct EsitoDecompressione {
  Fine fine;
  std::string messaggio;
};
using Tira = std::function<std::ptrdiff_t(unsigned char*, std::size_t)>;
using Spingi = std::function<bool(const unsigned char*, std::size_t)>;

// Stored entries: each chunk tira gives is pushed unchanged. tira returning 0 is the normal end,
// since tira stops at the compressed size.
EsitoDecompressione copia(const Tira& tira, const Spingi& spingi) {
  std::vector<unsigned char> buf(BLOCCO);
  for (;;) {
    std::ptrdiff_t n = tira(buf.data(), buf.size());
    if (n < 0) return {Fine::errore_ingresso, {}};
    if (n == 0) return {Fine::completato, {}};
    if (!spingi(buf.data(), static_cast<std::size_t>(n))) return {Fine::fermato, {}};
  }
}

// -MAX_WBITS selects raw Deflate without the zlib header and trailer, the form ZIP stores.
EsitoDecompressione inflate_zlib(const Tira& tira, const Spingi& spingi) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {Fine::invalido, "the Deflate decoder could not start"};
  std::vector<unsigned char> in(BLOCCO), out(BLOCCO);
  bool esaurito = false;
  EsitoDecompressione esito{Fine::completato, {}};
  for (;;) {
    // Input is pulled only when the previous chunk is consumed. After tira returns 0, esaurito
    // stops further pulls, but inflate still runs so that output held inside the decoder can
    // drain.
    if (z.avail_in == 0 && !esaurito) {
      std::ptrdiff_t n = tira(in.data(), in.size());
      if (n < 0) {
        esito = {Fine::errore_ingresso, {}};
        break;
      }
      if (n == 0) esaurito = true;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Z_BUF_ERROR means no progress with the current buffers, not corrupt data. The loop goes on,
    // and the truncation test below ends it once nothing more can come.
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t prodotti = out.size() - z.avail_out;
    // Output is pushed before rc is examined, so the last bytes of a stream that ends in this call
    // reach spingi.
    if (prodotti > 0 && !spingi(out.data(), prodotti)) {
      esito = {Fine::fermato, {}};
      break;
    }
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      esito = {Fine::invalido, z.msg != nullptr ? z.msg : "corrupt Deflate data"};
      break;
    }
    // Truncation means: input exhausted, none left buffered, no output this round, and no
    // Z_STREAM_END seen.
    if (esaurito && z.avail_in == 0 && prodotti == 0) {
      esito = {Fine::troncato, {}};
      break;
    }
  }
  // Every exit from the loop is a break, so the decoder is freed on every outcome.
  inflateEnd(&z);
  return esito;
}

// Maps the Deflate64 decoder's states onto Fine one to one. The return after the switch covers a
// value outside the listed enumerators.
EsitoDecompressione inflate64(const Tira& tira, const Spingi& spingi) {
  RisultatoInflate64 r = deflate64_decomprimi(tira, spingi);
  switch (r.stato) {
    case StatoInflate64::completato: return {Fine::completato, {}};
    case StatoInflate64::dati_invalidi: return {Fine::invalido, r.messaggio};
    case StatoInflate64::input_finito: return {Fine::troncato, {}};
    case StatoInflate64::errore_ingresso: return {Fine::errore_ingresso, {}};
    case StatoInflate64::fermato: return {Fine::fermato, {}};
  }
  return {Fine::invalido, "unknown Deflate64 decoder state"};
}

// Arguments 0, 0 are no verbosity and the normal, not small-memory, decoder. The loop has the same
// shape as inflate_zlib.
EsitoDecompressione bunzip2(const Tira& tira, const Spingi& spingi) {
  bz_stream s{};
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return {Fine::invalido, "the bzip2 decoder could not start"};
  std::vector<char> in(BLOCCO), out(BLOCCO);
  bool esaurito = false;
  EsitoDecompressione esito{Fine::completato, {}};
  for (;;) {
    if (s.avail_in == 0 && !esaurito) {
      std::ptrdiff_t n = tira(reinterpret_cast<unsigned char*>(in.data()), in.size());
      if (n < 0) {
        esito = {Fine::errore_ingresso, {}};
        break;
      }
      if (n == 0) esaurito = true;
      s.next_in = in.data();
      s.avail_in = static_cast<unsigned>(n);
    }
    s.next_out = out.data();
    s.avail_out = static_cast<unsigned>(out.size());
    int rc = BZ2_bzDecompress(&s);
    std::size_t prodotti = out.size() - s.avail_out;
    if (prodotti > 0 && !spingi(reinterpret_cast<unsigned char*>(out.data()), prodotti)) {
      esito = {Fine::fermato, {}};
      break;
    }
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) {
      // BZ_DATA_ERROR_MAGIC is libbz2's report that the data does not start as a bzip2 stream, so
      // that case gets its own text.
      esito = {Fine::invalido, rc == BZ_DATA_ERROR_MAGIC ? "not a bzip2 stream" : "corrupt bzip2 data"};
      break;
    }
    if (esaurito && s.avail_in == 0 && prodotti == 0) {
      esito = {Fine::troncato, {}};
      break;
    }
  }
  BZ2_bzDecompressEnd(&s);
  return esito;
}

// ZIP's LZMA entries start with a 4-byte header (encoder version, size of the properties) and the 5 bytes of
// LZMA properties; the raw stream follows. liblzma's .lzma ("alone") decoder takes the same properties
// followed by the uncompressed size, so we hand it that 13-byte header: the size from the directory when
// the entry has no end marker (flag bit 1), "unknown" when it has one.
EsitoDecompressione unlzma(const Tira& tira, const Spingi& spingi, const VoceZip& voce) {
  // The loop gathers at least the 9 bytes of ZIP header plus properties. A pull may bring more,
  // and those extra bytes are passed to the decoder through primo.
  std::vector<unsigned char> in(BLOCCO), out(BLOCCO);
  std::size_t preso = 0;
  while (preso < 9) {
    std::ptrdiff_t n = tira(in.data() + preso, in.size() - preso);
    if (n < 0) return {Fine::errore_ingresso, {}};
    if (n == 0) return {Fine::troncato, {}};
    preso += static_cast<std::size_t>(n);
  }
  // Bytes 2 and 3 of the ZIP LZMA header give the properties size. Only 5 is accepted, because the
  // synthetic header copies exactly 5 bytes.
  if (l16(in.data() + 2) != 5) return {Fine::invalido, "unsupported LZMA properties header"};
  std::array<unsigned char, 13> intestazione{};
  std::memcpy(intestazione.data(), in.data() + 4, 5);
  // With flag bit 1 the size field is all 0xFF, the .lzma marker for unknown size, so the decoder
  // relies on the end marker. Otherwise, for example, a size of 1000 is written as e8 03 followed
  // by six zero bytes.
  std::uint64_t dimensione = (voce.flag & 0x0002) != 0 ? std::numeric_limits<std::uint64_t>::max() : voce.dimensione;
  for (int i = 0; i < 8; ++i) intestazione[5 + i] = static_cast<unsigned char>(dimensione >> (8 * i));

  lzma_stream s = LZMA_STREAM_INIT;
  // Dictionaries needing more than LZMA_MEMORIA_MASSIMA make lzma_code return LZMA_MEMLIMIT_ERROR,
  // reported below as invalido.
  if (lzma_alone_decoder(&s, LZMA_MEMORIA_MASSIMA) != LZMA_OK) return {Fine::invalido, "the LZMA decoder could not start"};
  EsitoDecompressione esito{Fine::completato, {}};
  // The synthetic header first, then the rest of the first block, then further blocks.
  std::vector<unsigned char> primo(intestazione.begin(), intestazione.end());
  primo.insert(primo.end(), in.begin() + 9, in.begin() + static_cast<std::ptrdiff_t>(preso));
  s.next_in = primo.data();
  s.avail_in = primo.size();
  bool esaurito = false;
  for (;;) {
    if (s.avail_in == 0 && !esaurito) {
      std::ptrdiff_t n = tira(in.data(), in.size());
      if (n < 0) {
        esito = {Fine::errore_ingresso, {}};
        break;
      }
      if (n == 0) esaurito = true;
      s.next_in = in.data();
      s.avail_in = static_cast<std::size_t>(n);
    }
    s.next_out = out.data();
    s.avail_out = out.size();
    // LZMA_FINISH, once tira has returned 0, tells liblzma that no more input follows, so it can
    // report the end or truncation.
    lzma_ret rc = lzma_code(&s, esaurito ? LZMA_FINISH : LZMA_RUN);
    std::size_t prodotti = out.size() - s.avail_out;
    if (prodotti > 0 && !spingi(out.data(), prodotti)) {
      esito = {Fine::fermato, {}};
      break;
    }
    if (rc == LZMA_STREAM_END) break;
    if (rc == LZMA_MEMLIMIT_ERROR) {
      esito = {Fine::invalido, "the LZMA dictionary needs more memory than allowed"};
      break;
    }
    // Checked after the stream end and the memory limit. LZMA_BUF_ERROR, liblzma's report of no
    // possible progress, counts as truncated input like the inflate-style test.
    if (rc == LZMA_BUF_ERROR || (esaurito && s.avail_in == 0 && prodotti == 0)) {
      esito = {Fine::troncato, {}};
      break;
    }
    if (rc != LZMA_OK) {
      esito = {Fine::invalido, "corrupt LZMA data"};
      break;
    }
  }
  lzma_end(&s);
  return esito;
}

// windowLogMax makes frames that declare a larger window fail inside ZSTD_decompressStream. That
// error is reported as invalido with zstd's own error name.
EsitoDecompressione unzstd(const Tira& tira, const Spingi& spingi) {
  ZSTD_DCtx* d = ZSTD_createDCtx();
  if (d == nullptr) return {Fine::invalido, "the Zstandard decoder could not start"};
  ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, ZSTD_FINESTRA_LOG_MASSIMA);
  std::vector<unsigned char> in(BLOCCO), out(BLOCCO);
  ZSTD_inBuffer ib{in.data(), 0, 0};
  // frame_finito: the last call returned 0, so a frame ended and was fully flushed. in_sospeso:
  // the last call filled the output buffer, so the decoder may still hold output even with all
  // input consumed.
  bool esaurito = false, frame_finito = false, in_sospeso = false;
  EsitoDecompressione esito{Fine::completato, {}};
  for (;;) {
    if (ib.pos == ib.size && !esaurito) {
      std::ptrdiff_t n = tira(in.data(), in.size());
      if (n < 0) {
        esito = {Fine::errore_ingresso, {}};
        break;
      }
      if (n == 0) esaurito = true;
      ib = {in.data(), static_cast<std::size_t>(n), 0};
    }
    // Example: input gone, tira returned 0, last call returned 0 gives completato. If the last
    // call returned nonzero without filling the output, the result is troncato.
    if (ib.pos == ib.size && esaurito && !in_sospeso) {
      // A sequence of whole frames is complete; anything else stopped mid-frame.
      if (!frame_finito) esito = {Fine::troncato, {}};
      break;
    }
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    std::size_t r = ZSTD_decompressStream(d, &ob, &ib);
    if (ZSTD_isError(r)) {
      esito = {Fine::invalido, ZSTD_getErrorName(r)};
      break;
    }
    if (ob.pos > 0 && !spingi(out.data(), ob.pos)) {
      esito = {Fine::fermato, {}};
      break;
    }
    // Both flags describe only the latest call, so a later frame's start clears frame_finito
    // again.
    frame_finito = r == 0;
    in_sospeso = r != 0 && ob.pos == ob.size;
  }
  ZSTD_freeDCtx(d);
  return esito;
}

// True for exactly the six methods the switch in leggi decompresses. Any other 16-bit value, cast
// to MetodoZip, matches no case and gives false.
bool metodo_letto(std::uint16_t m) {
  switch (static_cast<MetodoZip>(m)) {
    case MetodoZip::memorizzato:
    case MetodoZip::deflate:
    case MetodoZip::deflate64:
    case MetodoZip::bzip2:
    case MetodoZip::lzma:
    case MetodoZip::zstd: return true;
  }
  return false;
}

// MS-DOS date and time of a UTC moment, clamped to the range the fields can hold.
std::pair<std::uint16_t, std::uint16_t> ora_data_dos(std::chrono::sys_seconds t) {
  using namespace std::chrono;
  // DOS fields store years from 1980 in 7 bits and seconds in 2-second steps, so the clamp stops
  // at the last moment they can hold. Earlier moments become the first one.
  const sys_seconds minimo = sys_days{year{1980} / 1 / 1};
  const sys_seconds massimo = sys_days{year{2107} / 12 / 31} + hours{23} + minutes{59} + seconds{58};
  t = std::clamp(t, minimo, massimo);
  sys_days giorno = floor<days>(t);
  year_month_day ymd{giorno};
  // Time example: 14:30:17 gives (14 << 11) | (30 << 5) | (17 / 2) = 28672 + 960 + 8 = 29640. The
  // odd second is dropped.
  hh_mm_ss hms{t - giorno};
  auto ora = static_cast<std::uint16_t>((hms.hours().count() << 11) | (hms.minutes().count() << 5) |
                                        (hms.seconds().count() / 2));
  auto data = static_cast<std::uint16_t>(((static_cast<int>(ymd.year()) - 1980) << 9) |
                                         (static_cast<unsigned>(ymd.month()) << 5) |
                                         static_cast<unsigned>(ymd.day()));
  return {ora, data};
}

}  // namespace

// --- sources and destinations ------------------------------------------------------------------------------

class SorgenteZip {
 public:
  // Random-access source for the reader. leggi_a either fills all n bytes or returns an error, so
  // callers never see a short read.
  virtual ~SorgenteZip() = default;
  virtual std::uint64_t dimensione() const = 0;
  // Reads exactly `n` bytes at `offset`, which the caller keeps within `dimensione()`.
  virtual EsitoZip<void> leggi_a(std::uint64_t offset, void* buf, std::size_t n) = 0;
};

namespace {

class SorgenteFile final : public SorgenteZip {
 public:
  // Owns fd and closes it on destruction. dimensione is the size fstat gave at open, so later
  // growth of the file is not seen.
  SorgenteFile(int fd, std::uint64_t dimensione) : fd_(fd), dimensione_(dimensione) {}
  ~SorgenteFile() override { ::close(fd_); }
  std::uint64_t dimensione() const override { return dimensione_; }
  EsitoZip<void> leggi_a(std::uint64_t offset, void* buf, std::size_t n) override {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
      // pread leaves the file offset alone and may return fewer bytes than asked. The loop
      // advances by what came and retries on EINTR.
      ssize_t k = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (k < 0) {
        if (errno == EINTR) continue;
        return errore_os(errno, "reading the archive");
      }
      // A zero return before n bytes means the file ended before the size recorded at open.
      if (k == 0) return errore(TipoErroreZip::io, "the archive file became shorter while it was read");
      p += k;
      offset += static_cast<std::uint64_t>(k);
      n -= static_cast<std::size_t>(k);
    }
    return {};
  }

 private:
  int fd_;
  std::uint64_t dimensione_;
};

class SorgenteMemoria final : public SorgenteZip {
 public:
  // Holds the whole archive in one string. The bounds test is written as n > size - offset so
  // offset + n cannot overflow.
  explicit SorgenteMemoria(std::string dati) : dati_(std::move(dati)) {}
  std::uint64_t dimensione() const override { return dati_.size(); }
  EsitoZip<void> leggi_a(std::uint64_t offset, void* buf, std::size_t n) override {
    // A read of zero bytes succeeds whatever the offset.
    if (n == 0) return {};
    if (offset > dati_.size() || n > dati_.size() - offset) {
      return errore(TipoErroreZip::io, "read past the end of the archive");
    }
    std::memcpy(buf, dati_.data() + offset, n);
    return {};
  }

 private:
  std::string dati_;
};

}  // namespace

// Byte sink for the writer. memoria returns the collected bytes only for the in-memory sink and
// nullptr for the others.
class DestinazioneZip {
 public:
  virtual ~DestinazioneZip() = default;
  virtual EsitoZip<void> scrivi(std::string_view byte) = 0;
  virtual EsitoZip<void> chiudi() = 0;
  virtual const std::string* memoria() const { return nullptr; }
};

namespace {

class DestinazioneFile final : public DestinazioneZip {
 public:
  // Small writes are gathered into an 8192-byte buffer before reaching FileScrittura::scrivi.
  explicit DestinazioneFile(std::unique_ptr<FileScrittura> file) : file_(std::move(file)) { buffer_.reserve(CAPACITA); }
  EsitoZip<void> scrivi(std::string_view byte) override {
    // Example: with 8000 bytes buffered, a 500-byte write first flushes the 8000, then buffers the
    // 500. Byte order is kept, because the flush precedes any direct write.
    if (buffer_.size() + byte.size() > CAPACITA) {
      if (auto r = svuota(); !r) return r;
    }
    // A write of CAPACITA bytes or more skips the buffer. Any buffered bytes were already flushed
    // by the test above, since their sum exceeded CAPACITA.
    if (byte.size() >= CAPACITA) return scrivi_diretto(byte);
    buffer_.append(byte);
    return {};
  }
  EsitoZip<void> chiudi() override {
    if (auto r = svuota(); !r) return r;
    // Buffered bytes go out first, then the file is closed. Either failure keeps its errno through
    // errore_os.
    if (auto r = file_->chiudi(); !r) return errore_os(r.error().value(), "closing the archive");
    return {};
  }

 private:
  static constexpr std::size_t CAPACITA = 8192;

  // The swap leaves buffer_ empty, with its capacity reserved again, before the bytes are written
  // from tmp.
  EsitoZip<void> svuota() {
    std::string tmp;
    tmp.swap(buffer_);
    buffer_.reserve(CAPACITA);
    return scrivi_diretto(tmp);
  }
  EsitoZip<void> scrivi_diretto(std::string_view byte) {
    if (auto r = file_->scrivi(byte); !r) return errore_os(r.error().value(), "writing the archive");
    return {};
  }

  std::unique_ptr<FileScrittura> file_;
  std::string buffer_;
};

// Keeps every byte in dati_, so chiudi has nothing to do, and memoria exposes the result.
class DestinazioneMemoria final : public DestinazioneZip {
 public:
  EsitoZip<void> scrivi(std::string_view byte) override {
    dati_.append(byte);
    return {};
  }
  EsitoZip<void> chiudi() override { return {}; }
  const std::string* memoria() const override { return &dati_; }

 private:
  std::string dati_;
};

}  // namespace

// --- errors and names -------------------------------------------------------------------------------------

ErroreApp errore_da_zip(const ErroreZip& e, std::string chiave_archivio_invalido) {
  // io errors with a code go through errore_da_io and those without through their text.
  // dati_corrotti also uses its text. troppo_grande reports the caller's limit, and the three
  // remaining kinds break out to the caller's key with the detail.
  switch (e.tipo) {
    case TipoErroreZip::io:
      return e.codice ? errore_da_io(e.codice) : errore_da_io_testo(e.dettaglio);
    case TipoErroreZip::dati_corrotti:
      return errore_da_io_testo(e.dettaglio);
    case TipoErroreZip::troppo_grande:
      return errore_crea("file.too_large").con("max", e.massimo);
    case TipoErroreZip::archivio_invalido:
    case TipoErroreZip::non_supportato:
    case TipoErroreZip::limite_superato:
      break;
  }
  return errore_crea(std::move(chiave_archivio_invalido)).con("detail", e.dettaglio);
}

// Same mapping, with norvik.zip_invalid as the key for invalid, unsupported and over-limit
// archives.
ErroreApp errore_da_zip_norvik(const ErroreZip& e) { return errore_da_zip(e, "norvik.zip_invalid"); }

// Returns the reason a name is refused, or nullopt. The reader and the writer both apply it, so
// neither accepts a name the other would refuse.
std::optional<std::string> zip_nome_difetto(std::string_view nome) {
  if (nome.empty()) return "the name is empty";
  for (std::size_t i = 0; i < nome.size(); ++i) {
    auto c = static_cast<unsigned char>(nome[i]);
    // C1 control characters U+0080 to U+009F are encoded in UTF-8 as 0xC2 followed by 0x80 to
    // 0x9F.
    bool c1 = c == 0xC2 && i + 1 < nome.size() && static_cast<unsigned char>(nome[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(nome[i + 1]) <= 0x9F;  // U+0080..U+009F in UTF-8
    if (c < 0x20 || c == 0x7F || c1) return "the name holds a control character";
  }
  if (nome.front() == '/' || nome.front() == '\\') return "the name is an absolute path";
  if (nome.size() >= 2 && nome[1] == ':' &&
      ((nome[0] >= 'A' && nome[0] <= 'Z') || (nome[0] >= 'a' && nome[0] <= 'z'))) {
    return "the name starts with a drive letter";
  }
  // Splits on both / and \. "a/../b" yields "a", "..", "b" and is refused, while "a..b" passes.
  // The <= runs one more round for the part after a trailing separator, and the loop ends when
  // inizio reaches size + 1.
  std::size_t inizio = 0;
  while (inizio <= nome.size()) {
    std::size_t fine = nome.find_first_of("/\\", inizio);
    if (fine == std::string_view::npos) fine = nome.size();
    if (nome.substr(inizio, fine - inizio) == "..") return "the name has a \"..\" component";
    inizio = fine + 1;
  }
  return std::nullopt;
}

// --- reader -----------------------------------------------------------------------------------------------

ArchivioZip::ArchivioZip(std::unique_ptr<SorgenteZip> sorgente, LimitiZip limiti)
    : sorgente_(std::move(sorgente)), limiti_(limiti) {}
// Defined here, where SorgenteZip is a complete type, as the std::unique_ptr member requires for
// its destructor.
ArchivioZip::ArchivioZip(ArchivioZip&&) noexcept = default;
ArchivioZip& ArchivioZip::operator=(ArchivioZip&&) noexcept = default;
ArchivioZip::~ArchivioZip() = default;

// The descriptor passes to SorgenteFile once the file is known to be regular. Each earlier failure
// closes it explicitly.
EsitoZip<ArchivioZip> ArchivioZip::apri(const std::filesystem::path& percorso, LimitiZip limiti) {
  // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused right after.
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errore_os(errno, "opening the archive");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first, because close may overwrite it.
    int e = errno;
    ::close(fd);
    return errore_os(e, "opening the archive");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A directory keeps a system error code (EISDIR), so errore_da_zip maps it through
    // errore_da_io. Other non-regular files get a text only.
    if (S_ISDIR(st.st_mode)) return errore_os(EISDIR, "opening the archive");
    return errore(TipoErroreZip::io, "the archive path does not name a regular file");
  }
  ArchivioZip a(std::make_unique<SorgenteFile>(fd, static_cast<std::uint64_t>(st.st_size)), limiti);
  // An archive is returned only with its directory parsed, so voci_ and indice_ are filled for
  // every ArchivioZip from apri or da_memoria.
  if (auto r = a.directory_leggi(); !r) return std::unexpected(std::move(r.error()));
  return a;
}

EsitoZip<ArchivioZip> ArchivioZip::da_memoria(std::string dati, LimitiZip limiti) {
  ArchivioZip a(std::make_unique<SorgenteMemoria>(std::move(dati)), limiti);
  if (auto r = a.directory_leggi(); !r) return std::unexpected(std::move(r.error()));
  return a;
}

// Exact byte match on the name through indice_. An absent name gives nullptr.
const VoceZip* ArchivioZip::trova(std::string_view nome) const {
  auto it = indice_.find(std::string(nome));
  return it == indice_.end() ? nullptr : &voci_[it->second];
}

// Locates the end record, optionally the ZIP64 end record, checks counts, placement and limits,
// then parses each central header into voci_ and indice_. Any failure returns before the archive
// is handed out.
EsitoZip<void> ArchivioZip::directory_leggi() {
  using enum TipoErroreZip;
  const std::uint64_t dimensione = sorgente_->dimensione();
  if (dimensione < FINE_MIN) return errore(archivio_invalido, "not a ZIP archive: the file is too short");

  // The end record is the last thing in the file, followed only by its comment of up to 65535 bytes.
  const std::size_t coda_n = static_cast<std::size_t>(std::min<std::uint64_t>(dimensione, FINE_MIN + 0xFFFF));
  std::vector<unsigned char> coda(coda_n);
  if (auto r = sorgente_->leggi_a(dimensione - coda_n, coda.data(), coda_n); !r) return r;
  std::optional<std::size_t> trovato;
  // Scans backward from the last possible start, so the candidate nearest the end wins. A
  // candidate counts only if its declared comment fits in the bytes after it. For example, with
  // coda_n 100, a record at 78 with no comment fits (78 + 22 + 0 = 100).
  for (std::size_t i = coda_n - FINE_MIN + 1; i-- > 0;) {
    if (l32(&coda[i]) == FIRMA_FINE && i + FINE_MIN + l16(&coda[i + 20]) <= coda_n) {
      trovato = i;
      break;
    }
  }
  if (!trovato) return errore(archivio_invalido, "not a ZIP archive: no end of central directory record");
  const unsigned char* fine = &coda[*trovato];
  const std::uint64_t pos_fine = dimensione - coda_n + *trovato;

  // End record fields, by offset: disk number 4, directory's disk 6, entries on this disk 8, total
  // entries 10, directory size 12, directory offset 16.
  std::uint64_t disco = l16(fine + 4), disco_directory = l16(fine + 6);
  std::uint64_t voci_disco = l16(fine + 8), n = l16(fine + 10);
  std::uint64_t dimensione_directory = l32(fine + 12), inizio_directory = l32(fine + 16);
  // Where the directory must end: the end record, or the ZIP64 end record when one exists.
  std::uint64_t fine_directory = pos_fine;

  // ZIP64: a locator right before the end record points to the ZIP64 end record, whose fields replace these.
  if (pos_fine >= 20) {
    unsigned char loc[20];
    if (auto r = sorgente_->leggi_a(pos_fine - 20, loc, sizeof loc); !r) return r;
    if (l32(loc) == FIRMA_LOCALIZZATORE64) {
      std::uint64_t pos64 = l64(loc + 8);
      // Locator fields: the disk holding the ZIP64 end record at 4, its offset at 8, total disks
      // at 16. A disk other than 0, or more than one disk, is refused.
      if (l32(loc + 4) != 0 || l32(loc + 16) > 1) {
        return errore(non_supportato, "archives split over several disks are not supported");
      }
      // The 56-byte fixed ZIP64 record must fit before the locator. For example, with the end
      // record at 1000 the locator is at 980, so pos64 may be at most 924.
      if (pos64 > pos_fine - 20 || pos_fine - 20 - pos64 < 56) {
        return errore(archivio_invalido, "damaged archive: the ZIP64 end record lies outside the file");
      }
      unsigned char r64[56];
      if (auto r = sorgente_->leggi_a(pos64, r64, sizeof r64); !r) return r;
      if (l32(r64) != FIRMA_FINE64) return errore(archivio_invalido, "damaged archive: no ZIP64 end record");
      disco = l32(r64 + 16);
      disco_directory = l32(r64 + 20);
      voci_disco = l64(r64 + 24);
      n = l64(r64 + 32);
      dimensione_directory = l64(r64 + 40);
      inizio_directory = l64(r64 + 48);
      fine_directory = pos64;
    }
  }

  // Only single-disk archives are read: both disk numbers must be 0, and this disk's entry count
  // must equal the total.
  if (disco != 0 || disco_directory != 0 || voci_disco != n) {
    return errore(non_supportato, "archives split over several disks are not supported");
  }
  if (n > limiti_.voci_massime) {
    return errore(limite_superato, "the archive holds " + std::to_string(n) + " entries, more than the limit of " +
                                       std::to_string(limiti_.voci_massime));
  }
  // The directory must end exactly at the record that follows it. For example, a start of 500 with
  // size 200 requires fine_directory 700, so archives with bytes added in front are refused.
  if (inizio_directory > fine_directory || fine_directory - inizio_directory != dimensione_directory) {
    return errore(archivio_invalido, "damaged archive: the central directory is not where the end record says");
  }
  if (dimensione_directory > limiti_.directory_massima) {
    return errore(limite_superato, "the central directory takes " + std::to_string(dimensione_directory) +
                                       " bytes, more than the limit of " +
                                       std::to_string(limiti_.directory_massima));
  }
  // Each central header needs at least 46 bytes. n was already bounded by voci_massime above.
  if (dimensione_directory < n * CENTRALE_MIN) {
    return errore(archivio_invalido, "damaged archive: the central directory is too short for its entries");
  }

  // The whole directory is read at once, its size bounded by directory_massima above.
  std::vector<unsigned char> dir(static_cast<std::size_t>(dimensione_directory));
  if (auto r = sorgente_->leggi_a(inizio_directory, dir.data(), dir.size()); !r) return r;
  inizio_directory_ = inizio_directory;
  voci_.reserve(static_cast<std::size_t>(n));

  std::size_t p = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::string posizione = "central directory entry " + std::to_string(k + 1);
    // p never exceeds dir.size(), because each step adds only lengths checked to fit, so the
    // subtraction cannot wrap.
    if (dir.size() - p < CENTRALE_MIN || l32(&dir[p]) != FIRMA_CENTRALE) {
      return errore(archivio_invalido, "damaged archive: " + posizione + " is missing");
    }
    const unsigned char* h = &dir[p];
    std::size_t nome_n = l16(h + 28), extra_n = l16(h + 30), commento_n = l16(h + 32);
    // Example: a header with a 10-byte name, no extra and a 5-byte comment needs 61 bytes from p.
    if (dir.size() - p - CENTRALE_MIN < nome_n + extra_n + commento_n) {
      return errore(archivio_invalido, "damaged archive: " + posizione + " runs past the directory");
    }
    VoceZip v;
    v.creato_da = l16(h + 4);
    v.flag = l16(h + 8);
    v.metodo = l16(h + 10);
    v.ora_dos = l16(h + 12);
    v.data_dos = l16(h + 14);
    v.crc32 = l32(h + 16);
    v.dimensione_compressa = l32(h + 20);
    v.dimensione = l32(h + 24);
    // Per-entry fields: disk number at 34, external attributes at 38, local header offset at 42.
    // Any of the saturated values are replaced from the ZIP64 field below.
    std::uint32_t disco_voce = l16(h + 34);
    v.attributi_esterni = l32(h + 38);
    v.offset_locale = l32(h + 42);
    v.nome.assign(reinterpret_cast<const char*>(h + CENTRALE_MIN), nome_n);

    // ZIP64 extra field: only the fields saturated in the fixed header are present, in this order.
    bool serve64 = v.dimensione == 0xFFFFFFFF || v.dimensione_compressa == 0xFFFFFFFF ||
                   v.offset_locale == 0xFFFFFFFF || disco_voce == 0xFFFF;
    const unsigned char* extra = h + CENTRALE_MIN + nome_n;
    bool letto64 = false;
    // Walks the (id, length, data) extra fields and stops at the first id 1. A field whose length
    // overruns the extra ends the walk, which leads to the missing-field error if ZIP64 was
    // needed.
    for (std::size_t e = 0; serve64 && e + 4 <= extra_n;) {
      std::uint16_t id = l16(extra + e), len = l16(extra + e + 2);
      if (e + 4 + len > extra_n) break;
      if (id == 0x0001) {
        const unsigned char* f = extra + e + 4;
        std::size_t resto = len;
        // Each saturated field takes the next 8 bytes, in the fixed order size, compressed size,
        // offset, and then a 4-byte disk number. Too few bytes for any of them fails the entry.
        auto prendi = [&](std::uint64_t& campo) {
          if (resto < 8) return false;
          campo = l64(f);
          f += 8;
          resto -= 8;
          return true;
        };
        bool ok = true;
        if (v.dimensione == 0xFFFFFFFF) ok = ok && prendi(v.dimensione);
        if (v.dimensione_compressa == 0xFFFFFFFF) ok = ok && prendi(v.dimensione_compressa);
        if (v.offset_locale == 0xFFFFFFFF) ok = ok && prendi(v.offset_locale);
        if (disco_voce == 0xFFFF) {
          if (resto < 4) ok = false;
          else disco_voce = l32(f);
        }
        if (!ok) return errore(archivio_invalido, "damaged archive: short ZIP64 field in " + posizione);
        letto64 = true;
        break;
      }
      e += 4 + len;
    }
    if (serve64 && !letto64) {
      return errore(archivio_invalido, "damaged archive: " + posizione + " lacks its ZIP64 field");
    }
    if (disco_voce != 0) return errore(non_supportato, "archives split over several disks are not supported");
    // Checked before indexing, so trova and leggi see only names that pass zip_nome_difetto.
    if (auto difetto = zip_nome_difetto(v.nome)) {
      return errore(archivio_invalido, "unsafe entry name " + citato(v.nome) + ": " + *difetto);
    }
    // Each local header must start at least 30 bytes before the directory.
    if (v.offset_locale > inizio_directory_ || inizio_directory_ - v.offset_locale < LOCALE_MIN) {
      return errore(archivio_invalido, "damaged archive: entry " + citato(v.nome) + " starts outside the archive data");
    }
    // indice_ maps a name to its position in voci_. emplace fails for a repeated name, and that
    // refuses the archive.
    if (!indice_.emplace(v.nome, voci_.size()).second) {
      return errore(archivio_invalido, "the entry name " + citato(v.nome) + " occurs more than once");
    }
    voci_.push_back(std::move(v));
    p += CENTRALE_MIN + nome_n + extra_n + commento_n;
  }
  // Bytes left after n entries mean the count and the size disagree.
  if (p != dir.size()) {
    return errore(archivio_invalido, "damaged archive: the central directory holds more than its " +
                                         std::to_string(n) + " entries");
  }
  return {};
}

// An absent name succeeds with an empty optional, kept apart from a failed read.
EsitoZip<std::optional<std::string>> ArchivioZip::leggi(std::string_view nome, std::uint64_t massimo) {
  const VoceZip* v = trova(nome);
  if (v == nullptr) return std::optional<std::string>{};
  auto r = leggi(*v, massimo);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<std::string>(std::move(*r));
}

// Checks the method and the local header, then decompresses within the smallest of the caller's,
// per-entry and total limits. Finally it compares the result's length and CRC-32 with the
// directory's values.
EsitoZip<std::string> ArchivioZip::leggi(const VoceZip& v, std::uint64_t massimo) {
  using enum TipoErroreZip;
  const std::string chi = "entry " + citato(v.nome) + ": ";
  if ((v.flag & 0x0001) != 0) return errore(non_supportato, chi + "encrypted entries are not supported");
  if (!metodo_letto(v.metodo)) {
    return errore(non_supportato, chi + "compression method " + std::to_string(v.metodo) + " is not supported");
  }

  unsigned char lh[LOCALE_MIN];
  if (auto r = sorgente_->leggi_a(v.offset_locale, lh, sizeof lh); !r) return std::unexpected(r.error());
  if (l32(lh) != FIRMA_LOCALE) return errore(archivio_invalido, chi + "damaged archive: no local header");
  // The local name and extra lengths sit at offsets 26 and 28. The local extra can differ from the
  // central one, so the data start is computed from the local lengths.
  const std::uint64_t nome_n = l16(lh + 26), extra_n = l16(lh + 28);
  const std::uint64_t inizio_dati = v.offset_locale + LOCALE_MIN + nome_n + extra_n;
  // Checked before anything past the fixed header is read, so that a malformed archive never reads past
  // its end (which would look like an I/O failure).
  if (inizio_dati > inizio_directory_ || inizio_directory_ - inizio_dati < v.dimensione_compressa) {
    return errore(archivio_invalido, chi + "damaged archive: the entry's data runs past the archive data");
  }
  // The local name must be the directory's: two different names are how archives show one reader one
  // content and another reader another.
  std::string nome_locale(static_cast<std::size_t>(nome_n), '\0');
  if (auto r = sorgente_->leggi_a(v.offset_locale + LOCALE_MIN, nome_locale.data(), nome_locale.size()); !r) {
    return std::unexpected(r.error());
  }
  if (nome_locale != v.nome) {
    return errore(archivio_invalido, chi + "damaged archive: the local header names " + citato(nome_locale));
  }

  // byte_letti_ accumulates over every read on this archive, so the budget left shrinks across
  // calls and reaches 0 once spent.
  const std::uint64_t resto_totale =
      byte_letti_ < limiti_.byte_totali_massimi ? limiti_.byte_totali_massimi - byte_letti_ : 0;
  // Capped at the largest value minus one, so the limite + 1 bytes spingi may append cannot
  // overflow.
  const std::uint64_t limite = std::min({massimo, limiti_.byte_voce_massimi, resto_totale,
                                         std::numeric_limits<std::uint64_t>::max() - 1});

  std::uint64_t compressi_letti = 0;
  std::optional<ErroreZip> errore_lettura;
  // Hands out at most dimensione_compressa bytes in total, then returns 0, so each decoder sees
  // the end of the entry's data. A source failure is stored in errore_lettura and signalled with
  // -1.
  Tira tira = [&](unsigned char* buf, std::size_t n) -> std::ptrdiff_t {
    std::uint64_t resto = v.dimensione_compressa - compressi_letti;
    auto k = static_cast<std::size_t>(std::min<std::uint64_t>({n, resto, BLOCCO}));
    if (k == 0) return 0;
    if (auto r = sorgente_->leggi_a(inizio_dati + compressi_letti, buf, k); !r) {
      errore_lettura = r.error();
      return -1;
    }
    compressi_letti += k;
    return static_cast<std::ptrdiff_t>(k);
  };
  std::string out;
  // The directory's size, within the cap, sizes the buffer: growing it step by step would copy and fault in
  // the content several times over. A size that lies only reserves address space that is never touched.
  out.reserve(static_cast<std::size_t>(std::min(v.dimensione, limite)));
  // Output beyond the cap stops the read at cap + 1 bytes; output beyond the size the directory gives stops it
  // there too, since such an entry is wrong whatever follows (a bomb that lies about its size ends early).
  bool oltre = false, oltre_dichiarata = false;
  // Example: with limite 100, 90 bytes held and 20 pushed, it appends 11 (101 in total), sets
  // oltre and stops. The cap is tested first, so when both overrun, the cap decides.
  Spingi spingi = [&](const unsigned char* d, std::size_t n) {
    if (n > limite - out.size()) {
      out.append(reinterpret_cast<const char*>(d), static_cast<std::size_t>(limite - out.size() + 1));
      oltre = true;
      return false;
    }
    // Example: with a directory size of 50, 45 bytes held and 10 pushed, it appends 6 (51 in
    // total) and sets oltre_dichiarata.
    if (out.size() + n > v.dimensione) {
      out.append(reinterpret_cast<const char*>(d), static_cast<std::size_t>(v.dimensione - out.size() + 1));
      oltre_dichiarata = true;
      return false;
    }
    out.append(reinterpret_cast<const char*>(d), n);
    return true;
  };

  EsitoDecompressione esito;
  switch (static_cast<MetodoZip>(v.metodo)) {
    case MetodoZip::memorizzato: esito = copia(tira, spingi); break;
    case MetodoZip::deflate: esito = inflate_zlib(tira, spingi); break;
    case MetodoZip::deflate64: esito = inflate64(tira, spingi); break;
    case MetodoZip::bzip2: esito = bunzip2(tira, spingi); break;
    case MetodoZip::lzma: esito = unlzma(tira, spingi, v); break;
    case MetodoZip::zstd: esito = unzstd(tira, spingi); break;
  }
  // Counted even when the entry then fails, so a failed read still uses up the total budget.
  byte_letti_ += out.size();

  // The limit equal to limite decides the error, in the order: the caller's massimo (carrying it
  // in e.massimo), the per-entry cap, the total budget. When two are equal, the earlier one is
  // reported.
  if (oltre) {
    if (limite == massimo) {
      ErroreZip e{troppo_grande, chi + "decompresses to more than " + std::to_string(massimo) + " bytes"};
      e.massimo = massimo;
      return std::unexpected(std::move(e));
    }
    if (limite == limiti_.byte_voce_massimi) {
      return errore(limite_superato, chi + "decompresses to more than " + std::to_string(limite) +
                                         " bytes, the most an entry may hold");
    }
    return errore(limite_superato, "the archive decompresses to more than " +
                                       std::to_string(limiti_.byte_totali_massimi) + " bytes in total");
  }
  // Tested before esito, because spingi returning false also makes the decoder report
  // Fine::fermato.
  if (oltre_dichiarata) {
    return errore(dati_corrotti, chi + "decompresses to more than the " + std::to_string(v.dimensione) +
                                     " bytes the directory says");
  }
  switch (esito.fine) {
    case Fine::completato: break;
    // The error is the one tira stored from the source.
    case Fine::errore_ingresso: return std::unexpected(std::move(*errore_lettura));
    case Fine::invalido: return errore(dati_corrotti, chi + "corrupt compressed data (" + esito.messaggio + ")");
    case Fine::troncato: return errore(dati_corrotti, chi + "the compressed data ends before the stream does");
    case Fine::fermato: return errore(dati_corrotti, chi + "decompression stopped unexpectedly");
  }
  // Catches a stream that ends cleanly but short of the directory's size.
  if (out.size() != v.dimensione) {
    return errore(dati_corrotti, chi + "decompresses to " + std::to_string(out.size()) +
                                     " bytes, but the directory says " + std::to_string(v.dimensione));
  }
  // CRC-32 of the whole output via zlib's crc32_z, starting from 0.
  auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()));
  if (crc != v.crc32) {
    return errore(dati_corrotti, chi + "CRC-32 mismatch (directory " + esadecimale32(v.crc32) + ", content " +
                                     esadecimale32(crc) + ")");
  }
  return out;
}

// --- writer -----------------------------------------------------------------------------------------------

struct ScrittoreZip::VoceScritta {
  // Entry data kept until chiudi writes the central directory. Sizes fit 32 bits, because aggiungi
  // refuses larger ones. Only offset needs 64.
  std::string nome;
  std::uint16_t metodo;
  std::uint16_t flag;
  std::uint16_t ora, data;
  std::uint32_t crc32;
  std::uint32_t compressa, dimensione;
  std::uint64_t offset;
  // Unix permission bits only, masked to 07777 by aggiungi.
  std::uint32_t modo;
};

// Defined here, where DestinazioneZip is a complete type, as the std::unique_ptr member requires.
ScrittoreZip::ScrittoreZip(std::unique_ptr<DestinazioneZip> destinazione) : destinazione_(std::move(destinazione)) {}
ScrittoreZip::ScrittoreZip(ScrittoreZip&&) noexcept = default;
ScrittoreZip& ScrittoreZip::operator=(ScrittoreZip&&) noexcept = default;
ScrittoreZip::~ScrittoreZip() = default;

// ModoCreazione::nuovo is passed for the file's creation. A failure keeps its error code.
EsitoZip<ScrittoreZip> ScrittoreZip::crea(const std::filesystem::path& percorso) {
  auto f = ambiente_file().crea(percorso, ModoCreazione::nuovo);
  if (!f) return errore_os(f.error().value(), "creating the archive");
  return ScrittoreZip(std::make_unique<DestinazioneFile>(std::move(*f)));
}

ScrittoreZip ScrittoreZip::in_memoria() { return ScrittoreZip(std::make_unique<DestinazioneMemoria>()); }

// Bytes only for an in-memory writer after a successful chiudi. Otherwise it returns a static
// empty string, whose reference stays valid.
const std::string& ScrittoreZip::contenuto() const {
  static const std::string vuoto;
  const std::string* m = destinazione_ ? destinazione_->memoria() : nullptr;
  return m != nullptr && chiuso_ ? *m : vuoto;
}

// A failed write is kept in guasto_, so every later aggiungi or chiudi returns that same error.
EsitoZip<void> ScrittoreZip::emetti(const std::string& byte) {
  if (auto r = destinazione_->scrivi(byte); !r) {
    guasto_ = r.error();
    return r;
  }
  posizione_ += byte.size();
  return {};
}

// One-shot raw Deflate. Output sized by deflateBound lets a single Z_FINISH call complete. Input
// of 0xFFFFFFFF bytes or more is refused, since the whole input goes in as one uInt count.
std::optional<std::string> deflate_grezzo_comprimi(std::string_view dati, int livello) {
  if (dati.size() >= 0xFFFFFFFFu) return std::nullopt;
  z_stream z{};
  if (deflateInit2(&z, std::clamp(livello, 0, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(dati.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dati.data()));
  z.avail_in = static_cast<uInt>(dati.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // Trimmed to the bytes actually produced before the result is checked.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Every check comes before any byte is written, so a refused entry leaves the archive unchanged
// and still usable.
EsitoZip<void> ScrittoreZip::aggiungi(std::string_view nome, std::string_view dati, const OpzioniVoceZip& opzioni) {
  using enum TipoErroreZip;
  if (guasto_) return std::unexpected(*guasto_);
  if (chiuso_) return errore(archivio_invalido, "the archive is already finished");
  const std::string chi = "cannot write entry " + citato(nome) + ": ";
  if (auto difetto = zip_nome_difetto(nome)) return errore(archivio_invalido, chi + *difetto);
  if (!utf8_valido(nome)) return errore(archivio_invalido, chi + "the name is not valid UTF-8");
  if (nome.size() > 0xFFFF) return errore(archivio_invalido, chi + "the name is longer than 65535 bytes");
  if (nomi_.contains(std::string(nome))) return errore(archivio_invalido, chi + "the name is already in the archive");
  // 0xFFFFFFFF itself is refused too, since in a 32-bit size field it marks a ZIP64 value, and
  // this writer emits no ZIP64 sizes.
  if (dati.size() >= 0xFFFFFFFF) return errore(archivio_invalido, chi + "entries of 4 GiB or more are not written");
  if (opzioni.metodo != MetodoZip::memorizzato && opzioni.metodo != MetodoZip::deflate) {
    return errore(non_supportato, chi + "only Stored and Deflate entries are written");
  }

  VoceScritta v{};
  v.nome = std::string(nome);
  v.metodo = static_cast<std::uint16_t>(opzioni.metodo);
  // Bit 11 is set only when the name has a byte of 0x80 or more, so ASCII names carry no flag.
  v.flag = std::any_of(nome.begin(), nome.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })
               ? 0x0800  // the name is UTF-8
               : 0;
  std::tie(v.ora, v.data) = ora_data_dos(opzioni.modificato);
  v.crc32 = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(dati.data()), dati.size()));
  v.dimensione = static_cast<std::uint32_t>(dati.size());
  // Taken before the local header goes out, so it points at the header.
  v.offset = posizione_;
  v.modo = opzioni.modo & 07777;

  std::string compresso;
  std::string_view corpo = dati;
  if (opzioni.metodo == MetodoZip::deflate) {
    int livello = std::clamp(opzioni.livello, 0, 9);
    // Flag bits 1 and 2 hint the Deflate level: 8 or 9 gives 0x0002, 2 gives 0x0004, 1 gives
    // 0x0006. Levels 0 and 3 to 7 leave both clear.
    if (livello >= 8) v.flag |= 0x0002;       // maximum compression
    else if (livello == 2) v.flag |= 0x0004;  // fast
    else if (livello == 1) v.flag |= 0x0006;  // super fast
    auto c = deflate_grezzo_comprimi(dati, livello);
    if (!c) return errore(archivio_invalido, chi + "Deflate compression failed");
    compresso = std::move(*c);
    if (compresso.size() >= 0xFFFFFFFF) return errore(archivio_invalido, chi + "the compressed entry is 4 GiB or more");
    corpo = compresso;
  }
  v.compressa = static_cast<std::uint32_t>(corpo.size());

  std::string h;
  s32(h, FIRMA_LOCALE);
  // CRC and sizes are known before writing, so the local header carries them directly and bit 3
  // (data descriptor) stays clear.
  s16(h, 20);  // version needed: 2.0
  s16(h, v.flag);
  s16(h, v.metodo);
  s16(h, v.ora);
  s16(h, v.data);
  s32(h, v.crc32);
  s32(h, v.compressa);
  s32(h, v.dimensione);
  // Name length, then extra length 0.
  s16(h, static_cast<std::uint32_t>(nome.size()));
  s16(h, 0);
  h.append(nome);
  if (auto r = emetti(h); !r) return r;
  // Written straight to the destination, since emetti takes a std::string. posizione_ and guasto_
  // are updated as emetti would.
  if (auto r = destinazione_->scrivi(corpo); !r) {
    guasto_ = r.error();
    return r;
  }
  posizione_ += corpo.size();
  // Registered only after both writes succeed, so nomi_ and voci_ list exactly the entries in the
  // file.
  nomi_.emplace(v.nome, voci_.size());
  voci_.push_back(std::move(v));
  return {};
}

// Emits a central header per entry in insertion order, ZIP64 records if needed, and the end
// record. The destination is closed after that, and chiuso_ is set only on success.
EsitoZip<void> ScrittoreZip::chiudi() {
  if (guasto_) return std::unexpected(*guasto_);
  if (chiuso_) return errore(TipoErroreZip::archivio_invalido, "the archive is already finished");
  const std::uint64_t inizio_directory = posizione_;
  for (const VoceScritta& v : voci_) {
    // An offset of 0xFFFFFFFF or more does not fit. The header field then holds 0xFFFFFFFF, a
    // 12-byte ZIP64 extra (id 1, length 8) carries the offset, and the versions become 45.
    const bool lontano = v.offset >= 0xFFFFFFFF;
    const std::uint16_t versione = lontano ? 45 : 20;
    std::string h;
    s32(h, FIRMA_CENTRALE);
    s16(h, (3u << 8) | versione);  // made by: Unix
    s16(h, versione);
    s16(h, v.flag);
    s16(h, v.metodo);
    s16(h, v.ora);
    s16(h, v.data);
    s32(h, v.crc32);
    s32(h, v.compressa);
    s32(h, v.dimensione);
    s16(h, static_cast<std::uint32_t>(v.nome.size()));
    s16(h, lontano ? 12 : 0);
    s16(h, 0);  // comment
    s16(h, 0);  // disk
    s16(h, 0);  // internal attributes
    // External attributes: the high 16 bits hold the regular-file type plus the mode, so for
    // example mode 0644 gives 0100644 << 16.
    s32(h, (0100000u | v.modo) << 16);  // regular file with its Unix mode
    s32(h, lontano ? 0xFFFFFFFF : static_cast<std::uint32_t>(v.offset));
    h += v.nome;
    if (lontano) {
      s16(h, 0x0001);
      s16(h, 8);
      s64(h, v.offset);
    }
    if (auto r = emetti(h); !r) return r;
  }
  const std::uint64_t dimensione_directory = posizione_ - inizio_directory;
  const std::uint64_t n = voci_.size();
  std::string f;
  // The ZIP64 end record and locator go out when a count, size or offset reaches its saturation
  // value. For example, 65535 entries already need them.
  if (n >= 0xFFFF || inizio_directory >= 0xFFFFFFFF || dimensione_directory >= 0xFFFFFFFF) {
    const std::uint64_t pos64 = posizione_;
    s32(f, FIRMA_FINE64);
    // 44 is the size of the record after its first 12 bytes (56 - 12).
    s64(f, 44);
    s16(f, (3u << 8) | 45);
    s16(f, 45);
    s32(f, 0);
    s32(f, 0);
    s64(f, n);
    s64(f, n);
    s64(f, dimensione_directory);
    s64(f, inizio_directory);
    // Locator: disk 0, the ZIP64 record's offset taken before it was written, and 1 disk in total.
    s32(f, FIRMA_LOCALIZZATORE64);
    s32(f, 0);
    s64(f, pos64);
    s32(f, 1);
  }
  s32(f, FIRMA_FINE);
  s16(f, 0);
  s16(f, 0);
  // Values that do not fit are written saturated here. With the ZIP64 record present, readers take
  // the full values from it.
  s16(f, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFF)));
  s16(f, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFF)));
  s32(f, static_cast<std::uint32_t>(std::min<std::uint64_t>(dimensione_directory, 0xFFFFFFFF)));
  s32(f, static_cast<std::uint32_t>(std::min<std::uint64_t>(inizio_directory, 0xFFFFFFFF)));
  // Comment length 0, so the end record is the file's last 22 bytes.
  s16(f, 0);
  if (auto r = emetti(f); !r) return r;
  // Closed only after every byte is emitted. A close failure is kept in guasto_ like a write
  // failure.
  if (auto r = destinazione_->chiudi(); !r) {
    guasto_ = r.error();
    return r;
  }
  chiuso_ = true;
  return {};
}

}  // namespace qrv
