// UUID generators (RFC 9562): version 4 (random), 7 (Unix milliseconds + random, time-ordered within
// the process) and 8 (from caller-supplied bytes), as 36-character lower-case text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qrv {

std::string uuid_v4_genera();
// Ids made later in the process never sort before earlier ones, even within one millisecond.
std::string uuid_v7_genera();
// Sets version 8 and the RFC variant on the 16 bytes given and formats them.
std::string uuid_v8_da_byte(std::array<unsigned char, 16> byte);
std::string uuid_testo(const std::array<unsigned char, 16>& byte);
// 8-4-4-4-12 hex digits, any version.
bool uuid_valido(std::string_view s);

}  // namespace qrv
