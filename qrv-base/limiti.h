// Upper bounds on texts that come from outside (command arguments, preferences), set far above any real
// use so that only hostile or broken input meets them.
#pragma once

#include <cstddef>

namespace qrv {

// Long free texts: descriptions, messages, notes, document contents.
constexpr std::size_t TESTO_LUNGO_MAX = 1 << 20;
// Names, codes, login names and paths (4 KiB is the platform's PATH_MAX).
constexpr std::size_t NOME_MAX = 4096;
// Passwords, before they are hashed.
constexpr std::size_t PASSWORD_MAX = 1024;

}  // namespace qrv
