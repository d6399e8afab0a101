// Conflict detection between local unpushed rows and the hub's incoming rows.
#include "qrv-sync/conflitti.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace qrv::sync {

// The keys of `after` are compared with `before` one by one. If `before` is absent or not an
// object, every column counts as changed. A column removed in `after` is never reported. Worked
// example: before {a:1,b:2} and after {a:1,b:3,c:4} give [(b,3),(c,4)].
std::vector<std::pair<std::string, RigaJson>> campi_cambiati(const RigaPackage& r) {
  std::vector<std::pair<std::string, RigaJson>> out;
  if (!r.after || !r.after->is_object()) return out;
  // nlohmann::json keeps object keys in ascending byte order.
  for (auto it = r.after->begin(); it != r.after->end(); ++it) {
    bool cambiato = !r.before || !r.before->is_object();
    if (!cambiato) {
      auto prima = r.before->find(it.key());
      cambiato = prima == r.before->end() || !json_uguali(*prima, *it);
    }
    if (cambiato) out.emplace_back(it.key(), *it);
  }
  return out;
}

// Rows without a global uid cannot be matched across sides, so they are skipped. Several rows for
// the same (table, uid) fold into one summary.
std::map<ChiaveRiga, RiepilogoRiga> riepiloghi_costruisci(const std::vector<RigaPackage>& righe) {
  std::map<ChiaveRiga, RiepilogoRiga> out;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid) continue;
    RiepilogoRiga& s = out[{r.entity, *r.entityGlobalUid}];
    // Every non-null state of every row is kept, so an approval seen at any point on a side
    // counts.
    if (r.before && !r.before->is_null()) s.stati.push_back(*r.before);
    if (r.after && !r.after->is_null()) s.stati.push_back(*r.after);
    // A delete contributes no columns. Only a later create clears the flag; an update after a
    // delete leaves it set.
    if (r.action == "delete") {
      s.eliminata = true;
      continue;
    }
    if (r.action == "create") s.eliminata = false;
    for (auto& [k, v] : campi_cambiati(r)) {
      // These bookkeeping columns change on every edit, so they are ignored. Otherwise any two
      // edits of the same row would collide.
      if (k == "updated_at" || k == "updated_by" || k == "global_uid") continue;
      s.campi[k] = std::move(v);
    }
  }
  return out;
}

bool riga_approvata(std::string_view tabella, const RigaJson& stato) {
  if (!stato.is_object()) return false;
  if (tabella == "srs") {
    auto s = stato.find("status");
    return s != stato.end() && s->is_string() && (*s == "approved" || *s == "implemented");
  }
  if (tabella == "sil_verification") {
    auto a = stato.find("approved");
    return a != stato.end() && a->is_number_integer() && a->get<std::int64_t>() == 1;
  }
  return false;
}

bool campo_differisce(const RiepilogoRiga& mio, const RiepilogoRiga& loro, const std::string& campo) {
  auto m = mio.campi.find(campo);
  auto l = loro.campi.find(campo);
  // A column changed by only one side counts as different. A column changed by neither does not.
  if (m == mio.campi.end() || l == loro.campi.end()) return (m == mio.campi.end()) != (l == loro.campi.end());
  return !json_uguali(m->second, l->second);
}

std::vector<ConflittoSync> conflitti_rileva(const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& arrivo) {
  const auto mie = riepiloghi_costruisci(locali);
  const auto loro = riepiloghi_costruisci(arrivo);
  std::vector<ConflittoSync> out;
  // std::map orders the keys by table, then global uid, byte for byte.
  for (const auto& [chiave, l] : mie) {
    auto it = loro.find(chiave);
    if (it == loro.end()) continue;
    const RiepilogoRiga& r = it->second;
    const auto& [tabella, uid] = chiave;
    // When both sides delete the row they agree, so there is no conflict.
    if (l.eliminata && r.eliminata) continue;
    if (l.eliminata || r.eliminata) {
      out.push_back({tabella, uid, ConflittoEliminaVsModifica{l.eliminata ? LatoConflitto::mio : LatoConflitto::loro}});
      continue;
    }
    auto approvato = [&](const RiepilogoRiga& s) {
      return std::any_of(s.stati.begin(), s.stati.end(), [&](const RigaJson& st) { return riga_approvata(tabella, st); });
    };
    // A row that is approved in any state seen on either side, and that both sides changed, yields
    // one whole-row conflict. It lists every column, from either side, whose values differ,
    // including columns that only one side touched. If no column differs, nothing is reported. For
    // example, mine changing title and theirs changing status lists both.
    if ((approvato(l) || approvato(r)) && !l.campi.empty() && !r.campi.empty()) {
      std::set<std::string> sovrapposti;
      for (const auto* s : {&l, &r}) {
        for (const auto& [k, v] : s->campi) {
          if (campo_differisce(l, r, k)) sovrapposti.insert(k);
        }
      }
      if (!sovrapposti.empty()) {
        out.push_back({tabella, uid, ConflittoRigaIntera{{sovrapposti.begin(), sovrapposti.end()}}});
      }
      continue;
    }
    // Outside approvals, only columns that both sides changed to different values conflict.
    // Changes to distinct columns merge silently.
    for (const auto& [k, v] : l.campi) {
      auto altro = r.campi.find(k);
      if (altro != r.campi.end() && !json_uguali(v, altro->second)) {
        out.push_back({tabella, uid, ConflittoCampoDiverso{k, v, altro->second}});
      }
    }
  }
  return out;
}

IndiceRiferimenti indice_riferimenti(const std::vector<db::ChiaveEsterna>& chiavi) {
  IndiceRiferimenti out;
  for (const auto& k : chiavi) {
    // Delete actions other than CASCADE, RESTRICT and SET NULL land in neither map.
    if (k.azione_eliminazione == "CASCADE" || k.azione_eliminazione == "RESTRICT") out.vincolanti[k.tabella].push_back(k);
    else if (k.azione_eliminazione == "SET NULL") out.annullabili[k.tabella].push_back(k);
  }
  return out;
}

std::vector<ChiaveRiga> riferimenti_vincolanti(const IndiceRiferimenti& indice, std::string_view tabella, const RigaJson& stato) {
  std::vector<ChiaveRiga> out;
  auto it = indice.vincolanti.find(tabella);
  if (it == indice.vincolanti.end() || !stato.is_object()) return out;
  for (const auto& k : it->second) {
    auto v = stato.find(k.colonna);
    // Only string values are read as global uids. A null or other value names no row.
    if (v != stato.end() && v->is_string()) out.emplace_back(k.tabella_riferita, v->get<std::string>());
  }
  return out;
}

namespace {

// Each row's last state on one side, for the rows that side leaves alive, in the order of first sight.
std::vector<std::pair<ChiaveRiga, const RigaJson*>> ultimi_stati_vivi(const std::vector<RigaPackage>& righe) {
  std::vector<std::pair<ChiaveRiga, const RigaJson*>> out;
  std::map<ChiaveRiga, std::size_t> posizione;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid) continue;
    ChiaveRiga chiave{r.entity, *r.entityGlobalUid};
    auto [it, nuova] = posizione.emplace(chiave, out.size());
    if (nuova) out.emplace_back(std::move(chiave), nullptr);
    // A delete clears the state. An update without an object `after` keeps the previous state.
    auto& stato = out[it->second].second;
    if (r.action == "delete") stato = nullptr;
    else if (r.after && r.after->is_object()) stato = &*r.after;
  }
  return out;
}

}  // namespace

std::vector<ChiaveRiga> dipendenti_vincolati(const IndiceRiferimenti& indice, const std::vector<RigaPackage>& righe,
                                             const std::set<ChiaveRiga>& radici) {
  std::vector<ChiaveRiga> out;
  if (radici.empty()) return out;
  const auto stati = ultimi_stati_vivi(righe);
  std::set<ChiaveRiga> necessarie = radici;
  // The loop runs to a fixed point, and each pass adds the live rows that need a row already
  // required. Example: C needs B and B needs root A, with C listed before B. Pass one adds B, and
  // pass two adds C, so the output is B, C.
  for (bool crescita = true; crescita;) {
    crescita = false;
    for (const auto& [chiave, stato] : stati) {
      // Rows deleted by the end of the list and the roots themselves are never added.
      if (!stato || necessarie.contains(chiave)) continue;
      for (const auto& rif : riferimenti_vincolanti(indice, chiave.first, *stato)) {
        if (!necessarie.contains(rif)) continue;
        necessarie.insert(chiave);
        out.push_back(chiave);
        crescita = true;
        break;
      }
    }
  }
  return out;
}

std::vector<ConflittoSync> conflitti_rileva(const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& arrivo,
                                            const IndiceRiferimenti& indice) {
  std::vector<ConflittoSync> out = conflitti_rileva(locali, arrivo);
  std::set<ChiaveRiga> con_conflitto;
  // Rows that already have a plain conflict get no reference conflict, so one row never carries
  // two choices.
  for (const auto& c : out) con_conflitto.emplace(c.entity, c.entity_global_uid);
  const auto mie = riepiloghi_costruisci(locali);
  const auto loro = riepiloghi_costruisci(arrivo);
  std::map<ChiaveRiga, LatoConflitto> riferimento;
  // The rows that one side deletes and the other leaves alive (or never touches).
  auto cancellate = [](const std::map<ChiaveRiga, RiepilogoRiga>& chi, const std::map<ChiaveRiga, RiepilogoRiga>& altro) {
    std::set<ChiaveRiga> out;
    for (const auto& [k, s] : chi) {
      auto it = altro.find(k);
      if (s.eliminata && (it == altro.end() || !it->second.eliminata)) out.insert(k);
    }
    return out;
  };
  const std::set<ChiaveRiga> via_mie = cancellate(mie, loro), via_loro = cancellate(loro, mie);
  for (const auto& [righe, eliminate, lato] :
       {std::tuple{&arrivo, &via_mie, LatoConflitto::mio}, std::tuple{&locali, &via_loro, LatoConflitto::loro}}) {
    for (const auto& [chiave, stato] : ultimi_stati_vivi(*righe)) {
      if (!stato) continue;
      for (const auto& rif : riferimenti_vincolanti(indice, chiave.first, *stato)) {
        // The map keeps one conflict per deleted row, however many rows reference it.
        if (eliminate->contains(rif) && !con_conflitto.contains(rif)) riferimento.emplace(rif, lato);
      }
    }
  }
  if (riferimento.empty()) return out;
  for (const auto& [k, lato] : riferimento) out.push_back({k.first, k.second, ConflittoEliminaVsModifica{lato}});
  // The stable sort merges the new conflicts into the table/uid order. The column order of the
  // earlier conflicts within a row is kept.
  std::stable_sort(out.begin(), out.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entity_global_uid) < std::tie(b.entity, b.entity_global_uid);
  });
  return out;
}

}  // namespace qrv::sync
