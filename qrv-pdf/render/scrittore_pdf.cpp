// The low-level PDF file writer (see scrittore_pdf.h).
#include "qrv-pdf/render/scrittore_pdf.h"

#include <zlib.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cmath>
#include <limits>

#include "qrv-pdf/render/utf8.h"

namespace qrv::pdf {

namespace {
// Output bytes are gathered up to this size before each call to the sink.
constexpr std::size_t kBuffer = 8192;
// Marks a reserved object whose offset is not known yet.
constexpr std::uint64_t kNonScritto = std::numeric_limits<std::uint64_t>::max();
// Deferred streams that may wait compressed or being compressed: enough to keep the thread busy while
// a page is laid out, and only a few pages' content held.
constexpr std::size_t kDifferitiMassimi = 8;
}  // namespace

// One thread that compresses the deferred streams in the order they come.
class ScrittorePdf::Compressore {
 public:
  Compressore() : filo_([this] { ciclo(); }) {}
  // The worker drains the whole queue before returning, so every future handed out still gets its
  // value.
  ~Compressore() {
    {
      std::lock_guard<std::mutex> l(m_);
      fine_ = true;
    }
    cv_.notify_one();
    filo_.join();
  }
  std::future<FlussoPreparato> comprimi(std::string dati) {
    // The data is moved into the task; compression uses the default kLivelloFlate.
    std::packaged_task<FlussoPreparato()> compito([d = std::move(dati)] { return flusso_prepara(d); });
    auto pronto = compito.get_future();
    {
      std::lock_guard<std::mutex> l(m_);
      coda_.push_back(std::move(compito));
    }
    cv_.notify_one();
    return pronto;
  }

 private:
  void ciclo() {
    for (;;) {
      std::packaged_task<FlussoPreparato()> compito;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return fine_ || !coda_.empty(); });
        // Returns only once the queue is empty, even after `fine_` is set.
        if (coda_.empty()) return;
        compito = std::move(coda_.front());
        coda_.pop_front();
      }
      // Runs outside the lock, so new tasks can be queued while one compresses.
      compito();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<FlussoPreparato()>> coda_;
  bool fine_ = false;
  std::thread filo_;  // last: it starts once the members it uses exist
};

ScrittorePdf::ScrittorePdf(PozzoByte pozzo) : pozzo_(std::move(pozzo)) { buffer_.reserve(kBuffer); }

ScrittorePdf::~ScrittorePdf() = default;

void ScrittorePdf::svuota() {
  if (buffer_.empty()) return;
  // After the first failure the sink is not called again and buffered bytes are dropped.
  if (!errore_ && !pozzo_(buffer_)) errore_ = "the PDF output could not be written";
  buffer_.clear();
}

void ScrittorePdf::emetti(std::string_view s) {
  // The position advances even after a failure, so offsets stay those of a complete file.
  posizione_ += s.size();
  if (errore_) return;
  // E.g. 8000 buffered plus 300 more: the 8000 are sent and the 300 buffered; a piece of 8192 or
  // more bypasses the buffer once it is flushed.
  if (buffer_.size() + s.size() > kBuffer) {
    svuota();
    if (s.size() >= kBuffer) {
      if (!errore_ && !pozzo_(s)) errore_ = "the PDF output could not be written";
      return;
    }
  }
  buffer_.append(s);
}

void ScrittorePdf::intestazione(std::string_view versione) {
  // Pending deferred streams go out first so every object keeps its place in the byte order.
  differiti_scrivi(true);
  emetti("%PDF-");
  emetti(versione);
  emetti("\n%\xE2\xE3\xCF\xD3\n");
}

int ScrittorePdf::riserva() {
  posizioni_.push_back(kNonScritto);
  // Numbers start at 1: the first call returns 1, matching index number-1 in `posizioni_`.
  return static_cast<int>(posizioni_.size());
}

void ScrittorePdf::oggetto(int num, std::string_view valore) {
  differiti_scrivi(true);
  // The offset is taken before the "num 0 obj" line, as the cross-reference table needs.
  posizioni_[static_cast<std::size_t>(num - 1)] = posizione_;
  std::string testa = std::to_string(num) + " 0 obj\n";
  emetti(testa);
  emetti(valore);
  emetti("\nendobj\n");
}

FlussoPreparato flusso_prepara(std::string_view dati, int livello) {
  FlussoPreparato p;
  uLongf limite = compressBound(static_cast<uLong>(dati.size()));
  p.dati.resize(limite);
  if (!dati.empty() &&
      compress2(reinterpret_cast<Bytef*>(p.dati.data()), &limite, reinterpret_cast<const Bytef*>(dati.data()),
                static_cast<uLong>(dati.size()), livello) == Z_OK &&
      limite + 19 < dati.size()) {
    p.dati.resize(limite);
    p.compresso = true;
  } else {
    p.dati.assign(dati);
  }
  return p;
}

void ScrittorePdf::flusso(int num, std::string_view dizionario, std::string_view dati) {
  flusso_preparato(num, dizionario, flusso_prepara(dati));
}

void ScrittorePdf::flusso_preparato(int num, std::string_view dizionario, const FlussoPreparato& preparato) {
  differiti_scrivi(true);
  flusso_scrivi(num, dizionario, preparato);
}

void ScrittorePdf::flusso_differito(int num, std::string dizionario, std::string dati) {
  // The thread is started lazily; if the system refuses a thread, every later deferred stream is
  // compressed and written synchronously.
  if (!compressore_ && !senza_compressore_) {
    try {
      compressore_ = std::make_unique<Compressore>();
    } catch (const std::system_error&) {
      senza_compressore_ = true;
    }
  }
  if (!compressore_) {
    flusso(num, dizionario, dati);
    return;
  }
  differiti_.push_back({num, std::move(dizionario), compressore_->comprimi(std::move(dati))});
  // Writes whatever deferred streams are already done, without waiting unless too many are queued.
  differiti_scrivi(false);
}

void ScrittorePdf::differiti_scrivi(bool tutti) {
  while (!differiti_.empty()) {
    Differito& d = differiti_.front();
    // With more than kDifferitiMassimi waiting, the head is waited for, which bounds the memory
    // held; streams are always written in queue order.
    if (!tutti && differiti_.size() <= kDifferitiMassimi &&
        d.pronto.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      return;
    }
    flusso_scrivi(d.num, d.dizionario, d.pronto.get());
    differiti_.pop_front();
  }
}

void ScrittorePdf::flusso_scrivi(int num, std::string_view dizionario, const FlussoPreparato& preparato) {
  std::string d = "<<";
  d += dizionario;
  // /Length counts the bytes actually stored, compressed or not.
  d += " /Length " + std::to_string(preparato.dati.size());
  if (preparato.compresso) d += " /Filter /FlateDecode";
  d += " >>\nstream\n";
  posizioni_[static_cast<std::size_t>(num - 1)] = posizione_;
  emetti(std::to_string(num) + " 0 obj\n");
  emetti(d);
  emetti(preparato.dati);
  emetti("\nendstream\nendobj\n");
}

void ScrittorePdf::chiudi(int radice, int info, std::string_view id_esadecimale) {
  differiti_scrivi(true);
  std::uint64_t xref = posizione_;
  // The table has one entry per object plus the free entry for object 0.
  std::string s = "xref\n0 " + std::to_string(posizioni_.size() + 1) + "\n0000000000 65535 f \n";
  emetti(s);
  char riga[21];
  for (std::uint64_t p : posizioni_) {
    // An unwritten object makes the document fail but still gets an entry, keeping the table's
    // count consistent.
    if (p == kNonScritto) {
      if (!errore_) errore_ = "an object of the PDF was never written";
      p = 0;
    }
    std::string cifre = std::to_string(p);
    // Offsets are left-padded to 10 digits, making each entry exactly 20 bytes: 10 digits, " 00000
    // n " and a newline.
    std::string r(10 - std::min<std::size_t>(10, cifre.size()), '0');
    r += cifre;
    r += " 00000 n \n";
    std::copy(r.begin(), r.end(), riga);
    emetti(std::string_view(riga, 20));
  }
  std::string t = "trailer\n<< /Size " + std::to_string(posizioni_.size() + 1) + " /Root " + std::to_string(radice) +
                  " 0 R /Info " + std::to_string(info) + " 0 R /ID [<" + std::string(id_esadecimale) + "> <" +
                  std::string(id_esadecimale) + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  emetti(t);
  svuota();
}

namespace {
// The largest real a PDF reader must accept (ISO 32000, implementation limits).
constexpr double kRealeMassimo = 3.403e38;
thread_local std::uint64_t rifiutati = 0;
}  // namespace

std::uint64_t numeri_pdf_rifiutati() { return rifiutati; }

bool numero_pdf(std::string& out, double valore) {
  if (!std::isfinite(valore) || std::fabs(valore) > kRealeMassimo) {
    // The count is thread_local, so only refusals made on the calling thread are seen by
    // numeri_pdf_rifiutati.
    ++rifiutati;
    out.push_back('0');
    return false;
  }
  // Rounds to four decimals, e.g. -2.25 gives -22500: "-" then "2", fraction 2500 trimmed to 25
  // with two digits, so "-2.25"; -0.00004 rounds to zero and gives "0", never "-0".
  const double diecimillesimi = std::round(valore * 10000.0);
  // Every coordinate and colour of a page goes through here: below 10^15 ten-thousandths, the value
  // n / 10000 written with four decimals gives back exactly the digits of n, so they are written from
  // the integer directly, without the slower general conversion of a double.
  if (std::fabs(diecimillesimi) < 1e15) {
    auto n = static_cast<std::int64_t>(diecimillesimi);
    if (n < 0) {
      out.push_back('-');
      n = -n;
    }
    char buf[24];
    auto [fine, ec] = std::to_chars(buf, buf + sizeof buf, n / 10000);
    (void)ec;
    out.append(buf, fine);
    auto frazione = static_cast<int>(n % 10000);
    if (frazione == 0) return true;
    int cifre = 4;
    while (frazione % 10 == 0) {
      frazione /= 10;
      --cifre;
    }
    char decimali[5] = {'.', '0', '0', '0', '0'};
    for (int k = cifre; k >= 1; --k, frazione /= 10) decimali[k] = static_cast<char>('0' + frazione % 10);
    out.append(decimali, static_cast<std::size_t>(cifre) + 1);
    return true;
  }
  // Only for magnitudes of 1e11 and above: general fixed formatting, then trailing zeros and a
  // bare point are cut.
  double arrotondato = diecimillesimi / 10000.0;
  char buf[64];
  auto [fine, ec] = std::to_chars(buf, buf + sizeof buf, arrotondato, std::chars_format::fixed, 4);
  (void)ec;
  char* p = fine;
  while (p > buf && p[-1] == '0') --p;
  if (p > buf && p[-1] == '.') --p;
  out.append(buf, p);
  return true;
}

void operatore_pdf(std::string& out, std::initializer_list<double> operandi, std::string_view operatore) {
  for (double v : operandi) {
    numero_pdf(out, v);
    out.push_back(' ');
  }
  out.append(operatore);
  out.push_back('\n');
}

std::string testo_pdf_esadecimale(std::string_view utf8) {
  std::string_view valido = utf8;
  static const char* cifre = "0123456789ABCDEF";
  // The byte-order mark FEFF marks the string as UTF-16BE.
  std::string out = "<FEFF";
  auto unita = [&](unsigned u) {
    out.push_back(cifre[(u >> 12) & 15]);
    out.push_back(cifre[(u >> 8) & 15]);
    out.push_back(cifre[(u >> 4) & 15]);
    out.push_back(cifre[u & 15]);
  };
  std::size_t i = 0;
  while (i < valido.size()) {
    char32_t cp = utf8_prossimo(valido, i);
    // Characters above U+FFFF become surrogate pairs, e.g. U+1F600 gives D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unita(0xD800 + (cp >> 10));
      unita(0xDC00 + (cp & 0x3FF));
    } else {
      unita(cp);
    }
  }
  out.push_back('>');
  return out;
}

}  // namespace qrv::pdf
