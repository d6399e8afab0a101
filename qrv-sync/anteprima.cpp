// The pull preview: packages, versions, row comparisons, conflicts and display values.
#include "qrv-sync/anteprima.h"

#include <set>

#include "qrv-base/json.h"
#include "qrv-db/entita/chiavi_esterne.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/applica.h"
#include "qrv-sync/costruisci.h"
#include "qrv-sync/pacchetti.h"
#include "qrv-sync/pull.h"

namespace qrv::sync {

namespace {

// Columns never shown as a change: identities, creation and update stamps, secrets.
bool colonna_nascosta(std::string_view tabella, std::string_view colonna) {
  return colonna_mai_applicata(tabella, colonna) || colonna == "created_at" || colonna == "created_by" ||
         colonna == "updated_at" || colonna == "updated_by";
}

}  // namespace

// Only a column that the foreign-key map marks as a reference is translated, and only when its
// value is a string global uid; null, numbers and other columns come back unchanged. The local
// row's label is tried first, then the label taken from the incoming packages, and when both are
// missing or empty the uid cut to its first 8 characters.
Esito<RigaJson> valore_anteprima(Connessione& c, const EtichetteArrivo& etichette, std::string_view tabella,
                                 std::string_view colonna, const RigaJson& valore) {
  auto k = db::chiave_esterna_cerca(c, tabella, colonna);
  if (!k) return fallisce(k.error());
  if (!*k || !valore.is_string()) return valore;
  const auto& uid = valore.get_ref<const std::string&>();
  auto rowid = rowid_per_global_uid_leggi(c, (*k)->tabella_riferita, uid);
  if (!rowid) return fallisce(rowid.error());
  if (*rowid) {
    auto riga = db::riga_per_rowid_leggi(c, (*k)->tabella_riferita, **rowid);
    if (!riga) return fallisce(riga.error());
    std::string etichetta = db::riferimenti_chiave_leggi(std::nullopt, *riga);
    if (!etichetta.empty()) return RigaJson(std::move(etichetta));
  }
  if (auto it = etichette.find(uid); it != etichette.end() && !it->second.empty()) return RigaJson(it->second);
  return RigaJson(uid.substr(0, 8));
}

namespace {

// Builds the preview in one pass over the hub's rows. It finds the conflicts, groups the rows by
// entity and global uid in order of first appearance, and compares each group's final values with
// the local snapshot. Then it lists the versions and rewrites the conflict values for display. Any
// failed read ends the whole preview with that error.
Esito<AnteprimaPull> anteprima_costruisci(Connessione& c) {
  auto hub = pacchetti_hub_leggi(c);
  if (!hub) return fallisce(hub.error());
  auto chiavi = db::chiavi_esterne_leggi(c);
  if (!chiavi) return fallisce(chiavi.error());
  AnteprimaPull out;
  auto non_salvate = righe_non_salvate_costruisci(c);
  if (!non_salvate) return fallisce(non_salvate.error());
  std::vector<RigaPackage> locali = std::move(hub->righeLocali);
  locali.insert(locali.end(), std::make_move_iterator(non_salvate->begin()), std::make_move_iterator(non_salvate->end()));
  out.conflitti = conflitti_rileva(locali, hub->righe, indice_riferimenti(**chiavi));
  std::set<ChiaveRiga> in_conflitto;
  for (const auto& k : out.conflitti) in_conflitto.emplace(k.entity, k.entity_global_uid);

  // Pointers into hub->versioni, valid while hub lives in this function; a later resolution with
  // the same uid replaces an earlier one.
  std::map<std::string, const VersionePackage*> risoluzioni;
  for (const auto& v : hub->versioni) {
    if (v.kind == db::TIPO_VERSIONE_RISOLUZIONE) risoluzioni[v.versionUid] = &v;
  }

  EtichetteArrivo etichette;
  std::vector<ChiaveRiga> ordine;
  std::map<ChiaveRiga, std::vector<const RigaPackage*>> gruppi;
  for (const auto& r : hub->righe) {
    // Rows without a global uid can be neither grouped nor matched locally, so they are left out.
    // Labels are overwritten row by row, so the last non-null state of a uid gives its label.
    if (!r.entityGlobalUid) continue;
    if (r.after && !r.after->is_null()) etichette[*r.entityGlobalUid] = db::riferimenti_chiave_leggi(std::nullopt, r.after);
    auto [it, nuovo] = gruppi.try_emplace({r.entity, *r.entityGlobalUid});
    if (nuovo) ordine.push_back(it->first);
    it->second.push_back(&r);
  }

  for (const auto& k : ordine) {
    const auto& righe = gruppi.at(k);
    RigaAnteprima a;
    a.entity = k.first;
    a.entityGlobalUid = k.second;
    // Only the group's last action counts: a row deleted and then created again shows as present,
    // and a row created and then deleted shows as deleted.
    a.eliminata = righe.back()->action == "delete";
    auto locale = istantanea_locale_leggi(c, k.first, k.second);
    if (!locale) return fallisce(locale.error());
    if (!a.eliminata) {
      std::map<std::string, RigaJson> cambiati;
      for (const RigaPackage* r : righe) {
        // Later rows overwrite earlier ones column by column, so each column carries its final
        // incoming value.
        for (auto& [col, v] : campi_cambiati(*r)) cambiati[col] = std::move(v);
      }
      for (const auto& [col, dopo] : cambiati) {
        if (colonna_nascosta(k.first, col)) continue;
        RigaJson prima = nullptr;
        if (locale->riga) {
          auto it = locale->riga->find(col);
          if (it != locale->riga->end()) prima = *it;
        }
        // A column absent locally, or a row not yet present, compares as null; a value equal to
        // the current one is not shown as a change.
        if (json_uguali(prima, dopo)) continue;
        auto vp = valore_anteprima(c, etichette, k.first, col, prima);
        if (!vp) return fallisce(vp.error());
        auto vd = valore_anteprima(c, etichette, k.first, col, dopo);
        if (!vd) return fallisce(vd.error());
        a.campi.push_back({col, std::move(*vp), std::move(*vd)});
      }
    }
    const RigaPackage* con_stato = nullptr;
    for (const RigaPackage* r : righe) {
      if (r->after && !r->after->is_null()) con_stato = r;
    }
    // The label comes from the last incoming state; a deleted group with no such state falls back
    // to the local row.
    a.etichetta = db::riferimenti_chiave_leggi(std::nullopt, con_stato ? con_stato->after : locale->riga);
    a.eNuova = !locale->rowid && !a.eliminata;
    a.inConflitto = in_conflitto.contains(k);
    for (const RigaPackage* r : righe) {
      if (auto it = risoluzioni.find(r->versionUid); it != risoluzioni.end()) {
        a.risoluzione = RisoluzioneArrivo{it->second->author, it->second->createdAt};
      }
    }
    out.righe.push_back(std::move(a));
  }

  for (const auto& [revisione, f] : hub->pacchetti) {
    for (const auto& v : f.package.versioni) {
      out.versioni.push_back({revisione, v.versionUid, v.author, v.message, v.createdAt, v.kind});
    }
  }
  // Runs after the labels are collected, so a conflict value naming a row that only arrives with
  // the packages still shows that row's label; other conflict kinds keep their values.
  for (auto& conflitto : out.conflitti) {
    auto* cd = std::get_if<ConflittoCampoDiverso>(&conflitto.tipo);
    if (!cd) continue;
    auto mio = valore_anteprima(c, etichette, conflitto.entity, cd->campo, cd->valore_mio);
    if (!mio) return fallisce(mio.error());
    auto loro = valore_anteprima(c, etichette, conflitto.entity, cd->campo, cd->valore_loro);
    if (!loro) return fallisce(loro.error());
    cd->valore_mio = std::move(*mio);
    cd->valore_loro = std::move(*loro);
  }
  out.pacchetti = hub->pacchetti.size();
  // Packages are kept in hub order, so the last one gives the newest revision; with none the
  // revision stays empty.
  if (!hub->pacchetti.empty()) out.revisioneHub = hub->pacchetti.back().first;
  auto sporche = db::modifiche_non_salvate_conta(c);
  if (!sporche) return fallisce(sporche.error());
  out.modificheNonSalvate = *sporche;
  return out;
}

}  // namespace

Esito<AnteprimaPull> anteprima_pull_leggi(Connessione& c) {
  // One read transaction: one consistent view, and no lock taken and dropped for every statement.
  return in_lettura(c, [&] { return anteprima_costruisci(c); });
}

}  // namespace qrv::sync
