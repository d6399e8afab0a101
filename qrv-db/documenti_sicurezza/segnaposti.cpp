// The placeholder catalogue, the dispatch of a name to its value and the expansion of a text.
#include "qrv-db/documenti_sicurezza/segnaposti.h"

#include <algorithm>
#include <map>
#include <optional>

namespace qrv::db {

namespace {

constexpr Segnaposto CATALOGO_SEGNAPOSTI[] = {
    {"project.name", false},
    {"project.code", false},
    {"project.client", false},
    {"project.location", false},
    {"project.description", false},
    {"project.manager", false},
    {"project.safety_engineer", false},
    {"document.title", false},
    {"document.number", false},
    {"document.revision", false},
    {"document.status", false},
    {"document.reviewed_by", false},
    {"document.review_date", false},
    {"document.approved_by", false},
    {"document.approval_date", false},
    {"date", false},
    {"users.roles", true},
    {"hazards.summary", true},
    {"sif.summary", true},
    {"srs.register", true},
    {"sif.requirements", true},
    {"fsa.register", true},
    {"competence.register", true},
    {"modifications.register", true},
    {"documents.register", true},
};
static_assert(std::size(CATALOGO_SEGNAPOSTI) == 25);

bool nome_carattere(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.'; }

// The name inside a match of the pattern: the blanks around it are never name characters, so the name is
// the run of name characters that begins at the first lower-case letter after the braces.
std::string_view nome_in_corrispondenza(std::string_view corrispondenza) {
  std::size_t inizio = 2;
  while (inizio < corrispondenza.size() && !(corrispondenza[inizio] >= 'a' && corrispondenza[inizio] <= 'z')) ++inizio;
  std::size_t fine = inizio;
  while (fine < corrispondenza.size() && nome_carattere(corrispondenza[fine])) ++fine;
  return corrispondenza.substr(inizio, fine - inizio);
}

}  // namespace

std::span<const Segnaposto> segnaposti_catalogo() { return CATALOGO_SEGNAPOSTI; }

const Regex& segnaposto_regex() {
  static const Regex regex(R"(\{\{\s*([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)*)\s*\}\})");
  return regex;
}

Esito<std::optional<std::string>> segnaposto_risolvi(Connessione& c, const DocumentoSicurezza& documento,
                                                     std::string_view nome, bool italiano) {
  for (const Segnaposto& voce : CATALOGO_SEGNAPOSTI) {
    if (voce.nome != nome) continue;
    return voce.blocco ? segnaposto_blocco_risolvi(c, nome, italiano)
                       : segnaposto_valore_risolvi(c, documento, nome, italiano);
  }
  return std::optional<std::string>();
}

Esito<std::string> segnaposti_espandi(Connessione& c, const DocumentoSicurezza& documento, std::string_view testo) {
  const bool italiano = documento.language == "it";
  auto troppo_grande = [] {
    return fallisce(errore_crea("safety_document.expansion_too_large").con("max", static_cast<std::uint64_t>(ESPANSIONE_MAX)));
  };
  std::map<std::string, std::optional<std::string>, std::less<>> valori;
  std::string esito;
  esito.reserve(std::min(testo.size(), ESPANSIONE_MAX));
  std::size_t copiato = 0;
  std::optional<ErroreApp> errore;
  auto aggiungi = [&](std::string_view pezzo) {
    if (pezzo.size() > ESPANSIONE_MAX - esito.size()) {
      errore = troppo_grande().error();
      return false;
    }
    esito += pezzo;
    return true;
  };
  // Matches are taken as they are found, so the expansion stops at the first failure or at the limit
  // without reading the rest of the text.
  segnaposto_regex().per_ogni(testo, [&](std::size_t inizio, std::size_t lunghezza) {
    if (!aggiungi(testo.substr(copiato, inizio - copiato))) return false;
    const std::string_view corrispondenza = testo.substr(inizio, lunghezza);
    copiato = inizio + lunghezza;
    const std::string_view nome = nome_in_corrispondenza(corrispondenza);
    auto trovato = valori.find(nome);
    if (trovato == valori.end()) {
      // The first failure is the answer: whatever the rest of the text would give, the expansion fails.
      auto valore = segnaposto_risolvi(c, documento, nome, italiano);
      if (!valore) {
        errore = valore.error();
        return false;
      }
      trovato = valori.emplace(std::string(nome), std::move(*valore)).first;
    }
    return aggiungi(trovato->second ? std::string_view(*trovato->second) : corrispondenza);
  });
  if (errore) return fallisce(std::move(*errore));
  if (!aggiungi(testo.substr(copiato))) return fallisce(std::move(*errore));
  return esito;
}

}  // namespace qrv::db
