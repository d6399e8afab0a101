// Speed of the Norvik import and preview of a whole project, beside a floor measured in the same run, and
// the peak memory of a preview of a large project_data.json.
//
// Export: 500 SIFs, each with its hazard, matrix (two I/O points), three devices of a 100-device library,
// two verifications, a validation, two proof tests and an SRS; 300 LOPA scenarios with a layer each; 300
// documents with a small file each. Floor: parsing project_data.json plus plain INSERTs of the same items
// into one table of a new file, in one transaction. Targets: import and preview each under 5 s.
// Memory: the preview of a generated 64 MiB project_data.json (4,096 C&E matrices with 16 KiB texts) in a
// child process, its peak resident size printed beside the size; target under 8 times the size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/uuid.h"
#include "qrv-base/zip.h"
#include "qrv-db/importa_norvik/importa.h"

using namespace qrv;
namespace fs = std::filesystem;

namespace {

using Orologio = std::chrono::steady_clock;

// Sets the size of the export. The SIF loop makes one hazard, matrix, SIF and SRS per SIF, and
// DOCUMENTI also sets how many files go into the archive, so the import's counts can be checked
// against these constants.
constexpr int SIF = 500, DISPOSITIVI = 100, SCENARI = 300, DOCUMENTI = 300;

// Zero-pads to three digits, so 7 gives 007. Every number passed here lies between 1 and 500.
std::string num3(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%03d", n);
  return b;
}

// Builds the whole export in memory and writes it out once. Links are by code: a matrix names its
// hazard, and a SIF names its matrix and its devices by manufacturer and model. Verifications,
// proof tests, validations, SRS entries, LOPA layers and documents each name a SIF, which gives
// the importer links to resolve.
std::string dati_genera() {
  Json d = Json::object();
  d["project"] = {{"name", "Bench"}, {"project_code", "B-1"}, {"project_manager", "Anna"}};
  Json libreria = Json::array();
  for (int i = 0; i < DISPOSITIVI; ++i) {
    // Splits the library by index into input (0 to 33), logic (34 to 66) and output (67 to 99).
    // The SIF picks below stay inside these same ranges.
    const char* tipo = i < 34 ? "input" : i < 67 ? "logic" : "output";
    libreria.push_back({{"manufacturer", "Acme"}, {"model", "D" + std::to_string(i)}, {"device_type", tipo},
                        {"sil_capable", 3}, {"lambda_du", 2e-7}, {"pfd_value", 1e-3}});
  }
  d["device_library"] = libreria;
  Json hazard = Json::array(), matrici = Json::array(), sif = Json::array(), verifiche = Json::array(),
       validazioni = Json::array(), prove = Json::array(), srs = Json::array();
  auto uso = [](int i) { return Json{{"device_manufacturer", "Acme"}, {"device_model", "D" + std::to_string(i)}}; };
  for (int i = 1; i <= SIF; ++i) {
    const std::string n = num3(i);
    hazard.push_back({{"hazard_id", "HZ" + n}, {"title", "Hazard " + n}, {"severity", 1 + i % 5}, {"likelihood", 1 + i % 4},
                      {"created_by", "Anna"}});
    matrici.push_back({{"matrix_id", "CE-" + n}, {"hazard_id", "HZ" + n}, {"input_voting_required", "1oo2"},
                       {"io_points", Json::array({{{"io_type", "input"}, {"tag_number", "PT-" + n}},
                                                  {{"io_type", "output"}, {"tag_number", "XV-" + n}}})}});
    // Worked example for i = 40: the input device is 40 % 34 = 6, the logic device is 34 + 40 % 33
    // = 41 and the output device is 67 + 40 % 33 = 74. Each is of the matching type.
    sif.push_back({{"sif_id", "SIF" + n}, {"title", "SIF " + n}, {"sil_target", 1 + i % 3},
                   {"cause_effect_matrix_id", "CE-" + n}, {"proof_test_interval", 12},
                   {"input_devices", Json::array({uso(i % 34)})}, {"logic_devices", Json::array({uso(34 + i % 33)})},
                   {"output_devices", Json::array({uso(67 + i % 33)})}});
    // Two revisions per SIF, and only the second is flagged current. Each revision also adds one
    // proof test, which gives 1,000 of each for 500 SIFs.
    for (int r = 1; r <= 2; ++r) {
      verifiche.push_back({{"sif_id", "SIF" + n}, {"revision_number", r}, {"is_current", r == 2 ? 1 : 0},
                           {"pfd_calculated", 1e-3}, {"sil_achieved", 2}, {"verification_date", "2024-05-01"},
                           {"calculation_breakdown_snapshot", {{"b", 1}, {"a", {1, 2, 3}}}}});
      prove.push_back({{"sif_id", "SIF" + n}, {"test_date", "2024-0" + std::to_string(r) + "-01"},
                       {"next_test_date", "2025-01-01"}, {"sensor_trigger_test_ok", 1}});
    }
    validazioni.push_back({{"sif_id", "SIF" + n}, {"status", "completed"}});
    srs.push_back({{"sif_id", "SIF" + n}, {"document_number", "SRS-" + n}, {"title", "SRS " + n}, {"sil_requirement", 2},
                   {"pfd_target", 0.01}, {"response_time_requirement", 2}, {"proof_test_interval", 12}});
  }
  Json lopa = Json::array(), documenti = Json::array();
  for (int i = 1; i <= SCENARI; ++i) {
    // Scenario i links to the hazard and the SIF numbered i. Both exist because SCENARI is not
    // above SIF.
    lopa.push_back({{"scenario_id", "L-" + std::to_string(i)}, {"title", "Scenario"}, {"hazard_id", "HZ" + num3(i)},
                    {"initiating_event_frequency", 0.1}, {"severity", 3}, {"target_frequency", 1e-4},
                    {"layers", Json::array({{{"layer_type", "sis"}, {"pfd", 0.01}, {"linked_sif_id", "SIF" + num3(i)}}})}});
  }
  for (int i = 1; i <= DOCUMENTI; ++i) {
    // Document i points at files/i.pdf, which zip_scrivi adds for the same range 1 to DOCUMENTI.
    documenti.push_back({{"document_number", "DOC-" + std::to_string(i)}, {"title", "Document"},
                         {"document_type", "manual"}, {"file_zip_path", "files/" + std::to_string(i) + ".pdf"},
                         {"specialized_data", {{"model", "manual"}}}, {"related_sifs", Json::array({"SIF" + num3(i)})}});
  }
  d["hazards"] = hazard;
  d["cne_matrices"] = matrici;
  d["sifs"] = sif;
  d["lopa_scenarios"] = lopa;
  d["sil_verifications"] = verifiche;
  d["sil_validations"] = validazioni;
  d["proof_tests"] = prove;
  d["srs"] = srs;
  d["documents"] = documenti;
  return json_scrivi(d);
}

// Puts project_data.json and `file` small entries files/1.pdf upward into an in-memory archive,
// then writes it to `p`. Any failed add or close aborts the run. With `file` zero, only the JSON
// goes in.
void zip_scrivi(const fs::path& p, const std::string& dati, int file) {
  auto w = ScrittoreZip::in_memoria();
  if (!w.aggiungi("project_data.json", dati)) std::abort();
  for (int i = 1; i <= file; ++i) {
    if (!w.aggiungi("files/" + std::to_string(i) + ".pdf", "%PDF-1.4 document " + std::to_string(i))) std::abort();
  }
  if (!w.chiudi()) std::abort();
  std::ofstream(p, std::ios::binary) << w.contenuto();
}

double ms_da(Orologio::time_point a) { return std::chrono::duration<double, std::milli>(Orologio::now() - a).count(); }

// Every object of the export's arrays and of the arrays inside them, with the name of its array.
void voci_raccogli(const Json& v, const std::string& nome, std::vector<std::pair<std::string, const Json*>>& out) {
  // Each object is recorded under the name of the array that holds it, and only its array members
  // are followed. So a matrix with two io_points yields one row named cne_matrices and two named
  // io_points. Objects that are not inside arrays stay in their parent's text.
  if (v.is_array()) {
    for (const auto& e : v) voci_raccogli(e, nome, out);
  } else if (v.is_object()) {
    if (nome != "project") out.emplace_back(nome, &v);
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it->is_array()) voci_raccogli(*it, it.key(), out);
    }
  }
}

// The clock starts before parsing, so the floor covers the parse, the collection and one INSERT of
// each object's re-serialised text. All of it runs in one transaction, with one prepared statement
// reused for every row.
double pavimento_ms(const std::string& dati, const fs::path& file) {
  auto a = Orologio::now();
  auto radice = json_analizza(dati);
  if (!radice) std::abort();
  std::vector<std::pair<std::string, const Json*>> voci;
  voci_raccogli(*radice, "", voci);
  auto c = Connessione::crea(file);
  if (!c || !c->esegui("CREATE TABLE riga (id INTEGER PRIMARY KEY, tipo TEXT NOT NULL, dati TEXT NOT NULL)") ||
      !c->esegui("BEGIN")) {
    std::abort();
  }
  auto st = c->prepara("INSERT INTO riga (tipo, dati) VALUES (?1, ?2)");
  if (!st) std::abort();
  for (const auto& [tipo, v] : voci) {
    st->azzera();
    if (!st->lega(1, tipo) || !st->lega(2, json_scrivi(*v)) || !st->esegui()) std::abort();
  }
  if (!c->esegui("COMMIT")) std::abort();
  return ms_da(a);
}

// The peak resident size of a child that previews the export, in bytes; negative on failure.
long long picco_anteprima(const fs::path& percorso) {
  // The preview runs in a forked child, so its peak is measured apart from what this process has
  // allocated.
  pid_t figlio = fork();
  if (figlio == 0) {
    auto r = db::norvik_anteprima(percorso);
    // The child reports only through its exit status: 0 when the preview succeeded and found more
    // than 4,000 matrices. The contains check comes before at, which would throw on a missing key.
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(r && r->conteggi.contains("ce_matrix") && r->conteggi.at("ce_matrix") > 4000 ? 0 : 1);
  }
  int stato = 0;
  rusage uso{};
  // wait4 returns the child's resource usage along with its status. A different pid, an abnormal
  // end or a nonzero status gives -1.
  if (wait4(figlio, &stato, 0, &uso) != figlio || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0) return -1;
  // On Linux ru_maxrss is in kilobytes, hence the factor of 1024.
  return static_cast<long long>(uso.ru_maxrss) * 1024;
}

}  // namespace

int main() {
  const auto cartella = fs::temp_directory_path() / ("qrv-bench-" + uuid_v4_genera());
  fs::create_directories(cartella);
  bool met = true;

  // The memory figure first, in children forked while this process is still small.
  constexpr std::size_t GRANDE = 64u << 20;
  {
    // The 64 MiB string and its archive are built in a child too, so they go away with it.
    pid_t figlio = fork();
    if (figlio == 0) {
      std::string testo(16 * 1024 - 64, 'x');
      std::string dati = R"({"project":{"name":"Big"},"cne_matrices":[)";
      // Each object is 16,320 characters of text plus about 50 bytes of keys and code, so the loop
      // stops after about 4,100 objects. The 128-byte margin covers the next object's wrapper and
      // the closing brackets, so the size never passes GRANDE.
      for (int i = 0; dati.size() + testo.size() + 128 < GRANDE; ++i) {
        dati += (i ? "," : "") + std::string(R"({"matrix_id":"CE-)") + std::to_string(i) +
                R"(","cause_description":")" + testo + R"("})";
      }
      dati += "]}";
      // Trailing spaces, which JSON allows, bring the file to exactly 64 MiB, so the ratio divides
      // by its true size.
      dati.append(GRANDE - dati.size(), ' ');
      zip_scrivi(cartella / "grande.zip", dati, 0);
      _exit(0);
    }
    int stato = 0;
    waitpid(figlio, &stato, 0);
  }
  const long long picco = picco_anteprima(cartella / "grande.zip");
  // A failed child gives picco -1 and a negative ratio, which the picco > 0 check rejects.
  const double volte = static_cast<double>(picco) / static_cast<double>(GRANDE);
  std::printf("preview of a 64 MiB project_data.json: peak %.1f MiB, %.2fx its size (target under 8x)\n",
              static_cast<double>(picco) / (1 << 20), volte);
  met = met && picco > 0 && volte < 8;

  const std::string dati = dati_genera();
  const fs::path esportazione = cartella / "bench.zip";
  zip_scrivi(esportazione, dati, DOCUMENTI);
  // Each figure keeps the fastest of three runs. Starting at 1e300 lets the first run replace it.
  double t_import = 1e300, t_anteprima = 1e300, t_pavimento = 1e300;
  for (int i = 0; i < 3; ++i) {
    const fs::path dest = cartella / ("bench" + std::to_string(i) + ".quorvel");
    auto a = Orologio::now();
    auto r = db::norvik_importa(esportazione, dest, true);
    const double t = ms_da(a);
    // A fast run that imported less cannot pass.
    if (!r || r->conteggi.at("sif") != SIF || r->conteggi.at("document") != DOCUMENTI) {
      std::fprintf(stderr, "import failed: %s\n", r ? "wrong counts" : r.error().key.c_str());
      return 1;
    }
    t_import = std::min(t_import, t);
    a = Orologio::now();
    auto p = db::norvik_anteprima(esportazione);
    const double ta = ms_da(a);
    // The preview must count exactly what the import counted, key by key.
    if (!p || p->conteggi != r->conteggi) {
      std::fprintf(stderr, "preview failed or counted differently\n");
      return 1;
    }
    t_anteprima = std::min(t_anteprima, ta);
    // The floor is measured in the same round as import and preview, so all three see similar
    // machine conditions.
    t_pavimento = std::min(t_pavimento, pavimento_ms(dati, cartella / ("floor" + std::to_string(i) + ".db")));
  }
  fs::remove_all(cartella);
  std::printf("floor (parse + plain INSERTs of the same items):  %8.1f ms\n", t_pavimento);
  std::printf("norvik_importa of %d SIFs, %d LOPA, %d documents: %8.1f ms  (%.1fx floor, target under 5 s)\n", SIF,
              SCENARI, DOCUMENTI, t_import, t_import / t_pavimento);
  std::printf("norvik_anteprima of the same export:               %8.1f ms  (%.1fx floor, target under 5 s)\n",
              t_anteprima, t_anteprima / t_pavimento);
  // met already carries the memory result. The ratios to the floor are only printed.
  met = met && t_import < 5000 && t_anteprima < 5000;
  return met ? 0 : 1;
}
