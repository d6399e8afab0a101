// The two dictionaries, each merged from its families.
import { entitaEn } from "./entita.en";
import { entitaIt } from "./entita.it";
import { erroriEn } from "./errori.en";
import { erroriIt } from "./errori.it";
import { interfacciaEn } from "./interfaccia.en";
import { interfacciaIt } from "./interfaccia.it";

export type Lingua = "en" | "it";

/** The families of each language; a key belongs to exactly one of them. */
export const famiglie: Record<Lingua, Readonly<Record<string, string>>[]> = {
  en: [interfacciaEn, entitaEn, erroriEn],
  it: [interfacciaIt, entitaIt, erroriIt],
};

export const dizionari: Record<Lingua, Readonly<Record<string, string>>> = {
  en: Object.assign({}, ...famiglie.en),
  it: Object.assign({}, ...famiglie.it),
};
