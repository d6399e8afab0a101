// The command dispatcher. No command is registered yet: every name is answered as unknown, which the
// shell turns into its plain refusal text.
#include "app/core/richiesta.h"

namespace qrv::app {

std::optional<RispostaComando> comando_instrada(StatoApp&, std::string_view, Json) { return std::nullopt; }

std::string comando_sconosciuto_testo(std::string_view nome) { return "Command " + std::string(nome) + " not found"; }

}  // namespace qrv::app
