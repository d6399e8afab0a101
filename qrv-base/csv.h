// CSV reading and writing in one exact dialect: fields separated by commas; a field that holds a comma, a
// double quote, a carriage return or a line feed is enclosed in double quotes with each inner quote
// doubled; the writer ends every record with a line feed, the reader also takes a carriage return or a
// carriage return and line feed. Fields are kept byte for byte (leading and trailing blanks included), so
// whatever the writer writes reads back the same.
//
// The reader is strict, because a guess here would silently change data: a double quote inside an
// unquoted field, anything but a separator or a record end after a closing quote, and a quoted field left
// open at the end of the text are errors that name their line. Blank lines are not records. A UTF-8
// byte-order mark at the very start is skipped. The reader works over text held in memory and does not
// check its encoding; callers that need UTF-8 check it first.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"

namespace qrv {

struct ErroreCsv {
  std::string descrizione;        // the CSV layer's message; for the reader it names record, line and field
  std::size_t riga = 0;           // reader: line of the text where the fault is (1-based); 0 otherwise
  std::size_t record = 0;         // reader: position of the record (1-based, blank lines not counted)
  std::optional<ErroreApp> uscita;  // writer: the failure of the output underneath, when that is the cause
};

template <typename T>
using EsitoCsv = std::expected<T, ErroreCsv>;

// One rule for turning CSV failures into an `ErroreApp`: a failure of the output underneath stays as it
// came ("io.error" and the like); anything else becomes `chiave` with `detail` = the description.
ErroreApp errore_da_csv(const ErroreCsv& e, std::string chiave);

struct RecordCsv {
  std::vector<std::string> campi;
  std::size_t numero = 0;  // position of the record: the first record is 1, blank lines are not counted
  std::size_t riga = 0;    // line of the text on which the record starts
};

class LettoreCsv {
 public:
  // The text must outlive the reader. Records with more than `campi_massimi` fields are refused, so a
  // hostile line of separators cannot turn into millions of strings.
  explicit LettoreCsv(std::string_view testo, std::size_t campi_massimi = 4096);

  // The next record, or none at the end of the text. After an error every further call gives it again.
  EsitoCsv<std::optional<RecordCsv>> prossimo();

 private:
  std::unexpected<ErroreCsv> guasto(std::string cosa, std::size_t campo);

  std::string_view testo_;
  std::size_t pos_ = 0;
  std::size_t riga_ = 1;
  std::size_t record_ = 0;
  std::size_t campi_massimi_;
  std::optional<ErroreCsv> errore_;
};

// Writes records through `uscita` in blocks of 8 KiB. A record needs at least one field; a record of one
// empty field is written as "" so that it does not read back as a blank line.
class ScrittoreCsv {
 public:
  using Uscita = std::function<EsitoVuoto(std::string_view)>;
  explicit ScrittoreCsv(Uscita uscita);

  EsitoCsv<void> record_scrivi(std::span<const std::string> campi);
  // Hands everything buffered to the output.
  EsitoCsv<void> svuota();

 private:
  Uscita uscita_;
  std::string buffer_;
  bool inizio_testo_ = true;
};

}  // namespace qrv
