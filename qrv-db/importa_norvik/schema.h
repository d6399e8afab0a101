// The constraints of a target table read from the new project's own schema: per column the declared
// type, NOT NULL flag and default, the allowed texts and allowed numbers of its CHECK ... IN lists, and
// the bounds of its CHECK ... BETWEEN and CHECK ... >= clauses. Read once per table and run, then shared.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-db/importa_norvik/stato.h"

namespace qrv::db {

struct ColonnaNorvik {
  std::string nome;
  std::string tipo;  // declared type upper-cased; empty for an untyped column
  bool non_nullo = false;
  std::optional<std::string> predefinito;  // DEFAULT text with leading and trailing apostrophes removed
};

struct LimitiNorvik {
  double minimo = 0;
  std::optional<double> massimo;
};

struct SchemaTabellaNorvik {
  std::vector<ColonnaNorvik> colonne;  // schema order
  std::map<std::string, std::vector<std::string>> valori_ammessi;
  // IN lists of plain numbers, such as the flags IN (0, 1): a value must be one of these numbers.
  std::map<std::string, std::vector<double>> numeri_ammessi;
  std::map<std::string, LimitiNorvik> limiti;

  const ColonnaNorvik* colonna(std::string_view nome) const;
};

// A table or column name as an SQL identifier in double quotes. Only names of the program or of the
// schema itself (pragma_table_info) are ever passed.
std::string nome_sql_norvik(std::string_view nome);

// Parses a CREATE TABLE text into the three constraint maps of `schema` (columns left untouched).
void vincoli_norvik_analizza(std::string_view sql, SchemaTabellaNorvik& schema);

// The cached description, or reads it: "db.error" when the table does not exist. A failed read is not
// cached.
Esito<std::shared_ptr<const SchemaTabellaNorvik>> schema_tabella_norvik_leggi(ImportazioneNorvik& s,
                                                                               std::string_view tabella);

}  // namespace qrv::db
