// Application state, preferences file, recent projects and the start-up choice of folders.
#include "app/core/stato.h"

#include <cstdlib>
#include <system_error>

#include "qrv-base/file.h"
#include "qrv-base/limiti.h"

namespace qrv::app {
namespace fs = std::filesystem;

// Each string is rebuilt from its bytes and length, so the copy has buffers of its own; the id and
// the initial-password flag are plain values.
Attore attore_clona(const Attore& a) {
  Attore copia;
  copia.id = a.id;
  copia.uid = std::string(a.uid.data(), a.uid.size());
  copia.nome = std::string(a.nome.data(), a.nome.size());
  copia.global_uid = std::string(a.global_uid.data(), a.global_uid.size());
  copia.ruoli.reserve(a.ruoli.size());
  for (const auto& r : a.ruoli) copia.ruoli.emplace_back(r.data(), r.size());
  copia.password_iniziale = a.password_iniziale;
  return copia;
}

StatoApp::StatoApp(fs::path config, fs::path dati, Preferenze preferenze)
    : cartella_config(std::move(config)),
      cartella_dati(std::move(dati)),
      preferenze_(std::move(preferenze)),
      protetti_([this] {
        // Each call reads the library chosen and the project open at that moment. It takes the
        // preferences lock and releases it, then takes the session lock, never both at once.
        std::vector<fs::path> out{libreria_percorso_risolvi(*this)};
        if (auto p = con_sessione([](const DatiSessione& s) { return s.percorso_progetto; })) out.push_back(std::move(*p));
        return out;
      }) {}

DatiSessione StatoApp::sessione_copia() {
  // The clone is made while the lock is held, so the returned copy stays whole however the session
  // changes afterwards.
  return con_sessione([](const DatiSessione& s) {
    DatiSessione copia;
    copia.percorso_progetto = s.percorso_progetto;
    if (s.attore) copia.attore = attore_clona(*s.attore);
    return copia;
  });
}

Preferenze StatoApp::preferenze_copia() {
  return con_preferenze([](const Preferenze& p) { return p; });
}

// ---- preferences ----

namespace {

// The empty values that a valid file gives to a key it lacks (not the defaults).
Preferenze preferenze_vuote() {
  // Clears the two defaults "en" and "system"; libreria stays none and recenti empty. A key absent
  // from a valid file therefore ends up empty rather than defaulted.
  Preferenze p;
  p.lingua.clear();
  p.tema.clear();
  return p;
}

// Every preference is a name or a path: a longer value makes the file invalid, as `imposta_preferenze`
// would have refused it.
bool testo_preferenza(const Json& v) { return v.is_string() && v.get_ref<const std::string&>().size() <= NOME_MAX; }

bool campo_testo(const Json& v, std::string& out) {
  if (!testo_preferenza(v)) return false;
  out = v.get<std::string>();
  return true;
}

bool campo_libreria(const Json& v, std::optional<fs::path>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!testo_preferenza(v)) return false;
  out = fs::path(v.get<std::string>());
  // A path that names no file (stored before it was refused) leaves the default library in use, so that
  // the library commands keep working.
  if (!percorso_libreria_valido(*out)) out.reset();
  return true;
}

bool campo_recenti(const Json& v, std::vector<fs::path>& out) {
  if (!v.is_array()) return false;
  // Elements are taken in order, with duplicates kept and no cap of ten. One element that is not a
  // short string makes the whole file invalid.
  out.clear();
  for (const auto& e : v) {
    if (!testo_preferenza(e)) return false;
    out.emplace_back(e.get<std::string>());
  }
  return true;
}

}  // namespace

std::optional<Preferenze> preferenze_analizza(std::string_view testo) {
  // Only JSON white space may precede the value; the parser underneath would skip a byte-order mark.
  if (testo.size() >= 3 && static_cast<unsigned char>(testo[0]) == 0xEF &&
      static_cast<unsigned char>(testo[1]) == 0xBB && static_cast<unsigned char>(testo[2]) == 0xBF) {
    return std::nullopt;
  }
  auto valore = json_analizza(testo);
  if (!valore) return std::nullopt;
  Preferenze p = preferenze_vuote();
  if (valore->is_object()) {
    for (auto it = valore->begin(); it != valore->end(); ++it) {
      const std::string& k = it.key();
      bool ok = true;
      // Unknown keys are skipped, and a known key with a bad value rejects the file. For
      // {"tema":"dark"} the result is lingua "", no library, no recents and tema "dark".
      if (k == "lingua") ok = campo_testo(it.value(), p.lingua);
      else if (k == "libreria") ok = campo_libreria(it.value(), p.libreria);
      else if (k == "recenti") ok = campo_recenti(it.value(), p.recenti);
      else if (k == "tema") ok = campo_testo(it.value(), p.tema);
      if (!ok) return std::nullopt;
    }
    return p;
  }
  if (valore->is_array()) {
    const auto& a = *valore;
    // The array form is positional: lingua, libreria, recenti, tema. A shorter array leaves the
    // rest empty, so ["it"] sets only lingua; five or more elements are refused.
    if (a.size() > 4) return std::nullopt;
    if (a.size() > 0 && !campo_testo(a[0], p.lingua)) return std::nullopt;
    if (a.size() > 1 && !campo_libreria(a[1], p.libreria)) return std::nullopt;
    if (a.size() > 2 && !campo_recenti(a[2], p.recenti)) return std::nullopt;
    if (a.size() > 3 && !campo_testo(a[3], p.tema)) return std::nullopt;
    return p;
  }
  // Any other top-level value, such as a string or a number, is not a preferences value.
  return std::nullopt;
}

Preferenze preferenze_carica(const fs::path& cartella_config) {
  // Nothing legitimate is near this size; a larger file counts as unreadable.
  constexpr std::size_t MASSIMO = 16 * 1024 * 1024;
  auto testo = file_leggi(cartella_config / PREFERENZE_FILE, MASSIMO);
  // Unreadable and invalid files both give the defaults, unlike a valid file with missing keys.
  if (!testo) return Preferenze{};
  auto p = preferenze_analizza(*testo);
  return p ? std::move(*p) : Preferenze{};
}

Json preferenze_json(const Preferenze& p) {
  Json o = Json::object();
  o["lingua"] = p.lingua;
  o["libreria"] = p.libreria ? Json(p.libreria->string()) : Json(nullptr);
  Json recenti = Json::array();
  for (const auto& r : p.recenti) recenti.push_back(r.string());
  o["recenti"] = std::move(recenti);
  o["tema"] = p.tema;
  return o;
}

std::string preferenze_testo(const Preferenze& p) { return json_scrivi_indentato(preferenze_json(p)); }

EsitoVuoto preferenze_salva(StatoApp& stato) {
  // The copy is taken first so that the preferences lock is not held while folders are created and
  // the file is written.
  Preferenze copia = stato.preferenze_copia();
  std::error_code ec;
  // An empty configuration folder stands for the working folder, which exists.
  if (!stato.cartella_config.empty()) {
    fs::create_directories(stato.cartella_config, ec);
    if (ec) return fallisce(errore_da_io(ec));
  }
  return file_scrivi_atomico(stato.cartella_config / PREFERENZE_FILE, preferenze_testo(copia));
}

namespace {

// For example, "/x//y/./z/" gives ["/","x","y","z"], "./x" gives [".","x"] and "x/./y" gives
// ["x","y"].
std::vector<std::string_view> componenti(const std::string& s) {
  std::vector<std::string_view> out;
  std::string_view v(s);
  bool assoluto = !v.empty() && v.front() == '/';
  // A leading separator becomes the component "/", which keeps "/a" distinct from "a"; "//a" and
  // "/a" both give ["/","a"].
  if (assoluto) out.emplace_back("/");
  std::size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && v[i] == '/') ++i;
    std::size_t j = i;
    while (j < v.size() && v[j] != '/') ++j;
    if (j > i) {
      std::string_view c = v.substr(i, j - i);
      // "." counts only as the very first component of a relative path.
      if (c != "." || (!assoluto && i == 0)) out.push_back(c);
    }
    i = j;
  }
  return out;
}

}  // namespace

bool percorsi_uguali(const fs::path& a, const fs::path& b) {
  const std::string& sa = a.native();
  const std::string& sb = b.native();
  // Only text is compared: no symbolic link or ".." is resolved and no file is looked at, so
  // "a/../b" and "b" differ.
  return componenti(sa) == componenti(sb);
}

EsitoVuoto recenti_aggiungi(StatoApp& stato, const fs::path& percorso) {
  stato.con_preferenze([&](Preferenze& p) {
    // With [B, A, C] and A added, the list becomes [A, B, C]. With ten entries and a new path, the
    // eleventh entry, the oldest, is dropped.
    std::erase_if(p.recenti, [&](const fs::path& r) { return percorsi_uguali(r, percorso); });
    p.recenti.insert(p.recenti.begin(), percorso);
    if (p.recenti.size() > RECENTI_MASSIMO) p.recenti.resize(RECENTI_MASSIMO);
  });
  // The save runs after the lambda returns, because preferenze_salva takes the same non-recursive
  // preferences lock through preferenze_copia.
  return preferenze_salva(stato);
}

bool percorso_libreria_valido(const fs::path& percorso) {
  const std::string& t = percorso.native();
  return !t.empty() && t.find('\0') == std::string::npos;
}

fs::path libreria_percorso_risolvi(StatoApp& stato) {
  return stato.con_preferenze([&](const Preferenze& p) {
    // cartella_dati is const and fixed at start, so reading it inside the preferences lock needs
    // no other lock.
    return p.libreria ? *p.libreria : stato.cartella_dati / LIBRERIA_FILE_PREDEFINITO;
  });
}

// ---- start-up ----

std::optional<std::string> ambiente_processo(std::string_view nome) {
  const char* v = std::getenv(std::string(nome).c_str());
  if (v == nullptr) return std::nullopt;
  // The value is copied at once into a string. A variable that is set but empty gives an empty
  // string, which cartelle_scegli treats differently from an unset one.
  return std::string(v);
}

namespace {

// The XDG base folder: the variable when it holds an absolute path, else the fallback under the home folder.
std::optional<fs::path> base_xdg(const LettoreAmbiente& ambiente, std::string_view variabile,
                                 std::string_view sotto_home) {
  // A relative value is ignored: XDG_CONFIG_HOME "cfg" with HOME "/home/u" gives
  // "/home/u/.config".
  if (auto v = ambiente(variabile); v && !v->empty() && v->front() == '/') return fs::path(*v);
  if (auto home = ambiente("HOME"); home && !home->empty()) return fs::path(*home) / sotto_home;
  return std::nullopt;
}

}  // namespace

Cartelle cartelle_scegli(const LettoreAmbiente& ambiente) {
  // Even an empty value is used for both folders; preferenze_salva then treats the empty
  // configuration folder as the working folder.
  if (auto v = ambiente(VARIABILE_CARTELLA_CONFIG)) return Cartelle{fs::path(*v), fs::path(*v)};
  Cartelle c;
  auto config = base_xdg(ambiente, "XDG_CONFIG_HOME", ".config");
  c.config = config ? *config / APP_IDENTIFICATORE : fs::path(".");
  auto dati = base_xdg(ambiente, "XDG_DATA_HOME", ".local/share");
  // With neither HOME nor the XDG variables, configuration is "." and data follows it to ".". With
  // HOME unset but XDG_DATA_HOME absolute, data stays separate from configuration.
  c.dati = dati ? *dati / APP_IDENTIFICATORE : c.config;
  return c;
}

std::unique_ptr<StatoApp> avvio_prepara(const LettoreAmbiente& ambiente) {
  Cartelle c = cartelle_scegli(ambiente);
  Preferenze p = preferenze_carica(c.config);
  return std::make_unique<StatoApp>(std::move(c.config), std::move(c.dati), std::move(p));
}

std::unique_ptr<StatoApp> stato_per_cartella(const fs::path& cartella) {
  return std::make_unique<StatoApp>(cartella, cartella, preferenze_carica(cartella));
}

}  // namespace qrv::app
