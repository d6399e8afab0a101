// Builders of the operation-phase and management registers: proof tests, cybersecurity zones and risks,
// and application programs (a summary sheet, then one titled sheet per program).
#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-report/excel/cartella.h"
#include "qrv-report/excel/esporta.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report::excel {

namespace {

// The integer in decimal, "" for anything else (null included).
std::string intero_o_vuoto(const RigaJson& r, std::string_view col) {
  // valore_intero accepts only JSON integers within int64, so 3 gives "3", while the text "3",
  // 2.5, null or a missing column all give "".
  auto n = valore_intero(r, col);
  return n ? intero_testo(*n) : std::string();
}

// The SIF rows linked to a program, in the order of the SIF rows.
Righe sif_collegati(const Righe& collegamenti, const Righe& sif, const RigaJson& programma) {
  // A program without an integer id matches no link and gets an empty list. The first pass
  // collects the SIF ids linked to it; the second walks the SIF rows, so the order is that of
  // `sif`, and a link repeated twice still yields the SIF once.
  auto id = valore_intero(programma, "id");
  std::vector<std::int64_t> ids;
  for (const auto& l : collegamenti) {
    // Compares two optionals: a link whose application_program_id is missing or not an integer
    // gives nullopt, which never equals the engaged `id`.
    if (id && valore_intero(l, "application_program_id") == id) {
      if (auto s = valore_intero(l, "sif_id")) ids.push_back(*s);
    }
  }
  Righe r;
  for (const auto& s : sif) {
    auto sid = valore_intero(s, "id");
    if (sid && std::find(ids.begin(), ids.end(), *sid) != ids.end()) r.push_back(s);
  }
  return r;
}

// A column name that is not a field of application_program. valore_programma_testo handles it
// before campo_testo, and the summary header uses "label.ap.linked_sifs" for it.
constexpr std::string_view COLONNA_SIF_COLLEGATI = "sif";

// Holds references only, so the maps and row lists must outlive it; excel_programmi_esporta binds
// them to its own locals.
struct MappeProgrammi {
  const std::map<std::int64_t, std::string>& utenti;
  const std::map<std::int64_t, std::string>& richieste;
  const Righe& collegamenti;
  const Righe& sif;
};

// Resolution order: user ids become names, the request id becomes its "number — title" label, the
// linked-SIF column becomes a comma list, and everything else goes through campo_testo. Example: a
// program linked to SIF rows with sif_id "SIF-01" and "SIF-02" gives "SIF-01, SIF-02".
std::string valore_programma_testo(const ContestoSezione& ctx, const MappeProgrammi& m, const RigaJson& programma,
                                   std::string_view colonna) {
  if (colonna == "verified_by" || colonna == "released_by") return testo_per_id(m.utenti, programma, colonna);
  if (colonna == "modification_request_id") return testo_per_id(m.richieste, programma, colonna);
  if (colonna == COLONNA_SIF_COLLEGATI) {
    std::string r;
    for (const auto& s : sif_collegati(m.collegamenti, m.sif, programma)) {
      if (!r.empty()) r += ", ";
      r += testo_colonna(s, "sif_id");
    }
    return r;
  }
  return campo_testo(ctx, "application_program", programma, colonna);
}

}  // namespace

Esito<std::string> excel_prove_esporta(Connessione& c, Lingua lingua) {
  // Column name and width pairs for the single sheet.
  static const std::vector<ColonnaFoglio> colonne = {
      {"sif_id", 30},
      {"test_date", 12},
      {"next_test_date", 12},
      {"test_result", 10},
      {"sensor_trigger_test_ok", 12},
      {"final_element_trigger_test_ok", 12},
      {"loop_sicurezza_test_ok", 12},
      {"performed_by", 18},
      {"failures_found", 30},
      {"corrective_actions", 30},
      {"test_notes", 30},
  };
  // All lookups are loaded before the workbook is created, so a read failure returns before any
  // sheet exists.
  ContestoSezione ctx{c, lingua, lingua};
  auto sif = righe_per_id(c, "sif", {"sif_id", "title", "code"});
  if (!sif) return fallisce(sif.error());
  auto utenti = utenti_nomi_mappa(c);
  if (!utenti) return fallisce(utenti.error());
  auto prove = db::entita_elenca(c, "proof_test");
  if (!prove) return fallisce(prove.error());
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  // sif_id and performed_by hold row ids, which are shown through the lookup maps; every other
  // column is formatted as a proof_test field.
  auto cella = [&](const RigaJson& r, std::string_view col) {
    if (col == "sif_id") return testo_per_id(*sif, r, col);
    if (col == "performed_by") return testo_per_id(*utenti, r, col);
    return campo_testo(ctx, "proof_test", r, col);
  };
  if (auto e = foglio_righe_scrivi(**cartella, "Proof Tests", ctx, "proof_test", colonne, *prove, cella, formati); !e) {
    return fallisce(e.error());
  }
  return (*cartella)->salva();
}

// Two sheets, written in this order: zones, then risks. Both sheet names are translated into
// `lingua`.
Esito<std::string> excel_cyber_esporta(Connessione& c, Lingua lingua) {
  ContestoSezione ctx{c, lingua, lingua};
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  auto zone = db::entita_elenca(c, "cyber_zone");
  if (!zone) return fallisce(zone.error());
  auto cella_zona = [&](const RigaJson& r, std::string_view col) { return campo_testo(ctx, "cyber_zone", r, col); };
  if (auto e = foglio_righe_scrivi(**cartella, testo_traduci(lingua, "label.cyber.zones"), ctx, "cyber_zone",
                                   colonne_larghezza_standard({"code", "name", "kind", "includes_sis",
                                                               "security_level_target", "security_level_achieved",
                                                               "description", "assets", "connections"}),
                                   *zone, cella_zona, formati);
      !e) {
    return fallisce(e.error());
  }
  // The zone label is built from the code alone, so a risk's zone_id shows only the zone code.
  auto codici = righe_per_id(c, "cyber_zone", {"code"});
  if (!codici) return fallisce(codici.error());
  auto rischi = db::entita_elenca(c, "cyber_risk");
  if (!rischi) return fallisce(rischi.error());
  auto cella_rischio = [&](const RigaJson& r, std::string_view col) -> std::string {
    if (col == "zone_id") return testo_per_id(*codici, r, col);
    // These scores are printed as plain integers; a stored value that is not an integer shows as
    // an empty cell.
    if (col == "likelihood" || col == "severity" || col == "residual_likelihood" || col == "residual_severity") {
      return intero_o_vuoto(r, col);
    }
    if (col == "risk_level" || col == "residual_risk_level") {
      // Risk levels reuse the labels of the hazard table's risk_level enum.
      return valore_enum_etichetta(lingua, "hazard", "risk_level", testo_colonna(r, col));
    }
    return campo_testo(ctx, "cyber_risk", r, col);
  };
  if (auto e = foglio_righe_scrivi(
          **cartella, testo_traduci(lingua, "label.cyber.risks"), ctx, "cyber_risk",
          colonne_larghezza_standard({"risk_number", "zone_id", "threat", "threat_source", "vulnerability",
                                      "consequence", "affected_sifs", "likelihood", "severity", "risk_level",
                                      "countermeasures", "residual_likelihood", "residual_severity",
                                      "residual_risk_level", "owner", "status", "review_date"}),
          *rischi, cella_rischio, formati);
      !e) {
    return fallisce(e.error());
  }
  return (*cartella)->salva();
}

Esito<std::string> excel_programmi_esporta(Connessione& c, Lingua lingua) {
  ContestoSezione ctx{c, lingua, lingua};
  auto utenti = utenti_nomi_mappa(c);
  if (!utenti) return fallisce(utenti.error());
  auto richieste = righe_per_id(c, "modification_request", {"request_number", "title"});
  if (!richieste) return fallisce(richieste.error());
  auto sif = db::entita_elenca(c, "sif");
  if (!sif) return fallisce(sif.error());
  auto collegamenti = db::entita_elenca(c, "application_program_sif");
  if (!collegamenti) return fallisce(collegamenti.error());
  auto programmi = db::entita_elenca(c, "application_program");
  if (!programmi) return fallisce(programmi.error());
  // Binds references to the five locals above; it is used only while they are alive.
  const MappeProgrammi mappe{*utenti, *richieste, *collegamenti, *sif};

  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  // The linked-SIF pseudo-column sits in the list itself, so its cell lands between release_date
  // and modification_request_id.
  const std::vector<std::string_view> sommario = {
      "code",        "name",      "version",           "logic_solver", "language_type", "programming_tool",
      "checksum",    "status",    "verified_by",       "verification_date", "test_result", "test_date",
      "released_by", "release_date", COLONNA_SIF_COLLEGATI, "modification_request_id"};
  std::vector<std::string> intestazioni;
  for (auto col : sommario) {
    intestazioni.push_back(col == COLONNA_SIF_COLLEGATI ? testo_traduci(lingua, "label.ap.linked_sifs")
                                                        : etichetta_campo(lingua, "application_program", col));
  }
  std::vector<std::vector<std::string>> righe;
  for (const auto& p : *programmi) {
    auto& r = righe.emplace_back();
    for (auto col : sommario) r.push_back(valore_programma_testo(ctx, mappe, p, col));
  }
  if (auto e = foglio_tabella_scrivi(**cartella, testo_traduci(lingua, "section.registers.application_programs"),
                                     intestazioni, righe, larghezze_colonne(sommario), formati);
      !e) {
    return fallisce(e.error());
  }

  // The per-program sheet fields; description, the references and the notes appear only here, not
  // in the summary.
  static constexpr std::string_view campi[] = {
      "code",           "name",           "version",           "logic_solver",       "language_type",
      "programming_tool", "checksum",     "description",       "requirements_reference", "design_reference",
      "coding_standard", "verification_notes", "verification_date", "verified_by",     "test_notes",
      "test_date",      "test_result",    "status",            "released_by",        "release_date",
      "modification_request_id"};
  static constexpr std::string_view colonne_sif[] = {"sif_id", "title", "sil_target", "status"};
  for (const auto& p : *programmi) {
    std::vector<CampoFoglio> linee;
    for (auto col : campi) {
      linee.push_back({etichetta_campo(lingua, "application_program", col), valore_programma_testo(ctx, mappe, p, col)});
    }
    // Title, headers and rows of the linked-SIF table; the headers are rebuilt for each program.
    TabellaFoglio collegati{testo_traduci(lingua, "label.ap.linked_sifs"), {}, {}};
    for (auto col : colonne_sif) collegati.intestazioni.push_back(etichetta_campo(lingua, "sif", col));
    for (const auto& s : sif_collegati(*collegamenti, *sif, p)) {
      auto& r = collegati.righe.emplace_back();
      for (auto col : colonne_sif) r.push_back(campo_testo(ctx, "sif", s, col));
    }
    // The sheet name is "code version", trimmed. For example, code "AP1" with an empty version
    // gives "AP1 " and then "AP1". The title then adds " — " and the name: "AP1 — Main logic".
    std::string nome(testo_trim(testo_colonna(p, "code") + " " + testo_colonna(p, "version")));
    std::string titolo = nome + " \u2014 " + testo_colonna(p, "name");
    // A failing sheet aborts the whole export: no bytes are returned, even for the sheets already
    // written.
    if (auto e = foglio_con_titolo_scrivi(**cartella, nome, titolo, linee, {collegati}, formati); !e) {
      return fallisce(e.error());
    }
  }
  return (*cartella)->salva();
}

}  // namespace qrv::report::excel
