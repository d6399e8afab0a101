// The two dictionaries, each merged from its families. The labels of columns and stored values ("field.*",
// "enum.*") come from the core's label catalogue, so screens, reports and workbooks name things alike.
import etichette from "@testi-report/etichette.json";
import { aiutoSrsEn } from "./aiutoSrs.en";
import { aiutoSrsIt } from "./aiutoSrs.it";
import { cyberEn } from "./cyber.en";
import { cyberIt } from "./cyber.it";
import { dispositiviEn } from "./dispositivi.en";
import { dispositiviIt } from "./dispositivi.it";
import { documentiEn } from "./documenti.en";
import { documentiIt } from "./documenti.it";
import { entitaEn } from "./entita.en";
import { entitaIt } from "./entita.it";
import { esercizioEn } from "./esercizio.en";
import { esercizioIt } from "./esercizio.it";
import { erroriEn } from "./errori.en";
import { erroriIt } from "./errori.it";
import { interfacciaEn } from "./interfaccia.en";
import { interfacciaIt } from "./interfaccia.it";
import { norvikEn } from "./norvik.en";
import { norvikIt } from "./norvik.it";
import { registriEn } from "./registri.en";
import { registriIt } from "./registri.it";
import { reportEn } from "./report.en";
import { reportIt } from "./report.it";
import { schermateEn } from "./schermate.en";
import { schermateIt } from "./schermate.it";
import { sifEn } from "./sif.en";
import { sifIt } from "./sif.it";
import { syncEn } from "./sync.en";
import { syncIt } from "./sync.it";
import { usciteEn } from "./uscite.en";
import { usciteIt } from "./uscite.it";

export type Lingua = "en" | "it";

const etichetteDi = (testi: Readonly<Record<string, string>>): Readonly<Record<string, string>> =>
  Object.fromEntries(Object.entries(testi).filter(([k]) => k.startsWith("field.") || k.startsWith("enum.")));

/** The families of each language; a key belongs to exactly one of them. */
export const famiglie: Record<Lingua, Readonly<Record<string, string>>[]> = {
  en: [
    interfacciaEn, entitaEn, erroriEn, schermateEn, sifEn, dispositiviEn, documentiEn, syncEn, norvikEn, registriEn,
    esercizioEn, cyberEn, reportEn, aiutoSrsEn, usciteEn, etichetteDi(etichette.en),
  ],
  it: [
    interfacciaIt, entitaIt, erroriIt, schermateIt, sifIt, dispositiviIt, documentiIt, syncIt, norvikIt, registriIt,
    esercizioIt, cyberIt, reportIt, aiutoSrsIt, usciteIt, etichetteDi(etichette.it),
  ],
};

export const dizionari: Record<Lingua, Readonly<Record<string, string>>> = {
  en: Object.assign({}, ...famiglie.en),
  it: Object.assign({}, ...famiglie.it),
};
