// The device library's ZIP package: export, reading and analysis (preview), and import.
#include "qrv-db/libreria/scambio_zip.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/blob.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"

namespace qrv::db {
namespace fs = std::filesystem;

namespace {

// ---- export ----
//
// devices.json is written straight from the three statements, as json_scrivi_indentato writes the package
// built as Json: each object's own keys first, in their fixed order, then its columns in ascending byte
// order; two spaces per level; the shared number and string forms. No row object or Json tree is built
// for the thousands of rows a library holds.

// Where one key of an exported object takes its value from.
enum class FonteVoce { colonna, testo, altro };
// One key of an exported object, worked out once per statement so that every row can write its
// keys without escaping them again.
struct VoceZip {
  std::string chiave;  // the key as a JSON string literal, with ": "
  FonteVoce fonte = FonteVoce::colonna;
  int colonna = -1;  // the result column; -1 when the result has none (a text key is then "")
  int altro = 0;     // the caller's own value, for FonteVoce::altro
};

// The last result column of this name (as in a row object, a later column of one name wins); -1 if none.
int zip_colonna_trova(const std::vector<std::string>& nomi, std::string_view nome) {
  // The search runs from the last column backwards, so if two result columns share a name, the
  // later one is used, just as it would overwrite the earlier one in a row object.
  for (int i = static_cast<int>(nomi.size()) - 1; i >= 0; --i) {
    if (nomi[static_cast<std::size_t>(i)] == nome) return i;
  }
  return -1;
}

// The keys of an exported object: its own keys in the given order (a text column, or the caller's value
// numbered in order), then the listed columns that the result has, sorted.
std::vector<VoceZip> zip_voci(const Istruzione& st, std::initializer_list<std::pair<std::string_view, FonteVoce>> propri,
                              std::initializer_list<std::span<const std::string_view>> liste) {
  const auto nomi = colonne_nomi_raccogli(st);
  std::vector<std::pair<std::string, VoceZip>> voci;
  // Entries taken from the caller are numbered 0, 1, ... in the order given. For example, a device
  // lists components and then documents, so the callback receives 0 for components and 1 for
  // documents.
  int n = 0;
  for (auto [nome, fonte] : propri) {
    voci.push_back({std::string(nome), fonte == FonteVoce::altro ? VoceZip{{}, fonte, -1, n++}
                                                                 : VoceZip{{}, fonte, zip_colonna_trova(nomi, nome), 0}});
  }
  const auto inizio_colonne = static_cast<std::ptrdiff_t>(voci.size());
  for (auto lista : liste) {
    for (auto nome : lista) {
      int i = zip_colonna_trova(nomi, nome);
      // A listed column that the result does not have is simply left out of the object.
      if (i >= 0) voci.push_back({std::string(nome), VoceZip{{}, FonteVoce::colonna, i, 0}});
    }
  }
  // Only the column part is sorted, by the byte order of std::string. The object's own keys stay
  // first, in the order they were given.
  std::sort(voci.begin() + inizio_colonne, voci.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<VoceZip> out;
  for (auto& [nome, v] : voci) {
    // Each name is stored as an escaped JSON string literal followed by ": ", ready to be
    // appended.
    json_stringa_scrivi(v.chiave, nome);
    v.chiave += ": ";
    out.push_back(std::move(v));
  }
  return out;
}

// Each nesting level adds two spaces.
void zip_a_capo(std::string& out, int livello) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(2 * livello), ' ');
}

// The current row as an object at nesting `livello`; `altro` appends the caller's own values.
template <typename Altro>
void zip_oggetto_scrivi(std::string& out, const Istruzione& st, const std::vector<VoceZip>& voci, int livello,
                        Altro&& altro) {
  // An object with no keys is written as "{}" with no line break inside it.
  out.push_back('{');
  bool primo = true;
  for (const auto& v : voci) {
    if (!primo) out.push_back(',');
    primo = false;
    zip_a_capo(out, livello + 1);
    out += v.chiave;
    switch (v.fonte) {
      case FonteVoce::colonna: valore_json_scrivi(out, st, v.colonna); break;
      case FonteVoce::testo:
        // A text key writes its value only when the column holds TEXT. NULL, a number or a missing
        // column is written as "", so the key is always a string, which is what the package reader
        // requires.
        if (v.colonna >= 0 && sqlite3_column_type(st.handle(), v.colonna) == SQLITE_TEXT) {
          valore_json_scrivi(out, st, v.colonna);
        } else {
          out += "\"\"";
        }
        break;
      case FonteVoce::altro: altro(out, v.altro); break;
    }
  }
  if (!primo) zip_a_capo(out, livello);
  out.push_back('}');
}

// A column of the current row read as the library's integer fields are read from a row object.
std::optional<std::int64_t> zip_intero(const Istruzione& st, int colonna) {
  // The value is turned into the JSON value a row object would hold, so integers are read by the
  // same rules as everywhere else. A missing column gives nothing.
  if (colonna < 0) return std::nullopt;
  const RigaJson v = valore_json_da_sql(st, colonna);
  return valore_intero_leggi(&v);
}

std::string zip_testo(const Istruzione& st, int colonna) {
  if (colonna < 0) return {};
  const RigaJson v = valore_json_da_sql(st, colonna);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string zip_testo(const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(campo);
  return it != riga.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Objects of one kind already written (at the nesting of a device's members and documents), by device.
struct OggettiZip {
  // The written text of each object, in the order the query returned them.
  std::vector<std::string> testi;
  std::vector<std::int64_t> dispositivi;  // members only: the member device of each link
  std::set<std::string> digest;           // documents only: each content's SHA-256
};
using OggettiPerDispositivo = std::map<std::int64_t, OggettiZip>;

// The elements of an array that is the value of a device's key, or "[]".
void zip_array_scrivi(std::string& out, const OggettiZip* oggetti) {
  // A device with no objects of this kind, or with no entry at all, gets an empty array.
  if (!oggetti || oggetti->testi.empty()) {
    out += "[]";
    return;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < oggetti->testi.size(); ++i) {
    if (i) out.push_back(',');
    // Array elements sit at level 4 and the closing bracket at level 3. The device objects are at
    // level 2 and their keys at level 3.
    zip_a_capo(out, 4);
    out += oggetti->testi[i];
  }
  zip_a_capo(out, 3);
  out.push_back(']');
}

Esito<Istruzione> zip_interroga(Connessione& c, std::string_view sql) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  // These statements take no parameters; the bind is given an empty list.
  if (auto r = st->lega_tutti({}); !r) return fallisce(r.error());
  return std::move(*st);
}

// Steps the statement to its end, calling `colonne` once after the first step (before the first row) and
// `riga` on each row. The columns are looked up only then: a kept statement is prepared again by its first
// step when the table changed since, and its columns may then be others.
template <typename Colonne, typename Riga>
EsitoVuoto zip_scorri(Istruzione& st, Colonne&& colonne, Riga&& riga) {
  // Only the first step that returns a row triggers the column lookup. An empty result never calls
  // `colonne`.
  for (bool primo = true;; primo = false) {
    auto p = st.passo();
    if (!p) return fallisce(p.error());
    if (!*p) return {};
    if (primo) colonne();
    riga();
  }
}

// Member links of every composite, written as package members, by composite.
Esito<OggettiPerDispositivo> zip_componenti_scrivi(Connessione& c) {
  // Links come in order of composite, then sort order, then id, which is the order they take in
  // each composite's list.
  auto st = zip_interroga(c,
                          "SELECT c.*, d.global_uid AS device_uid FROM library_component c JOIN library_device d "
                          "ON d.id = c.device_id ORDER BY c.parent_id, c.sort_order, c.id");
  if (!st) return fallisce(st.error());
  int padre = -1, membro = -1;
  std::vector<VoceZip> voci;
  auto colonne = [&] {
    const auto nomi = colonne_nomi_raccogli(*st);
    padre = zip_colonna_trova(nomi, "parent_id");
    membro = zip_colonna_trova(nomi, "device_id");
    voci = zip_voci(*st, {{"global_uid", FonteVoce::testo}, {"device_uid", FonteVoce::testo}}, {COLONNE_COMPONENTE_LIBRERIA});
  };
  OggettiPerDispositivo out;
  auto r = zip_scorri(*st, colonne, [&] {
    // A link whose parent or member id cannot be read as an integer is filed under 0.
    auto& o = out[zip_intero(*st, padre).value_or(0)];
    o.dispositivi.push_back(zip_intero(*st, membro).value_or(0));
    // Links have no caller-supplied keys, so the callback writes nothing.
    zip_oggetto_scrivi(o.testi.emplace_back(), *st, voci, 4, [](std::string&, int) {});
  });
  if (!r) return fallisce(r.error());
  return out;
}

// Every document, written as package documents, by device.
Esito<OggettiPerDispositivo> zip_documenti_scrivi(Connessione& c) {
  // Each device's documents are listed by creation time, with ties broken by id.
  auto st = zip_interroga(c, "SELECT * FROM library_document ORDER BY device_id, created_at, id");
  if (!st) return fallisce(st.error());
  int dispositivo = -1, sha = -1, dimensione = -1;
  std::vector<VoceZip> voci;
  auto colonne = [&] {
    const auto nomi = colonne_nomi_raccogli(*st);
    dispositivo = zip_colonna_trova(nomi, "device_id");
    sha = zip_colonna_trova(nomi, "file_sha256");
    dimensione = zip_colonna_trova(nomi, "file_size");
    voci = zip_voci(*st,
                    {{"global_uid", FonteVoce::testo},
                     {"file_name", FonteVoce::testo},
                     {"file_sha256", FonteVoce::testo},
                     {"file_size", FonteVoce::altro}},
                    {COLONNE_DOCUMENTO_LIBRERIA, COLONNE_TIMESTAMP});
  };
  OggettiPerDispositivo out;
  auto r = zip_scorri(*st, colonne, [&] {
    auto& o = out[zip_intero(*st, dispositivo).value_or(0)];
    // The digest set names the contents the package must carry for the documents that are
    // exported.
    o.digest.insert(zip_testo(*st, sha));
    const std::int64_t byte = zip_intero(*st, dimensione).value_or(0);
    // file_size is written from the stored integer, and a value that is not an integer becomes 0.
    // This keeps the number an integer, which the reader requires.
    zip_oggetto_scrivi(o.testi.emplace_back(), *st, voci, 4, [&](std::string& s, int) { s += std::to_string(byte); });
  });
  if (!r) return fallisce(r.error());
  return out;
}

// ---- reading ----

ErroreApp zip_invalido(std::string dettaglio) { return errore_crea("library.zip_invalid").con("detail", std::move(dettaglio)); }
ErroreApp non_libreria() { return errore_crea("library.zip_not_a_library"); }

// `cap` limits how many bytes are read from the element. A missing element gives an empty optional
// rather than an error, so each caller can choose its own error.
Esito<std::optional<std::string>> zip_elemento_leggi(ArchivioZip& archivio, std::string_view nome, std::uint64_t cap) {
  auto r = archivio.leggi(nome, cap);
  if (!r) return fallisce(errore_da_zip_libreria(r.error()));
  return std::move(*r);
}

// An unsigned value above the int64 range is rejected, and so is a negative integer. A float is
// never accepted.
std::optional<std::int64_t> zip_non_negativo(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return v.get<std::int64_t>();
  return std::nullopt;
}

std::optional<Manifest> manifest_leggi(const Json& j) {
  // The manifest can be an object that has all eight keys (extra keys are ignored) or an array of
  // exactly eight values in this order.
  static constexpr const char* CHIAVI[] = {"format", "formatVersion", "createdAt", "appVersion",
                                          "devices", "components", "documents", "files"};
  std::vector<const Json*> valori;
  if (j.is_object()) {
    for (auto k : CHIAVI) {
      auto it = j.find(k);
      if (it == j.end()) return std::nullopt;
      valori.push_back(&*it);
    }
  } else if (j.is_array() && j.size() == 8) {
    for (const auto& v : j) valori.push_back(&v);
  } else {
    return std::nullopt;
  }
  Manifest m;
  // format, createdAt and appVersion must be text. The version must be a non-negative integer that
  // fits in 32 bits.
  if (!valori[0]->is_string() || !valori[2]->is_string() || !valori[3]->is_string()) return std::nullopt;
  auto versione = zip_non_negativo(*valori[1]);
  if (!versione || *versione > UINT32_MAX) return std::nullopt;
  m.format = valori[0]->get<std::string>();
  m.format_version = static_cast<std::uint32_t>(*versione);
  m.created_at = valori[2]->get<std::string>();
  m.app_version = valori[3]->get<std::string>();
  // Each of the four counts must be a non-negative integer. They are stored as given and are not
  // compared with the content.
  std::int64_t* conti[] = {&m.devices, &m.components, &m.documents, &m.files};
  for (int i = 0; i < 4; ++i) {
    auto n = zip_non_negativo(*valori[4 + i]);
    if (!n) return std::nullopt;
    *conti[i] = *n;
  }
  return m;
}

// Required text members of a record; every other member goes into `colonne`.
Esito<RigaJson> zip_record_leggi(const Json& j, std::string_view cosa, std::initializer_list<std::string_view> richiesti,
                                 std::initializer_list<std::string_view> propri, std::vector<std::string>& testi) {
  // Each required member must be text and is appended to `testi` in the given order. The caller
  // reads them back by index.
  if (!j.is_object()) return fallisce(zip_invalido(std::string(cosa) + " record is not an object"));
  for (auto k : richiesti) {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string())
      return fallisce(zip_invalido(std::string(cosa) + " record without text " + std::string(k)));
    testi.push_back(it->get<std::string>());
  }
  RigaJson colonne = RigaJson::object();
  // Every member that is neither required nor listed in `propri` is kept, including keys that are
  // not columns. Importers later keep only the known columns with riga_colonne_scegli.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (std::find(richiesti.begin(), richiesti.end(), k) != richiesti.end()) continue;
    if (std::find(propri.begin(), propri.end(), k) != propri.end()) continue;
    colonne[k] = RigaJson(it.value());
  }
  return colonne;
}

Esito<std::vector<DispositivoZip>> contenuto_leggi(const std::string& testo) {
  // The parser's detail text is used when it has one, and its error key otherwise.
  auto j = json_analizza(testo);
  if (!j) {
    auto d = j.error().params.find("detail");
    return fallisce(zip_invalido(d != j.error().params.end() && d->second.is_string() ? d->second.get<std::string>()
                                                                                     : j.error().key));
  }
  // The root must be an object with a "devices" array. The first invalid record fails the whole
  // file.
  auto lista = j->is_object() ? j->find("devices") : j->end();
  if (!j->is_object() || lista == j->end() || !lista->is_array()) return fallisce(zip_invalido("devices.json has no devices list"));
  std::vector<DispositivoZip> out;
  out.reserve(lista->size());
  for (const auto& r : *lista) {
    DispositivoZip d;
    std::vector<std::string> t;
    auto colonne = zip_record_leggi(r, "device", {"global_uid"}, {"components", "documents"}, t);
    if (!colonne) return fallisce(colonne.error());
    d.global_uid = t[0];
    d.colonne = std::move(*colonne);
    // A missing components or documents key means an empty list, but any value other than an array
    // is an error.
    for (const char* chiave : {"components", "documents"}) {
      auto it = r.find(chiave);
      if (it == r.end()) continue;
      if (!it->is_array()) return fallisce(zip_invalido(std::string(chiave) + " is not a list"));
      for (const auto& x : *it) {
        std::vector<std::string> u;
        if (std::string_view(chiave) == "components") {
          auto c = zip_record_leggi(x, "component", {"global_uid", "device_uid"}, {}, u);
          if (!c) return fallisce(c.error());
          d.componenti.push_back({u[0], u[1], std::move(*c)});
        } else {
          auto c = zip_record_leggi(x, "document", {"global_uid", "file_name", "file_sha256"}, {"file_size"}, u);
          if (!c) return fallisce(c.error());
          // Only the type of file_size is checked. Its value is not kept, and the import stores
          // the size of the content it reads.
          if (auto fs_ = x.find("file_size"); fs_ != x.end() && !fs_->is_number_integer())
            return fallisce(zip_invalido("document file_size is not an integer"));
          d.documenti.push_back({u[0], u[1], u[2], std::move(*c)});
        }
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

// ---- analysis ----

struct DispositivoTrovato {
  std::int64_t id = 0;
  std::string device_type;
  bool composito = false;
};

// The two device lookups of the analysis and the import, each prepared once.
class RicercheLibreria {
 public:
  // The member-link and document look-ups here are prepared once. They are then reused through the
  // whole analysis and import by resetting and binding them again.
  static Esito<RicercheLibreria> prepara(Connessione& c) {
    RicercheLibreria r;
    auto a = c.prepara("SELECT id, device_type, is_composite FROM library_device WHERE manufacturer = ?1 AND model = ?2");
    if (!a) return fallisce(a.error());
    auto b = c.prepara("SELECT id, device_type, is_composite FROM library_device WHERE global_uid = ?1");
    if (!b) return fallisce(b.error());
    auto d1 = c.prepara("SELECT id FROM library_document WHERE global_uid = ?1 LIMIT 1");
    if (!d1) return fallisce(d1.error());
    // The second look-up has no index to use: the documents' (device, content, title) keys are read once
    // instead of scanning the table once per package document.
    auto d2 = c.prepara("SELECT id, device_id, file_sha256, title FROM library_document ORDER BY id");
    if (!d2) return fallisce(d2.error());
    for (;;) {
      auto p = d2->passo();
      if (!p) return fallisce(p.error());
      if (!*p) break;
      // Rows are read in id order, and try_emplace keeps the first id for each key, so the map
      // holds the lowest id. A NULL digest or title becomes an empty string.
      r.per_contenuto_.try_emplace(ChiaveDocumento{d2->intero(1), d2->testo_opz(2).value_or(""), d2->testo_opz(3).value_or("")},
                                   d2->intero(0));
    }
    r.per_modello_ = std::move(*a);
    r.per_uid_ = std::move(*b);
    r.doc_uid_ = std::move(*d1);
    return r;
  }
  Esito<std::optional<DispositivoTrovato>> per_modello(const std::string& produttore, const std::string& modello) {
    return trova(per_modello_, {produttore, modello});
  }
  Esito<std::optional<DispositivoTrovato>> per_uid(const std::string& uid) { return trova(per_uid_, {uid}); }
  // The stored copy of a package document: the same global uid on any device first, else the same
  // device, content and trimmed title.
  Esito<std::optional<std::int64_t>> documento_cerca(std::int64_t dispositivo, const DocumentoZip& d) {
    // An error or a match by global uid ends the search. The content key is tried only when the
    // uid is unknown.
    auto a = id_trova(doc_uid_, {d.global_uid});
    if (!a || *a) return a;
    auto it = per_contenuto_.find(ChiaveDocumento{dispositivo, d.file_sha256, campo_testo_leggi(d.colonne, "title")});
    return it == per_contenuto_.end() ? std::optional<std::int64_t>{} : std::optional<std::int64_t>{it->second};
  }
  // A document the import inserted, so that later look-ups find it as they would find the row.
  void documento_aggiunto(std::int64_t id, std::int64_t dispositivo, const std::string& sha, const std::string& titolo) {
    // try_emplace never replaces an id already stored for the key, so a lower stored id wins.
    per_contenuto_.try_emplace(ChiaveDocumento{dispositivo, sha, titolo}, id);
  }

 private:
  static Esito<std::optional<DispositivoTrovato>> trova(Istruzione& st, const std::vector<ValoreSql>& v) {
    // The statement is reset before binding so that it can run again. It is reset again after
    // reading so that it does not stay mid-step between calls.
    st.azzera();
    if (auto r = st.lega_tutti(v); !r) return fallisce(r.error());
    auto p = st.passo();
    if (!p) return fallisce(p.error());
    if (!*p) return std::optional<DispositivoTrovato>{};
    // A NULL device type reads as empty and a NULL is_composite as not composite.
    DispositivoTrovato t{st.intero(0), st.testo_opz(1).value_or(""), st.intero_opz(2).value_or(0) != 0};
    st.azzera();
    return std::optional<DispositivoTrovato>{std::move(t)};
  }
  static Esito<std::optional<std::int64_t>> id_trova(Istruzione& st, const std::vector<ValoreSql>& v) {
    st.azzera();
    if (auto r = st.lega_tutti(v); !r) return fallisce(r.error());
    auto p = st.passo();
    if (!p) return fallisce(p.error());
    std::optional<std::int64_t> out;
    if (*p) out = st.intero(0);
    st.azzera();
    return out;
  }
  using ChiaveDocumento = std::tuple<std::int64_t, std::string, std::string>;
  Istruzione per_modello_, per_uid_, doc_uid_;
  std::map<ChiaveDocumento, std::int64_t> per_contenuto_;  // the lowest id of each key
};

using TabellaUid = std::unordered_map<std::string, std::int64_t>;

// Devices from the package that were imported or matched are resolved through the table first. Any
// other uid is looked up in the library.
Esito<std::optional<std::int64_t>> membro_risolvi(RicercheLibreria& r, const std::string& uid, const TabellaUid& tabella) {
  if (auto it = tabella.find(uid); it != tabella.end()) return std::optional<std::int64_t>{it->second};
  auto t = r.per_uid(uid);
  if (!t) return fallisce(t.error());
  if (!*t) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{(*t)->id};
}

// A missing or non-integer is_composite means a simple device.
bool zip_composito(const DispositivoZip& d) { return campo_intero_leggi(d.colonne, "is_composite").value_or(0) != 0; }

const RigaJson* zip_valore(const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(campo);
  return it == riga.end() ? nullptr : &*it;
}

Esito<std::vector<VoceAnteprimaZip>> analizza(Connessione& c, RicercheLibreria& ricerche,
                                             const std::vector<DispositivoZip>& dispositivi) {
  std::vector<VoceAnteprimaZip> voci;
  voci.reserve(dispositivi.size());
  for (const auto& d : dispositivi) {
    VoceAnteprimaZip v;
    v.global_uid = d.global_uid;
    v.manufacturer = campo_testo_leggi(d.colonne, "manufacturer");
    v.model = campo_testo_leggi(d.colonne, "model");
    v.device_type = campo_testo_leggi(d.colonne, "device_type");
    v.is_composite = zip_composito(d);
    // Every package document counts as new until the device is matched. A matched device then
    // counts only the documents not found.
    v.documenti = v.documenti_nuovi = static_cast<std::int64_t>(d.documenti.size());
    auto conflitto = [&](const char* motivo) {
      v.stato = "conflict";
      v.motivo = motivo;
    };
    // A missing manufacturer, model or uid, or an unknown type, is a conflict that is decided
    // before any look-up.
    if (v.manufacturer.empty() || v.model.empty() ||
        (v.device_type != "input" && v.device_type != "logic" && v.device_type != "output") || d.global_uid.empty()) {
      conflitto("invalid_data");
      voci.push_back(std::move(v));
      continue;
    }
    auto per_modello = ricerche.per_modello(v.manufacturer, v.model);
    if (!per_modello) return fallisce(per_modello.error());
    auto per_uid = ricerche.per_uid(d.global_uid);
    if (!per_uid) return fallisce(per_uid.error());
    // Example: the package's device (A, M, uid u) matches id 5 by model, while uid u belongs to id
    // 9, which gives uid_in_use. With no model match and a free uid, the entry keeps its initial
    // state, and the import writes such a device as new.
    if (!*per_modello) {
      if (*per_uid) conflitto("uid_in_use");
    } else if ((*per_modello)->device_type != v.device_type) {
      conflitto("different_type");
    } else if (*per_uid && (*per_uid)->id != (*per_modello)->id) {
      conflitto("uid_in_use");
    } else {
      const std::int64_t m = (*per_modello)->id;
      v.stato = "existing";
      v.id_locale = m;
      auto riga = libreria_riga_richiedi(c, "library_device", m);
      if (!riga) return fallisce(riga.error());
      // Only columns the package gives are compared. A column that is absent from the package is
      // never listed as different.
      for (std::string_view col : COLONNE_DISPOSITIVO_LIBRERIA) {
        const RigaJson* nostro = zip_valore(d.colonne, col);
        if (!nostro) continue;
        if (!valori_json_confronta(nostro, zip_valore(*riga, col))) v.campi_diversi.emplace_back(col);
      }
      v.documenti_nuovi = 0;
      for (const auto& doc : d.documenti) {
        auto trovato = ricerche.documento_cerca(m, doc);
        if (!trovato) return fallisce(trovato.error());
        if (!*trovato) ++v.documenti_nuovi;
      }
    }
    voci.push_back(std::move(v));
  }

  std::unordered_map<std::string, std::size_t> indice;
  TabellaUid uid_esistenti;
  // If two devices in the package share a uid, the later index wins. Only matched devices get a
  // local id here, because new ones have none yet.
  for (std::size_t i = 0; i < dispositivi.size(); ++i) {
    indice[dispositivi[i].global_uid] = i;
    if (voci[i].stato == "existing") uid_esistenti[dispositivi[i].global_uid] = *voci[i].id_locale;
  }
  for (std::size_t i = 0; i < dispositivi.size(); ++i) {
    VoceAnteprimaZip& v = voci[i];
    // A composite can be linked only if every member is a package device that is neither in
    // conflict nor composite, or is a library device that is not composite. One bad member turns
    // the whole composite into a missing_component conflict.
    if (v.stato == "conflict" || !v.is_composite) continue;
    bool collegabili = true;
    for (const auto& comp : dispositivi[i].componenti) {
      if (auto it = indice.find(comp.device_uid); it != indice.end()) {
        const VoceAnteprimaZip& m = voci[it->second];
        if (m.stato == "conflict" || m.is_composite) collegabili = false;
      } else {
        auto t = ricerche.per_uid(comp.device_uid);
        if (!t) return fallisce(t.error());
        if (!*t || (*t)->composito) collegabili = false;
      }
      if (!collegabili) break;
    }
    if (!collegabili) {
      v.stato = "conflict";
      v.motivo = "missing_component";
      continue;
    }
    // Only a matched composite compares its links with the stored ones. A new composite always
    // gets its links written.
    if (v.stato != "existing") continue;
    auto loro = righe_json_leggi(c, "SELECT * FROM library_component WHERE parent_id = ?1 ORDER BY sort_order, id",
                                 *v.id_locale);
    if (!loro) return fallisce(loro.error());
    const auto& nostri = dispositivi[i].componenti;
    bool diversi = nostri.size() != loro->size();
    for (std::size_t k = 0; !diversi && k < nostri.size(); ++k) {
      // A member that is new in the package has no id yet and is not in the library, so it
      // resolves to nothing. It then differs from the stored device_id and marks the links as
      // different.
      auto membro = membro_risolvi(ricerche, nostri[k].device_uid, uid_esistenti);
      if (!membro) return fallisce(membro.error());
      if (*membro != campo_intero_leggi((*loro)[k], "device_id")) diversi = true;
      // Links are paired by position in sort order, so the same members in another order count as
      // different.
      for (std::string_view col : COLONNE_COMPONENTE_LIBRERIA) {
        if (!diversi && !valori_json_confronta(zip_valore(nostri[k].colonne, col), zip_valore((*loro)[k], col)))
          diversi = true;
      }
    }
    if (diversi) v.campi_diversi.emplace_back("components");
  }
  return voci;
}

struct PacchettoLetto {
  ArchivioZip archivio;
  Manifest manifest;
  std::vector<DispositivoZip> dispositivi;
};

// Opens the archive and reads the manifest and devices.json. File contents stay in the archive
// until the import reads them.
Esito<PacchettoLetto> pacchetto_apri(const fs::path& percorso) {
  auto archivio = ArchivioZip::apri(percorso);
  if (!archivio) return fallisce(errore_da_zip_libreria(archivio.error()));
  auto contenuto = libreria_zip_contenuto_leggi(*archivio);
  if (!contenuto) return fallisce(contenuto.error());
  return PacchettoLetto{std::move(*archivio), std::move(contenuto->first), std::move(contenuto->second)};
}

// ---- import ----

Esito<std::int64_t> zip_documenti_importa(Connessione& c, RicercheLibreria& ricerche, ArchivioZip& archivio,
                                          std::int64_t dispositivo, const std::vector<DocumentoZip>& documenti,
                                          bool rinfresca) {
  std::int64_t inseriti = 0;
  for (const auto& doc : documenti) {
    // Only document columns are taken from the package. Uid, device, file name, digest and size
    // are set separately.
    RigaJson colonne = riga_colonne_scegli(doc.colonne, COLONNE_DOCUMENTO_LIBRERIA);
    auto trovato = ricerche.documento_cerca(dispositivo, doc);
    if (!trovato) return fallisce(trovato.error());
    if (*trovato) {
      // For a new device, a document that is already stored is left alone. For a matched device,
      // it is refreshed.
      if (!rinfresca) continue;
      auto memorizzato = libreria_riga_richiedi(c, "library_document", **trovato);
      if (!memorizzato) return fallisce(memorizzato.error());
      // A document found by uid that belongs to another device is neither changed nor inserted
      // again.
      if (campo_intero_leggi(*memorizzato, "device_id") != dispositivo) continue;
      bool diverso = false;
      // The stored document is rewritten only when one of the package's document columns differs
      // from the stored value.
      for (auto& [k, v] : colonne.items()) {
        if (!valori_json_confronta(&v, zip_valore(*memorizzato, k))) diverso = true;
      }
      if (diverso) {
        if (auto r = libreria_riga_modifica(c, "library_document", **trovato, colonne); !r) return fallisce(r.error());
      }
      continue;
    }
    // The content is looked up by its digest under "files/". If the archive lacks it, the import
    // stops with the document's file name.
    auto contenuto = zip_elemento_leggi(archivio, "files/" + doc.file_sha256, ZIP_FILE_MASSIMO_BYTE);
    if (!contenuto) return fallisce(contenuto.error());
    if (!*contenuto) return fallisce(errore_crea("library.zip_file_missing").con("name", doc.file_name));
    // The content goes through blob_hash_verifica, with its digest and file name, before any row
    // names it. A failure fails the import.
    if (auto r = blob_hash_verifica(c, doc.file_sha256, doc.file_name, **contenuto); !r) return fallisce(r.error());
    // The package's uid is kept when it is unused in the table, and a new one is generated
    // otherwise.
    auto uid = libreria_uid_disponibile(c, "library_document", doc.global_uid);
    if (!uid) return fallisce(uid.error());
    RigaJson riga = std::move(colonne);
    riga["global_uid"] = *uid;
    riga["device_id"] = dispositivo;
    riga["file_name"] = doc.file_name;
    riga["file_sha256"] = doc.file_sha256;
    // The stored size is the number of bytes actually read from the archive.
    riga["file_size"] = static_cast<std::int64_t>((*contenuto)->size());
    auto nuovo = libreria_riga_inserisci(c, "library_document", std::move(riga));
    if (!nuovo) return fallisce(nuovo.error());
    // The row layer fills a blank title from the file name; the key holds the title as stored.
    auto memorizzato = libreria_riga_richiedi(c, "library_document", *nuovo);
    if (!memorizzato) return fallisce(memorizzato.error());
    ricerche.documento_aggiunto(*nuovo, dispositivo, doc.file_sha256, zip_testo(*memorizzato, "title"));
    ++inseriti;
  }
  return inseriti;
}

EsitoVuoto zip_membri_sostituisci(Connessione& c, RicercheLibreria& ricerche, std::int64_t padre,
                                  const DispositivoZip& record, const TabellaUid& uid_import) {
  // All links of the composite are deleted and then written again from the package, in the
  // package's order.
  if (auto r = sql_esegui_con_id(c, "DELETE FROM library_component WHERE parent_id = ?1", padre); !r) {
    return fallisce(r.error());
  }
  for (const auto& comp : record.componenti) {
    auto membro = membro_risolvi(ricerche, comp.device_uid, uid_import);
    if (!membro) return fallisce(membro.error());
    // A member that can be resolved neither in the import nor in the library fails the whole
    // import and names the uid.
    if (!*membro) return fallisce(errore_crea("library.zip_component_missing").con("uid", comp.device_uid));
    auto uid = libreria_uid_disponibile(c, "library_component", comp.global_uid);
    if (!uid) return fallisce(uid.error());
    RigaJson riga = riga_colonne_scegli(comp.colonne, COLONNE_COMPONENTE_LIBRERIA);
    riga["global_uid"] = *uid;
    riga["parent_id"] = padre;
    riga["device_id"] = **membro;
    // One recomputation of the composite after all its links, not one per link.
    if (auto r = libreria_riga_inserisci_senza_ricalcolo(c, "library_component", std::move(riga)); !r) {
      return fallisce(r.error());
    }
  }
  return libreria_composito_ricalcola(c, padre);
}

}  // namespace

Json manifest_serializza(const Manifest& m) {
  // The keys and value forms mirror what manifest_leggi accepts in object form.
  Json o = Json::object();
  o["format"] = m.format;
  o["formatVersion"] = m.format_version;
  o["createdAt"] = m.created_at;
  o["appVersion"] = m.app_version;
  o["devices"] = m.devices;
  o["components"] = m.components;
  o["documents"] = m.documents;
  o["files"] = m.files;
  return o;
}

namespace {

Esito<Manifest> esporta_zip_letto(Connessione& c, const fs::path& percorso,
                                  const std::optional<std::vector<std::int64_t>>& ids, std::string_view versione_app);

}  // namespace

Esito<Manifest> libreria_esporta_zip_esegui(Connessione& c, const fs::path& percorso,
                                            const std::optional<std::vector<std::int64_t>>& ids,
                                            std::string_view versione_app) {
  // The package holds one view of the library, and the file's lock is taken once rather than per content.
  return in_lettura(c, [&] { return esporta_zip_letto(c, percorso, ids, versione_app); });
}

namespace {

Esito<Manifest> esporta_zip_letto(Connessione& c, const fs::path& percorso,
                                  const std::optional<std::vector<std::int64_t>>& ids, std::string_view versione_app) {
  // Components and documents are each read once, grouped by their device.
  auto componenti = zip_componenti_scrivi(c);
  if (!componenti) return fallisce(componenti.error());
  auto documenti = zip_documenti_scrivi(c);
  if (!documenti) return fallisce(documenti.error());

  std::set<std::int64_t> scelti;
  if (ids) {
    // The loop runs over a copy of the set, so members inserted while looping do not extend the
    // iteration.
    scelti.insert(ids->begin(), ids->end());
    // A chosen composite brings its members (one level: members are never composite).
    for (std::int64_t id : std::set<std::int64_t>(scelti)) {
      if (auto it = componenti->find(id); it != componenti->end()) {
        scelti.insert(it->second.dispositivi.begin(), it->second.dispositivi.end());
      }
    }
  }

  // Devices are ordered by manufacturer, then model, then id. Each device object starts with
  // global_uid, components and documents, followed by its sorted columns.
  auto st = zip_interroga(c, "SELECT * FROM library_device ORDER BY manufacturer, model, id");
  if (!st) return fallisce(st.error());
  int colonna_id = -1;
  std::vector<VoceZip> voci;
  auto colonne = [&] {
    colonna_id = zip_colonna_trova(colonne_nomi_raccogli(*st), "id");
    voci = zip_voci(
        *st, {{"global_uid", FonteVoce::testo}, {"components", FonteVoce::altro}, {"documents", FonteVoce::altro}},
        {COLONNE_DISPOSITIVO_LIBRERIA, COLONNE_TIMESTAMP});
  };
  Manifest m;
  m.app_version = std::string(versione_app);
  std::set<std::string> digest;
  std::string contenuto = "{\n  \"devices\": [";
  auto scorso = zip_scorri(*st, colonne, [&] {
    const std::int64_t id = zip_intero(*st, colonna_id).value_or(0);
    // An unchosen device is skipped here, even though its links and documents were written above
    // with the rest.
    if (ids && !scelti.count(id)) return;
    const OggettiZip* comp = nullptr;
    if (auto it = componenti->find(id); it != componenti->end()) comp = &it->second;
    const OggettiZip* docs = nullptr;
    if (auto it = documenti->find(id); it != documenti->end()) {
      docs = &it->second;
      // Only exported devices add digests, so the package carries just the contents they name.
      digest.insert(docs->digest.begin(), docs->digest.end());
    }
    // The counter is incremented after it is tested, so every device except the first is preceded
    // by a comma.
    if (m.devices++) contenuto.push_back(',');
    zip_a_capo(contenuto, 2);
    zip_oggetto_scrivi(contenuto, *st, voci, 2,
                       [&](std::string& s, int k) { zip_array_scrivi(s, k == 0 ? comp : docs); });
    m.components += comp ? static_cast<std::int64_t>(comp->testi.size()) : 0;
    m.documents += docs ? static_cast<std::int64_t>(docs->testi.size()) : 0;
  });
  if (!scorso) return fallisce(scorso.error());
  // With no devices, the list is written as "[]" with no line break inside it.
  if (m.devices) zip_a_capo(contenuto, 1);
  contenuto += "]\n}";
  m.files = static_cast<std::int64_t>(digest.size());
  // One instant gives both the manifest's creation time and the entries' modification time, which
  // is floored to whole seconds.
  const Istante ora = adesso();
  m.created_at = rfc3339_utc(ora);

  OpzioniVoceZip opzioni;
  opzioni.modificato = std::chrono::floor<std::chrono::seconds>(ora);
  // The archive is built in a temporary file that file_scrivi_atomico_con handles, and each
  // content is read from the database inside the read started by the caller.
  auto scritto = file_scrivi_atomico_con(percorso, [&](const fs::path& temporaneo) -> EsitoVuoto {
    auto z = ScrittoreZip::crea(temporaneo);
    if (!z) return fallisce(errore_da_zip_libreria(z.error()));
    // The manifest goes first and devices.json second, followed by one element per digest in
    // ascending order.
    if (auto r = z->aggiungi("manifest.json", json_scrivi_indentato(manifest_serializza(m)), opzioni); !r)
      return fallisce(errore_da_zip_libreria(r.error()));
    if (auto r = z->aggiungi("devices.json", contenuto, opzioni); !r)
      return fallisce(errore_da_zip_libreria(r.error()));
    for (const auto& sha : digest) {
      auto byte = blob_leggi(c, sha);
      if (!byte) return fallisce(byte.error());
      if (auto r = z->aggiungi("files/" + sha, *byte, opzioni); !r) return fallisce(errore_da_zip_libreria(r.error()));
    }
    if (auto r = z->chiudi(); !r) return fallisce(errore_da_zip_libreria(r.error()));
    return {};
  });
  if (!scritto) return fallisce(scritto.error());
  return m;
}

}  // namespace

// Every archive error becomes a "library.zip_invalid" error.
ErroreApp errore_da_zip_libreria(const ErroreZip& e) { return errore_da_zip(e, "library.zip_invalid"); }

Esito<std::pair<Manifest, std::vector<DispositivoZip>>> libreria_zip_contenuto_leggi(ArchivioZip& archivio) {
  // A missing manifest, an unparsable manifest or a foreign format is reported as "not a library".
  // Only a version newer than the known one has an error of its own, so older versions are read.
  auto testo = zip_elemento_leggi(archivio, "manifest.json", ZIP_JSON_MASSIMO_BYTE);
  if (!testo) return fallisce(testo.error());
  if (!*testo) return fallisce(non_libreria());
  auto j = json_analizza(**testo);
  if (!j) return fallisce(non_libreria());
  auto m = manifest_leggi(*j);
  if (!m || m->format != FORMATO_LIBRERIA_ZIP) return fallisce(non_libreria());
  if (m->format_version > VERSIONE_FORMATO_LIBRERIA_ZIP) {
    return fallisce(errore_crea("library.zip_newer_format").con("version", m->format_version));
  }
  auto dispositivi = zip_elemento_leggi(archivio, "devices.json", ZIP_JSON_MASSIMO_BYTE);
  if (!dispositivi) return fallisce(dispositivi.error());
  if (!*dispositivi) return fallisce(non_libreria());
  auto letti = contenuto_leggi(**dispositivi);
  if (!letti) return fallisce(letti.error());
  return std::pair{std::move(*m), std::move(*letti)};
}

Esito<std::vector<VoceAnteprimaZip>> libreria_zip_analizza(Connessione& c, const std::vector<DispositivoZip>& dispositivi) {
  // Analysis only reads. It runs the same checks the import runs but writes nothing.
  auto ricerche = RicercheLibreria::prepara(c);
  if (!ricerche) return fallisce(ricerche.error());
  return analizza(c, *ricerche, dispositivi);
}

Esito<AnteprimaZip> libreria_zip_leggi(Connessione& c, const fs::path& percorso) {
  auto p = pacchetto_apri(percorso);
  if (!p) return fallisce(p.error());
  auto voci = libreria_zip_analizza(c, p->dispositivi);
  if (!voci) return fallisce(voci.error());
  // The preview returns the package's manifest as read, along with one entry per device.
  return AnteprimaZip{std::move(p->manifest), std::move(*voci)};
}

Esito<EsitoImportZip> libreria_zip_importa(Connessione& c, const fs::path& percorso, ModoZip modo) {
  auto p = pacchetto_apri(percorso);
  if (!p) return fallisce(p.error());
  auto ricerche = RicercheLibreria::prepara(c);
  if (!ricerche) return fallisce(ricerche.error());
  // The analysis runs before the transaction, and the import acts on its verdicts without checking
  // them again.
  auto voci = analizza(c, *ricerche, p->dispositivi);
  if (!voci) return fallisce(voci.error());
  const auto& dispositivi = p->dispositivi;

  // Simple devices first, so every member is written or matched before a composite's links.
  std::vector<std::size_t> ordine(dispositivi.size());
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = i;
  // stable_partition keeps the package order within the simple devices and within the composites.
  std::stable_partition(ordine.begin(), ordine.end(), [&](std::size_t i) { return !zip_composito(dispositivi[i]); });

  return in_transazione(c, [&]() -> Esito<EsitoImportZip> {
    // Device rows are written before any member link changes: the links are read once, not once per record.
    auto padri = libreria_padri_leggi(c);
    if (!padri) return fallisce(padri.error());
    EsitoImportZip esito;
    TabellaUid uid_import;
    std::vector<std::pair<std::int64_t, std::size_t>> compositi;
    for (std::size_t i : ordine) {
      const DispositivoZip& d = dispositivi[i];
      const VoceAnteprimaZip& v = (*voci)[i];
      // Devices in conflict are counted and left untouched, together with their documents and
      // links.
      if (v.stato == "conflict") {
        ++esito.conflitti;
        continue;
      }
      RigaJson riga = riga_colonne_scegli(d.colonne, COLONNE_DISPOSITIVO_LIBRERIA);
      // A new device keeps the package's uid, which the analysis found unused.
      if (v.stato == "new") {
        riga["global_uid"] = d.global_uid;
        auto id = libreria_riga_inserisci(c, "library_device", std::move(riga), &*padri);
        if (!id) return fallisce(id.error());
        // Recording the new id lets composites later in the package resolve this device as a
        // member.
        uid_import[d.global_uid] = *id;
        auto n = zip_documenti_importa(c, *ricerche, p->archivio, *id, d.documenti, false);
        if (!n) return fallisce(n.error());
        esito.documenti_importati += *n;
        // A new composite always gets its links, which are written after every device.
        if (v.is_composite) compositi.emplace_back(*id, i);
        ++esito.creati;
        continue;
      }
      const std::int64_t id = *v.id_locale;
      // A matched device is recorded even when it is skipped, so composites can still link to it.
      uid_import[d.global_uid] = id;
      // In skip mode, a matched device's row, documents and links are all left as stored.
      if (modo == ModoZip::salta) {
        ++esito.saltati;
        continue;
      }
      const bool membri = std::find(v.campi_diversi.begin(), v.campi_diversi.end(), "components") != v.campi_diversi.end();
      // The device row is rewritten only when a column other than "components" differs. For
      // example, {"components"} has size 1 with membri true, so no row is written.
      if (v.campi_diversi.size() > (membri ? 1u : 0u)) {
        if (auto r = libreria_riga_modifica(c, "library_device", id, riga, &*padri); !r) return fallisce(r.error());
      }
      auto n = zip_documenti_importa(c, *ricerche, p->archivio, id, d.documenti, true);
      if (!n) return fallisce(n.error());
      esito.documenti_importati += *n;
      // The device counts as updated if anything differed or a document was inserted. A refreshed
      // document alone does not add to *n.
      if (!v.campi_diversi.empty() || *n > 0) ++esito.aggiornati;
      else ++esito.saltati;
      if (membri) compositi.emplace_back(id, i);
    }
    // Links are written last, after every member device exists and is in `uid_import`.
    for (const auto& [id, i] : compositi) {
      if (auto r = zip_membri_sostituisci(c, *ricerche, id, dispositivi[i], uid_import); !r) return fallisce(r.error());
    }
    return esito;
  });
}

}  // namespace qrv::db
