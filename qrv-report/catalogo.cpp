// The section catalogue and the standard prints (see catalogo.h).
#include "qrv-report/catalogo.h"

#include <array>

#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/documenti_sicurezza.h"
#include "qrv-report/sezioni/registri.h"
#include "qrv-report/sezioni/registri/registri.h"
#include "qrv-report/sezioni/sif/sif.h"
#include "qrv-report/sezioni/sif/srs.h"
#include "qrv-report/sezioni/validazione.h"

namespace qrv::report {

namespace {

// The four role names every catalogue entry hands to the permission check. The span `r` in
// `catalogo()` points into this array, and its static storage keeps that span valid for as long as
// the catalogue exists.
constexpr std::array<std::string_view, 4> kRuoliTutti{"amministratore", "project_manager", "safety_engineer",
                                                      "team_member"};

// Builds a parameter description with `obbligatorio` fixed to false. Every parameter in the
// catalogue and in the standard prints comes through here, so `documento_componi_letto`'s
// missing-parameter check never fires for them.
ParametroSezione parametro(std::string nome, std::string etichetta, std::string tabella) {
  return ParametroSezione{std::move(nome), std::move(etichetta), std::move(tabella), false};
}

// The lambda runs once, on the first call, to fill a function-local static, and every later call
// returns that same vector. The spans and pointers from `sezioni_catalogo` and
// `sezione_catalogo_trova` therefore stay valid for the rest of the program.
const std::vector<SezioneCatalogo>& catalogo() {
  static const std::vector<SezioneCatalogo> c = [] {
    const std::span<const std::string_view> r(kRuoliTutti);
    // Wraps `parametro` in an optional. The three strings are the parameter's name, its label key
    // and its table.
    auto p = [](const char* n, const char* e, const char* t) { return std::optional(parametro(n, e, t)); };
    const std::optional<ParametroSezione> nessuno;
    // Each entry follows `SezioneCatalogo`'s field order: id, title key, group key, parameter,
    // roles, builder, landscape flag. The order of the entries is the order `stampe_standard` uses
    // for its "project" print.
    return std::vector<SezioneCatalogo>{
        {"project.summary", "section.project.summary", "group.project", nessuno, r, sezione_project_summary, false},
        {"hazards.summary", "section.hazards.summary", "group.pha", nessuno, r, sezione_hazards_summary, false},
        {"hazards.detail", "section.hazards.detail", "group.pha", p("hazard", "param.hazard", "hazard"), r,
         sezione_hazards_detail, false},
        {"risk_matrix", "section.risk_matrix", "group.pha", nessuno, r, sezione_risk_matrix, false},
        {"hazop.worksheet", "section.hazop.worksheet", "group.pha", p("study", "param.hazop_study", "hazop_study"), r,
         sezione_hazop_worksheet, true},
        {"lopa.scenarios", "section.lopa.scenarios", "group.pha", p("scenario", "param.lopa_scenario", "lopa_scenario"),
         r, sezione_lopa_scenarios, false},
        {"ce.grid", "section.ce.grid", "group.design", p("matrix", "param.ce_matrix", "ce_matrix"), r, sezione_ce_grid,
         true},
        {"ce.matrices", "section.ce.matrices", "group.design", p("matrix", "param.ce_matrix", "ce_matrix"), r,
         sezione_ce_matrices, true},
        {"sif.report", "section.sif.report", "group.design", p("sif", "param.sif", "sif"), r, sezione_sif_report, false},
        {"srs.document", "section.srs.document", "group.design", p("srs", "param.srs", "srs"), r, sezione_srs_document,
         false},
        {"verifications.overview", "section.verifications.overview", "group.lifecycle", nessuno, r,
         sezione_verifications_overview, false},
        {"proof_tests.register", "section.proof_tests.register", "group.lifecycle", nessuno, r,
         sezione_proof_tests_register, false},
        {"documents.register", "section.documents.register", "group.documents", nessuno, r, sezione_documents_register,
         false},
        {"doc.fsmp", "section.doc.fsmp", "group.documents", nessuno, r, sezione_doc_fsmp, false},
        {"doc.srs_overall", "section.doc.srs_overall", "group.documents", nessuno, r, sezione_doc_srs_overall,
         false},
        {"registers.fsa", "section.registers.fsa", "group.project", nessuno, r, sezione_registers_fsa, false},
        {"registers.competence", "section.registers.competence", "group.project", nessuno, r,
         sezione_registers_competence, false},
        {"registers.moc", "section.registers.moc", "group.lifecycle", nessuno, r, sezione_registers_moc, false},
        {"operations.register", "section.operations", "group.lifecycle", p("sif", "param.sif", "sif"), r,
         sezione_operations_register, true},
        {"registers.cybersecurity", "section.registers.cyber", "group.lifecycle", nessuno, r,
         sezione_registers_cybersecurity, true},
        {"registers.application_programs", "section.registers.application_programs", "group.design", nessuno, r,
         sezione_registers_application_programs, true},
        {"registers.audits", "section.registers.audits", "group.project", nessuno, r, sezione_registers_audits,
         false},
        {"tool.validation", "section.tool_validation", "group.project", nessuno, r, sezione_tool_validation, true},
        {"signatures", "section.signatures", "group.project", nessuno, r, sezione_signatures, false},
    };
  }();
  return c;
}

// One standard print before translation. `id` also forms the title key, `sezioni` lists catalogue
// ids in print order, and `orizzontale` becomes the print's landscape option.
struct Stampa {
  const char* id;
  std::optional<ParametroSezione> parametro;
  std::vector<std::string_view> sezioni;
  bool orizzontale;
};

}  // namespace

std::span<const SezioneCatalogo> sezioni_catalogo() { return catalogo(); }

// Linear search in catalogue order. An unknown id gives nullptr, which the composer turns into
// "report.unknown_section".
const SezioneCatalogo* sezione_catalogo_trova(std::string_view id) {
  for (const auto& s : catalogo()) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// Anything that is not an object with at least one entry gives an empty object, so a section can
// always call `find` on its params. For example, `[1]` or `{}` both give `{}`.
SezioneScelta sezione_scelta_nuova(std::string id, const Json& params) {
  SezioneScelta s{std::move(id), Json::object()};
  if (params.is_object() && !params.empty()) s.params = params;
  return s;
}

// `tutte` collects every catalogue id in catalogue order, so the "project" print lists all
// sections and picks up any new catalogue entry without a change here.
std::vector<StampaStandard> stampe_standard(Lingua lingua) {
  std::vector<std::string_view> tutte;
  for (const auto& s : catalogo()) tutte.push_back(s.id);
  const std::optional<ParametroSezione> nessuno;
  // The list is rebuilt on each call because the titles and labels depend on `lingua`.
  const std::vector<Stampa> stampe{
      {"hazards", parametro("hazard", "param.hazard", "hazard"), {"project.summary", "hazards.summary", "hazards.detail"}, false},
      {"ce", parametro("matrix", "param.ce_matrix", "ce_matrix"), {"ce.grid", "ce.matrices"}, true},
      {"sif", parametro("sif", "param.sif", "sif"), {"sif.report", "signatures"}, false},
      {"srs", parametro("srs", "param.srs", "srs"), {"srs.document", "signatures"}, false},
      {"fsmp", nessuno, {"doc.fsmp", "signatures"}, false},
      {"srs_document", nessuno, {"doc.srs_overall", "signatures"}, false},
      {"cybersecurity", nessuno, {"registers.cybersecurity", "signatures"}, true},
      {"application_programs", nessuno, {"registers.application_programs", "signatures"}, true},
      {"audits", nessuno, {"registers.audits", "signatures"}, false},
      {"tool_validation", nessuno, {"tool.validation", "signatures"}, true},
      {"project", nessuno, tutte, false},
  };
  std::vector<StampaStandard> out;
  for (const auto& s : stampe) {
    StampaStandard st;
    st.id = s.id;
    // The title key is "standard." followed by the id; for example, "ce" gives "standard.ce".
    st.titolo = testo_traduci(lingua, "standard." + st.id);
    st.parametro = s.parametro;
    // Only the label key is translated; the parameter's name and table stay as they are in the
    // catalogue.
    if (st.parametro) st.parametro->etichetta = testo_traduci(lingua, st.parametro->etichetta);
    // Each section starts with empty params. The print's parameter travels separately, in
    // `st.parametro`.
    for (auto id : s.sezioni) st.selezione.sezioni.push_back(sezione_scelta_nuova(std::string(id), Json::object()));
    // The translated title becomes the report title, which `documento_componi_letto` uses instead
    // of the project name unless it is blank after trimming.
    st.selezione.opzioni.titolo = st.titolo;
    st.selezione.opzioni.orizzontale = s.orizzontale;
    // Any language other than Italian is written as "en".
    st.selezione.opzioni.lingua = lingua == Lingua::it ? "it" : "en";
    out.push_back(std::move(st));
  }
  return out;
}

}  // namespace qrv::report
