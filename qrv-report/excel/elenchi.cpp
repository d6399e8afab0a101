// Builders of the register workbooks made of table sheets and titled sheets over one table: SRS, audits,
// hazards and documents.
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/registro.h"
#include "qrv-report/excel/cartella.h"
#include "qrv-report/excel/esporta.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report::excel {

namespace {

// "<a> — <b>" of two columns' plain texts: the titles of SRS and hazard sheets.
std::string titolo_coppia(const RigaJson& r, std::string_view a, std::string_view b) {
  // For example, "H-01" and "Fire" give "H-01 — Fire" (an em dash between single spaces).
  return testo_colonna(r, a) + " \u2014 " + testo_colonna(r, b);
}

// sif_id is shown as the SIF's own sif_id code from `codici_sif`; an id missing from the map gives
// an empty cell. Every other column takes campo_testo's display text for srs.
std::string cella_srs(const ContestoSezione& ctx, const std::map<std::int64_t, std::string>& codici_sif,
                      const RigaJson& r, std::string_view col) {
  if (col == "sif_id") return testo_per_id(codici_sif, r, col);
  return campo_testo(ctx, "srs", r, col);
}

// category_id resolves to the category name, and the two reviewer columns resolve to user names.
// Unknown ids give empty text.
std::string cella_hazard(const ContestoSezione& ctx, const std::map<std::int64_t, std::string>& categorie,
                         const std::map<std::int64_t, std::string>& utenti, const RigaJson& r, std::string_view col) {
  if (col == "category_id") return testo_per_id(categorie, r, col);
  if (col == "reviewed_by" || col == "approved_by") return testo_per_id(utenti, r, col);
  return campo_testo(ctx, "hazard", r, col);
}

}  // namespace

// The workbook holds the "SRS List" sheet over the chosen rows, then one titled sheet per SRS
// showing all of its columns.
Esito<std::string> excel_srs_esporta(Connessione& c, Lingua lingua, const Json& params) {
  // Widths are in characters. The names are literals, so the static vector's string_views stay
  // valid.
  static const std::vector<ColonnaFoglio> colonne = {
      {"document_number", 20}, {"revision", 8},    {"title", 35},      {"sif_id", 12},
      {"status", 12},          {"sil_requirement", 8}, {"pfd_target", 12}, {"response_time_requirement", 12},
      {"proof_test_interval", 10},
  };
  ContestoSezione ctx{c, lingua, lingua};
  auto righe = parametro_riga(c, "srs", params, "srs");
  if (!righe) return fallisce(righe.error());
  // The id-to-code map is built once and shared by the list sheet and every titled sheet.
  auto codici = righe_per_id(c, "sif", {"sif_id"});
  if (!codici) return fallisce(codici.error());
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  auto cella = [&](const RigaJson& r, std::string_view col) { return cella_srs(ctx, *codici, r, col); };
  if (auto e = foglio_righe_scrivi(**cartella, "SRS List", ctx, "srs", colonne, *righe, cella, formati); !e) {
    return fallisce(e.error());
  }
  // The titled sheets list every srs column in the order tabella_colonne_leggi returns them, minus
  // the five bookkeeping columns below.
  auto tutte = db::tabella_colonne_leggi(c, "srs");
  if (!tutte) return fallisce(tutte.error());
  // These views point into the names held by `*tutte`, which must outlive the loop that follows.
  std::vector<std::string_view> campi;
  for (const auto& col : *tutte) {
    const std::string& n = col.nome;
    if (n == "global_uid" || n == "created_at" || n == "updated_at" || n == "created_by" || n == "updated_by") continue;
    campi.push_back(n);
  }
  for (const auto& r : *righe) {
    std::vector<CampoFoglio> linee;
    // Labels and cells reuse the list's lookups, so sif_id reads the same on both kinds of sheet.
    for (auto col : campi) linee.push_back({etichetta_campo(lingua, "srs", col), cella_srs(ctx, *codici, r, col)});
    // Each sheet is named by its document_number and has fields only, with no tables.
    if (auto e = foglio_con_titolo_scrivi(**cartella, testo_colonna(r, "document_number"),
                                          titolo_coppia(r, "document_number", "title"), linee, {}, formati);
        !e) {
      return fallisce(e.error());
    }
  }
  return (*cartella)->salva();
}

// All fs_audit rows go into a single table sheet, named by a translated key, with no parameter to
// narrow them.
Esito<std::string> excel_audit_esporta(Connessione& c, Lingua lingua) {
  ContestoSezione ctx{c, lingua, lingua};
  auto utenti = utenti_nomi_mappa(c);
  if (!utenti) return fallisce(utenti.error());
  auto righe = db::entita_elenca(c, "fs_audit");
  if (!righe) return fallisce(righe.error());
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  // Only auditor_user_id is mapped to a user name; the free-text "auditor" column goes through
  // campo_testo.
  auto cella = [&](const RigaJson& r, std::string_view col) {
    if (col == "auditor_user_id") return testo_per_id(*utenti, r, col);
    return campo_testo(ctx, "fs_audit", r, col);
  };
  // The widths follow larghezze_colonne: 13 for dates, levels and short enumerations, 26 for
  // everything else.
  auto colonne = colonne_larghezza_standard({"audit_number", "title", "scope", "planned_date", "audit_date", "auditor",
                                             "auditor_user_id", "auditees", "status", "outcome", "findings",
                                             "corrective_actions", "follow_up_date", "closed_date"});
  if (auto e = foglio_righe_scrivi(**cartella, testo_traduci(lingua, "section.registers.audits"), ctx, "fs_audit",
                                   colonne, *righe, cella, formati);
      !e) {
    return fallisce(e.error());
  }
  return (*cartella)->salva();
}

Esito<std::string> excel_hazard_esporta(Connessione& c, Lingua lingua, const Json& params) {
  static const std::vector<ColonnaFoglio> colonne = {
      {"hazard_id", 12},    {"title", 35},       {"category_id", 18},         {"location", 18},
      {"severity", 16},     {"likelihood", 16},  {"risk_level", 12},          {"sil_target", 8},
      {"status", 12},       {"reviewed_by", 18}, {"approved_by", 18},         {"approval_date", 12},
      {"existing_safeguards", 30}, {"administrative_controls", 30}, {"ppe_requirements", 25},
  };
  // The columns of each hazard sheet's related C&E matrices table.
  static constexpr std::string_view colonne_matrici[] = {"matrix_id",   "revision",          "sil_target",
                                                         "status",      "cause_description", "effect_description"};
  ContestoSezione ctx{c, lingua, lingua};
  auto righe = parametro_riga(c, "hazard", params, "hazard");
  if (!righe) return fallisce(righe.error());
  auto categorie = righe_per_id(c, "hazard_category", {"name"});
  if (!categorie) return fallisce(categorie.error());
  auto utenti = utenti_nomi_mappa(c);
  if (!utenti) return fallisce(utenti.error());
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  auto cella = [&](const RigaJson& r, std::string_view col) { return cella_hazard(ctx, *categorie, *utenti, r, col); };
  if (auto e = foglio_righe_scrivi(**cartella, "Hazard List", ctx, "hazard", colonne, *righe, cella, formati); !e) {
    return fallisce(e.error());
  }
  for (const auto& r : *righe) {
    std::vector<CampoFoglio> linee;
    // The field lines repeat the list columns with the same cell lookups, then add the three
    // long-text columns that the list omits.
    for (const auto& col : colonne) linee.push_back({etichetta_campo(lingua, "hazard", col.nome), cella(r, col.nome)});
    for (auto col : {"description", "operating_conditions", "environmental_conditions"}) {
      linee.push_back({etichetta_campo(lingua, "hazard", col), campo_testo(ctx, "hazard", r, col)});
    }
    // The linked matrices are those whose hazard_id equals this hazard row's id value; each hazard
    // costs one query.
    auto matrici = righe_filtrate(c, "ce_matrix", {{"hazard_id", riga_id_valore(r)}});
    if (!matrici) return fallisce(matrici.error());
    // Headers are filled even when no matrix is linked, so the table then has headers and no rows.
    TabellaFoglio collegate{testo_traduci(lingua, "label.related_ce"), {}, {}};
    for (auto col : colonne_matrici) collegate.intestazioni.push_back(etichetta_campo(lingua, "ce_matrix", col));
    for (const auto& m : *matrici) {
      auto& riga = collegate.righe.emplace_back();
      for (auto col : colonne_matrici) riga.push_back(campo_testo(ctx, "ce_matrix", m, col));
    }
    if (auto e = foglio_con_titolo_scrivi(**cartella, testo_colonna(r, "hazard_id"), titolo_coppia(r, "hazard_id", "title"),
                                          linee, {collegate}, formati);
        !e) {
      return fallisce(e.error());
    }
  }
  return (*cartella)->salva();
}

// All document rows go into one table sheet, every cell being campo_testo's text for the document
// table.
Esito<std::string> excel_documenti_esporta(Connessione& c, Lingua lingua) {
  static const std::vector<ColonnaFoglio> colonne = {
      {"document_number", 22}, {"title", 40},          {"document_type", 16},        {"status", 12},
      {"is_controlled", 10},   {"confidentiality_level", 14}, {"effective_date", 12}, {"expiry_date", 12},
      {"next_review_date", 12}, {"file_name", 30},
  };
  ContestoSezione ctx{c, lingua, lingua};
  auto righe = db::entita_elenca(c, "document");
  if (!righe) return fallisce(righe.error());
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  auto cella = [&](const RigaJson& r, std::string_view col) { return campo_testo(ctx, "document", r, col); };
  if (auto e = foglio_righe_scrivi(**cartella, "Documents", ctx, "document", colonne, *righe, cella, formati); !e) {
    return fallisce(e.error());
  }
  return (*cartella)->salva();
}

}  // namespace qrv::report::excel
