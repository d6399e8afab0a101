// Conflict detection between local unpushed rows and the hub's incoming rows.
#include "qrv-sync/conflitti.h"

#include <algorithm>
#include <set>

namespace qrv::sync {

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

std::map<ChiaveRiga, RiepilogoRiga> riepiloghi_costruisci(const std::vector<RigaPackage>& righe) {
  std::map<ChiaveRiga, RiepilogoRiga> out;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid) continue;
    RiepilogoRiga& s = out[{r.entity, *r.entityGlobalUid}];
    if (r.before && !r.before->is_null()) s.stati.push_back(*r.before);
    if (r.after && !r.after->is_null()) s.stati.push_back(*r.after);
    if (r.action == "delete") {
      s.eliminata = true;
      continue;
    }
    if (r.action == "create") s.eliminata = false;
    for (auto& [k, v] : campi_cambiati(r)) {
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
    if (l.eliminata && r.eliminata) continue;
    if (l.eliminata || r.eliminata) {
      out.push_back({tabella, uid, ConflittoEliminaVsModifica{l.eliminata ? LatoConflitto::mio : LatoConflitto::loro}});
      continue;
    }
    auto approvato = [&](const RiepilogoRiga& s) {
      return std::any_of(s.stati.begin(), s.stati.end(), [&](const RigaJson& st) { return riga_approvata(tabella, st); });
    };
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
    for (const auto& [k, v] : l.campi) {
      auto altro = r.campi.find(k);
      if (altro != r.campi.end() && !json_uguali(v, altro->second)) {
        out.push_back({tabella, uid, ConflittoCampoDiverso{k, v, altro->second}});
      }
    }
  }
  return out;
}

}  // namespace qrv::sync
