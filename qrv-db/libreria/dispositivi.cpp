// Device inputs, checks, derived values and composite recomputation.
#include "qrv-db/libreria/dispositivi.h"

#include <cmath>

#include "qrv-calc/moon.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/regole/codici.h"

namespace qrv::db {

namespace {

// Keeps an integer only if it lies in 0..255, so the narrowing cast cannot wrap: 3 gives 3, while
// -1 or 300 give none, as does anything valore_intero_leggi cannot read.
std::optional<std::uint8_t> piccolo_intero(const RigaJson* valore) {
  auto v = valore_intero_leggi(valore);
  if (!v || *v < 0 || *v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

// Any non-zero integer is true; whatever valore_intero_leggi cannot read counts as false.
bool vero(const RigaJson* valore) {
  auto v = valore_intero_leggi(valore);
  return v && *v != 0;
}

// Unlike numero_derivato, a NaN or infinity is stored as NULL here, so it never reaches the number
// rule.
RigaJson numero_o_nullo(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

// A derived value as computed, non-finite included, so that the number rule sees it and refuses it
// instead of a NULL that would hide it.
RigaJson numero_derivato(std::optional<double> v) {
  if (!v) return nullptr;
  return *v;
}

// A column that must not be negative, with the error key reported when it is.
struct ColonnaNonNegativa {
  std::string_view colonna;
  std::string_view chiave;
};

// The five λ columns share one key; each other column has its own key.
constexpr ColonnaNonNegativa COLONNE_NON_NEGATIVE[] = {
    {"lambda_sd", "validation.lambda_negative"},
    {"lambda_su", "validation.lambda_negative"},
    {"lambda_dd", "validation.lambda_negative"},
    {"lambda_du", "validation.lambda_negative"},
    {"lambda_d", "validation.lambda_negative"},
    {"lambda_du_hdm", "validation.lambda_du_hdm_negative"},
    {"diagnostic_test_interval_hours_hdm", "validation.diagnostic_interval_negative"},
    {"pfh_value_hdm", "validation.pfh_negative"},
    {"test_interval", "validation.test_interval_negative"},
};

// Linear search over the table; nullptr means the column has no sign rule, so other numeric
// columns may be negative.
const ColonnaNonNegativa* non_negativa(std::string_view colonna) {
  for (const auto& c : COLONNE_NON_NEGATIVE) {
    if (c.colonna == colonna) return &c;
  }
  return nullptr;
}

// Only integer and real values can be negative; NULL, text and any other variant pass.
bool negativo(const ValoreSql& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i < 0;
  if (const auto* d = std::get_if<double>(&v)) return *d < 0;
  return false;
}

// A missing id is bound as SQL NULL.
ValoreSql opz(std::optional<std::int64_t> v) { return v ? ValoreSql{*v} : ValoreSql{nullptr}; }

// Returns nullptr when the row is not an object or lacks the key, but a pointer to a JSON null
// when the key is present with null. Callers rely on this difference.
const RigaJson* valore(const RigaJson* riga, std::string_view campo) {
  if (!riga || !riga->is_object()) return nullptr;
  auto it = riga->find(std::string(campo));
  return it == riga->end() ? nullptr : &*it;
}

std::optional<std::uint8_t> piccolo_intero(const RigaJson& riga, std::string_view campo) {
  return piccolo_intero(valore(&riga, campo));
}

bool vero(const RigaJson& riga, std::string_view campo) { return vero(valore(&riga, campo)); }

}  // namespace

// The aliases repeat the quoted names, so the result columns come in COLONNE_INGRESSO_DISPOSITIVO
// order after id; componenti_scorri reads them by position.
std::string colonne_ingresso_sql(std::string_view alias) {
  const std::string prefisso = std::string(alias) + ".";
  std::string out = prefisso + "id";
  for (auto nome : COLONNE_INGRESSO_DISPOSITIVO) {
    const std::string colonna = sql_identificatore(nome);
    out += ", " + prefisso + colonna + " AS " + colonna;
  }
  return out;
}

namespace {

// The input values in COLONNE_INGRESSO_DISPOSITIVO order; null where the row has no such column.
using ValoriIngresso = std::array<const RigaJson*, COLONNE_INGRESSO_DISPOSITIVO.size()>;

// Because it is consteval, a misspelt name in ingresso_da_valori reaches the throw during constant
// evaluation and fails to compile instead of failing at run time.
consteval std::size_t ingresso_indice(std::string_view nome) {
  for (std::size_t i = 0; i < COLONNE_INGRESSO_DISPOSITIVO.size(); ++i) {
    if (COLONNE_INGRESSO_DISPOSITIVO[i] == nome) return i;
  }
  throw "not an input column";
}

// Defaults apply when a value cannot be read: hft 0 and pfd_value 0.0. Any arch_type other than
// "A", including a missing one, gives B, and any route other than "2H" gives 1H.
calc::IngressoDispositivo ingresso_da_valori(const ValoriIngresso& v) {
  calc::IngressoDispositivo d;
  d.lambda_sd = valore_reale_leggi(v[ingresso_indice("lambda_sd")]);
  d.lambda_su = valore_reale_leggi(v[ingresso_indice("lambda_su")]);
  d.lambda_dd = valore_reale_leggi(v[ingresso_indice("lambda_dd")]);
  d.lambda_du = valore_reale_leggi(v[ingresso_indice("lambda_du")]);
  d.lambda_du_hdm = valore_reale_leggi(v[ingresso_indice("lambda_du_hdm")]);
  d.sff_hft0 = valore_reale_leggi(v[ingresso_indice("sff_hft0")]);
  d.lambda_d = valore_reale_leggi(v[ingresso_indice("lambda_d")]);
  d.mtbf_hours = valore_reale_leggi(v[ingresso_indice("mtbf_hours")]);
  d.diagnostic_test_interval_hours_hdm = valore_reale_leggi(v[ingresso_indice("diagnostic_test_interval_hours_hdm")]);
  d.pfh_value_hdm = valore_reale_leggi(v[ingresso_indice("pfh_value_hdm")]);
  d.proof_test_coverage = valore_reale_leggi(v[ingresso_indice("proof_test_coverage")]);
  d.test_interval = valore_intero_leggi(v[ingresso_indice("test_interval")]);
  d.manufacturer = valore_testo_leggi(v[ingresso_indice("manufacturer")]);
  d.model = valore_testo_leggi(v[ingresso_indice("model")]);
  d.hft = valore_intero_leggi(v[ingresso_indice("hft")]).value_or(0);
  d.pfd_value = valore_reale_leggi(v[ingresso_indice("pfd_value")]).value_or(0.0);
  d.sff_sil = piccolo_intero(v[ingresso_indice("sff_sil")]);
  d.sil_capable = piccolo_intero(v[ingresso_indice("sil_capable")]);
  d.arch_type = valore_testo_leggi(v[ingresso_indice("arch_type")]) == "A" ? calc::TipoArchitettura::A
                                                                           : calc::TipoArchitettura::B;
  d.route = valore_testo_leggi(v[ingresso_indice("route")]) == "2H" ? calc::Route::R2H : calc::Route::R1H;
  d.sff_sil_manual = vero(v[ingresso_indice("sff_sil_manual")]);
  d.is_composite = vero(v[ingresso_indice("is_composite")]);
  return d;
}

}  // namespace

// The pointers point into `r` and are used at once, so nothing is copied and `r` must outlive the
// call.
calc::IngressoDispositivo ingresso_dispositivo_compila(const RigaJson& r) {
  ValoriIngresso v{};
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = valore(&r, COLONNE_INGRESSO_DISPOSITIVO[i]);
  return ingresso_da_valori(v);
}

namespace {

// The member links joined to their member devices, in member order; `dove` narrows them.
std::string componenti_sql(const TabelleDispositivi& t, std::string_view dove) {
  // Positions: 0 to 3 are the link columns, 4 is d.id and 5 onwards are the inputs. Ordering by
  // parent_id first keeps each composite's members together for the grouped read.
  return "SELECT c.parent_id AS p_componente, c.quantity AS q_componente, c.voting AS v_componente, "
         "c.beta_factor AS b_componente, " + colonne_ingresso_sql("d") + " FROM " +
         std::string(t.tabella_componenti) + " c JOIN " + std::string(t.tabella_dispositivi) +
         " d ON d.id = c.device_id" + std::string(dove) + " ORDER BY c.parent_id, c.sort_order, c.id";
}

// Reads the members straight from the statement of componenti_sql, each value converted as a row would
// hold it but without building the row: the columns come in a fixed order, 0 to 3 the link's, then id and
// the input columns.
template <typename F>
EsitoVuoto componenti_scorri(Istruzione& st, F per_membro) {
  // Skips the four link columns and d.id at position 4.
  constexpr int PRIMA_INGRESSO = 5;
  // The value buffer is reused for every row and the pointers are set once, so each step
  // overwrites the values in place and ingresso_da_valori reads the current row.
  std::array<RigaJson, COLONNE_INGRESSO_DISPOSITIVO.size()> valori;
  ValoriIngresso puntatori{};
  for (std::size_t i = 0; i < valori.size(); ++i) puntatori[i] = &valori[i];
  for (;;) {
    auto p = st.passo();
    if (!p) return fallisce(p.error());
    // A step with no row ends the scan successfully; an error stops it at once.
    if (!*p) return {};
    for (std::size_t i = 0; i < valori.size(); ++i) valori[i] = valore_json_da_sql(st, PRIMA_INGRESSO + static_cast<int>(i));
    calc::IngressoComponente m;
    m.dispositivo = ingresso_da_valori(puntatori);
    const RigaJson quantita = valore_json_da_sql(st, 1), voting = valore_json_da_sql(st, 2),
                   beta = valore_json_da_sql(st, 3);
    m.quantita = valore_intero_leggi(&quantita);
    m.voting = valore_testo_leggi(&voting);
    // A missing or unreadable beta factor defaults to 0.05.
    m.beta = valore_reale_leggi(&beta).value_or(0.05);
    const RigaJson padre = valore_json_da_sql(st, 0);
    // A parent that cannot be read is reported as composite 0.
    per_membro(valore_intero_leggi(&padre).value_or(0), std::move(m));
  }
}

}  // namespace

Esito<std::vector<calc::IngressoComponente>> componenti_composito_leggi(Connessione& c, const TabelleDispositivi& t,
                                                                       std::int64_t composito) {
  auto st = c.prepara(componenti_sql(t, " WHERE c.parent_id = ?1"));
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({composito}); !r) return fallisce(r.error());
  std::vector<calc::IngressoComponente> membri;
  auto r = componenti_scorri(*st, [&](std::int64_t, calc::IngressoComponente m) { membri.push_back(std::move(m)); });
  if (!r) return fallisce(r.error());
  return membri;
}

Esito<std::map<std::int64_t, std::vector<calc::IngressoComponente>>> componenti_per_composito_leggi(
    Connessione& c, const TabelleDispositivi& t) {
  auto st = c.prepara(componenti_sql(t, ""));
  if (!st) return fallisce(st.error());
  std::map<std::int64_t, std::vector<calc::IngressoComponente>> gruppi;
  // Members are grouped by parent id, and the SQL order keeps each list in sort_order, then link
  // id. A composite without members gets no entry.
  auto r = componenti_scorri(*st, [&](std::int64_t padre, calc::IngressoComponente m) { gruppi[padre].push_back(std::move(m)); });
  if (!r) return fallisce(r.error());
  return gruppi;
}

void architettura_campi_scrivi(RigaJson& riga, const calc::IngressoDispositivo& d) {
  riga["arch_type"] = d.arch_type == calc::TipoArchitettura::B ? "B" : "A";
  riga["route"] = d.route == calc::Route::R2H ? "2H" : "1H";
  riga["hft"] = d.hft;
}

void architettura_composito_scrivi(RigaJson& riga, const calc::IngressoDispositivo& d) {
  architettura_campi_scrivi(riga, d);
  // sff_hft0 passes through numero_o_nullo, so a NaN is stored as NULL rather than refused by the
  // number rule.
  riga["sff_hft0"] = numero_o_nullo(d.sff_hft0);
  // A SIL set by hand, or one not derived, leaves the row's sff_sil as it is.
  if (!d.sff_sil_manual && d.sff_sil) riga["sff_sil"] = static_cast<std::int64_t>(*d.sff_sil);
}

// Only REAL and INTEGER columns the row holds are checked. For each, a conversion error is
// returned before the sign rule, so the first failing column in `colonne` order decides the error.
EsitoVuoto dispositivo_numeri_verifica(const std::vector<ColonnaTabella>& colonne, const RigaJson& riga) {
  for (const auto& col : colonne) {
    if (col.tipo != "REAL" && col.tipo != "INTEGER") continue;
    const RigaJson* v = valore(&riga, col.nome);
    if (!v) continue;
    auto convertito = valore_colonna_converti(col, *v);
    if (!convertito) return fallisce(convertito.error());
    const ColonnaNonNegativa* regola = non_negativa(col.nome);
    if (regola && negativo(*convertito)) {
      return fallisce(errore_crea(std::string(regola->chiave)).con("field", col.nome));
    }
  }
  return {};
}

// With no previous row, a field counts as changed when it is present and not null; otherwise its
// new value (possibly missing) is compared with the stored one.
bool campo_cambiato(const RigaJson* precedente, const RigaJson& riga, std::string_view colonna) {
  const RigaJson* nuovo = valore(&riga, colonna);
  if (!precedente) return nuovo && !nuovo->is_null();
  return !valori_json_confronta(nuovo, valore(precedente, colonna));
}

// Keeps a typed value when the row holds a real in `colonna` and there is no previous row, or the
// value itself changed, or neither input changed. An unchanged value with a changed input is
// derived again: for example, the same pfd_value with a new lambda_du gives false. A null value
// always gives false.
bool valore_manuale_conserva(const RigaJson* precedente, const RigaJson& riga, std::string_view colonna,
                             std::string_view ingresso_1, std::string_view ingresso_2) {
  if (!campo_reale_leggi(riga, colonna)) return false;
  if (!precedente) return true;
  if (!valori_json_confronta(valore(&riga, colonna), valore(precedente, colonna))) return true;
  return valori_json_confronta(valore(&riga, ingresso_1), valore(precedente, ingresso_1)) &&
         valori_json_confronta(valore(&riga, ingresso_2), valore(precedente, ingresso_2));
}

EsitoVuoto dispositivo_valori_deriva(Connessione& c, const TabelleDispositivi& t, const RigaJson* precedente,
                                     RigaJson& riga) {
  for (auto campo : {"device_type", "manufacturer", "model"}) {
    if (auto r = campo_obbligatorio_verifica(riga, campo); !r) return r;
  }
  const std::string produttore = campo_testo_leggi(riga, "manufacturer");
  const std::string modello = campo_testo_leggi(riga, "model");
  // The values as campo_testo_leggi reads them are written back, so the duplicate query and the
  // stored row use the same text.
  riga["manufacturer"] = produttore;
  riga["model"] = modello;
  const bool composito = vero(riga, "is_composite");
  // A missing sil_capable defaults to 1 on a composite, but a simple device must supply it.
  if (!campo_intero_leggi(riga, "sil_capable")) {
    if (composito) {
      riga["sil_capable"] = 1;
    } else if (auto r = campo_obbligatorio_verifica(riga, "sil_capable"); !r) {
      return r;
    }
  }
  // The table's column types feed the number rule here and again on the derived values at the end.
  auto colonne = colonne_pragma_leggi(c, t.tabella_dispositivi);
  if (!colonne) return fallisce(colonne.error());
  if (auto r = dispositivo_numeri_verifica(*colonne, riga); !r) return r;
  const auto id = campo_intero_leggi(riga, "id");
  // Library devices only. `id IS NOT ?3` leaves out the row being edited; on insert the id is NULL
  // and every row is counted.
  if (t.di_libreria) {
    auto n = c.intero("SELECT COUNT(*) FROM " + std::string(t.tabella_dispositivi) +
                          " WHERE manufacturer = ?1 AND model = ?2 AND id IS NOT ?3",
                      {produttore, modello, opz(id)});
    if (!n) return fallisce(n.error());
    if (*n > 0) {
      return fallisce(
          errore_crea("validation.duplicate_device").con("manufacturer", produttore).con("model", modello));
    }
  }
  // A device that is already a member of some composite cannot become composite, since composites
  // do not nest.
  if (composito && id) {
    auto n = c.intero("SELECT COUNT(*) FROM " + std::string(t.tabella_componenti) + " WHERE device_id = ?1", {*id});
    if (!n) return fallisce(n.error());
    if (*n > 0) return fallisce(errore_crea("validation.nested_composite"));
  }
  // A composite that still has members cannot turn simple: its stored values are its members', and a
  // simple device would keep them as its own. The members are removed first, then the flag.
  if (!composito && id && precedente && vero(*precedente, "is_composite")) {
    // The names of the remaining members joined by ", ". With no members the aggregate is NULL and
    // the change goes through.
    auto membri = c.testo_opzionale(
        "SELECT group_concat(nome, ', ') FROM (SELECT trim(d.manufacturer || ' ' || d.model) AS nome FROM " +
            std::string(t.tabella_componenti) + " c JOIN " + std::string(t.tabella_dispositivi) +
            " d ON d.id = c.device_id WHERE c.parent_id = ?1 ORDER BY c.sort_order, c.id)",
        {*id});
    if (!membri) return fallisce(membri.error());
    if (*membri && **membri) {
      return fallisce(errore_crea("validation.composite_has_components").con("components", ***membri));
    }
  }

  // Compiled after the defaults above, so the engine sees the same manufacturer, model and
  // sil_capable that will be stored.
  calc::IngressoDispositivo d = ingresso_dispositivo_compila(riga);
  // PFD depends on lambda_du and test_interval, and PFH on lambda_du_hdm and lambda_du; a typed
  // value survives only while these inputs stay unchanged.
  const bool pfd_manuale = valore_manuale_conserva(precedente, riga, "pfd_value", "lambda_du", "test_interval");
  const bool pfh_manuale = valore_manuale_conserva(precedente, riga, "pfh_value_hdm", "lambda_du_hdm", "lambda_du");
  // Calculation errors map to the keys of the number rule; any other kind becomes
  // "validation.device_data".
  if (auto r = calc::dispositivo_derivati_calcola(d, pfd_manuale, pfh_manuale); !r) {
    switch (r.error().tipo) {
      case calc::TipoErroreCalcolo::LambdaNegativo: return fallisce(errore_crea("validation.lambda_negative"));
      case calc::TipoErroreCalcolo::LambdaDuHdmNegativo:
        return fallisce(errore_crea("validation.lambda_du_hdm_negative"));
      case calc::TipoErroreCalcolo::IntervalloDiagnosticoNegativo:
        return fallisce(errore_crea("validation.diagnostic_interval_negative"));
      default: return fallisce(errore_crea("validation.device_data"));
    }
  }
  // Unless set by hand, the SIL is replaced by the architectural one before any member
  // aggregation.
  if (!d.sff_sil_manual) d.sff_sil = calc::dispositivo_sil_architetturale(d);

  bool con_membri = false;
  // Only a stored composite (one with an id) can have member links. Without members, the device
  // keeps the values derived from its own data.
  if (composito && id) {
    auto membri = componenti_composito_leggi(c, t, *id);
    if (!membri) return fallisce(membri.error());
    if (!membri->empty()) {
      calc::dispositivo_composito_calcola(d, *membri);
      con_membri = true;
    }
  }

  // A SIL typed by the caller without touching the manual flag becomes a manual override. For
  // example, with a derived value of 2, writing 3 stores 3 and sets sff_sil_manual to 1, while
  // writing 2 changes nothing.
  if (!d.sff_sil_manual && campo_cambiato(precedente, riga, "sff_sil") &&
      !campo_cambiato(precedente, riga, "sff_sil_manual")) {
    auto dato = piccolo_intero(riga, "sff_sil");
    if (dato && dato != d.sff_sil) {
      d.sff_sil = dato;
      riga["sff_sil_manual"] = 1;
    }
  }

  // These columns are always overwritten. Non-finite results are kept so that the final number
  // rule refuses them.
  riga["lambda_d"] = numero_derivato(d.lambda_d);
  riga["mtbf_hours"] = numero_derivato(d.mtbf_hours);
  riga["pfd_value"] = numero_derivato(d.pfd_value);
  riga["lambda_du_hdm"] = numero_derivato(d.lambda_du_hdm);
  riga["pfh_value_hdm"] = numero_derivato(d.pfh_value_hdm);
  // Without a SIL value, the row keeps whatever sff_sil it had.
  if (d.sff_sil) riga["sff_sil"] = static_cast<std::int64_t>(*d.sff_sil);
  // Member-derived columns are written only when members were aggregated; the optional ones only
  // when the members produced a value.
  if (con_membri) {
    riga["lambda_sd"] = numero_derivato(d.lambda_sd);
    riga["lambda_su"] = numero_derivato(d.lambda_su);
    riga["lambda_dd"] = numero_derivato(d.lambda_dd);
    riga["lambda_du"] = numero_derivato(d.lambda_du);
    architettura_composito_scrivi(riga, d);
    if (d.sil_capable) riga["sil_capable"] = static_cast<std::int64_t>(*d.sil_capable);
    if (d.test_interval) riga["test_interval"] = *d.test_interval;
    if (d.diagnostic_test_interval_hours_hdm) {
      riga["diagnostic_test_interval_hours_hdm"] = numero_derivato(d.diagnostic_test_interval_hours_hdm);
    }
  }
  // A composite whose member holds unusable data (an old file) derives NaN sums, and very large rates can
  // overflow: neither may reach the file.
  return dispositivo_numeri_verifica(*colonne, riga);
}

// A missing id binds NULL, and `id = NULL` matches no row, so the result is none.
Esito<std::optional<bool>> dispositivo_composito_leggi(Connessione& c, const TabelleDispositivi& t,
                                                       std::optional<std::int64_t> id) {
  auto st = c.prepara("SELECT is_composite FROM " + std::string(t.tabella_dispositivi) + " WHERE id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({opz(id)}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return std::optional<bool>{};
  return std::optional<bool>{st->intero(0) != 0};
}

// Checked in this order: both ids present, parent and member different, parent exists and is
// composite, member exists and is not composite, then the voting.
EsitoVuoto componente_composito_valida(Connessione& c, const TabelleDispositivi& t, RigaJson& riga) {
  for (auto campo : {"parent_id", "device_id"}) {
    if (auto r = campo_obbligatorio_verifica(riga, campo); !r) return r;
  }
  const auto padre = campo_intero_leggi(riga, "parent_id");
  const auto membro = campo_intero_leggi(riga, "device_id");
  if (padre == membro) return fallisce(errore_crea("validation.component_of_itself"));
  auto non_trovato = [&] { return errore_crea("db.not_found").con("entity", std::string(t.tabella_dispositivi)); };
  auto p = dispositivo_composito_leggi(c, t, padre);
  if (!p) return fallisce(p.error());
  if (!*p) return fallisce(non_trovato());
  if (!**p) return fallisce(errore_crea("validation.parent_not_composite"));
  auto m = dispositivo_composito_leggi(c, t, membro);
  if (!m) return fallisce(m.error());
  if (!*m) return fallisce(non_trovato());
  if (**m) return fallisce(errore_crea("validation.nested_composite"));
  return voting_verifica(riga, "voting");
}

// `pos` is advanced by the call, so callers loop until nullptr. Bookkeeping columns and columns
// the row lacks are skipped.
const ColonnaTabella* colonna_scrivibile_prossima(const std::vector<ColonnaTabella>& colonne, std::size_t& pos,
                                                  const RigaJson& riga) {
  while (pos < colonne.size()) {
    const ColonnaTabella& col = colonne[pos++];
    if (!colonna_contabile(col.nome) && riga.contains(col.nome)) return &col;
  }
  return nullptr;
}

Esito<std::optional<std::string>> sif_dispositivo_tag_leggi(Connessione& c, std::optional<std::int64_t> sif,
                                                            std::optional<std::int64_t> dispositivo) {
  // Empty tag strings are skipped. The first match by sort_order, then id, is taken, and no row or
  // a NULL both give none.
  auto r = c.testo_opzionale(
      "SELECT tag_numbers FROM sif_device WHERE sif_id = ?1 AND device_id = ?2 AND tag_numbers <> '' "
      "ORDER BY sort_order, id LIMIT 1",
      {opz(sif), opz(dispositivo)});
  if (!r) return fallisce(r.error());
  if (!*r || !**r) return std::optional<std::string>{};
  return std::optional<std::string>{***r};
}

EsitoVuoto valori_dei_membri_scarta(Connessione& c, const TabelleDispositivi& t, std::int64_t id, RigaJson& riga) {
  // While members remain, the values are kept. Otherwise PFD and PFH are cleared so that
  // valore_manuale_conserva finds no real and derives them again.
  auto n = c.intero("SELECT COUNT(*) FROM " + std::string(t.tabella_componenti) + " WHERE parent_id = ?1", {id});
  if (!n) return fallisce(n.error());
  if (*n > 0) return {};
  riga["pfd_value"] = nullptr;
  riga["pfh_value_hdm"] = nullptr;
  return {};
}

EsitoVuoto compositi_ricalcola(Connessione& c, const Attore& attore, std::optional<std::int64_t> lasciato) {
  // Only the project device table is read here. Only the composite equal to `lasciato` is
  // recomputed as having lost a member, and the first failure stops the loop inside the caller's
  // transaction.
  auto st = c.prepara("SELECT id FROM device WHERE is_composite = 1");
  if (!st) return fallisce(st.error());
  auto ids = id_elenco_leggi(*st);
  if (!ids) return fallisce(ids.error());
  for (auto id : *ids) {
    if (auto r = composito_ricalcola(c, attore, id, id == lasciato); !r) return r;
  }
  return {};
}

EsitoVuoto composito_ricalcola(Connessione& c, const Attore& attore, std::int64_t id, bool membro_tolto) {
  // A device that no longer exists is skipped without error.
  auto memo = entita_trova(c, "device", id);
  if (!memo) return fallisce(memo.error());
  if (!*memo) return {};
  const RigaJson& memorizzata = **memo;
  // Derivation runs on a copy with the stored row as the previous one, so the manual-value and
  // changed-field tests compare against what is in the file.
  RigaJson derivata = memorizzata;
  if (membro_tolto) {
    if (auto r = valori_dei_membri_scarta(c, TABELLE_PROGETTO, id, derivata); !r) return r;
  }
  if (auto r = dispositivo_valori_deriva(c, TABELLE_PROGETTO, &memorizzata, derivata); !r) return r;
  RigaJson cambiati = RigaJson::object();
  // Only keys whose derived value differs from the stored one are kept. If none differ, nothing is
  // written through the entity layer.
  for (auto it = derivata.begin(); it != derivata.end(); ++it) {
    if (!valori_json_confronta(&*it, valore(&memorizzata, it.key()))) cambiati[it.key()] = *it;
  }
  if (cambiati.empty()) return {};
  return entita_modifica(c, attore, "device", id, std::move(cambiati));
}

Esito<std::optional<calc::RisultatoMoon>> dispositivo_dettaglio_composito_esegui(Connessione& c, std::int64_t id) {
  return dettaglio_composito_calcola(c, TABELLE_PROGETTO, id);
}

Esito<std::optional<calc::RisultatoMoon>> dettaglio_composito_calcola(Connessione& c, const TabelleDispositivi& t,
                                                                     std::int64_t id) {
  // A device without members (simple or missing) gives none; otherwise the members feed the MooN
  // subsystem calculation.
  auto membri = componenti_composito_leggi(c, t, id);
  if (!membri) return fallisce(membri.error());
  if (membri->empty()) return std::optional<calc::RisultatoMoon>{};
  return std::optional<calc::RisultatoMoon>{calc::sottosistema_moon_calcola(*membri)};
}

}  // namespace qrv::db
