// The inline placeholder values (project, document, today's date) and the shared pieces of every value:
// cell normalisation, dates in the document's language and the Markdown table layout.
#include <array>

#include "qrv-base/json.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/documenti_sicurezza/segnaposti.h"

namespace qrv::db {

namespace {

// code, English, Italian; reviewed line by line against the product's label list.
constexpr VoceCodice STATI_DOCUMENTO_ETICHETTE[] = {
    {"draft", "Draft", "Bozza"},
    {"review", "In review", "In revisione"},
    {"approved", "Approved", "Approvato"},
    {"active", "Active", "Attivo"},
    {"archived", "Archived", "Archiviato"},
    {"obsolete", "Obsolete", "Obsoleto"},
    {"implemented", "Implemented", "Implementata"},
};

// The statements of the project values: fixed texts, so no column name ever comes from outside.
struct ColonnaProgetto {
  std::string_view nome, sql;
  bool utente;  // the column holds a user id: the value is that user's display name
};
constexpr ColonnaProgetto COLONNE_PROGETTO[] = {
    {"project.name", "SELECT name FROM project ORDER BY id LIMIT 1", false},
    {"project.code", "SELECT project_code FROM project ORDER BY id LIMIT 1", false},
    {"project.client", "SELECT client FROM project ORDER BY id LIMIT 1", false},
    {"project.location", "SELECT location FROM project ORDER BY id LIMIT 1", false},
    {"project.description", "SELECT description FROM project ORDER BY id LIMIT 1", false},
    {"project.manager", "SELECT project_manager_id FROM project ORDER BY id LIMIT 1", true},
    {"project.safety_engineer", "SELECT safety_engineer_id FROM project ORDER BY id LIMIT 1", true},
};

// The first project row's value as text; no row or NULL give "".
Esito<std::string> progetto_colonna_leggi(Connessione& c, std::string_view sql) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga || st->nullo(0)) return std::string();
  return valore_cella_testo(valore_json_da_sql(*st, 0));
}

// The display name of the user whose id the first project row holds; "" for no row, NULL, a value that
// is not an integer or an id no user bears.
Esito<std::string> progetto_utente_nome_leggi(Connessione& c, std::string_view sql) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga || st->tipo(0) != SQLITE_INTEGER) return std::string();
  auto nome = c.testo_opzionale("SELECT display_name FROM user_profile WHERE id = ?1", {st->intero(0)});
  if (!nome) return fallisce(nome.error());
  if (!*nome || !**nome) return std::string();
  return ***nome;
}

std::optional<std::string> documento_valore(const DocumentoSicurezza& d, std::string_view nome, bool italiano) {
  if (nome == "document.title") return d.title;
  if (nome == "document.number") return d.document_number;
  if (nome == "document.revision") return d.revision;
  if (nome == "document.status") return codice_traduci(italiano, STATI_DOCUMENTO_ETICHETTE, d.status);
  if (nome == "document.reviewed_by") return d.reviewed_by.value_or(std::string());
  if (nome == "document.review_date") return data_opzionale_formatta(italiano, d.review_date);
  if (nome == "document.approved_by") return d.approved_by.value_or(std::string());
  if (nome == "document.approval_date") return data_opzionale_formatta(italiano, d.approval_date);
  if (nome == "date") return data_formatta(italiano, data_oggi());
  return std::nullopt;
}

}  // namespace

std::span<const VoceCodice> etichette_stato_documento() { return STATI_DOCUMENTO_ETICHETTE; }

Esito<std::optional<std::string>> segnaposto_valore_risolvi(Connessione& c, const DocumentoSicurezza& documento,
                                                            std::string_view nome, bool italiano) {
  for (const ColonnaProgetto& colonna : COLONNE_PROGETTO) {
    if (colonna.nome != nome) continue;
    auto valore = colonna.utente ? progetto_utente_nome_leggi(c, colonna.sql) : progetto_colonna_leggi(c, colonna.sql);
    if (!valore) return fallisce(valore.error());
    return std::optional<std::string>(cella_normalizza(*valore));
  }
  auto valore = documento_valore(documento, nome, italiano);
  if (!valore) return std::optional<std::string>();
  return std::optional<std::string>(cella_normalizza(*valore));
}

std::string cella_normalizza(std::string_view testo) {
  std::string esito(testo);
  for (char& ch : esito) {
    if (ch == '\r' || ch == '\n') ch = ' ';
    else if (ch == '|') ch = '/';
  }
  std::string_view ritagliato = testo_trim(esito);
  if (ritagliato.size() == esito.size()) return esito;
  return std::string(ritagliato);
}

std::string data_formatta(bool italiano, std::string_view testo) {
  if (testo.size() < 10) return std::string(testo);
  // A cut after ten bytes inside a multi-byte character would not leave a date.
  if (testo.size() > 10 && (static_cast<unsigned char>(testo[10]) & 0xC0) == 0x80) return std::string(testo);
  const std::string_view data = testo.substr(0, 10);
  if (!data_iso_leggi(data)) return std::string(testo);
  if (!italiano) return std::string(data);
  std::string esito;
  esito.reserve(10);
  esito.append(data.substr(8, 2)).append("/").append(data.substr(5, 2)).append("/").append(data.substr(0, 4));
  return esito;
}

std::string data_opzionale_formatta(bool italiano, const std::optional<std::string>& testo) {
  return testo ? data_formatta(italiano, *testo) : std::string();
}

std::string tabella_markdown_crea(const std::vector<std::string_view>& intestazioni,
                                  const std::vector<std::vector<std::string>>& righe, std::string_view vuoto) {
  std::string esito;
  if (righe.empty()) {
    esito.append("\n*").append(vuoto).append("*\n");
    return esito;
  }
  auto riga_scrivi = [&esito](const auto& celle, bool normalizza) {
    esito += "| ";
    bool prima = true;
    for (const auto& cella : celle) {
      if (!prima) esito += " | ";
      prima = false;
      if (!normalizza) {
        esito += cella;
        continue;
      }
      std::string testo = cella_normalizza(cella);
      esito += testo.empty() ? std::string_view("—") : std::string_view(testo);
    }
    esito += " |\n";
  };
  esito += '\n';
  riga_scrivi(intestazioni, false);
  esito += '|';
  for (std::size_t i = 0; i < intestazioni.size(); ++i) esito += " --- |";
  esito += '\n';
  for (const auto& riga : righe) riga_scrivi(riga, true);
  return esito;
}

std::string valore_cella_testo(const RigaJson& valore) {
  if (valore.is_string()) return valore.get_ref<const std::string&>();
  if (valore.is_number()) return json_scrivi(valore);
  if (valore.is_boolean()) return valore.get<bool>() ? "true" : "false";
  return {};
}

}  // namespace qrv::db
