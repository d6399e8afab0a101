// Tests of the pull preview and the pull through the dispatcher, with two workstations on one hub: A
// published it, B cloned it. Every conflict choice, a row left out, and the reference traps (a row deleted
// on one side that a row of the other side needs) must end with A, B and the hub's master copy holding the
// same rows after pull, push, pull.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/file.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/blob.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/costruisci.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

class SyncPull : public ::testing::Test {
 public:
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-sync-pull"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  void SetUp() override {
    radice_ = prova::cartella_temporanea("qrv-sync-pull");
    stato_ = stato_per_cartella(radice_ / "config");
  }
  void TearDown() override { fs::remove_all(radice_); }

  // A fresh pair of workstations: A publishes a hub holding a hazard category, a SIF and its approved SRS,
  // B clones it.
  void workstations(const std::string& nome) {
    const fs::path cartella = radice_ / nome;
    fs::create_directories(cartella);
    a_ = prova::ModelloProgetto::copia_in(cartella);
    hub_ = cartella / "hub";
    b_ = cartella / "b.quorvel";
    sql(a_, "DELETE FROM dirty_entity");
    categoria_ = crea(a_, "hazard_category", {{"name", "Base"}, {"description", "d0"}});
    sif_ = crea(a_, "sif", {{"sif_id", "SIF001"}, {"title", "Level"}, {"sil_target", 1}});
    sql(a_, "INSERT INTO srs (global_uid, sif_id, document_number, title, sil_requirement, pfd_target,"
            " response_time_requirement, proof_test_interval, status, created_at, updated_at) VALUES"
            " ('srs-1', " + std::to_string(sif_) + ", 'SRS-1', 'T0', 1, 0.01, 2.0, 12, 'approved', 't', 't');"
            " INSERT INTO dirty_entity (entity, entity_id) SELECT 'srs', id FROM srs;");
    dispositivo_ = crea(a_, "device", {{"device_type", "input"}, {"manufacturer", "M"}, {"model", "X"}, {"sil_capable", 2}});
    studio_ = crea(a_, "hazop_study", {{"study_id", "HS-1"}, {"title", "Feed"}});
    categoria_uid_ = uid(a_, "hazard_category", categoria_);
    salva(a_);
    ok(a_, "sync_pubblica", {{"cartella", hub_.string()}});
    come(a_);
    auto r = comando_instrada(*stato_, "sync_clona", {{"cartella", hub_.string()}, {"destinazione", b_.string()}});
    ASSERT_TRUE(r && r->testo == "null") << (r ? r->testo : "");
  }

  void come(const fs::path& p) {
    stato_->con_sessione([&](DatiSessione& s) {
      s.percorso_progetto = p;
      s.attore = Attore{1, "admin", "Administrator", "g-admin", {"amministratore"}};
    });
  }
  RispostaComando chiama(const fs::path& p, const std::string& cmd, const Json& args) {
    come(p);
    auto r = comando_instrada(*stato_, cmd, args);
    EXPECT_TRUE(r) << cmd;
    return r ? *r : RispostaComando{};
  }
  Json ok(const fs::path& p, const std::string& cmd, const Json& args = Json::object()) {
    auto r = chiama(p, cmd, args);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << cmd << " " << args.dump() << " -> " << r.testo;
    return json_analizza(r.testo).value_or(Json());
  }
  std::string errore(const fs::path& p, const std::string& cmd, const Json& args = Json::object()) {
    auto r = chiama(p, cmd, args);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::errore)) << cmd << " -> " << r.testo;
    return r.testo;
  }
  void sql(const fs::path& p, const std::string& s) {
    auto c = Connessione::apri(p);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui(s)) << s;
  }
  std::int64_t intero(const fs::path& p, const std::string& s) {
    auto c = Connessione::apri(p);
    EXPECT_TRUE(c);
    auto n = c->intero(s);
    EXPECT_TRUE(n) << s;
    return n ? *n : -1;
  }
  std::int64_t crea(const fs::path& p, const std::string& tabella, const Json& dati) {
    return ok(p, "entita_crea", {{"tabella", tabella}, {"dati", dati}}).value("id", std::int64_t{-1});
  }
  void aggiorna(const fs::path& p, const std::string& tabella, std::int64_t id, const Json& dati) {
    ok(p, "entita_aggiorna", {{"tabella", tabella}, {"id", id}, {"dati", dati}});
  }
  void elimina(const fs::path& p, const std::string& tabella, std::int64_t id) {
    ok(p, "entita_elimina", {{"tabella", tabella}, {"id", id}});
  }
  void salva(const fs::path& p) { ok(p, "versione_salva", {{"messaggio", "m"}}); }
  std::string uid(const fs::path& p, const std::string& tabella, std::int64_t id) {
    auto c = Connessione::apri(p);
    EXPECT_TRUE(c);
    auto t = c->testo_opzionale("SELECT global_uid FROM " + tabella + " WHERE id = " + std::to_string(id));
    return t && *t && **t ? ***t : std::string();
  }
  std::int64_t id_di(const fs::path& p, const std::string& tabella, const std::string& guid) {
    return intero(p, "SELECT COALESCE((SELECT id FROM " + tabella + " WHERE global_uid = '" + guid + "'), 0)");
  }
  Json pull(const fs::path& p, const Json& risoluzioni = Json::array(), const Json& escludi = Json::array()) {
    return ok(p, "sync_applica_pull", {{"risoluzioni", risoluzioni}, {"escludi", escludi}});
  }
  void push(const fs::path& p) {
    Json r = ok(p, "sync_push");
    EXPECT_TRUE(r.is_object()) << r.dump();
  }
  // Every row of the synchronised tables in portable form by global uid; the update stamps aside, which a
  // choice of side does not settle.
  std::string righe(const fs::path& p) {
    auto c = Connessione::apri(p);
    EXPECT_TRUE(c);
    std::string out;
    for (auto tabella : db::TABELLE_SINCRONIZZATE) {
      const std::string t(tabella);
      auto st = c->prepara("SELECT rowid FROM " + t + " ORDER BY global_uid");
      EXPECT_TRUE(st);
      auto rowid = db::id_elenco_leggi(*st);
      EXPECT_TRUE(rowid);
      for (auto id : *rowid) {
        auto riga = db::riga_per_rowid_leggi(*c, t, id);
        EXPECT_TRUE(riga && *riga);
        auto portabile = sync::riga_portabile(*c, t, **riga);
        EXPECT_TRUE(portabile);
        portabile->erase("updated_at");
        portabile->erase("updated_by");
        out += t + " " + portabile->dump() + "\n";
      }
    }
    return out;
  }
  // The lines that only one of two dumps holds, each marked with the side that has it.
  static std::string differenze(const std::string& uno, const std::string& altro) {
    auto linee = [](const std::string& s) {
      std::multiset<std::string> out;
      std::size_t i = 0;
      for (std::size_t j; (j = s.find('\n', i)) != std::string::npos; i = j + 1) out.insert(s.substr(i, j - i));
      return out;
    };
    const auto a = linee(uno), b = linee(altro);
    std::string out;
    for (const auto& l : a) if (!b.contains(l)) out += "< " + l + "\n";
    for (const auto& l : b) if (!a.contains(l)) out += "> " + l + "\n";
    return out;
  }
  // B has pulled with its choices: B pushes, A pulls, and all three hold the same rows.
  void converge(const std::string& caso) {
    push(b_);
    Json r = pull(a_);
    EXPECT_TRUE(r.value("conflitti", Json::array()).empty()) << caso << " " << r.dump();
    const std::string attese = righe(a_);
    EXPECT_EQ(differenze(righe(b_), attese), "") << caso << ": B against A";
    EXPECT_EQ(differenze(righe(hub_ / "hub.quorvel"), attese), "") << caso << ": hub against A";
    EXPECT_EQ(intero(a_, "SELECT COUNT(*) FROM dirty_entity"), 0) << caso;
  }

  fs::path radice_, a_, b_, hub_;
  std::int64_t categoria_ = 0, sif_ = 0, dispositivo_ = 0, studio_ = 0;
  std::string categoria_uid_;
  std::unique_ptr<StatoApp> stato_;
};

Json scelta_lato(const std::string& entity, const std::string& uid, const char* lato, const char* campo = nullptr) {
  Json r = {{"entity", entity}, {"entityGlobalUid", uid}, {"lato", lato}};
  if (campo) r["campo"] = campo;
  return r;
}

TEST_F(SyncPull, EveryChoiceOfTheResolutionTableConverges) {
  struct Caso {
    std::string nome;
    std::function<void(SyncPull&)> su_a, su_b;        // A's change is pushed first; B's is saved only
    std::function<Json(SyncPull&)> risoluzioni, escludi;
    std::string conflitto;                            // the one conflict B's first pull reports, "" for none
    std::int64_t versioni_risoluzione;
    std::function<void(SyncPull&)> dopo_pull;         // B right after its pull
  };
  auto categoria = [](SyncPull& t) { return t.categoria_uid_; };
  auto descrizione = [](const char* v) {
    return [=](SyncPull& t, const fs::path& p) { t.aggiorna(p, "hazard_category", t.categoria_, {{"description", v}}); };
  };
  auto su = [](std::function<void(SyncPull&, const fs::path&)> f, bool lato_a) {
    return [=](SyncPull& t) { f(t, lato_a ? t.a_ : t.b_); };
  };
  auto colore = [](SyncPull& t, const fs::path& p) { t.aggiorna(p, "hazard_category", t.categoria_, {{"color_code", "#00FF00"}}); };
  auto elimina_categoria = [](SyncPull& t, const fs::path& p) { t.elimina(p, "hazard_category", t.categoria_); };
  auto srs = [](const char* colonna, const char* valore) {
    return [=](SyncPull& t, const fs::path& p) {
      t.sql(p, std::string("UPDATE srs SET ") + colonna + " = '" + valore + "'; INSERT INTO dirty_entity (entity, entity_id) SELECT 'srs', id FROM srs;");
    };
  };
  auto nessuna = [](SyncPull&) { return Json::array(); };
  auto su_uid = [&](const char* lato, const char* campo) {
    return [=](SyncPull& t) { return Json::array({scelta_lato("hazard_category", categoria(t), lato, campo)}); };
  };
  auto su_srs = [](const char* lato) { return [=](SyncPull&) { return Json::array({scelta_lato("srs", "srs-1", lato)}); }; };
  auto descrizione_b = [](const char* attesa) {
    return [=](SyncPull& t) {
      EXPECT_EQ(t.intero(t.b_, "SELECT COUNT(*) FROM hazard_category WHERE description = '" + std::string(attesa) + "'"), 1);
    };
  };
  auto niente = [](SyncPull&) {};
  const std::vector<Caso> casi = {
      {"campoDiverso mio", su(descrizione("da A"), true), su(descrizione("da B"), false), su_uid("mio", "description"), nessuna,
       "campoDiverso", 0, descrizione_b("da B")},
      {"campoDiverso loro", su(descrizione("da A"), true), su(descrizione("da B"), false), su_uid("loro", "description"),
       nessuna, "campoDiverso", 1, descrizione_b("da A")},
      {"different columns merge", su(colore, true), su(descrizione("da B"), false), nessuna, nessuna, "", 0,
       [](SyncPull& t) {
         EXPECT_EQ(t.intero(t.b_, "SELECT COUNT(*) FROM hazard_category WHERE description = 'da B' AND color_code = '#00FF00'"), 1);
       }},
      {"rigaIntera mio", su(srs("title", "T-A"), true), su(srs("trip_settings", "B"), false), su_srs("mio"), nessuna,
       "rigaIntera", 1, [](SyncPull& t) { EXPECT_EQ(t.intero(t.b_, "SELECT COUNT(*) FROM srs WHERE title = 'T0'"), 1); }},
      {"rigaIntera loro", su(srs("title", "T-A"), true), su(srs("trip_settings", "B"), false), su_srs("loro"), nessuna,
       "rigaIntera", 1,
       [](SyncPull& t) { EXPECT_EQ(t.intero(t.b_, "SELECT COUNT(*) FROM srs WHERE title = 'T-A' AND trip_settings = ''"), 1); }},
      {"deleted here, mio", su(descrizione("da A"), true), su(elimina_categoria, false), su_uid("mio", nullptr), nessuna,
       "eliminaVsModifica", 0, [](SyncPull& t) { EXPECT_EQ(t.intero(t.b_, "SELECT COUNT(*) FROM hazard_category WHERE name = 'Base'"), 0); }},
      {"deleted here, loro", su(descrizione("da A"), true), su(elimina_categoria, false), su_uid("loro", nullptr), nessuna,
       "eliminaVsModifica", 1, descrizione_b("da A")},
      // The local delete took the SIF's SRS with it; the hub leaves the SRS alone, so it comes back from
      // the local delete, and only after the SIF the hub's edit brings.
      {"deleted here with a child, loro",
       su([](SyncPull& t, const fs::path& p) { t.aggiorna(p, "sif", t.sif_, {{"title", "da A"}}); }, true),
       su([](SyncPull& t, const fs::path& p) { t.elimina(p, "sif", t.sif_); }, false),
       [](SyncPull& t) { return Json::array({scelta_lato("sif", t.uid(t.a_, "sif", t.sif_), "loro")}); }, nessuna,
       "eliminaVsModifica", 1,
       [](SyncPull& t) {
         EXPECT_EQ(t.intero(t.b_, "SELECT COUNT(*) FROM srs JOIN sif ON sif.id = srs.sif_id WHERE srs.global_uid = 'srs-1'"
                                  " AND sif.title = 'da A'"), 1);
       }},
      // Kept whole: recorded although B's own rows already carry the row, so that A learns it was kept.
      {"deleted on the hub, mio", su(elimina_categoria, true), su(descrizione("da B"), false), su_uid("mio", nullptr), nessuna,
       "eliminaVsModifica", 1, descrizione_b("da B")},
      {"deleted on the hub, loro", su(elimina_categoria, true), su(descrizione("da B"), false), su_uid("loro", nullptr), nessuna,
       "eliminaVsModifica", 1,
       [](SyncPull& t) { EXPECT_EQ(t.intero(t.b_, "SELECT COUNT(*) FROM hazard_category WHERE name = 'Base'"), 0); }},
      {"a row in no conflict left out", su(descrizione("da A"), true), niente, nessuna,
       [&](SyncPull& t) { return Json::array({Json{{"entity", "hazard_category"}, {"entityGlobalUid", categoria(t)}}}); }, "", 1,
       descrizione_b("d0")},
      {"a row changed on both sides left out", su(descrizione("da A"), true), su(descrizione("da B"), false), nessuna,
       [&](SyncPull& t) { return Json::array({Json{{"entity", "hazard_category"}, {"entityGlobalUid", categoria(t)}}}); }, "", 1,
       descrizione_b("da B")},
  };
  int n = 0;
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    workstations("caso" + std::to_string(n++));
    caso.su_a(*this);
    salva(a_);
    push(a_);
    caso.su_b(*this);
    salva(b_);
    Json primo = pull(b_, Json::array(), caso.escludi(*this));
    const Json conflitti = primo.value("conflitti", Json::array());
    if (caso.conflitto.empty()) {
      EXPECT_TRUE(conflitti.empty()) << primo.dump();
    } else {
      ASSERT_EQ(conflitti.size(), 1u) << primo.dump();
      EXPECT_EQ(conflitti[0]["tipo"]["tipo"], caso.conflitto);
      EXPECT_EQ(primo["nuovaRevisione"], nullptr);
      EXPECT_EQ(intero(b_, "SELECT last_known_hub_revision FROM hub_sync_state"), 0);
      primo = pull(b_, caso.risoluzioni(*this), caso.escludi(*this));
    }
    if (!caso.conflitto.empty() || !caso.escludi(*this).empty()) {
      EXPECT_TRUE(primo["conflitti"].empty()) << primo.dump();
    }
    EXPECT_EQ(primo["nuovaRevisione"], 1) << primo.dump();
    EXPECT_EQ(primo["versioniRisoluzione"], caso.versioni_risoluzione) << primo.dump();
    caso.dopo_pull(*this);
    converge(caso.nome);
  }
}

// One side deletes a row that a row of the other side needs: whichever side the user takes, the deleted
// row and the needing rows live or go together on both workstations and the hub.
TEST_F(SyncPull, ReferenceTrapsConvergeWithEitherChoice) {
  struct Caso {
    std::string nome;
    std::function<void(SyncPull&)> su_a, su_b;
    std::string tabella;  // of the row the conflict is about
    std::string atteso;   // B's count query after its pull, expected "1" or "0" per choice below
    std::int64_t con_mio, con_loro;
    const char* lato_elimina;
  };
  auto nuovo_dispositivo_di_sif = [](SyncPull& t) {
    t.crea(t.b_, "sif_device", {{"sif_id", t.sif_}, {"device_id", t.dispositivo_}, {"subsystem", "input"}});
  };
  const std::vector<Caso> casi = {
      {"A deletes a SIF while B adds a device to it", [](SyncPull& t) { t.elimina(t.a_, "sif", t.sif_); }, nuovo_dispositivo_di_sif,
       "sif", "SELECT COUNT(*) FROM sif_device", 1, 0, "loro"},
      {"B deletes a HAZOP study while A adds a node",
       [](SyncPull& t) { t.crea(t.a_, "hazop_node", {{"study_id", t.studio_}, {"node_number", "N1"}, {"name", "Drum"}}); },
       [](SyncPull& t) { t.elimina(t.b_, "hazop_study", t.studio_); }, "hazop_study", "SELECT COUNT(*) FROM hazop_node", 0, 1,
       "mio"},
      {"A deletes a device that B's new SIF device uses", [](SyncPull& t) { t.elimina(t.a_, "device", t.dispositivo_); },
       nuovo_dispositivo_di_sif, "device", "SELECT COUNT(*) FROM sif_device", 1, 0, "loro"},
  };
  int n = 0;
  for (const auto& caso : casi) {
    for (const char* lato : {"mio", "loro"}) {
      SCOPED_TRACE(caso.nome + ", " + lato);
      workstations("trappola" + std::to_string(n++));
      const std::string riga = caso.tabella == "sif" ? uid(a_, "sif", sif_)
                               : caso.tabella == "device" ? uid(a_, "device", dispositivo_)
                                                          : uid(a_, "hazop_study", studio_);
      caso.su_a(*this);
      salva(a_);
      push(a_);
      caso.su_b(*this);
      salva(b_);
      Json primo = pull(b_);
      ASSERT_EQ(primo["conflitti"].size(), 1u) << primo.dump();
      EXPECT_EQ(primo["conflitti"][0], (Json{{"entity", caso.tabella}, {"entityGlobalUid", riga},
                                             {"tipo", {{"tipo", "eliminaVsModifica"}, {"latoElimina", caso.lato_elimina}}}}));
      Json r = pull(b_, Json::array({scelta_lato(caso.tabella, riga, lato)}));
      ASSERT_EQ(r["nuovaRevisione"], 1) << r.dump();
      // The deleting side's choice removes the row on both sides; the other side's keeps it.
      const bool vive = std::string(lato) != caso.lato_elimina;
      EXPECT_EQ(intero(b_, "SELECT COUNT(*) FROM " + caso.tabella + " WHERE global_uid = '" + riga + "'"), vive ? 1 : 0);
      EXPECT_EQ(intero(b_, caso.atteso), std::string(lato) == "mio" ? caso.con_mio : caso.con_loro);
      converge(caso.nome + ", " + lato);
      EXPECT_EQ(intero(a_, "SELECT COUNT(*) FROM " + caso.tabella + " WHERE global_uid = '" + riga + "'"), vive ? 1 : 0);
    }
  }
}

TEST_F(SyncPull, PreviewShowsWhatAPullWouldBringAndWritesNothing) {
  workstations("anteprima");
  sql(b_, "INSERT INTO dirty_entity VALUES ('hazard', 99)");
  EXPECT_EQ(ok(b_, "sync_anteprima_pull").dump(),
            R"({"pacchetti":0,"revisioneHub":null,"versioni":[],"righe":[],"conflitti":[],"modificheNonSalvate":1})");
  sql(b_, "DELETE FROM dirty_entity");

  // Two revisions from A: a new node of the study, a changed and a deleted row, and a new category.
  const std::string studio = uid(a_, "hazop_study", studio_), categoria = categoria_uid_;
  const std::int64_t nodo = crea(a_, "hazop_node", {{"study_id", studio_}, {"node_number", "N1"}, {"name", "Drum"}});
  aggiorna(a_, "hazard_category", categoria_, {{"description", "da A"}});
  salva(a_);
  push(a_);
  elimina(a_, "device", dispositivo_);
  crea(a_, "hazard_category", {{"name", "Nuova"}});
  salva(a_);
  push(a_);
  aggiorna(b_, "hazard_category", categoria_, {{"description", "da B"}});
  salva(b_);
  sql(b_, "INSERT INTO dirty_entity VALUES ('hazard', 99)");
  const std::string prima = file_leggi(b_).value_or("");

  Json a = ok(b_, "sync_anteprima_pull");
  EXPECT_EQ(a["pacchetti"], 2);
  EXPECT_EQ(a["revisioneHub"], 2);
  ASSERT_EQ(a["versioni"].size(), 2u);
  EXPECT_EQ(a["versioni"][0]["revisione"], 1);
  EXPECT_EQ(a["modificheNonSalvate"], 1);
  std::map<std::string, Json> per_tabella;
  for (const auto& r : a["righe"]) per_tabella[r["entity"].get<std::string>() + (r["eNuova"].get<bool>() ? "+" : "")] = r;
  // A new node: every column shown against null, its study by the study's label.
  const Json& n = per_tabella["hazop_node+"];
  EXPECT_EQ(n["entityGlobalUid"], uid(a_, "hazop_node", nodo));
  EXPECT_FALSE(n["eliminata"]);
  Json studio_mostrato;
  for (const auto& c : n["campi"]) {
    EXPECT_EQ(c["valorePrima"], nullptr) << c.dump();
    EXPECT_NE(c["campo"], "created_at");
    if (c["campo"] == "study_id") studio_mostrato = c["valoreDopo"];
  }
  EXPECT_EQ(studio_mostrato, "HS-1 \xE2\x80\x94 Feed");
  // A deleted row: no columns, its label from the local row.
  const Json& d = per_tabella["device"];
  EXPECT_TRUE(d["eliminata"]);
  EXPECT_TRUE(d["campi"].empty());
  EXPECT_EQ(d["etichetta"], "X");
  // The changed category is in conflict with B's own change, shown column by column.
  const Json& c = per_tabella["hazard_category"];
  EXPECT_EQ(c["entityGlobalUid"], categoria);
  EXPECT_TRUE(c["inConflitto"]);
  EXPECT_EQ(c["campi"], Json::parse(R"([{"campo":"description","valorePrima":"da B","valoreDopo":"da A"}])"));
  EXPECT_FALSE(per_tabella["hazard_category+"]["inConflitto"]);
  EXPECT_EQ(a["conflitti"], Json::parse(R"([{"entity":"hazard_category","entityGlobalUid":")" + categoria +
                                        R"(","tipo":{"tipo":"campoDiverso","campo":"description","valoreMio":"da B","valoreLoro":"da A"}}])"));
  EXPECT_EQ(file_leggi(b_).value_or(""), prima);

  // The pull itself needs the unsaved change saved first.
  EXPECT_EQ(errore(b_, "sync_applica_pull", {{"risoluzioni", Json::array()}, {"escludi", Json::array()}}),
            R"({"key":"sync.unsaved_changes","params":{"count":1}})");
  EXPECT_EQ(file_leggi(b_).value_or(""), prima);
}

// Leaving a row out keeps this workstation's version, and the next push puts it on the hub over the one
// that came in: the pull counts such rows, and the other workstation's preview shows the row as coming from
// that conflict resolution, with who kept it and when, beside the version that it reverts.
TEST_F(SyncPull, ARowLeftOutIsCountedAndShownToTheOtherWorkstation) {
  workstations("tenuta");
  aggiorna(a_, "hazard_category", categoria_, {{"description", "da A"}});
  salva(a_);
  push(a_);
  Json r = pull(b_, Json::array(), Json::array({Json{{"entity", "hazard_category"}, {"entityGlobalUid", categoria_uid_}}}));
  EXPECT_EQ(r["nuovaRevisione"], 1) << r.dump();
  EXPECT_EQ(r["righeTenute"], 1) << r.dump();
  // A pull that leaves nothing out keeps nothing.
  Json niente = pull(b_);
  EXPECT_EQ(niente["righeTenute"], 0) << niente.dump();
  push(b_);

  Json a = ok(a_, "sync_anteprima_pull");
  ASSERT_EQ(a["righe"].size(), 1u) << a.dump();
  const Json& riga = a["righe"][0];
  EXPECT_EQ(riga["entityGlobalUid"], categoria_uid_);
  EXPECT_EQ(riga["campi"], Json::parse(R"([{"campo":"description","valorePrima":"da A","valoreDopo":"d0"}])"));
  ASSERT_EQ(a["versioni"].size(), 1u);
  EXPECT_EQ(a["versioni"][0]["messaggio"], "Sync conflict resolution");
  EXPECT_EQ(riga["risoluzione"], (Json{{"autore", "Administrator"}, {"data", a["versioni"][0]["data"]}}));
  // The mark stays while the resolution is among the versions pulled; a row that only ordinary versions
  // change is not marked.
  aggiorna(b_, "hazard_category", categoria_, {{"description", "di nuovo"}});
  salva(b_);
  push(b_);
  a = ok(a_, "sync_anteprima_pull");
  ASSERT_EQ(a["righe"].size(), 1u);
  EXPECT_EQ(a["righe"][0]["risoluzione"], (Json{{"autore", "Administrator"}, {"data", a["versioni"][0]["data"]}}));
  pull(a_);
  aggiorna(b_, "hazard_category", categoria_, {{"description", "ancora"}});
  salva(b_);
  push(b_);
  EXPECT_EQ(ok(a_, "sync_anteprima_pull")["righe"][0]["risoluzione"], nullptr);
}

// A row that both workstations changed and B left out of its pull is kept like any row left out: counted,
// recorded as B's conflict resolution, and marked so in A's preview beside the change it reverts. The mark
// comes from the version's kind: a user's own version with the resolution's message marks nothing.
TEST_F(SyncPull, ARowChangedOnBothSidesAndLeftOutIsCountedAndMarked) {
  workstations("tenuta-doppia");
  aggiorna(a_, "hazard_category", categoria_, {{"name", "Title from A"}});
  salva(a_);
  push(a_);
  aggiorna(b_, "hazard_category", categoria_, {{"name", "Title from B"}});
  salva(b_);
  Json r = pull(b_, Json::array(), Json::array({Json{{"entity", "hazard_category"}, {"entityGlobalUid", categoria_uid_}}}));
  EXPECT_EQ(r["righeTenute"], 1) << r.dump();
  EXPECT_EQ(r["versioniRisoluzione"], 1) << r.dump();
  EXPECT_EQ(intero(b_, "SELECT COUNT(*) FROM version WHERE kind = 'conflict_resolution' AND message = 'Sync conflict resolution'"), 1);
  push(b_);

  Json a = ok(a_, "sync_anteprima_pull");
  ASSERT_EQ(a["righe"].size(), 1u) << a.dump();
  EXPECT_EQ(a["righe"][0]["campi"], Json::parse(R"([{"campo":"name","valorePrima":"Title from A","valoreDopo":"Title from B"}])"));
  ASSERT_EQ(a["versioni"].size(), 2u) << a.dump();
  EXPECT_EQ(a["versioni"][0]["tipo"], "ordinary");
  EXPECT_EQ(a["versioni"][1]["tipo"], "conflict_resolution");
  EXPECT_EQ(a["righe"][0]["risoluzione"], (Json{{"autore", "Administrator"}, {"data", a["versioni"][1]["data"]}}));
  converge("both sides changed, left out");

  aggiorna(b_, "hazard_category", categoria_, {{"name", "Mine"}});
  ok(b_, "versione_salva", {{"messaggio", "Sync conflict resolution"}});
  EXPECT_EQ(intero(b_, "SELECT COUNT(*) FROM version WHERE kind = 'ordinary' AND message = 'Sync conflict resolution'"), 1);
  push(b_);
  a = ok(a_, "sync_anteprima_pull");
  ASSERT_EQ(a["versioni"].size(), 1u) << a.dump();
  EXPECT_EQ(a["versioni"][0]["tipo"], "ordinary");
  EXPECT_EQ(a["righe"][0]["risoluzione"], nullptr) << a.dump();
  pull(a_);
  EXPECT_EQ(intero(a_, "SELECT COUNT(*) FROM version WHERE kind = 'ordinary' AND origin = 'pull' AND message = 'Sync conflict resolution'"), 1);
}

// Unsaved changes take part in the preview's conflicts as if they were saved now: the pull needs them saved
// first and then meets these same conflicts.
TEST_F(SyncPull, PreviewCountsUnsavedChangesInItsConflicts) {
  workstations("non-salvate");
  aggiorna(a_, "hazard_category", categoria_, {{"description", "da A"}});
  aggiorna(a_, "device", dispositivo_, {{"model", "Y"}});
  salva(a_);
  push(a_);
  aggiorna(b_, "hazard_category", categoria_, {{"description", "da B"}});
  elimina(b_, "device", dispositivo_);
  const std::string dispositivo = uid(a_, "device", dispositivo_);
  Json a = ok(b_, "sync_anteprima_pull");
  EXPECT_EQ(a["modificheNonSalvate"], 2);
  const Json attesi = Json::parse(R"([{"entity":"device","entityGlobalUid":")" + dispositivo +
                                  R"(","tipo":{"tipo":"eliminaVsModifica","latoElimina":"mio"}},)"
                                  R"({"entity":"hazard_category","entityGlobalUid":")" + categoria_uid_ +
                                  R"(","tipo":{"tipo":"campoDiverso","campo":"description","valoreMio":"da B","valoreLoro":"da A"}}])");
  EXPECT_EQ(a["conflitti"], attesi);
  for (const auto& riga : a["righe"]) EXPECT_TRUE(riga["inConflitto"]) << riga.dump();
  // Once saved, the same conflicts.
  salva(b_);
  EXPECT_EQ(ok(b_, "sync_anteprima_pull")["conflitti"], attesi);
}

// A pull whose SQLite writes fail at any step leaves the project as it was, with the known revision where
// it stood; the pull without faults then applies everything once.
TEST_F(SyncPull, FailedPullStepsLeaveTheProjectAsItWas) {
  workstations("guasti");
  aggiorna(a_, "hazard_category", categoria_, {{"description", "da A"}});
  crea(a_, "hazop_node", {{"study_id", studio_}, {"node_number", "N1"}, {"name", "Drum"}});
  salva(a_);
  push(a_);
  aggiorna(b_, "hazard_category", categoria_, {{"description", "da B"}});
  salva(b_);
  const Json risoluzioni = Json::array({scelta_lato("hazard_category", categoria_uid_, "loro", "description")});
  const std::string prima = righe(b_);
  bool completo = false;
  int falliti = 0;
  for (std::int64_t n = 1; !completo && n < 400; n += 2) {
    RispostaComando r;
    {
      VfsGuasti vfs;
      vfs.fallisci_al(n, false, static_cast<unsigned>(ChiamataVfs::scrittura) | static_cast<unsigned>(ChiamataVfs::sincronizzazione));
      r = chiama(b_, "sync_applica_pull", {{"risoluzioni", risoluzioni}, {"escludi", Json::array()}});
      completo = !vfs.colpito();
    }
    if (r.tipo == Tipo::json) break;
    ++falliti;
    EXPECT_EQ(righe(b_), prima) << n << " " << r.testo;
    EXPECT_EQ(intero(b_, "SELECT last_known_hub_revision FROM hub_sync_state"), 0) << n;
    EXPECT_EQ(intero(b_, "SELECT COUNT(*) FROM version WHERE message = 'Sync conflict resolution'"), 0) << n;
  }
  EXPECT_GT(falliti, 5);
  Json r = pull(b_, risoluzioni);
  if (r["nuovaRevisione"] == 1) EXPECT_EQ(r["versioniRisoluzione"], 1);
  EXPECT_EQ(intero(b_, "SELECT last_known_hub_revision FROM hub_sync_state"), 1);
  EXPECT_EQ(intero(b_, "SELECT COUNT(*) FROM hazop_node"), 1);
  EXPECT_EQ(intero(b_, "SELECT COUNT(*) FROM version WHERE message = 'Sync conflict resolution'"), 1);
  converge("after faults");
}

}  // namespace
