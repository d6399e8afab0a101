// Canonical serialisation, signing, writing, strict reading and verification of change packages.
#include "qrv-sync/package.h"

#include <limits>
#include <utility>

#include "qrv-base/cripto.h"
#include "qrv-base/json.h"
#include "qrv-base/uuid.h"
#include "qrv-sync/applica.h"
#include "qrv-sync/hub.h"

namespace qrv::sync {

namespace fs = std::filesystem;

namespace {

// ---- canonical writing ----

void testo_scrivi(std::string& out, std::string_view chiave, std::string_view valore, bool primo = false) {
  // Only a record's first member passes `primo`; every later member opens with the comma, so a
  // record is written as `{` plus members plus `}` with no trailing separator.
  if (!primo) out.push_back(',');
  json_stringa_scrivi(out, chiave);
  out.push_back(':');
  json_stringa_scrivi(out, valore);
}

// A missing optional text is still written, as `"key":null`, so the key set of a record never
// depends on the data and the reader's "absent or null" both map back to these same bytes.
void testo_opz_scrivi(std::string& out, std::string_view chiave, const std::optional<std::string>& valore) {
  if (valore) return testo_scrivi(out, chiave, *valore);
  out.push_back(',');
  json_stringa_scrivi(out, chiave);
  out += ":null";
}

// std::to_string gives plain decimal with a leading minus only for negatives, e.g. -3 becomes
// `-3`, which is the canonical integer form the reader accepts.
void intero_scrivi(std::string& out, std::string_view chiave, std::int64_t valore) {
  out.push_back(',');
  json_stringa_scrivi(out, chiave);
  out.push_back(':');
  out += std::to_string(valore);
}

// Row objects go through the canonical JSON writer (keys in ascending byte order), so equal rows
// give equal bytes whatever key order they arrived in.
void riga_scrivi(std::string& out, std::string_view chiave, const std::optional<RigaJson>& riga) {
  out.push_back(',');
  json_stringa_scrivi(out, chiave);
  out.push_back(':');
  if (riga) json_scrivi_canonico_in(out, *riga);
  else out += "null";
}

// An array of records, each written by `membri` between braces.
template <typename T, typename F>
void lista_scrivi(std::string& out, const std::vector<T>& lista, F membri) {
  // Two records give `[{...},{...}]`; an empty list gives `[]`.
  out.push_back('[');
  for (std::size_t i = 0; i < lista.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('{');
    membri(lista[i]);
    out.push_back('}');
  }
  out.push_back(']');
}

// ---- strict reading ----

struct Campo {
  // The key looked up in the object form; in the array form only the position in the `campi` table
  // counts.
  std::string_view nome;
  bool opzionale = false;
};

ErroreApp lettura_fallita(std::string dettaglio) { return errore_da_json(std::move(dettaglio)); }

// The values of a record given as an object (unknown keys skipped) or as an array of all its values.
template <std::size_t N>
Esito<std::array<const Json*, N>> record_leggi(const Json& v, const std::array<Campo, N>& campi,
                                              std::string_view record) {
  // Pointers stay null for optional keys the object lacks. The array form must carry exactly N
  // values, optional ones included, in the order of `campi`, which is also the order the writer
  // uses.
  std::array<const Json*, N> valori{};
  if (v.is_array()) {
    if (v.size() != N) return fallisce(lettura_fallita(std::string(record) + ": wrong number of values"));
    for (std::size_t i = 0; i < N; ++i) valori[i] = &v[i];
    return valori;
  }
  if (!v.is_object()) return fallisce(lettura_fallita(std::string(record) + ": not an object"));
  for (std::size_t i = 0; i < N; ++i) {
    auto it = v.find(campi[i].nome);
    if (it != v.end()) valori[i] = &*it;
    else if (!campi[i].opzionale) {
      return fallisce(lettura_fallita(std::string(record) + ": missing " + std::string(campi[i].nome)));
    }
  }
  return valori;
}

ErroreApp tipo_errato(std::string_view nome) { return lettura_fallita("wrong type of " + std::string(nome)); }

// A null pointer only arises for an optional field, so a required text that is absent or of
// another type is the same "wrong type" failure.
Esito<std::string> testo_leggi(const Json* v, std::string_view nome) {
  if (!v || !v->is_string()) return fallisce(tipo_errato(nome));
  return v->get<std::string>();
}

// Absent and JSON null both read as no value, matching the writer's `null` for an empty optional.
Esito<std::optional<std::string>> testo_opz_leggi(const Json* v, std::string_view nome) {
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return fallisce(tipo_errato(nome));
  return std::optional<std::string>(v->get<std::string>());
}

// Floats such as 1.0 are refused; an unsigned value above the int64 maximum, e.g.
// 9223372036854775808, is refused rather than wrapped to a negative number.
Esito<std::int64_t> intero_leggi(const Json* v, std::string_view nome) {
  if (!v || !v->is_number_integer()) return fallisce(tipo_errato(nome));
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return fallisce(tipo_errato(nome));
  }
  return v->get<std::int64_t>();
}

// Only an object is a row; arrays, strings and numbers are type errors.
Esito<std::optional<RigaJson>> riga_leggi(const Json* v, std::string_view nome) {
  if (!v || v->is_null()) return std::optional<RigaJson>();
  if (!v->is_object()) return fallisce(tipo_errato(nome));
  return std::optional<RigaJson>(RigaJson(*v));
}

// Declares both `var_esito` and `var` in the current scope, so each use in one function needs a
// distinct name; on failure the enclosing function returns the error as is.
#define QRV_LEGGI(var, espr)                     \
  auto var##_esito = (espr);                     \
  if (!var##_esito) return fallisce(var##_esito.error()); \
  auto var = std::move(*var##_esito)

Esito<PackageMeta> meta_leggi(const Json& v) {
  static constexpr std::array<Campo, 6> CAMPI{{{"packageUid"}, {"projectFingerprint"}, {"baseRevision"},
                                               {"fromUserGlobalUid", true}, {"createdAt"}, {"schemaVersion"}}};
  QRV_LEGGI(c, record_leggi(v, CAMPI, "meta"));
  PackageMeta m;
  QRV_LEGGI(uid, testo_leggi(c[0], "packageUid"));
  QRV_LEGGI(impronta, testo_leggi(c[1], "projectFingerprint"));
  QRV_LEGGI(base, intero_leggi(c[2], "baseRevision"));
  QRV_LEGGI(da, testo_opz_leggi(c[3], "fromUserGlobalUid"));
  QRV_LEGGI(creato, testo_leggi(c[4], "createdAt"));
  QRV_LEGGI(schema, intero_leggi(c[5], "schemaVersion"));
  return PackageMeta{std::move(uid), std::move(impronta), base, std::move(da), std::move(creato), schema};
}

// A five-value array is the form without a kind; any other array goes through record_leggi and
// must then have all six values.
Esito<VersionePackage> versione_leggi(const Json& v) {
  static constexpr std::array<Campo, 6> CAMPI{
      {{"versionUid"}, {"createdAt"}, {"author"}, {"authorGlobalUid", true}, {"message"}, {"kind", true}}};
  std::array<const Json*, 6> c{};
  if (v.is_array() && v.size() == 5) {
    // The array of earlier programs, without the kind.
    for (std::size_t i = 0; i < 5; ++i) c[i] = &v[i];
  } else {
    QRV_LEGGI(letti, record_leggi(v, CAMPI, "versione"));
    c = letti;
  }
  QRV_LEGGI(uid, testo_leggi(c[0], "versionUid"));
  QRV_LEGGI(creato, testo_leggi(c[1], "createdAt"));
  QRV_LEGGI(autore, testo_leggi(c[2], "author"));
  QRV_LEGGI(autore_uid, testo_opz_leggi(c[3], "authorGlobalUid"));
  QRV_LEGGI(messaggio, testo_leggi(c[4], "message"));
  // The kind is first derived from the message and replaced only when the record carries one, so
  // reading then serialising reproduces the bytes that were signed.
  std::string tipo(tipo_versione_da_messaggio(messaggio));
  // In the array form a present slot holding null is refused here, since testo_leggi wants a
  // string.
  if (c[5]) {
    QRV_LEGGI(dato, testo_leggi(c[5], "kind"));
    tipo = std::move(dato);
  }
  return VersionePackage{std::move(uid), std::move(creato), std::move(autore), std::move(autore_uid),
                         std::move(messaggio), std::move(tipo)};
}

Esito<RigaPackage> riga_package_leggi(const Json& v) {
  static constexpr std::array<Campo, 7> CAMPI{{{"localSeq"}, {"versionUid"}, {"entity"}, {"entityGlobalUid", true},
                                               {"action"}, {"before", true}, {"after", true}}};
  QRV_LEGGI(c, record_leggi(v, CAMPI, "riga"));
  QRV_LEGGI(seq, intero_leggi(c[0], "localSeq"));
  QRV_LEGGI(versione, testo_leggi(c[1], "versionUid"));
  QRV_LEGGI(entita, testo_leggi(c[2], "entity"));
  QRV_LEGGI(guid, testo_opz_leggi(c[3], "entityGlobalUid"));
  QRV_LEGGI(azione, testo_leggi(c[4], "action"));
  QRV_LEGGI(prima, riga_leggi(c[5], "before"));
  QRV_LEGGI(dopo, riga_leggi(c[6], "after"));
  return RigaPackage{seq, std::move(versione), std::move(entita), std::move(guid), std::move(azione),
                     std::move(prima), std::move(dopo)};
}

// Stops at the first element that fails and returns that element's error; nothing read so far is
// kept.
template <typename T, typename F>
Esito<std::vector<T>> lista_leggi(const Json* v, std::string_view nome, F leggi) {
  if (!v || !v->is_array()) return fallisce(tipo_errato(nome));
  std::vector<T> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    auto r = leggi(e);
    if (!r) return fallisce(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

Esito<Package> package_leggi(const Json& v) {
  static constexpr std::array<Campo, 3> CAMPI{{{"meta"}, {"versioni"}, {"righe"}}};
  QRV_LEGGI(c, record_leggi(v, CAMPI, "package"));
  // `meta` is required, so record_leggi has either found it or failed, and the pointer is never
  // null here.
  QRV_LEGGI(meta, meta_leggi(*c[0]));
  QRV_LEGGI(versioni, lista_leggi<VersionePackage>(c[1], "versioni", versione_leggi));
  QRV_LEGGI(righe, lista_leggi<RigaPackage>(c[2], "righe", riga_package_leggi));
  return Package{std::move(meta), std::move(versioni), std::move(righe)};
}

#undef QRV_LEGGI

int cifra_hex(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The bytes of a hex text of either letter case; none for an odd length or a character that is no digit.
std::optional<std::string> hex_decodifica(std::string_view s) {
  if (s.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int a = cifra_hex(s[i]), b = cifra_hex(s[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(static_cast<char>(a * 16 + b));
  }
  return out;
}

}  // namespace

std::string_view tipo_versione_da_messaggio(std::string_view messaggio) {
  return messaggio == db::MESSAGGIO_VERSIONE_RISOLUZIONE ? db::TIPO_VERSIONE_RISOLUZIONE : db::TIPO_VERSIONE_ORDINARIA;
}

// The member order here is fixed and must match the `CAMPI` tables of the readers, because
// package_verifica re-serialises a read package and compares hashes over these bytes.
std::string package_serializza(const Package& p) {
  std::string out;
  out += "{\"meta\":{";
  testo_scrivi(out, "packageUid", p.meta.packageUid, true);
  testo_scrivi(out, "projectFingerprint", p.meta.projectFingerprint);
  intero_scrivi(out, "baseRevision", p.meta.baseRevision);
  testo_opz_scrivi(out, "fromUserGlobalUid", p.meta.fromUserGlobalUid);
  testo_scrivi(out, "createdAt", p.meta.createdAt);
  intero_scrivi(out, "schemaVersion", p.meta.schemaVersion);
  out += "},\"versioni\":";
  lista_scrivi(out, p.versioni, [&](const VersionePackage& v) {
    testo_scrivi(out, "versionUid", v.versionUid, true);
    testo_scrivi(out, "createdAt", v.createdAt);
    testo_scrivi(out, "author", v.author);
    testo_opz_scrivi(out, "authorGlobalUid", v.authorGlobalUid);
    testo_scrivi(out, "message", v.message);
    if (v.kind != tipo_versione_da_messaggio(v.message)) testo_scrivi(out, "kind", v.kind);
  });
  out += ",\"righe\":";
  lista_scrivi(out, p.righe, [&](const RigaPackage& r) {
    // `localSeq` opens each row record, so it is written without the leading comma the helpers
    // add.
    out += "\"localSeq\":" + std::to_string(r.localSeq);
    testo_scrivi(out, "versionUid", r.versionUid);
    testo_scrivi(out, "entity", r.entity);
    testo_opz_scrivi(out, "entityGlobalUid", r.entityGlobalUid);
    testo_scrivi(out, "action", r.action);
    riga_scrivi(out, "before", r.before);
    riga_scrivi(out, "after", r.after);
  });
  out.push_back('}');
  return out;
}

// One serialisation feeds both digests: the plain SHA-256 catches damage, the HMAC with the
// project key ties the bytes to the project; both stored as hex text.
PackageFirmato package_firma(Package p, std::string_view chiave) {
  const std::string byte = package_serializza(p);
  PackageFirmato f{std::move(p), esadecimale(sha256(byte)), esadecimale(hmac_sha256(chiave, byte))};
  return f;
}

// The package text is spliced in as is; the two digests follow as ordinary members, each preceded
// by a comma.
std::string package_file_testo(const PackageFirmato& f) {
  std::string out = "{\"package\":" + package_serializza(f.package);
  testo_scrivi(out, "contentHash", f.contentHash);
  testo_scrivi(out, "signature", f.signature);
  out.push_back('}');
  return out;
}

Esito<fs::path> package_incoming_scrivi(const fs::path& hub, const PackageFirmato& f) {
  // The id becomes a file name: only a UUID text may.
  if (!uuid_valido(f.package.meta.packageUid)) {
    return fallisce(errore_crea("sync.malformed_package").con("package", f.package.meta.packageUid));
  }
  // The subfolder is made first; the write is atomic, so a reader listing `incoming` sees either
  // no file or a whole one.
  if (auto r = sottocartella_hub_crea(hub, "incoming"); !r) return fallisce(r.error());
  fs::path percorso = hub / "incoming" / (f.package.meta.packageUid + ".json");
  if (auto r = file_atomico_scrivi(percorso, package_file_testo(f)); !r) return fallisce(r.error());
  return percorso;
}

Esito<PackageFirmato> package_firmato_leggi(std::string_view testo) {
  // The size limit is checked before parsing, so an oversized file never reaches the JSON parser.
  if (testo.size() > PACKAGE_MASSIMO_BYTE) return fallisce(lettura_fallita("package file too large"));
  auto v = json_analizza(testo);
  if (!v) return fallisce(v.error());
  static constexpr std::array<Campo, 3> CAMPI{{{"package"}, {"contentHash"}, {"signature"}}};
  // The outer record also accepts the array form of its three values.
  auto c = record_leggi(*v, CAMPI, "file");
  if (!c) return fallisce(c.error());
  auto package = package_leggi(*(*c)[0]);
  if (!package) return fallisce(package.error());
  auto hash = testo_leggi((*c)[1], "contentHash");
  if (!hash) return fallisce(hash.error());
  auto firma = testo_leggi((*c)[2], "signature");
  if (!firma) return fallisce(firma.error());
  return PackageFirmato{std::move(*package), std::move(*hash), std::move(*firma)};
}

EsitoVuoto package_verifica(const PackageFirmato& f, std::string_view chiave, std::string_view impronta) {
  const auto& meta = f.package.meta;
  // The fingerprint comes first: a package of another project fails as wrong project even when its
  // hash or signature would not match this project's key.
  if (meta.projectFingerprint != impronta) return fallisce(errore_crea("sync.wrong_project"));
  // The hash is taken over the re-serialised package, not the file's bytes, so it matches only if
  // the parsed content canonicalises to exactly what was signed.
  const std::string byte = package_serializza(f.package);
  if (esadecimale(sha256(byte)) != f.contentHash) {
    return fallisce(errore_crea("sync.corrupted_package").con("package", meta.packageUid));
  }
  const Sha256 atteso = hmac_sha256(chiave, byte);
  auto firma = hex_decodifica(f.signature);
  // Hex of either case is decoded to raw bytes and compared against the raw HMAC in constant time,
  // after the length check that the comparison needs.
  if (!firma || firma->size() != atteso.size() ||
      !confronto_costante(*firma, std::string_view(reinterpret_cast<const char*>(atteso.data()), atteso.size()))) {
    return fallisce(errore_crea("sync.bad_signature").con("package", meta.packageUid));
  }
  // The schema version is checked only after the signature has matched.
  if (meta.schemaVersion != PACKAGE_SCHEMA_VERSION) {
    return fallisce(errore_crea("sync.schema_version").con("supported", PACKAGE_SCHEMA_VERSION).con("version", meta.schemaVersion));
  }
  for (const auto& v : f.package.versioni) {
    if (v.kind != db::TIPO_VERSIONE_ORDINARIA && v.kind != db::TIPO_VERSIONE_RISOLUZIONE) {
      return fallisce(errore_crea("sync.malformed_package").con("package", meta.packageUid));
    }
  }
  for (const auto& r : f.package.righe) {
    // An unknown table fails with the error entita_sync_verifica itself gives, not as a malformed
    // package.
    if (auto e = entita_sync_verifica(r.entity); !e) return e;
    if (r.action != "create" && r.action != "update" && r.action != "delete") {
      return fallisce(errore_crea("sync.malformed_package").con("package", meta.packageUid));
    }
  }
  return {};
}

}  // namespace qrv::sync
