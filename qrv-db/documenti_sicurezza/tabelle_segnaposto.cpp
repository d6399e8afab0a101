// The register tables of the block placeholders: active users with their roles, hazards, SIFs, SRS
// register, the requirements of every SRS, assessments, competence, modification requests and documents.
// The label tables below are the data of these tables, one row per stored code.
#include <cmath>

#include "qrv-base/testo.h"
#include "qrv-db/documenti_sicurezza/segnaposti.h"
#include "qrv-db/utenti/profili.h"

namespace qrv::db {

namespace {

// ---- label tables: code, English, Italian ----

constexpr VoceCodice RUOLI_ETICHETTE[] = {
    {"amministratore", "Administrator", "Amministratore"},
    {"project_manager", "Project manager", "Project manager"},
    {"safety_engineer", "Safety engineer", "Safety engineer"},
    {"team_member", "Team member", "Membro del team"},
};

constexpr VoceCodice LIVELLI_RISCHIO_ETICHETTE[] = {
    {"low", "Low", "Basso"},
    {"medium", "Medium", "Medio"},
    {"high", "High", "Alto"},
    {"very_high", "Very high", "Molto alto"},
};

constexpr VoceCodice STATI_PERICOLO_ETICHETTE[] = {
    {"draft", "Draft", "Bozza"},
    {"review", "In review", "In revisione"},
    {"approved", "Approved", "Approvato"},
    {"rejected", "Rejected", "Respinto"},
};

constexpr VoceCodice MODI_DOMANDA_ETICHETTE[] = {
    {"low", "Low demand", "Bassa domanda"},
    {"high", "High demand", "Alta domanda"},
};

constexpr VoceCodice STATI_SIF_ETICHETTE[] = {
    {"design", "Design", "Progettazione"},
    {"verification", "Verification", "Verifica"},
    {"validation", "Validation", "Validazione"},
    {"operational", "Operational", "In esercizio"},
    {"decommissioned", "Decommissioned", "Dismessa"},
};

constexpr VoceCodice STATI_MODIFICA_ETICHETTE[] = {
    {"requested", "Requested", "Richiesta"},
    {"analysis", "Impact analysis", "Analisi d'impatto"},
    {"approved", "Approved", "Approvata"},
    {"implemented", "Implemented", "Attuata"},
    {"verified", "Verified", "Verificata"},
    {"rejected", "Rejected", "Respinta"},
};

constexpr VoceCodice TIPI_DOCUMENTO_ETICHETTE[] = {
    {"procedure", "Procedure", "Procedura"},
    {"fsmp", "FSMP", "FSMP"},
    {"io_list", "I/O list", "Lista I/O"},
    {"certificate", "Certificate", "Certificato"},
    {"manual", "Manual", "Manuale"},
    {"drawing", "Drawing", "Disegno"},
    {"p_id", "P&ID", "P&ID"},
    {"photo", "Photo", "Foto"},
    {"specification", "Specification", "Specifica"},
    {"datasheet", "Datasheet", "Scheda tecnica"},
    {"calculation", "Calculation", "Calcolo"},
    {"report", "Report", "Rapporto"},
    {"standard", "Standard", "Norma"},
    {"other", "Other", "Altro"},
};

constexpr VoceCodice INDIPENDENZA_ETICHETTE[] = {
    {"independent_person", "Independent person", "Persona indipendente"},
    {"independent_department", "Independent department", "Reparto indipendente"},
    {"independent_organization", "Independent organisation", "Organizzazione indipendente"},
};

constexpr VoceCodice STATI_VALUTAZIONE_ETICHETTE[] = {
    {"planned", "Planned", "Pianificata"},
    {"in_progress", "In progress", "In corso"},
    {"completed", "Completed", "Completata"},
};

constexpr VoceCodice ESITI_VALUTAZIONE_ETICHETTE[] = {
    {"passed", "Passed", "Superata"},
    {"passed_with_actions", "Passed with actions", "Superata con azioni"},
    {"failed", "Failed", "Non superata"},
};

// The requirement fields of an SRS in the order of its section: column, English, Italian.
constexpr VoceCodice REQUISITI_SRS[] = {
    {"safety_function_description", "Safety function", "Funzione di sicurezza"},
    {"functional_requirement", "Functional requirement", "Requisito funzionale"},
    {"sil_requirement", "Required SIL", "SIL richiesto"},
    {"pfd_target", "Target PFDavg / PFH", "PFDavg / PFH obiettivo"},
    {"demand_source", "Source of demand", "Origine della domanda"},
    {"demand_rate", "Expected demand rate", "Frequenza di domanda attesa"},
    {"process_safety_time", "Process safety time", "Tempo di sicurezza del processo"},
    {"response_time_requirement", "Required response time", "Tempo di risposta richiesto"},
    {"input_description", "Inputs", "Ingressi"},
    {"trip_settings", "Trip settings", "Soglie di intervento"},
    {"logic_description", "Logic", "Logica"},
    {"output_actions", "Output actions", "Azioni sulle uscite"},
    {"fail_safe_state", "Safe state", "Stato sicuro"},
    {"energize_to_trip", "Energise to trip", "Intervento per eccitazione"},
    {"operating_modes", "Operating modes", "Modi operativi"},
    {"manual_shutdown_requirements", "Manual shutdown", "Arresto manuale"},
    {"reset_requirements", "Reset after trip", "Reset dopo l'intervento"},
    {"startup_restart_requirements", "Start-up and restart", "Avviamento e riavvio"},
    {"bypass_requirements", "Bypass", "Bypass"},
    {"fault_response_requirements", "Response to detected faults", "Risposta ai guasti rilevati"},
    {"mttr_hours", "Mean time to restoration (h)", "Tempo medio di ripristino (h)"},
    {"max_spurious_trip_rate", "Maximum spurious trip rate", "Frequenza massima di interventi spuri"},
    {"proof_test_interval", "Proof test interval (months)", "Intervallo di proof test (mesi)"},
    {"interface_requirements", "Interfaces", "Interfacce"},
    {"dangerous_output_combinations", "Dangerous combinations of outputs", "Combinazioni pericolose delle uscite"},
    {"common_cause_requirements", "Common cause failures", "Guasti di causa comune"},
    {"application_program_requirements", "Application program", "Programma applicativo"},
};
// requisiti_srs_righe and requisiti_sql both walk this table by index, so its order is also the
// order of the SELECT columns.
constexpr int REQUISITI_SRS_N = static_cast<int>(std::size(REQUISITI_SRS));
static_assert(REQUISITI_SRS_N == 27);

// ---- the query tables ----

// How a cell of a query table is written.
enum class Forma { testo, etichetta, data, numero };
// One column of a register table: its English and Italian headings, how its cell is written, and,
// for Forma::etichetta only, the label table that translates the stored code.
struct ColonnaRegistro {
  std::string_view inglese, italiano;
  Forma forma = Forma::testo;
  std::span<const VoceCodice> etichette = {};
};
// `nome` is the catalogue name that selects the table. The columns `sql` returns must match
// `colonne` one to one and in order, because cella_scrivi reads result column i for entry i.
struct TabellaRegistro {
  std::string_view nome, sql, vuoto_inglese, vuoto_italiano;
  std::vector<ColonnaRegistro> colonne;
};

// Built once, on the first call, and kept for the process. Holds seven tables; "users.roles" and
// "sif.requirements" are written by their own functions.
const std::vector<TabellaRegistro>& tabelle_registro() {
  static const std::vector<TabellaRegistro> tabelle = [] {
    const std::span<const VoceCodice> stati_documento = etichette_stato_documento();
    return std::vector<TabellaRegistro>{
        {"hazards.summary",
         "SELECT hazard_id, title, severity, likelihood, risk_level, sil_target, status FROM hazard ORDER BY hazard_id, id",
         "No hazards recorded in the project.", "Nessun pericolo registrato nel progetto.",
         {{"Code", "Codice"},
          {"Hazard", "Pericolo"},
          {"Severity", "Gravità"},
          {"Likelihood", "Probabilità"},
          {"Risk", "Rischio", Forma::etichetta, LIVELLI_RISCHIO_ETICHETTE},
          {"SIL target", "SIL richiesto"},
          {"Status", "Stato", Forma::etichetta, STATI_PERICOLO_ETICHETTE}}},
        {"sif.summary",
         "SELECT sif_id, title, sil_target, demand_mode, sil_achieved, status FROM sif ORDER BY sif_id, id",
         "No SIF defined in the project.", "Nessuna SIF definita nel progetto.",
         {{"SIF", "SIF"},
          {"Title", "Titolo"},
          {"SIL target", "SIL richiesto"},
          {"Mode of operation", "Modo operativo", Forma::etichetta, MODI_DOMANDA_ETICHETTE},
          {"SIL achieved", "SIL ottenuto"},
          {"Status", "Stato", Forma::etichetta, STATI_SIF_ETICHETTE}}},
        {"srs.register",
         "SELECT f.sif_id, s.document_number, s.revision, s.status, s.sil_requirement, s.pfd_target\n"
         "  FROM srs s JOIN sif f ON f.id = s.sif_id ORDER BY f.sif_id, s.id",
         "No SRS created for the SIF yet.", "Nessuna SRS ancora creata per le SIF.",
         {{"SIF", "SIF"},
          {"SRS number", "Numero SRS"},
          {"Revision", "Revisione"},
          {"Status", "Stato", Forma::etichetta, stati_documento},
          {"Required SIL", "SIL richiesto"},
          {"Target PFDavg / PFH", "PFDavg / PFH obiettivo", Forma::numero}}},
        {"fsa.register",
         "SELECT stage, title, planned_date, assessment_date, lead_assessor, independence, status, outcome\n"
         "  FROM fs_assessment ORDER BY stage, planned_date, id",
         "No functional safety assessment planned yet.",
         "Nessuna valutazione della sicurezza funzionale ancora pianificata.",
         {{"Stage", "Fase"},
          {"Title", "Titolo"},
          {"Planned", "Prevista", Forma::data},
          {"Performed", "Eseguita", Forma::data},
          {"Lead assessor", "Responsabile"},
          {"Independence", "Indipendenza", Forma::etichetta, INDIPENDENZA_ETICHETTE},
          {"Status", "Stato", Forma::etichetta, STATI_VALUTAZIONE_ETICHETTE},
          {"Outcome", "Esito", Forma::etichetta, ESITI_VALUTAZIONE_ETICHETTE}}},
        {"competence.register",
         "SELECT person_name, lifecycle_role, qualifications, training, assessment_date, next_review_date\n"
         "  FROM competence_record ORDER BY person_name COLLATE NOCASE, id",
         "No competence records yet.", "Nessuna registrazione di competenza.",
         {{"Person", "Persona"},
          {"Lifecycle role", "Ruolo nel ciclo di vita"},
          {"Qualifications", "Qualifiche"},
          {"Training", "Formazione"},
          {"Assessed on", "Valutata il", Forma::data},
          {"Next review", "Prossimo riesame", Forma::data}}},
        {"modifications.register",
         "SELECT m.request_number, m.title, f.sif_id, m.status, m.request_date, m.approval_date\n"
         "  FROM modification_request m LEFT JOIN sif f ON f.id = m.sif_id ORDER BY m.request_number, m.id",
         "No modification requests recorded.", "Nessuna richiesta di modifica registrata.",
         {{"Number", "Numero"},
          {"Title", "Titolo"},
          {"SIF", "SIF"},
          {"Status", "Stato", Forma::etichetta, STATI_MODIFICA_ETICHETTE},
          {"Requested", "Richiesta", Forma::data},
          {"Approved", "Approvata", Forma::data}}},
        {"documents.register",
         "SELECT document_number, title, document_type, revision_date, status FROM document ORDER BY document_number, id",
         "No documents in the project register.", "Nessun documento nel registro di progetto.",
         {{"Number", "Numero"},
          {"Title", "Titolo"},
          {"Type", "Tipo", Forma::etichetta, TIPI_DOCUMENTO_ETICHETTE},
          {"Revision date", "Data revisione", Forma::data},
          {"Status", "Stato", Forma::etichetta, stati_documento}}},
    };
  }();
  return tabelle;
}

// The text of column `i` of the current row as the table shows it, before normalisation.
std::string_view cella_scrivi(const ColonnaRegistro& colonna, const Istruzione& st, int i, bool italiano,
                              std::string& appoggio) {
  // Every form except Forma::testo writes its result into `appoggio` and returns a view of it. The
  // view stays valid only until the next call with the same `appoggio`.
  switch (colonna.forma) {
    case Forma::testo:
      return cella_testo_sql(st, i, appoggio);
    case Forma::etichetta: {
      const std::string_view testo = cella_testo_sql(st, i, appoggio);
      // An empty cell, such as a NULL, skips the label lookup and stays empty.
      if (testo.empty()) return testo;
      appoggio = codice_traduci(italiano, colonna.etichette, testo);
      return appoggio;
    }
    case Forma::data:
      // A NULL arrives as "" and passes through data_formatta unchanged, so the cell stays empty.
      appoggio = data_formatta(italiano, cella_testo_sql(st, i, appoggio));
      return appoggio;
    case Forma::numero: {
      const int tipo = st.tipo(i);
      // Only stored integers and reals count as numbers; a number stored as text shows as an empty
      // cell. An integer is widened to double before formatting, so 3 and 3.0 are written the same
      // way.
      if (tipo != SQLITE_INTEGER && tipo != SQLITE_FLOAT) return {};
      const double valore = tipo == SQLITE_INTEGER ? static_cast<double>(st.intero(i)) : st.reale(i);
      // A non-finite real reads as null, like every other cell.
      if (!std::isfinite(valore)) return {};
      appoggio = numero_testo_formatta(italiano, valore);
      return appoggio;
    }
  }
  // Reached only if `forma` holds a value outside the four enumerators.
  return {};
}

// Steps `st` to its end, calling `riga` for each row; the first failure ends it.
template <typename F>
EsitoVuoto righe_scorri(Istruzione& st, F riga) {
  while (true) {
    // passo gives false once the rows are exhausted, and that ends the loop with success. A step
    // error is returned at once and leaves the remaining rows unread.
    auto passo = st.passo();
    if (!passo) return fallisce(passo.error());
    if (!*passo) return {};
    riga();
  }
}

// The rows go straight from the statement into the text, without a copy of the register in between.
Esito<std::string> tabella_registro_scrivi(Connessione& c, const TabellaRegistro& tabella, bool italiano) {
  auto st = c.prepara(tabella.sql);
  if (!st) return fallisce(st.error());
  const std::size_t n = tabella.colonne.size();
  // Each entry of `celle` points into `appoggi[i]` or into the statement's own memory. That memory
  // changes at the next step, so each row is appended in full inside the callback.
  std::vector<std::string_view> intestazioni, celle(n);
  for (const ColonnaRegistro& colonna : tabella.colonne) intestazioni.push_back(italiano ? colonna.italiano : colonna.inglese);
  std::vector<std::string> appoggi(n);
  std::string esito;
  bool righe = false;
  auto r = righe_scorri(*st, [&] {
    if (!righe) tabella_intestazione_aggiungi(esito, intestazioni);
    righe = true;
    for (std::size_t i = 0; i < n; ++i) {
      celle[i] = cella_scrivi(tabella.colonne[i], *st, static_cast<int>(i), italiano, appoggi[i]);
    }
    tabella_riga_aggiungi(esito, celle);
  });
  if (!r) return fallisce(r.error());
  if (!righe) tabella_vuota_aggiungi(esito, italiano ? tabella.vuoto_italiano : tabella.vuoto_inglese);
  return esito;
}

Esito<std::string> utenti_ruoli_scrivi(Connessione& c, bool italiano) {
  // Inactive users are read but skipped below. If every user is inactive, the table is replaced by
  // the "No active users." message.
  auto utenti = utenti_con_ruoli_elenca(c);
  if (!utenti) return fallisce(utenti.error());
  std::vector<std::vector<std::string>> righe;
  for (const UtenteConRuoli& u : *utenti) {
    if (!u.attivo) continue;
    std::string ruoli;
    for (const std::string& ruolo : u.ruoli) {
      if (!ruoli.empty()) ruoli += ", ";
      // Roles are joined in the order the user's list holds them; for example two roles give
      // "Administrator, Team member" in English.
      ruoli += codice_traduci(italiano, RUOLI_ETICHETTE, ruolo);
    }
    // Cells follow the heading order below: name, user id, job title, roles.
    righe.push_back({u.nome, u.uid, u.job_title, std::move(ruoli)});
  }
  const std::vector<std::string_view> intestazioni =
      italiano ? std::vector<std::string_view>{"Nome", "Utente", "Mansione", "Ruoli nell'applicazione"}
               : std::vector<std::string_view>{"Name", "User ID", "Job title", "Application roles"};
  return tabella_markdown_crea(intestazioni, righe, italiano ? "Nessun utente attivo." : "No active users.");
}

const std::string& requisiti_sql() {
  static const std::string sql = [] {
    std::string s = "SELECT f.sif_id, f.title, s.document_number, s.revision, ";
    for (int i = 0; i < REQUISITI_SRS_N; ++i) {
      if (i > 0) s += ", ";
      s += "s.";
      s += REQUISITI_SRS[i].codice;
    }
    s += " FROM srs s JOIN sif f ON f.id = s.sif_id ORDER BY f.sif_id, s.id";
    return s;
  }();
  return sql;
}

// Writes one section per SRS, in SIF order. Each section has a "### <sif_id> — <title>" heading
// and a "SRS <number>, revision <rev>" line, followed by either a Requirement/Value table of the
// non-empty fields or the "No requirements entered." message.
Esito<std::string> requisiti_srs_scrivi(Connessione& c, bool italiano) {
  auto st = c.prepara(requisiti_sql());
  if (!st) return fallisce(st.error());
  const std::vector<std::string_view> intestazioni =
      italiano ? std::vector<std::string_view>{"Requisito", "Valore"} : std::vector<std::string_view>{"Requirement", "Value"};
  const std::string_view nessun_requisito = italiano ? "Nessun requisito inserito." : "No requirements entered.";
  std::string esito, appoggio;
  auto r = righe_scorri(*st, [&] {
    // Every value is normalised, so a title containing a line break or "|" cannot split the
    // heading. The single `appoggio` is reused, which works because each view is appended before
    // the next call to `testo`.
    auto testo = [&](int i) { return cella_normalizza(cella_testo_sql(*st, i, appoggio)); };
    esito.append("\n### ").append(testo(0)).append(" — ").append(testo(1)).append("\n\n");
    esito.append("SRS ").append(testo(2)).append(", ").append(italiano ? "revisione" : "revision").append(" ");
    esito.append(testo(3)).append("\n");
    const auto requisiti = requisiti_srs_righe(*st, 4, italiano);
    if (requisiti.empty()) {
      tabella_vuota_aggiungi(esito, nessun_requisito);
      return;
    }
    tabella_intestazione_aggiungi(esito, intestazioni);
    for (const auto& [etichetta, valore] : requisiti) {
      const std::string_view celle[] = {etichetta, valore};
      tabella_riga_aggiungi(esito, celle);
    }
  });
  if (!r) return fallisce(r.error());
  // Every row appends at least a heading, so an empty result means the query returned no SRS.
  if (esito.empty()) {
    tabella_vuota_aggiungi(esito, italiano ? "Nessuna SRS ancora creata per le SIF." : "No SRS created for the SIF yet.");
  }
  return esito;
}

}  // namespace

std::vector<std::pair<std::string_view, std::string>> requisiti_srs_righe(const Istruzione& st, int prima, bool italiano) {
  std::vector<std::pair<std::string_view, std::string>> righe;
  std::string appoggio;
  // The loop stops at whichever comes first: the 27 fields or the statement's last column. A
  // statement with fewer columns yields only the fields it has.
  for (int i = 0; i < REQUISITI_SRS_N && prima + i < st.colonne(); ++i) {
    const VoceCodice& campo = REQUISITI_SRS[i];
    const int colonna = prima + i;
    const int tipo = st.tipo(colonna);
    std::string_view testo;
    // A stored number in energize_to_trip shows "Yes"/"Sì" only for the integer 1; 0, 2 and 1.0
    // all show "No". A text value falls through to the last branch and is shown as written.
    if (campo.codice == "energize_to_trip" && (tipo == SQLITE_INTEGER || tipo == SQLITE_FLOAT)) {
      // Only the integer 1 means "yes"; a non-finite real reads as null and shows nothing.
      if (tipo == SQLITE_FLOAT && !std::isfinite(st.reale(colonna))) continue;
      testo = tipo == SQLITE_INTEGER && st.intero(colonna) == 1 ? (italiano ? "Sì" : "Yes") : "No";
    } else if (tipo == SQLITE_FLOAT) {
      if (!std::isfinite(st.reale(colonna))) continue;
      // Reals in any other field are formatted by numero_testo_formatta in the document's
      // language, while integers and text go through cella_testo_sql.
      appoggio = numero_testo_formatta(italiano, st.reale(colonna));
      testo = appoggio;
    } else {
      testo = cella_testo_sql(st, colonna, appoggio);
    }
    // Fields that testo_vuoto reports as empty add no row; this includes NULL columns, which read
    // as "".
    if (testo_vuoto(testo)) continue;
    righe.emplace_back(italiano ? campo.italiano : campo.inglese, std::string(testo));
  }
  return righe;
}

Esito<std::optional<std::string>> segnaposto_blocco_risolvi(Connessione& c, std::string_view nome, bool italiano) {
  Esito<std::string> blocco = std::string();
  if (nome == "users.roles") {
    blocco = utenti_ruoli_scrivi(c, italiano);
  } else if (nome == "sif.requirements") {
    blocco = requisiti_srs_scrivi(c, italiano);
  } else {
    // Names in tabelle_registro are distinct, so at most one table matches. An unknown name
    // returns "none" instead of an error, which lets the caller leave the placeholder as written.
    const TabellaRegistro* trovata = nullptr;
    for (const TabellaRegistro& t : tabelle_registro()) {
      if (t.nome == nome) trovata = &t;
    }
    if (!trovata) return std::optional<std::string>();
    blocco = tabella_registro_scrivi(c, *trovata, italiano);
  }
  if (!blocco) return fallisce(blocco.error());
  return std::optional<std::string>(std::move(*blocco));
}

}  // namespace qrv::db
