// CSV reader and writer of the one dialect described in csv.h.
#include "qrv-base/csv.h"

namespace qrv {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
// The writer hands its buffer to the output once it reaches this size. The buffer reserves twice
// this, since a record can push it past the limit.
constexpr std::size_t BLOCCO_USCITA = 8192;

// A field must be quoted when it holds a comma, a double quote, a CR or an LF.
bool da_racchiudere(std::string_view campo) { return campo.find_first_of(",\"\r\n") != std::string_view::npos; }

}  // namespace

ErroreApp errore_da_csv(const ErroreCsv& e, std::string chiave) {
  // An error that came from the output callback carries the original ErroreApp, which is returned
  // unchanged. Reader errors become `chiave` with the description as "detail".
  if (e.uscita) return *e.uscita;
  return errore_crea(std::move(chiave)).con("detail", e.descrizione);
}

// --- reader -----------------------------------------------------------------------------------------------

LettoreCsv::LettoreCsv(std::string_view testo, std::size_t campi_massimi)
    : testo_(testo), campi_massimi_(campi_massimi) {
  // The mark is skipped only at the very start of the text, and riga_ is left unchanged.
  if (testo_.starts_with(BOM)) pos_ = BOM.size();
}

std::unexpected<ErroreCsv> LettoreCsv::guasto(std::string cosa, std::size_t campo) {
  std::string d = "line " + std::to_string(riga_) + " (record " + std::to_string(record_);
  if (campo > 0) d += ", field " + std::to_string(campo);
  d += "): " + cosa;
  errore_ = ErroreCsv{std::move(d), riga_, record_, std::nullopt};
  pos_ = testo_.size();
  return std::unexpected(*errore_);
}

EsitoCsv<std::optional<RecordCsv>> LettoreCsv::prossimo() {
  if (errore_) return std::unexpected(*errore_);
  const std::size_t n = testo_.size();
  // A line end is LF, CR or CR LF; each counts as one line.
  auto fine_riga = [&] {
    if (testo_[pos_] == '\r' && pos_ + 1 < n && testo_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++riga_;
  };
  while (pos_ < n && (testo_[pos_] == '\r' || testo_[pos_] == '\n')) fine_riga();  // blank lines
  // A text that holds only line ends after the last record ends with an empty optional, not an
  // empty record.
  if (pos_ >= n) return std::optional<RecordCsv>{};

  RecordCsv rec;
  rec.numero = ++record_;
  rec.riga = riga_;
  for (;;) {
    const std::size_t numero_campo = rec.campi.size() + 1;
    // The check runs before each field. A record with exactly campi_massimi_ fields passes, and
    // the next field fails; with campi_massimi_ 0, every record fails.
    if (numero_campo > campi_massimi_) {
      return guasto("more than " + std::to_string(campi_massimi_) + " fields in one record", 0);
    }
    std::string campo;
    if (pos_ < n && testo_[pos_] == '"') {
      const std::size_t riga_apertura = riga_;
      ++pos_;
      for (;;) {
        std::size_t virgolette = testo_.find('"', pos_);
        if (virgolette == std::string_view::npos) {
          riga_ = riga_apertura;  // the opening quote is what the user has to find
          return guasto("the quoted field is never closed", numero_campo);
        }
        for (std::size_t i = pos_; i < virgolette; ++i) {
          // Line ends inside the quoted text still advance riga_. A CR followed by LF is skipped
          // because the LF counts, so "a\r\nb" counts as one line. testo_[i + 1] stays in range
          // because i < virgolette.
          if (testo_[i] == '\n' || (testo_[i] == '\r' && testo_[i + 1] != '\n')) ++riga_;
        }
        campo.append(testo_.substr(pos_, virgolette - pos_));
        pos_ = virgolette + 1;
        // The text "a""b" between outer quotes reads as a"b.
        if (pos_ < n && testo_[pos_] == '"') {  // a doubled quote stands for one
          campo += '"';
          ++pos_;
          continue;
        }
        break;
      }
      // After the closing quote, only a comma, a line end or the end of the text may follow.
      if (pos_ < n && testo_[pos_] != ',' && testo_[pos_] != '\r' && testo_[pos_] != '\n') {
        return guasto("unexpected text after the closing quote", numero_campo);
      }
    } else {
      std::size_t fine = testo_.find_first_of(",\r\n\"", pos_);
      if (fine == std::string_view::npos) fine = n;
      // A quote inside an unquoted field is an error rather than a literal character.
      if (fine < n && testo_[fine] == '"') {
        return guasto("a double quote inside an unquoted field", numero_campo);
      }
      campo.assign(testo_.substr(pos_, fine - pos_));
      pos_ = fine;
    }
    rec.campi.push_back(std::move(campo));
    // Text ending without a line end still closes the record. A trailing comma, as in "a,\n",
    // makes the loop read an empty last field, giving "a" and "".
    if (pos_ >= n) break;
    if (testo_[pos_] == ',') {
      ++pos_;
      continue;
    }
    fine_riga();
    break;
  }
  return std::optional<RecordCsv>(std::move(rec));
}

// --- writer -----------------------------------------------------------------------------------------------

ScrittoreCsv::ScrittoreCsv(Uscita uscita) : uscita_(std::move(uscita)) { buffer_.reserve(BLOCCO_USCITA * 2); }

EsitoCsv<void> ScrittoreCsv::record_scrivi(std::span<const std::string> campi) {
  // A record with no fields could not be told apart from nothing when read back.
  if (campi.empty()) return std::unexpected(ErroreCsv{"a record needs at least one field"});
  for (std::size_t i = 0; i < campi.size(); ++i) {
    const std::string& campo = campi[i];
    if (i > 0) buffer_ += ',';
    // Quotes beyond the dialect's rule where the plain form would read back differently: a lone empty field
    // (a blank line) and a first field that starts with what the reader takes for a byte-order mark.
    bool racchiudi = da_racchiudere(campo) || (campi.size() == 1 && campo.empty()) ||
                     (inizio_testo_ && i == 0 && campo.starts_with(BOM));
    if (!racchiudi) {
      buffer_ += campo;
      continue;
    }
    // Each quote in the field is doubled, so a"b is written as "a""b".
    buffer_ += '"';
    for (char c : campo) {
      if (c == '"') buffer_ += '"';
      buffer_ += c;
    }
    buffer_ += '"';
  }
  // Records end with LF alone, which the reader accepts like CR LF.
  buffer_ += '\n';
  // Cleared after the first record, so the byte-order-mark rule applies only to the first field of
  // the first record.
  inizio_testo_ = false;
  // Data below the block size stays in the buffer until svuota is called, so the caller must call
  // it after the last record.
  if (buffer_.size() >= BLOCCO_USCITA) return svuota();
  return {};
}

EsitoCsv<void> ScrittoreCsv::svuota() {
  if (buffer_.empty()) return {};
  auto r = uscita_(buffer_);
  // The buffer is cleared even when the output fails, so those bytes are not sent again. The error
  // text is taken from a string "detail" parameter, else from the key, and the original error is
  // kept for errore_da_csv.
  buffer_.clear();
  if (!r) {
    std::string d = r.error().params.contains("detail") && r.error().params.at("detail").is_string()
                        ? r.error().params.at("detail").get<std::string>()
                        : r.error().key;
    return std::unexpected(ErroreCsv{std::move(d), 0, 0, r.error()});
  }
  return {};
}

}  // namespace qrv
