// The administrator account that every project file starts with: its fixed login name (the same in every
// project, shared by every caller that looks the account up) and its seeding into a file without users.
#pragma once

#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv {

inline constexpr std::string_view AMMINISTRATORE_UID = "admin";

// The initial password is a setting: QRV_INITIAL_ADMIN_PASSWORD when set, else the documented default.
inline constexpr const char* AMMINISTRATORE_PASSWORD_VARIABILE = "QRV_INITIAL_ADMIN_PASSWORD";
std::string amministratore_password_iniziale();

// When the file has no user at all, creates the administrator account (active, role "amministratore")
// and marks both rows as changed. Opens no transaction: the caller runs it inside its own.
EsitoVuoto amministratore_iniziale_crea(Connessione& c);

}  // namespace qrv
