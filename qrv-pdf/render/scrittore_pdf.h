// The low-level PDF file writer: numbered objects written straight to a byte sink through an 8 KiB buffer,
// streams compressed with zlib as they are written, and the cross-reference table and trailer at the end.
// Nothing of a written object is kept but its offset, so memory stays bounded however long the file gets.
//
// Not thread-safe; one writer produces one file. After a sink failure every later call does nothing and
// `errore()` tells the failure. A deferred stream (`flusso_differito`) is compressed on a thread of the
// writer's own while the caller goes on; the file's bytes are the same as if it had been written at once,
// since every later object waits for it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv::pdf {

// Receives the file's bytes in order; returns false when it cannot take them.
using PozzoByte = std::function<bool(std::string_view)>;

// Stream data in the form it is written: Flate-compressed when that saves more than the 19 bytes the filter
// entry costs, otherwise as given.
struct FlussoPreparato {
  std::string dati;
  bool compresso = false;
};
// zlib level of the streams written for each document (page contents, ToUnicode maps, metadata, images).
// Measured (instructions counted under callgrind) on every tenth page content stream of the 4,088-page
// "project" print of bench/report_progetto: against level 9, level 6 runs 22 % fewer instructions for a
// 1.3 % larger output, level 5 31 % fewer for 4.2 %, level 1 64 % fewer for 27 %; 6 is where the size
// starts to grow faster than the time falls.
inline constexpr int kLivelloFlate = 6;
// The built-in faces and the output profile are compressed once per process: at the best level.
inline constexpr int kLivelloFlateRisorse = 9;
FlussoPreparato flusso_prepara(std::string_view dati, int livello = kLivelloFlate);

class ScrittorePdf {
 public:
  explicit ScrittorePdf(PozzoByte pozzo);
  // Waits for the compressing thread, if one was started; writes nothing more.
  ~ScrittorePdf();
  ScrittorePdf(const ScrittorePdf&) = delete;
  ScrittorePdf& operator=(const ScrittorePdf&) = delete;

  // Writes the header line "%PDF-<versione>" and a binary comment line.
  void intestazione(std::string_view versione);
  // A new object number; the object may be written later, in any order.
  int riserva();
  // Writes `num 0 obj <valore> endobj`.
  void oggetto(int num, std::string_view valore);
  // Writes a stream object. `dizionario` holds the entries besides /Length and /Filter (may be empty).
  // The data is Flate-compressed at kLivelloFlate when that saves more than the 19 bytes the filter entry costs.
  void flusso(int num, std::string_view dizionario, std::string_view dati);
  // Writes a stream whose data was already prepared by `flusso_prepara` (for data written into many files).
  void flusso_preparato(int num, std::string_view dizionario, const FlussoPreparato& preparato);
  // As `flusso`, with the data compressed on the writer's thread: written in its place among the objects,
  // at the latest when the next object that is not deferred is written (a few at most wait at a time).
  void flusso_differito(int num, std::string dizionario, std::string dati);
  // Writes the cross-reference table and the trailer; every reserved object must have been written.
  void chiudi(int radice, int info, std::string_view id_esadecimale);

  const std::optional<std::string>& errore() const { return errore_; }

 private:
  class Compressore;
  struct Differito {
    int num = 0;
    std::string dizionario;
    std::future<FlussoPreparato> pronto;
  };
  void emetti(std::string_view s);
  void svuota();
  void flusso_scrivi(int num, std::string_view dizionario, const FlussoPreparato& preparato);
  // Writes the deferred streams at the head of the queue: all of them, or those already compressed (and
  // any more, waiting, while too many are queued).
  void differiti_scrivi(bool tutti);

  std::unique_ptr<Compressore> compressore_;  // started by the first deferred stream
  bool senza_compressore_ = false;  // no thread could be started: deferred streams are written at once
  std::deque<Differito> differiti_;

  PozzoByte pozzo_;
  std::string buffer_;
  std::uint64_t posizione_ = 0;
  std::vector<std::uint64_t> posizioni_;  // index = object number - 1; UINT64_MAX while unwritten
  std::optional<std::string> errore_;
};

// Text of a real number as PDF operands want it: at most 4 decimals, no exponent, no trailing zeros.
// A value PDF cannot hold (infinite, not a number, or beyond the format's real range of about 3.4e38) is
// refused: "0" keeps the operator's shape, the answer is false, and the refusal is counted for the calling
// thread so that the document being written fails instead of carrying a number it does not have.
bool numero_pdf(std::string& out, double valore);
// Refusals of numero_pdf on this thread so far; a document compares the count at its start and at its end.
std::uint64_t numeri_pdf_rifiutati();
// Appends "v1 v2 ... operator\n" to a content stream, each operand written by numero_pdf.
void operatore_pdf(std::string& out, std::initializer_list<double> operandi, std::string_view operatore);
// A PDF text string for any UTF-8 text: hex-encoded UTF-16BE with a byte-order mark, so no content of the
// text can close the string or reach the surrounding syntax. Invalid UTF-8 becomes U+FFFD.
std::string testo_pdf_esadecimale(std::string_view utf8);

}  // namespace qrv::pdf
