// The navigation column's groups and entries, in order, and the help entries that close it.
import {
  Activity, BadgeCheck, BookMarked, BookOpen, ClipboardCheck, Cpu, FileCode, FileSpreadsheet, FileText, FlaskConical,
  FolderOpen, GitBranch, GitPullRequest, GraduationCap, Grid3x3, History, LayoutDashboard, Library, LifeBuoy,
  ListChecks, Lock, NotebookPen, RefreshCw, ScrollText, SearchCheck, Settings, ShieldCheck, Table2, TestTube,
  TriangleAlert, Users, Workflow, type LucideIcon,
} from "lucide-react";
import type { IdDocumento } from "../aiuto/documenti";

export interface VoceNavigazione {
  id: string;
  icona: LucideIcon;
  titolo: string;
  soloAdmin?: boolean;
}

export interface GruppoNavigazione {
  sezione?: string;
  voci: VoceNavigazione[];
}

export const gruppiNavigazione: GruppoNavigazione[] = [
  { voci: [{ id: "dashboard", icona: LayoutDashboard, titolo: "nav.dashboard" }] },
  {
    sezione: "nav.section.pha",
    voci: [
      { id: "hazards", icona: TriangleAlert, titolo: "nav.hazards" },
      { id: "hazop", icona: Workflow, titolo: "nav.hazop" },
      { id: "lopa", icona: GitBranch, titolo: "nav.lopa" },
      { id: "riskMatrix", icona: Grid3x3, titolo: "nav.riskMatrix" },
      { id: "cybersecurity", icona: Lock, titolo: "nav.cybersecurity" },
    ],
  },
  {
    sezione: "nav.section.design",
    voci: [
      { id: "ceMatrices", icona: Table2, titolo: "nav.ceMatrices" },
      { id: "sifs", icona: ShieldCheck, titolo: "nav.sifs" },
      { id: "devices", icona: Cpu, titolo: "nav.devices" },
      { id: "srs", icona: BookOpen, titolo: "nav.srs" },
      { id: "applicationPrograms", icona: FileCode, titolo: "nav.applicationPrograms" },
    ],
  },
  {
    sezione: "nav.section.lifecycle",
    voci: [
      { id: "verifications", icona: ListChecks, titolo: "nav.verifications" },
      { id: "validations", icona: ClipboardCheck, titolo: "nav.validations" },
      { id: "proofTests", icona: TestTube, titolo: "nav.proofTests" },
      { id: "operations", icona: Activity, titolo: "nav.operations" },
      { id: "documents", icona: FolderOpen, titolo: "nav.documents" },
    ],
  },
  {
    sezione: "nav.section.fsm",
    voci: [
      { id: "fsmp", icona: NotebookPen, titolo: "nav.fsmp" },
      { id: "srsDocument", icona: ScrollText, titolo: "nav.srsDocument" },
      { id: "fsAssessments", icona: BadgeCheck, titolo: "nav.fsAssessments" },
      { id: "audits", icona: SearchCheck, titolo: "nav.audits" },
      { id: "competence", icona: GraduationCap, titolo: "nav.competence" },
      { id: "modifications", icona: GitPullRequest, titolo: "nav.modifications" },
    ],
  },
  {
    sezione: "nav.section.output",
    voci: [
      { id: "reports", icona: FileText, titolo: "nav.reports" },
      { id: "excel", icona: FileSpreadsheet, titolo: "nav.excel" },
      { id: "toolValidation", icona: FlaskConical, titolo: "nav.toolValidation" },
    ],
  },
  {
    sezione: "nav.section.project",
    voci: [
      { id: "projectInfo", icona: ClipboardCheck, titolo: "nav.projectInfo" },
      { id: "versions", icona: History, titolo: "nav.versions" },
      { id: "sync", icona: RefreshCw, titolo: "nav.sync" },
      { id: "library", icona: Library, titolo: "nav.library" },
      { id: "users", icona: Users, titolo: "nav.users", soloAdmin: true },
      { id: "settings", icona: Settings, titolo: "nav.settings" },
    ],
  },
];

export interface VoceAiuto {
  doc: IdDocumento;
  icona: LucideIcon;
  titolo: string;
}

export const vociAiuto: VoceAiuto[] = [
  { doc: "manuale", icona: LifeBuoy, titolo: "nav.manual" },
  { doc: "guida-iec", icona: BookMarked, titolo: "nav.iecGuide" },
];

/** Every entry by its screen id. */
export const vociPerId: ReadonlyMap<string, VoceNavigazione> = new Map(
  gruppiNavigazione.flatMap((g) => g.voci).map((v) => [v.id, v]),
);
