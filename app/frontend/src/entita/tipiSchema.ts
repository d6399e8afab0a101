// Shapes of the table mirror (schemaTabelle.ts, generated from the project migrations).

export interface ColonnaSchema {
  tipo: "INTEGER" | "TEXT" | "REAL" | "BLOB";
  /** NOT NULL without DEFAULT; the integer key `id` never is. */
  obbligatorio?: true;
  /** The values of the column's IN-list check, in schema order, the empty text left out. */
  valori?: readonly (string | number)[];
  /** Minimum and maximum of an integer column's BETWEEN check. */
  intervallo?: readonly [number, number];
  /** The table named by the column's REFERENCES clause. */
  ref?: string;
}

/** Table name -> column name -> column, both in schema order. */
export type SchemaTabelle = Readonly<Record<string, Readonly<Record<string, ColonnaSchema>>>>;
