// Build context of the example project: dates, row writers and the registry of row ids.
#include "qrv-db/esempio/contesto.h"

#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::db {

// Shifts `oggi` by months first and then by days. If the month step fails, the date is left
// unchanged. A day shift that is out of range, or that lands outside years 0 to 9999, is silently
// ignored, so the call always returns a formatted date. For example, (-29, 0) gives the date 29
// months before today.
std::string esempio_data(std::chrono::sys_days oggi, std::int64_t mesi, std::int64_t giorni) {
  using namespace std::chrono;
  sys_days data = oggi;
  if (mesi != 0) data = mesi_aggiungi(data, mesi).value_or(data);
  if (giorni != 0) {
    // A day count this large leaves every year the date form can hold.
    constexpr std::int64_t limite = 4'000'000;
    if (giorni > -limite && giorni < limite) {
      const sys_days spostata = data + days{giorni};
      const int anno = static_cast<int>(year_month_day{spostata}.year());
      if (anno >= 0 && anno <= 9999) data = spostata;
    }
  }
  return data_iso_formatta(data);
}

// Anything other than a JSON object yields an empty row. Each value of an object is converted to a
// RigaJson under the same key.
RigaJson esempio_campi(const Json& valori) {
  RigaJson riga = RigaJson::object();
  if (!valori.is_object()) return riga;
  for (const auto& [chiave, valore] : valori.items()) riga[chiave] = RigaJson(valore);
  return riga;
}

// Creates the row through entita_crea_in_transazione and returns its "id". A missing id, a
// non-integer id, or an unsigned id above INT64_MAX is reported as db.not_found naming the table.
Esito<std::int64_t> esempio_riga_crea(Connessione& c, const Attore& attore, std::string_view tabella,
                                      const Json& valori) {
  auto riga = entita_crea_in_transazione(c, attore, tabella, esempio_campi(valori));
  if (!riga) return fallisce(riga.error());
  auto id = riga->find("id");
  if (id == riga->end() || !id->is_number_integer()) {
    return fallisce(errore_crea("db.not_found").con("entity", std::string(tabella)));
  }
  // Without this check, a large unsigned id would wrap to a negative value when read as int64.
  if (id->is_number_unsigned() && id->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return fallisce(errore_crea("db.not_found").con("entity", std::string(tabella)));
  }
  return id->get<std::int64_t>();
}

EsitoVuoto esempio_riga_aggiorna(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                                 const Json& valori) {
  auto riga = entita_aggiorna_in_transazione(c, attore, tabella, id, esempio_campi(valori));
  if (!riga) return fallisce(riga.error());
  return {};
}

// Goes through entita_modifica rather than the update helper used by esempio_riga_aggiorna, and
// gives back no row.
EsitoVuoto esempio_protetti_scrivi(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                                   const Json& valori) {
  return entita_modifica(c, attore, tabella, id, esempio_campi(valori));
}

Esito<std::int64_t> esempio_id(const ContestoEsempio& ctx, std::string_view chiave) {
  return esempio_riferimento_cerca(ctx.riferimenti, chiave);
}

// A key that was never registered is reported as internal.error, and the missing key is included
// in the detail.
Esito<std::int64_t> esempio_riferimento_cerca(const std::unordered_map<std::string, std::int64_t>& registro,
                                              std::string_view chiave) {
  auto it = registro.find(std::string(chiave));
  if (it == registro.end()) {
    return fallisce(
        errore_crea("internal.error").con("detail", "riferimento interno mancante: " + std::string(chiave)));
  }
  return it->second;
}

// Returns JSON null when no category has this name. When several share the name, the one with the
// lowest id is returned.
Esito<Json> categoria_hazard_id(Connessione& c, std::string_view nome) {
  auto st = c.prepara("SELECT id FROM hazard_category WHERE name = ?1 ORDER BY id LIMIT 1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega(1, std::string(nome)); !r) return fallisce(r.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return Json(nullptr);
  return Json(st->intero(0));
}

}  // namespace qrv::db
