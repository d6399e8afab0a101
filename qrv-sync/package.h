// Signed change packages: the records a package carries, their one canonical serialisation (the bytes
// that are hashed and signed), signing, the package file written into the hub's `incoming` folder, the
// strict reading of such a file and the verification every reader runs before it uses a package.
//
// The HMAC key is the project's sync secret, which every copy of the project holds: a signature proves
// that the package is whole and belongs to this project, not who made it. The key is never put into an
// error or a log. Everything here runs on the caller's thread and keeps no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/versioni.h"

namespace qrv::sync {

using db::RigaJson;

inline constexpr std::int64_t PACKAGE_SCHEMA_VERSION = 1;
// Largest package file that is read.
inline constexpr std::size_t PACKAGE_MASSIMO_BYTE = std::size_t{1} << 30;

struct PackageMeta {
  std::string packageUid;
  std::string projectFingerprint;
  std::int64_t baseRevision = 0;
  std::optional<std::string> fromUserGlobalUid;
  std::string createdAt;
  std::int64_t schemaVersion = PACKAGE_SCHEMA_VERSION;
};

// `kind` is what the version is (db::TIPO_VERSIONE_ORDINARIA or db::TIPO_VERSIONE_RISOLUZIONE). Packages of
// earlier programs carry no kind and tell a resolution by its message, so the kind is written only where
// the message alone would say otherwise: a package whose versions all agree with their messages is
// byte for byte what those programs write and verify.
struct VersionePackage {
  std::string versionUid;
  std::string createdAt;
  std::string author;
  std::optional<std::string> authorGlobalUid;
  std::string message;
  std::string kind = std::string(db::TIPO_VERSIONE_ORDINARIA);
};

// The kind a version record without one has: a resolution when its message is the resolution's.
std::string_view tipo_versione_da_messaggio(std::string_view messaggio);

// One audit-log row; `before` and `after` in portable form (no `id`, references as global uids).
struct RigaPackage {
  std::int64_t localSeq = 0;
  std::string versionUid;
  std::string entity;
  std::optional<std::string> entityGlobalUid;
  std::string action;
  std::optional<RigaJson> before;
  std::optional<RigaJson> after;
};

struct Package {
  PackageMeta meta;
  std::vector<VersionePackage> versioni;
  std::vector<RigaPackage> righe;
};

struct PackageFirmato {
  Package package;
  std::string contentHash;
  std::string signature;
};

// Compact JSON: records with every key in table order, row objects (and objects inside their values) with
// keys in ascending byte order, canonical numbers.
std::string package_serializza(const Package& p);
PackageFirmato package_firma(Package p, std::string_view chiave);
// The file content: {"package":...,"contentHash":"...","signature":"..."}, compact, no final line feed.
std::string package_file_testo(const PackageFirmato& f);
// Writes incoming/<packageUid>.json in the hub folder and gives its path; "io.error" naming the path.
Esito<std::filesystem::path> package_incoming_scrivi(const std::filesystem::path& hub, const PackageFirmato& f);
// The strict reader: one JSON object (or array of its values) and nothing but white space around it, no
// duplicate key, bounded depth and size. Its failure ("json.error") is for the caller to turn into
// "sync.malformed_package"; its message is not passed on.
Esito<PackageFirmato> package_firmato_leggi(std::string_view testo);
// Fingerprint, hash, signature, schema version, then every row's table and action; the first failure.
EsitoVuoto package_verifica(const PackageFirmato& f, std::string_view chiave, std::string_view impronta);

}  // namespace qrv::sync
