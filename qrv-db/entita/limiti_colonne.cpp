// The table of column limits.
#include "qrv-db/entita/limiti_colonne.h"

namespace qrv::db {

namespace {

// Columns that hold a name, a code, a login name or a file name, and the keys of a Norvik export that
// become one (`file_zip_path` names the attached file, `device_manufacturer` and `device_model` a device).
constexpr std::string_view COLONNE_NOME[] = {
    "audit_number",  "certificate_number", "code",           "device_manufacturer", "device_model",
    "display_name",  "document_number",    "file_name",      "file_zip_path",       "hazard_id",
    "manufacturer",  "matrix_id",          "model",          "model_number",        "name",
    "node_number",   "part_number",        "person_name",    "project_code",        "reference_number",
    "request_number", "revision_number",   "risk_number",    "scenario_id",         "sif_id",
    "study_id",      "tag_number",         "title",          "user_uid",
};

struct LimiteNumero {
  std::string_view colonna;
  std::int64_t massimo;
};

constexpr LimiteNumero LIMITI_NUMERO[] = {
    {"diagnostic_test_interval_hours_hdm", INTERVALLO_DIAGNOSTICO_MAX_ORE},
    {"lambda_dd", TASSO_GUASTO_MAX_FIT},
    {"lambda_du", TASSO_GUASTO_MAX_FIT},
    {"lambda_du_hdm", TASSO_GUASTO_MAX_FIT},
    {"lambda_sd", TASSO_GUASTO_MAX_FIT},
    {"lambda_su", TASSO_GUASTO_MAX_FIT},
    {"proof_test_interval", INTERVALLO_PROVA_MAX_MESI},
    {"test_interval", INTERVALLO_PROVA_MAX_MESI},
};

// Columns that hold a probability, and the key of their refusal (the one a negative value always had).
struct LimiteProbabilita {
  std::string_view colonna;
  std::string_view chiave;
};

constexpr LimiteProbabilita LIMITI_PROBABILITA[] = {
    {"pfd_value", "validation.pfd_negative"},
};

const LimiteProbabilita* probabilita(std::string_view colonna) {
  for (const auto& l : LIMITI_PROBABILITA) {
    if (l.colonna == colonna) return &l;
  }
  return nullptr;
}

}  // namespace

std::size_t testo_colonna_massimo(std::string_view colonna) {
  for (auto c : COLONNE_NOME) {
    if (c == colonna) return NOME_MAX;
  }
  return TESTO_LUNGO_MAX;
}

std::optional<std::int64_t> numero_colonna_massimo(std::string_view colonna) {
  for (const auto& l : LIMITI_NUMERO) {
    if (l.colonna == colonna) return l.massimo;
  }
  return std::nullopt;
}

bool numero_colonna_limitato(std::string_view colonna) {
  return numero_colonna_massimo(colonna) || probabilita(colonna);
}

std::optional<ErroreApp> numero_colonna_verifica(std::string_view colonna, double valore) {
  if (const LimiteProbabilita* p = probabilita(colonna)) {
    if (valore >= 0.0 && valore <= 1.0) return std::nullopt;
    return errore_crea(std::string(p->chiave)).con("field", std::string(colonna));
  }
  auto massimo = numero_colonna_massimo(colonna);
  if (!massimo || !(valore > static_cast<double>(*massimo))) return std::nullopt;
  return errore_crea("validation.value_too_large").con("field", std::string(colonna)).con("max", *massimo);
}

}  // namespace qrv::db
