// Register summary: cybersecurity findings, SIFs without a released program, overdue audits.
#include "qrv-db/registri/riepilogo.h"

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/registri/colonne.h"

namespace qrv::db {

namespace {

// A stored date compared on its date part: the first ten bytes when a new character starts after them.
std::string data_tagliata(const std::string& testo) {
  // Byte 10 is checked not to be a UTF-8 continuation byte (10xxxxxx), so a cut never splits a
  // character. A text of ten bytes or fewer, or one whose eleventh byte is a continuation byte, is
  // compared whole.
  if (testo.size() > 10 && (static_cast<unsigned char>(testo[10]) & 0xC0) != 0x80) return testo.substr(0, 10);
  return testo;
}

}  // namespace

// Counts zones and conduits, lists SIS zones below their target, and sorts risks into level
// tallies and lists. Any query failure returns the error, not a partial summary.
Esito<RiepilogoCyber> cyber_riepilogo(Connessione& c) {
  RiepilogoCyber r;
  auto zone = righe_interroga(
      c,
      "SELECT id, code, name, kind, security_level_target, security_level_achieved, includes_sis FROM cyber_zone "
      "ORDER BY code, id",
      {}, [&](const Istruzione& st) -> EsitoVuoto {
        QRV_COLONNA(id, colonna_intero(st, 0));
        QRV_COLONNA(codice, colonna_testo(st, 1));
        QRV_COLONNA(nome, colonna_testo(st, 2));
        QRV_COLONNA(tipo, colonna_testo(st, 3));
        QRV_COLONNA(obiettivo, colonna_intero(st, 4));
        QRV_COLONNA(raggiunto, colonna_intero(st, 5));
        QRV_COLONNA(sis, colonna_intero(st, 6));
        // Any kind other than "conduit", including NULL, counts as a zone.
        ++(tipo == "conduit" ? r.condotti : r.zone);
        const std::int64_t target = obiettivo.value_or(0);
        // Only zones with includes_sis set are checked. A NULL achieved level is flagged even when
        // the target is missing or 0. Achieved 2 against a target of 3 is flagged; 3 against 3 is
        // not.
        if (sis.value_or(0) != 0 && (!raggiunto || *raggiunto < target)) {
          r.zone_sl.push_back(
              ZonaCyber{id.value_or(0), codice.value_or(""), nome.value_or(""), tipo.value_or(""), target, raggiunto});
        }
        return {};
      });
  if (!zone) return fallisce(zone.error());
  // Read once, so every row is compared as text with the same day.
  const std::string oggi = data_oggi();
  auto rischi = righe_interroga(
      c,
      "SELECT id, risk_number, threat, status, risk_level, residual_risk_level, review_date, countermeasures "
      "FROM cyber_risk ORDER BY risk_number, id",
      {}, [&](const Istruzione& st) -> EsitoVuoto {
        QRV_COLONNA(id, colonna_intero(st, 0));
        QRV_COLONNA(numero, colonna_testo(st, 1));
        QRV_COLONNA(minaccia, colonna_testo(st, 2));
        QRV_COLONNA(stato, colonna_testo(st, 3));
        QRV_COLONNA(livello, colonna_testo(st, 4));
        QRV_COLONNA(residuo, colonna_testo(st, 5));
        QRV_COLONNA(riesame, colonna_testo(st, 6));
        QRV_COLONNA(contromisure, colonna_testo(st, 7));
        ++r.rischi;
        // Closed risks count in `rischi` only, not in any tally or list. A NULL status is not
        // "closed", so such a risk is reported.
        if (stato == "closed") return {};
        const RischioCyber rischio{id.value_or(0),         numero.value_or(""),  minaccia.value_or(""),
                                   stato.value_or(""),     livello.value_or(""), residuo.value_or(""),
                                   riesame};
        ++r.per_livello[rischio.livello];
        ++r.per_livello_residuo[rischio.livello_residuo];
        // A blank or NULL review date lists the risk as lacking a review. Otherwise only a day
        // strictly before today is overdue, so a review due today is not.
        if (!riesame || riesame->empty()) {
          r.senza_riesame.push_back(rischio);
        } else if (data_tagliata(*riesame) < oggi) {
          r.riesame_scaduto.push_back(rischio);
        }
        // Statuses that are neither open nor closed appear only in the level tallies and review
        // lists. For open risks the residual level is used when set, else the inherent level; for
        // example, residual empty and level "high" goes to residuo_alto.
        if (stato == "open") {
          ++r.rischi_aperti;
          const std::string& effettivo = rischio.livello_residuo.empty() ? rischio.livello : rischio.livello_residuo;
          if (effettivo == "high" || effettivo == "very_high") r.residuo_alto.push_back(rischio);
          if (testo_trim(contromisure.value_or("")).empty()) r.senza_contromisure.push_back(rischio);
        }
        return {};
      });
  if (!rischi) return fallisce(rischi.error());
  return r;
}

// A link to a version in any status other than released does not count, so a SIF whose only
// program is tested is listed.
Esito<std::vector<SifSenzaProgramma>> sif_senza_programma_elenco(Connessione& c) {
  std::vector<SifSenzaProgramma> out;
  auto r = righe_interroga(
      c,
      "SELECT s.id, s.sif_id, s.title, s.status FROM sif s WHERE s.status IN ('validation', 'operational') "
      "AND NOT EXISTS (SELECT 1 FROM application_program_sif l JOIN application_program p "
      "ON p.id = l.application_program_id WHERE l.sif_id = s.id AND p.status = 'released') ORDER BY s.sif_id, s.id",
      {}, [&](const Istruzione& st) -> EsitoVuoto {
        QRV_COLONNA(id, colonna_intero(st, 0));
        QRV_COLONNA(codice, colonna_testo(st, 1));
        QRV_COLONNA(titolo, colonna_testo(st, 2));
        QRV_COLONNA(stato, colonna_testo(st, 3));
        out.push_back(SifSenzaProgramma{id.value_or(0), codice.value_or(""), titolo.value_or(""), stato.value_or("")});
        return {};
      });
  if (!r) return fallisce(r.error());
  return out;
}

Esito<std::vector<AuditSegnalato>> audit_scadenze_elenco(Connessione& c) {
  const std::string oggi = data_oggi();
  std::vector<AuditSegnalato> out;
  auto r = righe_interroga(
      c, "SELECT id, audit_number, title, status, planned_date, follow_up_date FROM fs_audit ORDER BY audit_number, id",
      {}, [&](const Istruzione& st) -> EsitoVuoto {
        QRV_COLONNA(id, colonna_intero(st, 0));
        QRV_COLONNA(numero, colonna_testo(st, 1));
        QRV_COLONNA(titolo, colonna_testo(st, 2));
        QRV_COLONNA(stato, colonna_testo(st, 3));
        QRV_COLONNA(prevista, colonna_testo(st, 4));
        QRV_COLONNA(seguito, colonna_testo(st, 5));
        const std::optional<std::string>* data = nullptr;
        std::string motivo;
        // Planned and in-progress audits are checked against planned_date, completed ones against
        // follow_up_date. Any other status is never listed.
        if (stato == "planned" || stato == "in_progress") {
          data = &prevista;
          motivo = "planned_overdue";
        } else if (stato == "completed") {
          data = &seguito;
          motivo = "follow_up_overdue";
        } else {
          return {};
        }
        const std::string tagliata = data_tagliata(data->value_or(""));
        // A missing or blank date never flags an audit. The date reported is the cut one.
        if (tagliata.empty() || !(tagliata < oggi)) return {};
        out.push_back(AuditSegnalato{id.value_or(0), numero.value_or(""), titolo.value_or(""), stato.value_or(""),
                                     tagliata, std::move(motivo)});
        return {};
      });
  if (!r) return fallisce(r.error());
  return out;
}

// The four parts are read in turn, and the first failure aborts the whole summary.
Esito<RiepilogoRegistri> registri_riepilogo(Connessione& c) {
  RiepilogoRegistri r;
  auto cyber = cyber_riepilogo(c);
  if (!cyber) return fallisce(cyber.error());
  r.cyber = std::move(*cyber);
  auto sif = sif_senza_programma_elenco(c);
  if (!sif) return fallisce(sif.error());
  r.sif_senza_programma = std::move(*sif);
  auto indipendenza = fsa_indipendenza_elenco(c);
  if (!indipendenza) return fallisce(indipendenza.error());
  r.indipendenza = std::move(*indipendenza);
  auto audit = audit_scadenze_elenco(c);
  if (!audit) return fallisce(audit.error());
  r.audit = std::move(*audit);
  return r;
}

}  // namespace qrv::db
