// Size limits of texts that come from outside (command arguments, preferences, stored fields), in bytes of
// UTF-8. The argument readers of the program and the row writers of the project database refuse anything
// longer, so one oversized value can never fill a file or the memory of the window.
#pragma once

#include <cstddef>

namespace qrv {

// Long free texts: descriptions, messages, notes, any stored text field.
constexpr std::size_t TESTO_LUNGO_MAX = 1 << 20;
// Names, codes, login names and paths (4 KiB is the platform's PATH_MAX).
constexpr std::size_t NOME_MAX = 4096;
// Passwords, before they are hashed.
constexpr std::size_t PASSWORD_MAX = 1024;

}  // namespace qrv
