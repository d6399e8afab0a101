// What each window's page may ask of the window shell.
//
// Core commands (plain names) go to the dispatcher, which does its own checks; the main window may send
// every one of them, a help window only those it needs (its viewer reads the preferences), any other
// window nothing. Shell operations are named "plugin:<group>|<operation>" and each is granted to a list of
// window labels; everything not granted is refused with "Command <name> not allowed by ACL" before it
// runs. The opener only opens addresses inside its URL scope.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv::app {

inline constexpr const char* ETICHETTA_PRINCIPALE = "main";
inline constexpr const char* ETICHETTA_MANUALE = "manuale";
inline constexpr const char* ETICHETTA_GUIDA_IEC = "guida-iec";

struct Concessione {
  std::string comando;                // "plugin:dialog|open"
  std::vector<std::string> finestre;  // window labels it is granted to
};

struct InsiemePermessi {
  std::vector<Concessione> operazioni;
  std::vector<std::string> comandi_core_aiuto;  // core commands a help window may send
  std::vector<std::string> ambito_url;          // opener scope: "mailto:*", "tel:*", "http://*", "https://*"
};

InsiemePermessi permessi_predefiniti();

// "Command <name> not allowed by ACL".
std::string rifiuto_acl_testo(std::string_view comando);

// None when the window labelled `finestra` may send `comando`; otherwise the refusal text.
std::optional<std::string> permesso_finestra_verifica(const InsiemePermessi& permessi, std::string_view finestra,
                                             std::string_view comando);

// True when the opener may hand `url` to the desktop: inside the scope, without blanks or control
// characters. The scheme is compared without regard to case.
bool url_nell_ambito(const InsiemePermessi& permessi, std::string_view url);

}  // namespace qrv::app
