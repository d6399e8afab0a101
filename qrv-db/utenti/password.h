// Password hashes of user accounts: Argon2id (RFC 9106) in the PHC string form, version 19, memory
// 19456 KiB, 2 passes, 1 lane, 16-byte random salt, 32-byte hash. Hashes are never logged or shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"

namespace qrv {

// Hashes the password's UTF-8 bytes exactly as given (not trimmed) with a fresh salt.
// "auth.hash_failed" {detail} when the hasher fails.
Esito<std::string> password_hash_crea(std::string_view password);

// True when `hash` parses as a PHC string of an Argon2 hash and recomputing it over the password with the
// algorithm, version, parameters and salt written in it gives the same hash. A NULL hash verifies nothing,
// and so does one that is not a PHC string or whose cost parameters exceed sane bounds (it is never run).
// Exactly one Argon2 computation runs in every case: for a hash that verifies nothing, one over a fixed
// stand-in hash of the current cost, so the time taken does not tell a missing account from a wrong
// password.
bool password_verifica(const std::optional<std::string>& hash, std::string_view password);

// Number of Argon2 verifications this process has run; lets tests see that every path pays for one.
std::uint64_t password_verifiche_contate();

}  // namespace qrv
