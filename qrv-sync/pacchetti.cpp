// Reading the hub's committed packages above the known revision.
#include "qrv-sync/pacchetti.h"

#include <filesystem>

#include "qrv-base/file.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/costruisci.h"
#include "qrv-sync/hub.h"
#include "qrv-sync/pubblica.h"

namespace qrv::sync {

namespace fs = std::filesystem;

namespace {

ErroreApp incoerente(std::int64_t revisione) { return errore_crea("sync.hub_inconsistent").con("revision", revisione); }

// The files of known+1, known+2, ... up to the first revision that has none. `buco` tells whether a later
// revision lies beyond that point.
Esito<std::vector<VoceApplied>> contigui_scegli(const std::vector<VoceApplied>& voci, std::int64_t nota, bool& buco) {
  std::vector<VoceApplied> presi;
  buco = false;
  std::int64_t attesa = nota + 1;
  for (const auto& v : voci) {
    if (v.revisione <= nota) continue;
    if (v.revisione == attesa - 1) return fallisce(incoerente(v.revisione));
    if (v.revisione != attesa) {
      buco = true;
      break;
    }
    presi.push_back(v);
    ++attesa;
  }
  return presi;
}

}  // namespace

Esito<PacchettiHub> pacchetti_hub_leggi(Connessione& c) {
  auto cartella = collegamento_hub_richiedi(c);
  if (!cartella) return fallisce(cartella.error());
  const fs::path hub = *cartella;
  // Read before `applied` is listed: a commit files its package before it writes the state.
  auto stato = stato_hub_leggi(hub);
  if (!stato) return fallisce(stato.error());
  auto collegamento = collegamento_hub_leggi(c);
  if (!collegamento) return fallisce(collegamento.error());
  const std::int64_t nota = *collegamento ? (*collegamento)->last_known_hub_revision : 0;
  auto segreto = sync_segreto_leggi(c);
  if (!segreto) return fallisce(segreto.error());
  auto impronta = sync_impronta_leggi(c);
  if (!impronta) return fallisce(impronta.error());
  auto applied = voce_hub_presente(hub / "applied");
  if (!applied) return fallisce(applied.error());
  if (!*applied) {
    return fallisce(errore_io_percorso(hub / "applied", std::make_error_code(std::errc::no_such_file_or_directory)));
  }

  bool buco = false;
  std::vector<VoceApplied> presi;
  for (int giro = 0; giro < 2; ++giro) {
    // A second listing: a gap may be a commit whose file is being moved right now.
    auto voci = applied_elenca(hub);
    if (!voci) return fallisce(voci.error());
    auto scelti = contigui_scegli(*voci, nota, buco);
    if (!scelti) return fallisce(scelti.error());
    presi = std::move(*scelti);
    if (!buco) break;
  }
  if (buco) return fallisce(incoerente(nota + static_cast<std::int64_t>(presi.size()) + 1));
  // A state above every committed package was not written by a commit: the packages it announces are gone.
  if (const std::int64_t ultima = presi.empty() ? nota : presi.back().revisione; stato->revision > ultima) {
    return fallisce(incoerente(ultima + 1));
  }

  PacchettiHub out;
  out.cartella = *cartella;
  auto st = c.prepara("SELECT COUNT(*) FROM sync_package WHERE package_uid = ?1");
  if (!st) return fallisce(st.error());
  for (const auto& v : presi) {
    out.revisioneLetta = v.revisione;
    auto testo = file_hub_richiedi(v.percorso, PACKAGE_MASSIMO_BYTE);
    if (!testo) return fallisce(testo.error());
    auto firmato = package_firmato_leggi(*testo);
    if (!firmato) {
      return fallisce(errore_crea("sync.malformed_package").con("package", v.percorso.filename().string()));
    }
    if (auto r = package_verifica(*firmato, *segreto, *impronta); !r) return fallisce(r.error());
    st->azzera();
    if (auto r = st->lega_tutti({firmato->package.meta.packageUid}); !r) return fallisce(r.error());
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (st->intero(0) > 0) continue;  // already here: this workstation's own push, or pulled before
    out.pacchetti.emplace_back(v.revisione, std::move(*firmato));
  }
  for (const auto& [rev, f] : out.pacchetti) {
    out.versioni.insert(out.versioni.end(), f.package.versioni.begin(), f.package.versioni.end());
    out.righe.insert(out.righe.end(), f.package.righe.begin(), f.package.righe.end());
  }
  auto locali = package_costruisci(c);
  if (!locali) return fallisce(locali.error());
  out.righeLocali = std::move(locali->righe);
  return out;
}

}  // namespace qrv::sync
