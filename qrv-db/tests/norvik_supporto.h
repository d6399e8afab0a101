// Fixture of the Norvik import tests: an in-memory project seeded as a new project file is, export
// archives written by the tests themselves, and the run's warnings in a short textual form.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qrv-base/json.h"
#include "qrv-base/zip.h"
#include "qrv-db/importa_norvik/importa.h"
#include "qrv-db/importa_norvik/stato.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/progetto/progetto_file.h"

namespace qrv::test {

// A ZIP archive in memory with these members, in order.
inline std::string zip_di(const std::vector<std::pair<std::string, std::string>>& membri) {
  auto w = ScrittoreZip::in_memoria();
  for (const auto& [nome, dati] : membri) EXPECT_TRUE(w.aggiungi(nome, dati)) << nome;
  EXPECT_TRUE(w.chiudi());
  return w.contenuto();
}

// A warning as "code {params}", e.g. code_changed {"entity":"hazard","from":"X1","to":"HZ005"}.
inline std::string avviso_testo(const db::AvvisoImport& a) {
  Json p = Json::object();
  for (const auto& [k, v] : a.parametri) p[k] = v;
  std::string codice = a.chiave.rfind("norvik.warning.", 0) == 0 ? a.chiave.substr(15) : a.chiave;
  return codice + " " + json_scrivi(p);
}

inline std::vector<std::string> avvisi_testo(const std::vector<db::AvvisoImport>& avvisi) {
  std::vector<std::string> out;
  for (const auto& a : avvisi) out.push_back(avviso_testo(a));
  return out;
}

class NorvikTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connessione::apri_memoria();
    ASSERT_TRUE(c);
    c_ = std::move(*c);
    ASSERT_TRUE(foreign_keys_imposta(c_, true));
    ASSERT_TRUE(database_apri(c_, SchemaProgetto));
    ASSERT_TRUE(progetto_inizializza(c_, NuovoProgetto{"Plant", "P1", "", "", "", ""}));
    auto a = ArchivioZip::da_memoria(zip_di({{"project_data.json", "{}"}}));
    ASSERT_TRUE(a);
    archivio_ = std::make_unique<ArchivioZip>(std::move(*a));
  }

  // A fresh run state over `dati` (JSON text), inside an open transaction as the driver holds it.
  db::ImportazioneNorvik& stato(std::string_view dati = R"({"project":{}})") {
    dati_ = Json::parse(dati);
    s_ = std::make_unique<db::ImportazioneNorvik>(c_, *archivio_, dati_);
    auto autore = db::autore_import_leggi(c_);
    EXPECT_TRUE(autore);
    s_->autore = *autore;
    if (!c_.in_transazione()) {
      EXPECT_TRUE(c_.esegui("BEGIN"));
    }
    return *s_;
  }

  std::vector<std::string> avvisi() const { return avvisi_testo(s_->avvisi); }
  std::int64_t conta(const std::string& sql, const std::vector<ValoreSql>& v = {}) { return *c_.intero(sql, v); }
  std::string testo(const std::string& sql, const std::vector<ValoreSql>& v = {}) {
    auto t = c_.testo_opzionale(sql, v);
    return t && *t && **t ? ***t : std::string("<null>");
  }

  Connessione c_;
  std::unique_ptr<ArchivioZip> archivio_;
  Json dati_;
  std::unique_ptr<db::ImportazioneNorvik> s_;
};

}  // namespace qrv::test
