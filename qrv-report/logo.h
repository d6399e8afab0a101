// The report logo of a project: an image file checked, reduced to at most 1200 pixels wide, re-encoded as
// PNG and kept in the blob store, with the 'report' setting "logo_sha256" pointing at it; no file clears
// the setting. Only an administrator may change it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::report {

// Largest logo file: 3 MiB.
inline constexpr std::uint64_t LOGO_BYTE_MASSIMI = 3'145'728;
inline constexpr std::uint32_t LOGO_LATO_MINIMO = 16;

// Errors in this order: the permission check ("auth.user_not_active", "auth.forbidden" {roles}) before
// the file is touched; "io.error" {detail} when it cannot be read or is not a regular file;
// "report.invalid_logo" {detail: "pdf.logo.too_large" (file over 3 MiB, or an image over the decoder's
// pixel bound), "pdf.logo.invalid_format", "pdf.logo.too_small", or the encoder's text}; then the
// database's. The blob and the setting are separate writes: a failing setting write leaves the blob.
EsitoVuoto logo_imposta(Connessione& c, const db::Attore& attore, const std::optional<std::filesystem::path>& percorso);

}  // namespace qrv::report
