// The device library's CSV export and import.
#include "qrv-db/libreria/scambio_csv.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "qrv-base/csv.h"
#include "qrv-base/file.h"
#include "qrv-base/numero.h"
#include "qrv-base/testo.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"

namespace qrv::db {
namespace fs = std::filesystem;

namespace {

using MappaRecord = std::map<std::string, std::string, std::less<>>;

// These two columns hold flags: the export writes them as "True" or "False", and the import reads
// any cell of theirs as a boolean, even a blank one.
bool csv_flag(std::string_view colonna) { return colonna == "is_composite" || colonna == "sff_sil_manual"; }

// A value as the file writes it, by the kind of value the row holds.
std::string csv_valore(const RigaJson& riga, std::string_view colonna) {
  // A missing key or a null value gives an empty field. The import reads an empty field as no
  // value, so for most columns the stored value stays as it is.
  auto it = riga.find(colonna);
  if (it == riga.end() || it->is_null()) return {};
  const RigaJson& v = *it;
  // A flag is true for a non-zero number or for text that testo_booleano_leggi accepts. For
  // example, the text "yes" is written as "True" and 0.0 as "False".
  if (csv_flag(colonna)) {
    bool vero = false;
    if (v.is_boolean()) vero = v.get<bool>();
    else if (v.is_number()) vero = v.get<double>() != 0;
    else if (v.is_string()) vero = testo_booleano_leggi(v.get_ref<const std::string&>());
    return vero ? "True" : "False";
  }
  // The unsigned case is tested before the signed one because is_number_integer is also true for
  // unsigned values. This way an unsigned value above the int64 range is written in full.
  if (v.is_number_float()) return numero_testo_csv(v.get<double>());
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_string()) return v.get<std::string>();
  // In a column that is not a flag, a boolean is written as 1 or 0. Any other value, such as an
  // array or an object, is written as its JSON text.
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  return json_scrivi(v);
}

// Every error from the CSV reader or writer becomes a "library.csv_invalid" error.
ErroreApp csv_errore(const ErroreCsv& e) { return errore_da_csv(e, "library.csv_invalid"); }

// The trimmed field of the column; none when the record lacks it or it is blank.
std::optional<std::string> campo_csv_leggi(const MappaRecord& m, std::string_view colonna) {
  // A field that is missing or holds only blanks counts as not given. This is how a blank cell
  // leaves a column out of the record's values.
  auto it = m.find(colonna);
  if (it == m.end()) return std::nullopt;
  std::string_view t = testo_trim(it->second);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Reads a number and truncates it toward zero, clamped to the int64 range. For example, "2,9"
// becomes 2.9 and then 2. The literal compared with tr is 2^63 as a double, so a value of 1e30
// clamps to the maximum instead of reaching a cast that could not hold it.
std::optional<std::int64_t> csv_troncato(const MappaRecord& m, std::string_view colonna) {
  auto t = campo_csv_leggi(m, colonna);
  if (!t) return std::nullopt;
  auto v = testo_numero_leggi(*t);
  if (!v) return std::nullopt;
  const double tr = std::trunc(*v);
  if (tr >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (tr <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(tr);
}

// A finite number as written, or nothing when the field is blank or is not a number.
std::optional<double> csv_reale(const MappaRecord& m, std::string_view colonna) {
  auto t = campo_csv_leggi(m, colonna);
  return t ? testo_numero_leggi(*t) : std::nullopt;
}

// The values one record gives, by the rules of each column; `memorizzata` is the device it updates.
RigaJson csv_valori(const MappaRecord& m, const RigaJson* memorizzata) {
  // The object holds only the columns whose values pass their rules. libreria_riga_modifica merges
  // it into the stored row, so a column that is absent or rejected keeps its stored value.
  RigaJson v = RigaJson::object();
  // A description is always set. The record's own text comes first, then the stored text if it is
  // not empty, and otherwise "Imported from CSV".
  if (auto d = campo_csv_leggi(m, "description")) {
    v["description"] = *d;
  } else {
    std::string stored = memorizzata ? campo_testo_leggi(*memorizzata, "description") : std::string();
    v["description"] = stored.empty() ? std::string("Imported from CSV") : stored;
  }
  for (auto col : {"part_number", "firmware_version", "certification", "certificate_number", "certification_body"}) {
    if (auto t = campo_csv_leggi(m, col)) v[col] = *t;
  }
  // These flags are set whenever the header has the column, even when the cell is blank. A blank
  // cell reads as false, so it clears a stored flag.
  for (auto col : {"is_composite", "sff_sil_manual"}) {
    auto it = m.find(std::string_view(col));
    if (it != m.end()) v[col] = std::int64_t{testo_booleano_leggi(it->second) ? 1 : 0};
  }
  // Any other architecture or route text is ignored without an error.
  if (auto t = campo_csv_leggi(m, "arch_type"); t && (*t == "A" || *t == "B")) v["arch_type"] = *t;
  if (auto t = campo_csv_leggi(m, "route"); t && (*t == "1H" || *t == "2H")) v["route"] = *t;
  // The value is truncated first and then kept only if it lies in 0..2. For example, "1.7" becomes
  // 1, while "3" is dropped.
  if (auto h = csv_troncato(m, "hft"); h && *h >= 0 && *h <= 2) v["hft"] = *h;
  for (auto col : {"sff_hft0", "pfd_value", "lambda_d", "lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "mtbf_hours",
                   "lambda_du_hdm", "diagnostic_test_interval_hours_hdm", "pfh_value_hdm"}) {
    if (auto r = csv_reale(m, col)) v[col] = *r;
  }
  // The value is truncated but has no range check.
  if (auto t = csv_troncato(m, "test_interval")) v["test_interval"] = *t;
  for (auto col : {"sff_sil", "sil_capable"}) {
    // A value of zero is dropped, so a record can never set these two columns to 0.
    if (auto t = csv_troncato(m, col); t && *t != 0) v[col] = *t;
  }
  // Systematic capability must lie in 1..4 after truncation, and proof-test coverage is a
  // percentage in 0..100. Values outside these ranges are dropped.
  if (auto s = csv_troncato(m, "systematic_capability"); s && *s >= 1 && *s <= 4) v["systematic_capability"] = *s;
  if (auto p = csv_reale(m, "proof_test_coverage"); p && *p >= 0 && *p <= 100) v["proof_test_coverage"] = *p;
  return v;
}

// The outcome of one record, which decides the counter it adds to.
enum class EsitoRecord { creato, aggiornato, saltato };

// One record inside its savepoint: skipped, created or updated, or the failure of its lookup or write.
Esito<EsitoRecord> csv_record_importa(Connessione& c, const MappaRecord& m, const PadriDispositivi& padri) {
  // A record without a device type, manufacturer or model, or with a type other than input, logic
  // or output, is skipped and is not reported as an error.
  auto tipo = campo_csv_leggi(m, "device_type");
  auto produttore = campo_csv_leggi(m, "manufacturer");
  auto modello = campo_csv_leggi(m, "model");
  if (!tipo || !produttore || !modello) return EsitoRecord::saltato;
  if (*tipo != "input" && *tipo != "logic" && *tipo != "output") return EsitoRecord::saltato;
  // Manufacturer and model name the device exactly, after trimming. This statement is prepared
  // again for every record.
  auto st = c.prepara("SELECT id, device_type FROM library_device WHERE manufacturer = ?1 AND model = ?2");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({*produttore, *modello}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (*p) {
    // If the device found has a different type, the record is skipped rather than changing the
    // stored type.
    if (st->testo(1) != *tipo) return EsitoRecord::saltato;
    const std::int64_t id = st->intero(0);
    auto riga = libreria_riga_richiedi(c, "library_device", id);
    if (!riga) return fallisce(riga.error());
    // The stored row is passed in so that the description can fall back to it. The parent map read
    // once for the whole import is reused.
    if (auto r = libreria_riga_modifica(c, "library_device", id, csv_valori(m, &*riga), &padri); !r) return fallisce(r.error());
    return EsitoRecord::aggiornato;
  }
  // Only a new device gets the record's type, manufacturer and model. If the record gives no
  // non-zero sil_capable, the device is marked sil_capable = 1.
  RigaJson valori = csv_valori(m, nullptr);
  valori["device_type"] = *tipo;
  valori["manufacturer"] = *produttore;
  valori["model"] = *modello;
  // No PFD default: the derived values compute it from the rates the record gives.
  if (!valori.contains("sil_capable")) valori["sil_capable"] = std::int64_t{1};
  if (auto r = libreria_riga_inserisci(c, "library_device", std::move(valori), &padri); !r) return fallisce(r.error());
  return EsitoRecord::creato;
}

}  // namespace

bool testo_booleano_leggi(std::string_view testo) {
  // The text is trimmed and lower-cased before it is compared, so " YES " counts as true. Every
  // other text, including an empty one, is false.
  const std::string t = testo_minuscolo(testo_trim(testo));
  return t == "1" || t == "s" || t == "y" || t == "si" || t == "yes" || t == "true";
}

std::optional<double> testo_numero_leggi(std::string_view testo) {
  // A decimal comma is turned into a point before parsing, so "0,05" gives 0.05. Infinities and
  // NaN are rejected, which means csv_troncato only ever truncates finite values.
  auto v = decimale_leggi(virgola_in_punto(testo_trim(testo)));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

Esito<std::int64_t> libreria_csv_esporta(Connessione& c, const fs::path& percorso) {
  // Refused before the devices are read, as the write would refuse it.
  if (auto r = destinazione_verifica(percorso); !r) return fallisce(r.error());
  // Devices are sorted by manufacturer and then by model.
  auto righe = tabella_righe_leggi(c, "SELECT * FROM library_device ORDER BY manufacturer, model");
  if (!righe) return fallisce(righe.error());
  std::string testo;
  // The writer appends to a string in memory. The whole file is built before the atomic write, so
  // a failure while building leaves the destination untouched.
  ScrittoreCsv scrittore([&](std::string_view blocco) -> EsitoVuoto {
    testo.append(blocco);
    return {};
  });
  // The first record is the header of column names. The same vector of fields is then reused for
  // each device row.
  std::vector<std::string> campi(COLONNE_CSV_LIBRERIA.begin(), COLONNE_CSV_LIBRERIA.end());
  if (auto r = scrittore.record_scrivi(campi); !r) return fallisce(csv_errore(r.error()));
  for (const auto& riga : *righe) {
    for (std::size_t i = 0; i < COLONNE_CSV_LIBRERIA.size(); ++i) campi[i] = csv_valore(riga, COLONNE_CSV_LIBRERIA[i]);
    if (auto r = scrittore.record_scrivi(campi); !r) return fallisce(csv_errore(r.error()));
  }
  if (auto r = scrittore.svuota(); !r) return fallisce(csv_errore(r.error()));
  if (auto r = file_scrivi_atomico(percorso, testo); !r) return fallisce(r.error());
  // The count is the number of device rows read, and each one is written as one record.
  return static_cast<std::int64_t>(righe->size());
}

Esito<EsitoImportCsv> libreria_csv_importa(Connessione& c, const fs::path& percorso) {
  std::error_code ec;
  // The size is checked before reading, so a file larger than the limit is refused without being
  // loaded.
  const auto dimensione = fs::file_size(percorso, ec);
  if (ec) return fallisce(errore_da_io(ec));
  if (dimensione > CSV_LIBRERIA_MASSIMO_BYTE) {
    return fallisce(errore_crea("file.too_large").con("max", static_cast<std::int64_t>(CSV_LIBRERIA_MASSIMO_BYTE)));
  }
  auto testo = file_leggi(percorso);
  if (!testo) return fallisce(testo.error());
  // The whole text must be valid UTF-8 before any record is parsed.
  if (!utf8_valido(*testo)) return fallisce(errore_crea("library.csv_invalid").con("detail", "UTF-8"));

  LettoreCsv lettore(*testo);
  auto intestazione = lettore.prossimo();
  if (!intestazione) return fallisce(csv_errore(intestazione.error()));
  EsitoImportCsv esito;
  // A file without even a header gives all-zero counts and opens no transaction.
  if (!*intestazione) return esito;
  const std::vector<std::string> nomi = std::move((*intestazione)->campi);

  auto fatto = in_transazione(c, [&]() -> EsitoVuoto {
    // The import changes no member link: the links are read once, not once per record.
    auto padri = libreria_padri_leggi(c);
    if (!padri) return fallisce(padri.error());
    for (;;) {
      auto record = lettore.prossimo();
      if (!record) return fallisce(csv_errore(record.error()));
      if (!*record) return {};
      MappaRecord mappa;
      // Fields are paired with header names by position. Fields beyond the header are dropped, and
      // columns a short record lacks are treated as not given. If two header columns share a name,
      // the later one wins.
      const std::size_t n = std::min(nomi.size(), (*record)->campi.size());
      for (std::size_t i = 0; i < n; ++i) mappa[nomi[i]] = std::move((*record)->campi[i]);
      // Each record gets its own savepoint, so its writes can be undone without touching the
      // records written before it.
      if (auto r = c.esegui("SAVEPOINT riga_csv"); !r) return r;
      auto r = csv_record_importa(c, mappa, *padri);
      if (!r) {
        // Rolling back to the savepoint undoes only this record's writes. The error is kept
        // together with the record's position in the file.
        if (auto a = c.esegui("ROLLBACK TO riga_csv"); !a) return a;
        esito.errori.push_back({static_cast<std::int64_t>((*record)->numero), std::move(r.error())});
      }
      // The savepoint is released on both paths, because rolling back to a savepoint still leaves
      // it open.
      if (auto rel = c.esegui("RELEASE riga_csv"); !rel) return rel;
      // A failed record counts as skipped as well as being listed among the errors.
      if (!r || *r == EsitoRecord::saltato) ++esito.saltati;
      else if (*r == EsitoRecord::creato) ++esito.creati;
      else ++esito.aggiornati;
    }
  });
  // A CSV parse error in the middle of the file, or a failed savepoint statement, fails the whole
  // command, and no counts are returned.
  if (!fatto) return fallisce(fatto.error());
  return esito;
}

}  // namespace qrv::db
