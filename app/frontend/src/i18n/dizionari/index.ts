// The two dictionaries, each merged from its families.
import { entitaEn } from "./entita.en";
import { entitaIt } from "./entita.it";
import { erroriEn } from "./errori.en";
import { erroriIt } from "./errori.it";
import { interfacciaEn } from "./interfaccia.en";
import { interfacciaIt } from "./interfaccia.it";
import { schermateEn } from "./schermate.en";
import { schermateIt } from "./schermate.it";

export type Lingua = "en" | "it";

/** The families of each language; a key belongs to exactly one of them. */
export const famiglie: Record<Lingua, Readonly<Record<string, string>>[]> = {
  en: [interfacciaEn, entitaEn, erroriEn, schermateEn],
  it: [interfacciaIt, entitaIt, erroriIt, schermateIt],
};

export const dizionari: Record<Lingua, Readonly<Record<string, string>>> = {
  en: Object.assign({}, ...famiglie.en),
  it: Object.assign({}, ...famiglie.it),
};
