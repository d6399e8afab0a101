// Size limits of texts that come from outside (command arguments, stored fields), in bytes of UTF-8. The
// argument readers of the program and the row writers of the project database refuse anything longer, so
// one oversized value can never fill a file or the memory of the window.
#pragma once

#include <cstddef>

namespace qrv {

constexpr std::size_t TESTO_LUNGO_MAX = 1 << 20;  // descriptions, notes, any stored text field
constexpr std::size_t NOME_MAX = 4096;            // names, codes, paths
constexpr std::size_t PASSWORD_MAX = 1024;

}  // namespace qrv
