// Lookups and derived values of the validation rules.
#include "qrv-db/regole/ricerche.h"

#include <array>

#include "qrv-base/tempo.h"
#include "qrv-calc/lopa.h"
#include "qrv-db/entita/registro.h"

namespace qrv::db {

namespace {

// An empty id binds SQL NULL.
ValoreSql opz(IdOpz v) { return v ? ValoreSql{*v} : ValoreSql{nullptr}; }

ErroreApp tipo_inatteso(std::string_view colonna) {
  return errore_da_sqlite(ErroreSqlite{SQLITE_MISMATCH, "unexpected value type in column " + std::string(colonna)});
}

// Runs a one-row query; the callback reads the row. None when there is no row.
template <typename T, typename F>
Esito<std::optional<T>> prima_riga(Connessione& c, std::string_view sql, const std::vector<ValoreSql>& valori, F leggi) {
  // Only the first row is read; any further rows are ignored. A failure in the callback is
  // returned unchanged.
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return std::optional<T>{};
  Esito<T> v = leggi(*st);
  if (!v) return fallisce(v.error());
  return std::optional<T>{std::move(*v)};
}

// NULL and REAL values fail too, e.g. 3.0 stored in an integer column.
Esito<std::int64_t> intero_stretto(const Istruzione& st, int i, std::string_view nome) {
  if (st.tipo(i) != SQLITE_INTEGER) return fallisce(tipo_inatteso(nome));
  return st.intero(i);
}

Esito<std::string> testo_stretto(const Istruzione& st, int i, std::string_view nome) {
  if (st.tipo(i) != SQLITE_TEXT) return fallisce(tipo_inatteso(nome));
  return st.testo(i);
}

Esito<std::int64_t> conta(Connessione& c, std::string_view sql, const std::vector<ValoreSql>& valori) {
  auto r = prima_riga<std::int64_t>(c, sql, valori, [](Istruzione& st) { return intero_stretto(st, 0, "COUNT(*)"); });
  if (!r) return fallisce(r.error());
  // A COUNT(*) query always yields one row, so no row is treated as a failure and not as zero.
  if (!*r) return fallisce(errore_da_sqlite(ErroreSqlite{SQLITE_DONE, "query returned no rows"}));
  return **r;
}

}  // namespace

Esito<std::int64_t> programma_sif_collegamenti_conta(Connessione& c, IdOpz programma, IdOpz sif, IdOpz id) {
  // With NULL for the program or the SIF, the "=" test never holds, so the count is 0.
  return conta(c,
               "SELECT COUNT(*) FROM application_program_sif WHERE application_program_id = ?1 AND sif_id = ?2 "
               "AND id IS NOT ?3",
               {opz(programma), opz(sif), opz(id)});
}

Esito<std::int64_t> programma_versione_conta(Connessione& c, std::string_view codice, std::string_view versione,
                                             IdOpz id) {
  return conta(c, "SELECT COUNT(*) FROM application_program WHERE code = ?1 AND version = ?2 AND id IS NOT ?3",
               {std::string(codice), std::string(versione), opz(id)});
}

Esito<std::int64_t> zona_cyber_codice_conta(Connessione& c, std::string_view codice, IdOpz id) {
  return conta(c, "SELECT COUNT(*) FROM cyber_zone WHERE code = ?1 AND id IS NOT ?2", {std::string(codice), opz(id)});
}

Esito<std::optional<std::optional<std::int64_t>>> sif_intervallo_prova_leggi(Connessione& c, IdOpz sif) {
  return prima_riga<std::optional<std::int64_t>>(
      c, "SELECT proof_test_interval FROM sif WHERE id = ?1", {opz(sif)},
      [](Istruzione& st) -> Esito<std::optional<std::int64_t>> {
        // A NULL interval gives an empty inner optional and does not fail.
        if (st.nullo(0)) return std::optional<std::int64_t>{};
        auto v = intero_stretto(st, 0, "proof_test_interval");
        if (!v) return fallisce(v.error());
        return std::optional<std::int64_t>{*v};
      });
}

Esito<std::optional<std::string>> dispositivo_tipo_leggi(Connessione& c, IdOpz dispositivo) {
  return prima_riga<std::string>(c, "SELECT device_type FROM device WHERE id = ?1", {opz(dispositivo)},
                                 [](Istruzione& st) { return testo_stretto(st, 0, "device_type"); });
}

Esito<std::optional<std::int64_t>> hazard_sil_target_leggi(Connessione& c, std::int64_t hazard) {
  return prima_riga<std::int64_t>(c, "SELECT sil_target FROM hazard WHERE id = ?1", {hazard},
                                  [](Istruzione& st) { return intero_stretto(st, 0, "sil_target"); });
}

Esito<std::optional<double>> lopa_frequenza_obiettivo_leggi(Connessione& c, IdOpz severita) {
  return prima_riga<double>(c, "SELECT target_frequency FROM lopa_target_frequency WHERE severity = ?1",
                            {opz(severita)}, [](Istruzione& st) -> Esito<double> {
                              // An integer is widened to double. NULL or text fail.
                              if (st.tipo(0) == SQLITE_INTEGER) return static_cast<double>(st.intero(0));
                              if (st.tipo(0) == SQLITE_FLOAT) return st.reale(0);
                              return fallisce(tipo_inatteso("target_frequency"));
                            });
}

Esito<std::optional<CellaRischio>> rischio_da_matrice(Connessione& c, std::int64_t severita, std::int64_t probabilita) {
  return prima_riga<CellaRischio>(
      c, "SELECT risk_level, sil_target FROM risk_matrix WHERE severity = ?1 AND likelihood = ?2",
      {severita, probabilita}, [](Istruzione& st) -> Esito<CellaRischio> {
        auto l = testo_stretto(st, 0, "risk_level");
        if (!l) return fallisce(l.error());
        auto s = intero_stretto(st, 1, "sil_target");
        if (!s) return fallisce(s.error());
        return CellaRischio{std::move(*l), *s};
      });
}

Esito<std::string> livello_rischio_da_matrice(Connessione& c, std::int64_t severita, std::int64_t probabilita) {
  auto r = prima_riga<std::string>(c, "SELECT risk_level FROM risk_matrix WHERE severity = ?1 AND likelihood = ?2",
                                   {severita, probabilita},
                                   [](Istruzione& st) { return testo_stretto(st, 0, "risk_level"); });
  // A project row wins. Without one, the default matrix from calc decides, and a cell outside it
  // gives empty text.
  if (!r) return fallisce(r.error());
  if (*r) return **r;
  // Values outside 0..255 become 0 before the cast, e.g. severity 300 is looked up as 0.
  auto piccolo = [](std::int64_t v) { return static_cast<std::uint8_t>(v < 0 || v > 255 ? 0 : v); };
  auto cella = calc::matrice_rischio_cella(piccolo(severita), piccolo(probabilita));
  if (!cella) return std::string();
  return std::string(calc::livello_rischio_testo(cella->first));
}

std::string hazop_deviazione_componi(std::string_view parola_guida, std::string_view parametro) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> PAROLE = {{
      {"no", "No / Not"},
      {"more", "More"},
      {"less", "Less"},
      {"as_well_as", "As Well As"},
      {"part_of", "Part Of"},
      {"reverse", "Reverse"},
      {"other_than", "Other Than"},
      {"early", "Early"},
      {"late", "Late"},
  }};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> PARAMETRI = {{
      {"flow", "Flow"},
      {"pressure", "Pressure"},
      {"temperature", "Temperature"},
      {"level", "Level"},
      {"composition", "Composition"},
      {"reaction", "Reaction"},
      {"other", "Other"},
  }};
  // The first matching key gives the label; an unknown key is used as it stands, e.g. "surge" with
  // "flow" gives "surge Flow".
  auto etichetta = [](std::string_view chiave, const auto& tabella) {
    for (const auto& [k, e] : tabella) {
      if (k == chiave) return e;
    }
    return chiave;
  };
  std::string out(etichetta(parola_guida, PAROLE));
  out += ' ';
  out += etichetta(parametro, PARAMETRI);
  return out;
}

std::optional<std::chrono::sys_days> data_iso_prefisso_leggi(std::string_view testo) {
  if (testo.size() < 10) return std::nullopt;
  // The 11th byte must start a character, not continue one.
  if (testo.size() > 10 && (static_cast<unsigned char>(testo[10]) & 0xC0) == 0x80) return std::nullopt;
  return data_iso_leggi(testo.substr(0, 10));
}

bool campi_altri_modificati(const RigaJson& precedente, const RigaJson& nuova,
                            const std::vector<ColonnaTabella>& colonne, std::initializer_list<std::string_view> permessi) {
  // A non-object or empty new row never counts as a change.
  if (!nuova.is_object() || nuova.empty()) return false;
  // Only keys present in the new row are compared, so a column left out of the new row never
  // counts as changed.
  for (auto it = nuova.begin(); it != nuova.end(); ++it) {
    const std::string& nome = it.key();
    if (colonna_contabile(nome)) continue;
    bool permesso = false;
    for (auto p : permessi) permesso = permesso || p == nome;
    if (permesso) continue;
    auto vecchio = precedente.is_object() ? precedente.find(nome) : precedente.end();
    if (!precedente.is_object() || vecchio == precedente.end()) return true;
    // Identical JSON values are skipped before any conversion.
    if (*vecchio == *it) continue;
    const ColonnaTabella* col = nullptr;
    for (const auto& c : colonne) {
      if (c.nome == nome) col = &c;
    }
    // A column not in the table's list counts as changed. A conversion failure on either side also
    // counts as changed.
    if (!col) return true;
    auto a = valore_colonna_converti(*col, *vecchio);
    auto b = valore_colonna_converti(*col, *it);
    if (!a || !b || *a != *b) return true;
  }
  return false;
}

ErroreApp errore_data_prova_crea() { return errore_crea("validation.date").con("field", "test_date"); }

ErroreApp errore_dispositivo_non_trovato_crea() { return errore_crea("db.not_found").con("entity", "device"); }

ErroreApp errore_parametro_intero_aggiungi(ErroreApp e, std::string nome, std::int64_t valore) {
  // An existing param with the same name is overwritten.
  e.params[std::move(nome)] = valore;
  return e;
}

}  // namespace qrv::db
