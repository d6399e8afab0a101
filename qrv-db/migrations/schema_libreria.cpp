// The device-library file kind: application id 'QRVL' and its four migrations.
// Migrations are append-only history: a released script is never edited, a change is a new migration.
#include "qrv-db/migrations/database.h"

namespace qrv {

namespace {

// The first schema of a library file. Each document points at its content through `file_sha256`,
// so documents with one digest share one `blob` row. A component row ties a composite
// (`parent_id`) to a member device (`device_id`). Deleting the composite removes its component
// rows, while deleting a device still used as a member is refused. The CHECK only stops a device
// from being its own direct member. A device is unique both by `global_uid` and by the pair
// manufacturer and model. AUTOINCREMENT keeps ids from being reused, through the `sqlite_sequence`
// table.
constexpr std::string_view MIGRAZIONE_LIBRERIA_1 = R"sql(
-- Key/value metadata of the file, contents by digest, devices, members of composites, documents.
CREATE TABLE library_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE blob (
  sha256 TEXT PRIMARY KEY,
  size INTEGER NOT NULL,
  mime TEXT NOT NULL DEFAULT 'application/octet-stream',
  content BLOB NOT NULL,
  created_at TEXT NOT NULL
);

CREATE TABLE library_device (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  device_type TEXT NOT NULL CHECK (device_type IN ('input', 'logic', 'output')),
  manufacturer TEXT NOT NULL,
  model TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  part_number TEXT NOT NULL DEFAULT '',
  firmware_version TEXT NOT NULL DEFAULT '',
  is_composite INTEGER NOT NULL DEFAULT 0 CHECK (is_composite IN (0, 1)),
  arch_type TEXT NOT NULL DEFAULT 'B' CHECK (arch_type IN ('A', 'B')),
  route TEXT NOT NULL DEFAULT '1H' CHECK (route IN ('1H', '2H')),
  hft INTEGER NOT NULL DEFAULT 0 CHECK (hft IN (0, 1, 2)),
  lambda_sd REAL DEFAULT 0,
  lambda_su REAL DEFAULT 0,
  lambda_dd REAL DEFAULT 0,
  lambda_du REAL DEFAULT 0,
  sff_hft0 REAL CHECK (sff_hft0 IS NULL OR sff_hft0 BETWEEN 0 AND 1),
  sff_sil INTEGER NOT NULL DEFAULT 1 CHECK (sff_sil BETWEEN 1 AND 4),
  sff_sil_manual INTEGER NOT NULL DEFAULT 0 CHECK (sff_sil_manual IN (0, 1)),
  operational_years REAL,
  operational_hours REAL,
  confidence_level REAL CHECK (confidence_level IS NULL OR confidence_level BETWEEN 0 AND 100),
  proven_in_use_standard TEXT NOT NULL DEFAULT '',
  pfd_value REAL NOT NULL DEFAULT 0,
  lambda_d REAL DEFAULT 0,
  test_interval INTEGER DEFAULT 12,
  mtbf_hours REAL,
  lambda_du_hdm REAL DEFAULT 0,
  diagnostic_test_interval_hours_hdm REAL,
  pfh_value_hdm REAL,
  sil_capable INTEGER NOT NULL CHECK (sil_capable BETWEEN 1 AND 4),
  certification TEXT NOT NULL DEFAULT '',
  certificate_number TEXT NOT NULL DEFAULT '',
  certification_body TEXT NOT NULL DEFAULT '',
  certificate_expiry TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (manufacturer, model)
);

CREATE TABLE library_component (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  parent_id INTEGER NOT NULL REFERENCES library_device(id) ON DELETE CASCADE,
  device_id INTEGER NOT NULL REFERENCES library_device(id) ON DELETE RESTRICT,
  quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity >= 1),
  voting TEXT NOT NULL DEFAULT '1oo1',
  beta_factor REAL NOT NULL DEFAULT 0.05 CHECK (beta_factor BETWEEN 0 AND 1),
  sort_order INTEGER NOT NULL DEFAULT 0,
  CHECK (parent_id <> device_id)
);

CREATE TABLE library_document (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  device_id INTEGER NOT NULL REFERENCES library_device(id) ON DELETE CASCADE,
  document_type TEXT NOT NULL DEFAULT 'certificate' CHECK (document_type IN ('certificate', 'manual')),
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  file_name TEXT NOT NULL,
  file_sha256 TEXT NOT NULL REFERENCES blob(sha256),
  file_size INTEGER NOT NULL DEFAULT 0,
  certificate_number TEXT NOT NULL DEFAULT '',
  issuing_authority TEXT NOT NULL DEFAULT '',
  issue_date TEXT,
  valid_until TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql";

// ADD COLUMN appends the column last and puts its text, CHECK included, before the table's closing
// parenthesis. `schema_verifica` then finds this CHECK among the table's checks.
constexpr std::string_view MIGRAZIONE_LIBRERIA_2 = R"sql(
ALTER TABLE library_device ADD COLUMN systematic_capability INTEGER CHECK (systematic_capability IS NULL OR systematic_capability BETWEEN 1 AND 4);
)sql";

// Another nullable column, appended after `systematic_capability`; migration 4 relies on that
// order.
constexpr std::string_view MIGRAZIONE_LIBRERIA_3 = R"sql(
ALTER TABLE library_device ADD COLUMN proof_test_coverage REAL CHECK (proof_test_coverage IS NULL OR proof_test_coverage BETWEEN 0 AND 100);
)sql";

// SQLite cannot change a CHECK in place, so the table is copied into a new one and renamed.
// `SELECT *` copies by position, so the new column list must keep the old order, ending with the
// two columns added by migrations 2 and 3. The two `sqlite_sequence` statements keep the new
// counter at least at the old one. Say rows up to id 7 remain and the old seq is 10: the copy
// records 7 and the UPDATE raises it to 10. If the table is empty with seq 10, no row exists for
// the new name, so the INSERT adds 10. Foreign keys are off, so dropping the old table does not
// cascade into components and documents. Their references resolve again once the rename restores
// the name, and `migrazione_applica` checks them before the commit.
constexpr std::string_view MIGRAZIONE_LIBRERIA_4 = R"sql(
-- Rebuild library_device so that sff_sil may hold 0, as the project file's device table; foreign keys are off.
CREATE TABLE library_device_nuova (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  device_type TEXT NOT NULL CHECK (device_type IN ('input', 'logic', 'output')),
  manufacturer TEXT NOT NULL,
  model TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  part_number TEXT NOT NULL DEFAULT '',
  firmware_version TEXT NOT NULL DEFAULT '',
  is_composite INTEGER NOT NULL DEFAULT 0 CHECK (is_composite IN (0, 1)),
  arch_type TEXT NOT NULL DEFAULT 'B' CHECK (arch_type IN ('A', 'B')),
  route TEXT NOT NULL DEFAULT '1H' CHECK (route IN ('1H', '2H')),
  hft INTEGER NOT NULL DEFAULT 0 CHECK (hft IN (0, 1, 2)),
  lambda_sd REAL DEFAULT 0,
  lambda_su REAL DEFAULT 0,
  lambda_dd REAL DEFAULT 0,
  lambda_du REAL DEFAULT 0,
  sff_hft0 REAL CHECK (sff_hft0 IS NULL OR sff_hft0 BETWEEN 0 AND 1),
  sff_sil INTEGER NOT NULL DEFAULT 1 CHECK (sff_sil BETWEEN 0 AND 4),
  sff_sil_manual INTEGER NOT NULL DEFAULT 0 CHECK (sff_sil_manual IN (0, 1)),
  operational_years REAL,
  operational_hours REAL,
  confidence_level REAL CHECK (confidence_level IS NULL OR confidence_level BETWEEN 0 AND 100),
  proven_in_use_standard TEXT NOT NULL DEFAULT '',
  pfd_value REAL NOT NULL DEFAULT 0,
  lambda_d REAL DEFAULT 0,
  test_interval INTEGER DEFAULT 12,
  mtbf_hours REAL,
  lambda_du_hdm REAL DEFAULT 0,
  diagnostic_test_interval_hours_hdm REAL,
  pfh_value_hdm REAL,
  sil_capable INTEGER NOT NULL CHECK (sil_capable BETWEEN 1 AND 4),
  certification TEXT NOT NULL DEFAULT '',
  certificate_number TEXT NOT NULL DEFAULT '',
  certification_body TEXT NOT NULL DEFAULT '',
  certificate_expiry TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  systematic_capability INTEGER CHECK (systematic_capability IS NULL OR systematic_capability BETWEEN 1 AND 4),
  proof_test_coverage REAL CHECK (proof_test_coverage IS NULL OR proof_test_coverage BETWEEN 0 AND 100),
  UNIQUE (manufacturer, model)
);
INSERT INTO library_device_nuova SELECT * FROM library_device;
UPDATE sqlite_sequence SET seq = max(seq, coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'library_device'), 0))
  WHERE name = 'library_device_nuova';
INSERT INTO sqlite_sequence (name, seq)
  SELECT 'library_device_nuova', seq FROM sqlite_sequence
  WHERE name = 'library_device' AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'library_device_nuova');
DROP TABLE library_device;
ALTER TABLE library_device_nuova RENAME TO library_device;
)sql";

// Versions ascend from 1, and only version 4 runs with foreign keys off. `database_apri` takes the
// highest version here as the newest it knows, so a library file above 4 is refused as
// "file.newer_than_app". `schema_verifica` runs these scripts in memory to build the schema each
// version must have, so a changed script text changes what existing files are compared against.
constexpr Migrazione MIGRAZIONI_LIBRERIA[] = {
    {MIGRAZIONE_LIBRERIA_1, 1, false},
    {MIGRAZIONE_LIBRERIA_2, 2, false},
    {MIGRAZIONE_LIBRERIA_3, 3, false},
    {MIGRAZIONE_LIBRERIA_4, 4, true},
};

}  // namespace

// Every migration writes this id into the file header. `database_apri` refuses a file whose id
// differs, unless that id is 0 and the file has no objects yet.
const SchemaFile SchemaLibreria{MIGRAZIONI_LIBRERIA, application_id_da_sigla("QRVL")};

}  // namespace qrv
