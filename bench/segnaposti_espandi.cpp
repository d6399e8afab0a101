// Speed of the safety-document preview: the stored plan expanded through the dispatcher as the editor asks
// for it, and a text naming every placeholder expanded in process beside a plain SQLite run of the same
// register statements in the same run.
//
// Project: 1,000 SIFs with 1,000 SRS, 2,000 hazards, 1,000 documents, 500 modification requests, 100 users,
// 50 assessments and 200 competence records. Targets: `docmd_espandi` of the stored plan under 300 ms (the
// editor refreshes its preview 400 ms after typing stops), and the expansion at most 2 times the floor.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ranges>
#include <string>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "bench/progetto_grande.h"
#include "qrv-db/documenti_sicurezza/segnaposti.h"
#include "qrv-db/importa_norvik/schema.h"

using namespace qrv;
using namespace qrv::db;
using namespace qrv::bench;

namespace {

// Fills the new project file with the benchmark's rows inside one transaction, begun right after
// creation and committed at the end, so thousands of inserts share a single commit; each step goes
// through ok with a label naming that step.
void costruisci(const std::filesystem::path& percorso) {
  auto c = ok(progetto_file_crea(percorso, NuovoProgetto{"Bench", "B", "A plant", "Client", "Site", "en"}), "create");
  ok(c.esegui("BEGIN"), "begin");
  // One fixed timestamp serves every created_at and updated_at, so the rows are the same on every
  // run.
  const std::string ora = "2026-01-01T00:00:00.000000Z";
  // Puts a fresh UUID v7 in front as ?1 and the timestamp at the end, around the row's own values.
  // Each statement below therefore numbers its own values from ?2 and uses the last index twice.
  // For a hazard's six values, the UUID is ?1, the values are ?2 to ?7 and the time is ?8.
  auto esegui = [&](const char* sql, std::vector<ValoreSql> valori, const char* dove) {
    valori.insert(valori.begin(), uuid_v7_genera());
    valori.push_back(ora);
    ok(c.esegui_con(sql, valori), dove);
  };
  const char* ruoli[] = {"amministratore", "project_manager", "safety_engineer", "team_member"};
  // Users are inserted directly rather than through esegui because user_profile takes no
  // timestamps; u % 10 != 0 gives 0 for u = 0, 10, 20 and so on, so every tenth user is inactive.
  for (int u = 0; u < 99; ++u) {
    ok(c.esegui_con("INSERT INTO user_profile (global_uid, user_uid, display_name, job_title, active) "
                    "VALUES (?1, ?2, ?3, 'Engineer', ?4)",
                    {uuid_v7_genera(), "u" + std::to_string(u), "User " + std::to_string(u), std::int64_t{u % 10 != 0}}),
       "user");
    // The profile's rowid is read before the role inserts, which would replace it with their own.
    const std::int64_t id = c.ultimo_rowid();
    // Even users get one role and odd users two, wrapping round the four names: for u = 3, r runs
    // 0 and 1 and picks ruoli[3] and then ruoli[0].
    for (int r = 0; r <= u % 2; ++r) {
      ok(c.esegui_con("INSERT INTO user_role (global_uid, user_profile_id, role) VALUES (?1, ?2, ?3)",
                      {uuid_v7_genera(), id, std::string(ruoli[(u + r) % 4])}),
         "role");
    }
  }
  const char* livelli[] = {"low", "medium", "high", "very_high"};
  // Severity cycles 1 to 5 and likelihood 1 to 4, while risk level and SIL target follow h % 4.
  // For h = 3 this gives H-10003 with severity 4, likelihood 4, very_high and SIL target 3.
  for (int h = 0; h < 2000; ++h) {
    esegui("INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, status, "
           "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'approved', ?8, ?8)",
           {"H-" + std::to_string(10000 + h), "Loss of containment at unit " + std::to_string(h % 40),
            std::int64_t{1 + h % 5}, std::int64_t{1 + h % 4}, std::string(livelli[h % 4]), std::int64_t{h % 4}},
           "hazard");
  }
  // Odd SIFs are in high demand mode and even ones in low; every SIF is planned at SIL 2 and
  // achieves it.
  for (int s = 0; s < 1000; ++s) {
    esegui("INSERT INTO sif (global_uid, sif_id, title, sil_target, demand_mode, sil_achieved, status, created_at, "
           "updated_at) VALUES (?1, ?2, ?3, 2, ?4, 2, 'operational', ?5, ?5)",
           {"SIF-" + std::to_string(1000 + s), "High level trip of vessel " + std::to_string(s),
            std::string(s % 2 ? "high" : "low")},
           "sif");
    // c.ultimo_rowid() is read while the argument list is built, before the lambda runs this
    // insert, so it is the rowid of the SIF inserted just above. The SRS insert must stay directly
    // after its SIF.
    esegui("INSERT INTO srs (global_uid, sif_id, document_number, title, sil_requirement, pfd_target, "
           "response_time_requirement, proof_test_interval, demand_rate, safety_function_description, "
           "functional_requirement, trip_settings, fail_safe_state, created_at, updated_at) "
           "VALUES (?1, ?2, ?3, 't', 2, 0.001, 2.5, 12, 0.5, 'Close the inlet valve on high level', "
           "'Two out of three transmitters above the trip point close XV-1 and XV-2', 'LT > 80 %', "
           "'Valves closed, pump stopped', ?4, ?4)",
           {c.ultimo_rowid(), "SRS-" + std::to_string(1000 + s)}, "srs");
  }
  const char* tipi[] = {"procedure", "p_id", "manual", "datasheet"};
  // Document types cycle through the four names, so d = 5 is DOC-1005 of type p_id.
  for (int d = 0; d < 1000; ++d) {
    esegui("INSERT INTO document (global_uid, document_number, title, document_type, revision_date, status, "
           "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, '2025-06-01', 'active', ?5, ?5)",
           {"DOC-" + std::to_string(1000 + d), "Operating procedure " + std::to_string(d), std::string(tipi[d % 4])},
           "document");
  }
  // Every third request (m = 0, 3, 6, ...) has no SIF, which gives the LEFT JOIN in pavimento rows
  // to keep with a null sif_id; the others point at SIF rowid 1 + m, from 2 to 500.
  for (int m = 0; m < 500; ++m) {
    esegui("INSERT INTO modification_request (global_uid, request_number, title, sif_id, status, request_date, "
           "created_at, updated_at) VALUES (?1, ?2, 'Raise trip point', ?3, 'requested', '2026-02-01', ?4, ?4)",
           {"MOC-" + std::to_string(1000 + m), m % 3 ? ValoreSql{std::int64_t{1 + m}} : ValoreSql{nullptr}}, "moc");
  }
  // Stages cycle 1 to 5, so ten assessments fall in each stage.
  for (int a = 0; a < 50; ++a) {
    esegui("INSERT INTO fs_assessment (global_uid, stage, title, planned_date, lead_assessor, status, created_at, "
           "updated_at) VALUES (?1, ?2, 'Assessment', '2026-05-01', 'Assessor', 'planned', ?3, ?3)",
           {std::int64_t{1 + a % 5}}, "assessment");
  }
  for (int p = 0; p < 200; ++p) {
    esegui("INSERT INTO competence_record (global_uid, person_name, lifecycle_role, assessment_date, created_at, "
           "updated_at) VALUES (?1, ?2, 'Engineer', '2025-01-01', ?3, ?3)",
           {"Person " + std::to_string(p)}, "competence");
  }
  ok(c.esegui("COMMIT"), "commit");
}

// The register statements of the nine block placeholders run with plain SQLite, the roles read per user as
// the user list reads them.
std::size_t pavimento(Connessione& c) {
  // The sum of what each read reports is returned so the reads have a result; the timing loop
  // discards it.
  std::size_t byte = 0;
  byte += lettura_semplice(c,
                           "SELECT id, global_uid, user_uid, display_name, email, job_title, department, phone, active,\n"
                           "password_hash IS NOT NULL FROM user_profile ORDER BY display_name COLLATE NOCASE");
  // One statement serves every user: it is bound, stepped to its end and reset before the next
  // bind, the way a user list reads roles one user at a time.
  auto st = ok(c.prepara("SELECT role FROM user_role WHERE user_profile_id = ?1 ORDER BY role"), "prepare");
  // The ids come from a separate full read of user_profile, each row's JSON id turned into an
  // integer before binding.
  for (std::int64_t id : ok(tabella_righe_leggi(c, "SELECT id FROM user_profile"), "ids") | std::views::transform(
                             [](const RigaJson& r) { return r["id"].get<std::int64_t>(); })) {
    ok(st.lega(1, id), "bind");
    while (ok(st.passo(), "step")) byte += st.testo(0).size();
    st.azzera();
  }
  // The other eight register reads, each ordered by its key and then id, so rows with equal keys
  // come back in a fixed order.
  for (const char* sql : {
           "SELECT hazard_id, title, severity, likelihood, risk_level, sil_target, status FROM hazard ORDER BY hazard_id, id",
           "SELECT sif_id, title, sil_target, demand_mode, sil_achieved, status FROM sif ORDER BY sif_id, id",
           "SELECT f.sif_id, s.document_number, s.revision, s.status, s.sil_requirement, s.pfd_target "
           "FROM srs s JOIN sif f ON f.id = s.sif_id ORDER BY f.sif_id, s.id",
           "SELECT f.sif_id, f.title, s.document_number, s.revision, s.safety_function_description, "
           "s.functional_requirement, s.sil_requirement, s.pfd_target, s.demand_source, s.demand_rate, "
           "s.process_safety_time, s.response_time_requirement, s.input_description, s.trip_settings, "
           "s.logic_description, s.output_actions, s.fail_safe_state, s.energize_to_trip, s.operating_modes, "
           "s.manual_shutdown_requirements, s.reset_requirements, s.startup_restart_requirements, "
           "s.bypass_requirements, s.fault_response_requirements, s.mttr_hours, s.max_spurious_trip_rate, "
           "s.proof_test_interval, s.interface_requirements, s.dangerous_output_combinations, "
           "s.common_cause_requirements, s.application_program_requirements "
           "FROM srs s JOIN sif f ON f.id = s.sif_id ORDER BY f.sif_id, s.id",
           "SELECT stage, title, planned_date, assessment_date, lead_assessor, independence, status, outcome "
           "FROM fs_assessment ORDER BY stage, planned_date, id",
           "SELECT person_name, lifecycle_role, qualifications, training, assessment_date, next_review_date "
           "FROM competence_record ORDER BY person_name COLLATE NOCASE, id",
           "SELECT m.request_number, m.title, f.sif_id, m.status, m.request_date, m.approval_date "
           "FROM modification_request m LEFT JOIN sif f ON f.id = m.sif_id ORDER BY m.request_number, m.id",
           "SELECT document_number, title, document_type, revision_date, status FROM document ORDER BY document_number, id",
       }) {
    byte += lettura_semplice(c, sql);
  }
  return byte;
}

}  // namespace

int main() {
  // Builds the project file through costruisci; the file's folder also holds the application's
  // config folder used below.
  const auto percorso = progetto_bench_crea("segnaposti.quorvel", costruisci);

  // The stored plan through the dispatcher, as the editor's preview asks for it.
  auto stato = app::stato_per_cartella(percorso.parent_path() / "config");
  // The session is given the project path and an administrator actor directly, without signing in,
  // so the dispatched command runs as actor 1 with the amministratore role.
  stato->con_sessione([&](app::DatiSessione& s) {
    s.percorso_progetto = percorso;
    s.attore = Attore{1, "admin", "Administrator", "", {"amministratore"}};
  });
  const Json argomenti = Json{{"tipo", "fsmp"}};
  std::size_t lunghezza_piano = 0;
  // Median of 15 runs with no setup step. A failed or non-JSON reply ends the program with status
  // 1 instead of timing a failed call, and the reply length kept is that of the last run.
  const double comando = mediana(15, [] {}, [&] {
    auto r = app::comando_instrada(*stato, "docmd_espandi", argomenti);
    if (!r || r->tipo != app::RispostaComando::Tipo::json) {
      std::fprintf(stderr, "docmd_espandi: %s\n", r ? r->testo.c_str() : "unknown");
      std::exit(1);
    }
    lunghezza_piano = r->testo.size();
  });

  // Every placeholder once, in process, beside the floor.
  auto c = ok(progetto_file_apri(percorso), "open");
  // Read once, outside the timed loops, and reused by every expansion below.
  const DocumentoSicurezza documento = ok(documento_sicurezza_leggi(c, "fsmp"), "document");
  std::string testo;
  // One line per catalogue entry, each name in double braces, so each placeholder in the catalogue
  // is expanded once per run.
  for (const Segnaposto& s : segnaposti_catalogo()) testo += "{{" + std::string(s.nome) + "}}\n";
  // Alternated runs, so that a change in the machine's load falls on both sides of each ratio.
  std::size_t lunghezza = 0;
  std::vector<double> tempi_espansione, tempi_piano, rapporti;
  // Each of the 21 rounds times the floor and then the expansion back to back, with the ratio
  // taken within the round.
  for (int i = 0; i < 21; ++i) {
    auto a = Orologio::now();
    (void)pavimento(c);
    auto b = Orologio::now();
    lunghezza = ok(segnaposti_espandi(c, documento, testo), "expand").size();
    auto d = Orologio::now();
    tempi_piano.push_back(ms(a, b));
    tempi_espansione.push_back(ms(b, d));
    // The ratio is taken per round and its median reported, rather than dividing the two medians.
    rapporti.push_back(ms(b, d) / ms(a, b));
  }
  // Sorts a copy and takes the middle element; for 21 values that is index 10, the eleventh
  // smallest.
  auto mediana_di = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double espansione = mediana_di(tempi_espansione), piano = mediana_di(tempi_piano), rapporto = mediana_di(rapporti);

  std::printf("docmd_espandi of the stored plan (%zu bytes of reply): %.2f ms (target < 300 ms)\n", lunghezza_piano, comando);
  std::printf("segnaposti_espandi of all 25 names (%zu bytes): %.2f ms; plain SQLite run of the same statements: "
              "%.2f ms; median ratio of 21 alternated runs %.2f (target <= 2)\n",
              lunghezza, espansione, piano, rapporto);

  // Linear in the number of placeholders: a stored document of 1 MiB made of 131,071 {{date}} against one
  // of 10,000, per placeholder.
  auto per_segnaposto = [&](int n) {
    // Placeholders are written back to back with no text between them, so the cost is all in the
    // matching.
    std::string t;
    for (int i = 0; i < n; ++i) t += "{{date}}";
    // The median of 11 expansions divided by n gives milliseconds per placeholder, printed times
    // 1000 as microseconds.
    return mediana(11, [] {}, [&] { (void)ok(segnaposti_espandi(c, documento, t), "expand many"); }) / n;
  };
  // 131,071 × 8 bytes of {{date}} come to 1,048,568 bytes, just under 1 MiB (1,048,576); the small
  // case is 80,000 bytes.
  const double poche = per_segnaposto(10000), molte = per_segnaposto(131071);
  // Per-placeholder cost of the large text over the small one; 1.0 means the time grows in
  // proportion to the count.
  const double rapporto_molte = molte / poche;
  std::printf("segnaposti_espandi of 131,071 {{date}}: %.3f us per placeholder; of 10,000: %.3f us per placeholder; "
              "ratio %.2f (target <= 1.5)\n",
              molte * 1000, poche * 1000, rapporto_molte);

  // The Norvik schema reader goes through the same matching helper: per CHECK clause, 13,107 clauses
  // against 1,000.
  auto per_vincolo = [](int n) {
    // Builds one CHECK clause per column, n columns, followed by a final column x.
    std::string sql = "CREATE TABLE t (";
    for (int i = 0; i < n; ++i) {
      sql += "c" + std::to_string(i) + " TEXT CHECK (c" + std::to_string(i) + " IN ('a', 'b')), ";
    }
    sql += "x INTEGER)";
    return mediana(11, [] {}, [&] {
             SchemaTabellaNorvik schema;
             vincoli_norvik_analizza(sql, schema);
             // A run that finds any other number of allowed-value sets than n ends with status 1,
             // so a parse that drops clauses cannot pass as fast.
             if (schema.valori_ammessi.size() != static_cast<std::size_t>(n)) std::exit(1);
           }) / n;
  };
  const double vincoli_pochi = per_vincolo(1000), vincoli_molti = per_vincolo(13107);
  const double rapporto_vincoli = vincoli_molti / vincoli_pochi;
  std::printf("vincoli_norvik_analizza of 13,107 CHECK clauses: %.3f us per clause; of 1,000: %.3f us per clause; "
              "ratio %.2f (target <= 1.5)\n",
              vincoli_molti * 1000, vincoli_pochi * 1000, rapporto_vincoli);

  // A document whose expansion passes the limit stops there: 40,000 {{project.description}} of 1 MiB each.
  ok(c.esegui_con("UPDATE project SET description = ?1", {std::string(1 << 20, 'd')}), "description");
  std::string descrizioni;
  // The whole text would expand to 40,000 MiB, far past the 64 MiB the report names, so the time
  // shows how soon expansion stops.
  for (int i = 0; i < 40000; ++i) descrizioni += "{{project.description}}";
  const double rifiuto = mediana(3, [] {}, [&] {
    auto r = segnaposti_espandi(c, documento, descrizioni);
    // Each of the 3 runs must fail with exactly this key; a success or any other error ends with
    // status 1.
    if (r || r.error().key != "safety_document.expansion_too_large") std::exit(1);
  });
  std::printf("segnaposti_espandi of 40,000 {{project.description}} of 1 MiB, refused past 64 MiB: %.2f ms\n", rifiuto);

  // The project folder is removed before the verdict is printed.
  progetto_bench_rimuovi(percorso);
  // Exit status 0 only when all four targets are met together.
  const bool bene = comando < 300 && rapporto <= 2 && rapporto_molte <= 1.5 && rapporto_vincoli <= 1.5;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
