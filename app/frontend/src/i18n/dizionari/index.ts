// The two dictionaries, each merged from its families.
import { entitaEn } from "./entita.en";
import { entitaIt } from "./entita.it";
import { erroriEn } from "./errori.en";
import { erroriIt } from "./errori.it";
import { interfacciaEn } from "./interfaccia.en";
import { interfacciaIt } from "./interfaccia.it";

export type Lingua = "en" | "it";

export const dizionari: Record<Lingua, Readonly<Record<string, string>>> = {
  en: { ...interfacciaEn, ...entitaEn, ...erroriEn },
  it: { ...interfacciaIt, ...entitaIt, ...erroriIt },
};
