// The application version: one constant for the window shell, the command replies, library packages and
// the validation dossier, so that they can never disagree.
#pragma once

#include <string_view>

namespace qrv {

inline constexpr std::string_view VERSIONE_PRODOTTO = "0.1.0";

}  // namespace qrv
