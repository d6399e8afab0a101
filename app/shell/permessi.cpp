// The grants of the pages (see permessi.h).
#include "app/shell/permessi.h"

#include <algorithm>

namespace qrv::app {

namespace {

bool comando_shell(std::string_view comando) { return comando.substr(0, 7) == "plugin:"; }

char minuscola(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

InsiemePermessi permessi_predefiniti() {
  const std::vector<std::string> tutte = {ETICHETTA_PRINCIPALE, ETICHETTA_MANUALE, ETICHETTA_GUIDA_IEC};
  const std::vector<std::string> solo_principale = {ETICHETTA_PRINCIPALE};
  InsiemePermessi p;
  // Native dialogs (and the page's alert and confirm, which use the message dialog): main window only.
  for (const char* c : {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message"})
    p.operazioni.push_back({c, solo_principale});
  // Help windows: opening one, finding, focusing, restoring and titling windows, sending the help event,
  // and external links through the opener.
  for (const char* c : {"plugin:webview|create_webview_window", "plugin:window|get_all_windows",
                        "plugin:window|set_focus", "plugin:window|unminimize", "plugin:window|set_title",
                        "plugin:event|emit_to", "plugin:opener|open_url"})
    p.operazioni.push_back({c, tutte});
  p.comandi_core_aiuto = {"preferenze"};
  p.ambito_url = {"mailto:*", "tel:*", "http://*", "https://*"};
  return p;
}

std::string rifiuto_acl_testo(std::string_view comando) {
  return "Command " + std::string(comando) + " not allowed by ACL";
}

std::optional<std::string> permesso_finestra_verifica(const InsiemePermessi& permessi, std::string_view finestra,
                                             std::string_view comando) {
  if (!comando_shell(comando)) {
    if (finestra == ETICHETTA_PRINCIPALE) return std::nullopt;
    if ((finestra == ETICHETTA_MANUALE || finestra == ETICHETTA_GUIDA_IEC) &&
        std::ranges::find(permessi.comandi_core_aiuto, comando) != permessi.comandi_core_aiuto.end())
      return std::nullopt;
    return rifiuto_acl_testo(comando);
  }
  for (const auto& c : permessi.operazioni)
    if (c.comando == comando && std::ranges::find(c.finestre, finestra) != c.finestre.end()) return std::nullopt;
  return rifiuto_acl_testo(comando);
}

bool url_nell_ambito(const InsiemePermessi& permessi, std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  for (const auto& modello : permessi.ambito_url) {
    // Every pattern of the scope is a literal prefix followed by one "*" matching at least one character.
    std::string_view prefisso = std::string_view(modello).substr(0, modello.size() - 1);
    if (url.size() <= prefisso.size()) continue;
    if (std::equal(prefisso.begin(), prefisso.end(), url.begin(),
                   [](char a, char b) { return minuscola(a) == minuscola(b); }))
      return true;
  }
  return false;
}

}  // namespace qrv::app
