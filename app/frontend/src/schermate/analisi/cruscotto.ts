// What the dashboard counts and lists: tiles, deadlines within the horizon and the items that need attention,
// computed from the loaded rows and the register summary with today's UTC date.
import type { RigaJson } from "../../comandi/tipi";
import { dataCalendario as data } from "../../ui/toni";

export { oggiEOrizzonte } from "../../ui/toni";

/** The register summary's parts the dashboard reads. */
export interface RiepilogoRegistri {
  cyber: { zoneSl: unknown[]; residuoAlto: unknown[]; senzaContromisure: unknown[]; riesameScaduto: unknown[]; senzaRiesame: unknown[] };
  sifSenzaProgramma: { sifId: number; codice: string }[];
  indipendenza: unknown[];
  audit: { motivo: string }[];
}

export interface DatiCruscotto {
  hazard: RigaJson[];
  sif: RigaJson[];
  document: RigaJson[];
  proof_test: RigaJson[];
  sif_bypass: RigaJson[];
  fs_assessment: RigaJson[];
  competence_record: RigaJson[];
  modification_request: RigaJson[];
  cyber_risk: RigaJson[];
  fs_audit: RigaJson[];
}

export interface Scadenza {
  data: string;
  chiave: string;
  parametri: Record<string, unknown>;
  schermata: string;
  id: number;
}

export interface Attenzione {
  chiave: string;
  parametri: Record<string, unknown>;
  grave: boolean;
  schermata: string;
}

export function tessere(d: Pick<DatiCruscotto, "hazard" | "sif" | "document">) {
  const alti = d.hazard.filter((h) => h.risk_level === "high" || h.risk_level === "very_high").length;
  const verificate = d.sif.filter(
    (s) => typeof s.sil_achieved === "number" && typeof s.sil_target === "number" && s.sil_achieved >= s.sil_target,
  ).length;
  return {
    pericoli: d.hazard.length,
    alti,
    sif: d.sif.length,
    verificate,
    percentuale: d.sif.length > 0 ? Math.round((verificate / d.sif.length) * 100) : null,
    documenti: d.document.length,
  };
}

/** Every deadline on or before the horizon, by date ascending. */
export function scadenze(d: DatiCruscotto, orizzonte: string): Scadenza[] {
  const out: Scadenza[] = [];
  const entro = (v: unknown) => {
    const x = data(v);
    return x !== null && x <= orizzonte ? x : null;
  };
  const codiceSif = new Map(d.sif.map((s) => [s.id, s.sif_id]));

  for (const s of d.sif) {
    let ultima: RigaJson | undefined;
    for (const p of d.proof_test) {
      if (p.sif_id !== s.id) continue;
      if (!ultima || String(p.test_date ?? "") > String(ultima.test_date ?? "")) ultima = p;
    }
    const x = ultima && entro(ultima.next_test_date);
    if (ultima && x) out.push({ data: x, chiave: "dashboard.proofTestDue", parametri: { sif: s.sif_id }, schermata: "proofTests", id: Number(ultima.id) });
  }
  for (const doc of d.document) {
    const id = Number(doc.id);
    if (doc.status === "obsolete") continue;
    const revisione = doc.status !== "archived" && entro(doc.next_review_date);
    if (revisione) out.push({ data: revisione, chiave: "dashboard.documentReview", parametri: { doc: doc.document_number }, schermata: "documents", id });
    const scade = entro(doc.expiry_date);
    if (scade) out.push({ data: scade, chiave: "dashboard.documentExpiry", parametri: { doc: doc.document_number }, schermata: "documents", id });
  }
  for (const b of d.sif_bypass) {
    const x = b.status === "active" && entro(b.planned_end_date);
    if (x) out.push({ data: x, chiave: "registers.dashboard.bypassEnd", parametri: { sif: codiceSif.get(b.sif_id) ?? "" }, schermata: "operations", id: Number(b.id) });
  }
  for (const a of d.fs_assessment) {
    const x = a.status !== "completed" && entro(a.planned_date);
    if (x) out.push({ data: x, chiave: "registers.dashboard.fsaPlanned", parametri: { stage: a.stage, title: a.title }, schermata: "fsAssessments", id: Number(a.id) });
  }
  for (const c of d.competence_record) {
    const x = entro(c.next_review_date);
    if (x) out.push({ data: x, chiave: "registers.dashboard.competenceReview", parametri: { person: c.person_name }, schermata: "competence", id: Number(c.id) });
  }
  for (const r of d.cyber_risk) {
    const x = r.status !== "closed" && entro(r.review_date);
    if (x) out.push({ data: x, chiave: "registers2.dashboard.cyberReview", parametri: { number: r.risk_number }, schermata: "cybersecurity", id: Number(r.id) });
  }
  for (const a of d.fs_audit) {
    const id = Number(a.id);
    const parametri = { number: a.audit_number, title: a.title };
    const pianificato = (a.status === "planned" || a.status === "in_progress") && entro(a.planned_date);
    if (pianificato) out.push({ data: pianificato, chiave: "registers2.dashboard.auditPlanned", parametri, schermata: "audits", id });
    const seguito = a.status === "completed" && entro(a.follow_up_date);
    if (seguito) out.push({ data: seguito, chiave: "registers2.dashboard.auditFollowUp", parametri, schermata: "audits", id });
  }
  // A stable sort keeps the order above among equal dates.
  return out.sort((a, b) => (a.data < b.data ? -1 : a.data > b.data ? 1 : 0));
}

/**
 * The items that need attention, in the card's order. Without the register summary its items are left out;
 * `auditCaricati` says whether the audit list has been read, so an empty project is told from a list not loaded.
 */
export function attenzioni(d: DatiCruscotto, riepilogo: RiepilogoRegistri | null, oggi: string, auditCaricati: boolean): Attenzione[] {
  const out: Attenzione[] = [];
  const prima = (v: unknown) => {
    const x = data(v);
    return x !== null && x < oggi;
  };
  const voce = (chiave: string, parametri: Record<string, unknown>, grave: boolean, schermata: string) =>
    out.push({ chiave, parametri, grave, schermata });

  const attivi = d.sif_bypass.filter((b) => b.status === "active");
  if (attivi.length > 0) {
    const scaduti = attivi.filter((b) => prima(b.planned_end_date)).length;
    voce("registers.dashboard.activeBypasses", { count: attivi.length, overdue: scaduti }, scaduti > 0, "operations");
  }
  const conta = (stati: string[]) => d.modification_request.filter((m) => stati.includes(String(m.status))).length;
  for (const [chiave, stati] of [
    ["registers.dashboard.mocToApprove", ["requested", "analysis"]],
    ["registers.dashboard.mocToImplement", ["approved"]],
    ["registers.dashboard.mocToVerify", ["implemented"]],
  ] as const) {
    const n = conta([...stati]);
    if (n > 0) voce(chiave, { count: n }, false, "modifications");
  }
  const fsaScadute = d.fs_assessment.filter((a) => a.status !== "completed" && prima(a.planned_date)).length;
  if (fsaScadute > 0) voce("registers.dashboard.fsaOverdue", { count: fsaScadute }, true, "fsAssessments");
  const fasi = new Set(d.fs_assessment.map((a) => a.stage));
  const mancanti = [1, 2, 3, 4, 5].filter((s) => !fasi.has(s));
  if (mancanti.length > 0) voce("registers.dashboard.fsaMissing", { count: mancanti.length, stages: mancanti.join(", ") }, false, "fsAssessments");
  const competenze = d.competence_record.filter((c) => prima(c.next_review_date)).length;
  if (competenze > 0) voce("registers.dashboard.competenceOverdue", { count: competenze }, true, "competence");

  if (riepilogo) {
    const c = riepilogo.cyber;
    for (const [elenco, chiave, grave] of [
      [c.zoneSl, "registers2.dashboard.zoneSl", true],
      [c.residuoAlto, "registers2.dashboard.residualHigh", true],
      [c.senzaContromisure, "registers2.dashboard.noCountermeasures", false],
      [c.riesameScaduto, "registers2.dashboard.reviewOverdue", true],
      [c.senzaRiesame, "registers2.dashboard.noReview", false],
    ] as const) {
      if (elenco.length > 0) voce(chiave, { count: elenco.length }, grave, "cybersecurity");
    }
    const senza = riepilogo.sifSenzaProgramma;
    if (senza.length > 0)
      voce("registers2.dashboard.sifWithoutProgram", { count: senza.length, sifs: senza.map((s) => s.codice).join(", ") }, true, "applicationPrograms");
    if (riepilogo.indipendenza.length > 0)
      voce("registers2.dashboard.independence", { count: riepilogo.indipendenza.length }, false, "fsAssessments");
    const pianificati = riepilogo.audit.filter((a) => a.motivo === "planned_overdue").length;
    if (pianificati > 0) voce("registers2.dashboard.auditOverdue", { count: pianificati }, true, "audits");
    const seguiti = riepilogo.audit.filter((a) => a.motivo === "follow_up_overdue").length;
    if (seguiti > 0) voce("registers2.dashboard.auditFollowUpOverdue", { count: seguiti }, true, "audits");
  }
  if (auditCaricati && d.fs_audit.length === 0) voce("registers2.dashboard.noAudit", {}, false, "audits");
  return out;
}
