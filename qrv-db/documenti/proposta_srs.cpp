// The SRS proposal of a SIF: the data gathered in one pass, the row readers of the C&E I/O rows, HAZOP
// entries, programs and documents, and the numeric and flag columns; the text columns come from the
// process and system composers.
#include "qrv-db/documenti/proposta_srs.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "qrv-base/testo.h"
#include "qrv-calc/sif.h"
#include "qrv-db/documenti/proposta_srs_dati.h"
#include "qrv-db/documenti/testi_proposta.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/colonne.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

namespace {

// Gathers what is known about one SIF in a single pass of reads, then turns it into the proposed
// srs row. proposta_dati_raccogli loads the SIF, the lowest-id project's code, the C&E matrix the
// SIF points to with its I/O rows, that matrix's hazard with its HAZOP entries, the linked
// programs and documents that are still current, the devices and the LOPA scenarios. Any read
// failure ends the proposal with no data. srs_proposta_da_sif then sets the numeric and flag
// columns from that data. It hands the shared ContestoPropostaSrs to the process and system text
// composers, which add the text columns to the same row.
constexpr Etichetta TITOLO_SRS{"Safety Requirements Specification \u2014",
                               "Specifica dei requisiti di sicurezza \u2014"};

// A de-energise phrase holds an energise phrase, so it is looked for first.
constexpr std::string_view FRASI_DISECCITAZIONE[] = {"de-energize to trip",  "de-energise to trip",
                                                     "de-energized to trip", "de-energised to trip",
                                                     "diseccitazione",       "diseccitato per"};
constexpr std::string_view FRASI_ECCITAZIONE[] = {"energize to trip",
                                                  "energise to trip",
                                                  "energize-to-trip",
                                                  "energise-to-trip",
                                                  "eccitazione per l'intervento",
                                                  "eccitazione per intervento",
                                                  "eccitato per"};
// Matched only against lowercased member descriptions of output devices.
constexpr std::string_view FRASI_CORSA_PARZIALE[] = {"partial stroke", "partial-stroke", "corsa parziale"};

std::string colonna_pulita(const Istruzione& st, int i) { return std::string(testo_trim(st.testo(i))); }

// Column positions follow the ce_io SELECT in proposta_dati_raccogli, so changing one means
// changing the other. trip_value is kept only when the stored value is an integer or a real, so
// text or NULL leaves it empty rather than reading as 0.
RigaIoCe riga_io_ce_leggi(const Istruzione& st) {
  RigaIoCe r;
  r.io_type = colonna_pulita(st, 0);
  r.tag_number = colonna_pulita(st, 1);
  r.description = colonna_pulita(st, 2);
  r.costruttore_modello = testi_unisci({st.testo(3), st.testo(4)}, " ");
  r.signal_type = colonna_pulita(st, 5);
  r.normal_position = colonna_pulita(st, 6);
  r.fail_safe_position = colonna_pulita(st, 7);
  r.trip_condition = colonna_pulita(st, 8);
  if (st.tipo(9) == SQLITE_INTEGER || st.tipo(9) == SQLITE_FLOAT) r.trip_value = st.reale(9);
  r.units = colonna_pulita(st, 10);
  r.input_range = colonna_pulita(st, 11);
  r.accuracy = colonna_pulita(st, 12);
  r.action_description = colonna_pulita(st, 13);
  r.action_type = colonna_pulita(st, 14);
  return r;
}

// Columns follow the HAZOP SELECT: node number and name, node description and intent, then the
// entry's parameter through safeguards. Node number and name are joined with TRATTINO_SRS into one
// field.
VoceHazopSrs voce_hazop_leggi(const Istruzione& st) {
  VoceHazopSrs v;
  v.nodo = testi_unisci({st.testo(0), st.testo(1)}, TRATTINO_SRS);
  v.descrizione_nodo = colonna_pulita(st, 2);
  v.intento = colonna_pulita(st, 3);
  v.parametro = colonna_pulita(st, 4);
  v.parola_guida = colonna_pulita(st, 5);
  v.deviazione = colonna_pulita(st, 6);
  v.cause = colonna_pulita(st, 7);
  v.conseguenze = colonna_pulita(st, 8);
  v.salvaguardie = colonna_pulita(st, 9);
  return v;
}

// Code and version are joined with a space, and name and logic solver with TRATTINO_SRS. The two
// halves are then joined with TRATTINO_SRS again, so code "AP1", version "3", name "Main" and
// solver "LS1" give "AP1 3 — Main — LS1".
std::string programma_applicativo_testo(const Istruzione& st) {
  return testi_unisci(
      {testi_unisci({st.testo(0), st.testo(1)}, " "), testi_unisci({st.testo(2), st.testo(3)}, TRATTINO_SRS)},
      TRATTINO_SRS);
}

// Columns are taken untrimmed in SELECT order: type, number, title.
DocumentoCollegatoSrs documenti_collegati_leggi(const Istruzione& st) {
  return {st.testo(0), st.testo(1), st.testo(2)};
}

// Reads in a fixed order and returns at the first failure, so a caller sees either complete data
// or an error.
Esito<DatiPropostaSrs> proposta_dati_raccogli(Connessione& c, std::int64_t sif_id) {
  DatiPropostaSrs d;
  auto sif = entita_carica(c, "sif", sif_id);
  if (!sif) return fallisce(sif.error());
  d.sif = std::move(*sif);

  // Only the lowest-id project counts. The triple dereference passes only a read that succeeded,
  // found a row and found a non-NULL code; otherwise the code stays empty.
  auto codice = c.testo_opzionale("SELECT project_code FROM project ORDER BY id LIMIT 1");
  if (!codice) return fallisce(codice.error());
  if (*codice && **codice) d.codice_progetto = ***codice;

  std::optional<std::int64_t> hazard_id;
  // A SIF without ce_matrix_id, or whose id finds no matrix row, leaves matrice empty. In that
  // case no I/O rows, hazard or HAZOP entries are read.
  if (auto matrice_id = riga_intero(d.sif, "ce_matrix_id")) {
    auto matrice = entita_trova(c, "ce_matrix", *matrice_id);
    if (!matrice) return fallisce(matrice.error());
    d.matrice = std::move(*matrice);
  }
  if (d.matrice) {
    auto r =
        righe_interroga(c,
                        "SELECT io_type, tag_number, description, manufacturer, model, signal_type, normal_position, "
                        "fail_safe_position,\n"
                        "       trip_condition, trip_value, units, input_range, accuracy, action_description, "
                        "action_type\n"
                        "  FROM ce_io WHERE matrix_id = ?1 ORDER BY io_type, id",
                        {riga_intero(*d.matrice, "id").value_or(0)}, [&](const Istruzione& st) {
                          d.righe_io.push_back(riga_io_ce_leggi(st));
                          return EsitoVuoto{};
                        });
    if (!r) return fallisce(r.error());
    // The hazard is reached only through the matrix, so hazard_id stays empty without one. It is
    // also passed to the LOPA reader below.
    hazard_id = riga_intero(*d.matrice, "hazard_id");
  }
  if (hazard_id) {
    auto hazard = entita_trova(c, "hazard", *hazard_id);
    if (!hazard) return fallisce(hazard.error());
    d.hazard = std::move(*hazard);
    auto r = righe_interroga(c,
                             "SELECT n.node_number, n.name, n.description, n.design_intent, e.parameter, e.guide_word, "
                             "e.deviation,\n"
                             "       e.possible_causes, e.consequences, e.existing_safeguards\n"
                             "  FROM hazop_entry e JOIN hazop_node n ON n.id = e.node_id\n"
                             " WHERE e.hazard_record_id = ?1 ORDER BY n.sort_order, n.id, e.id",
                             {*hazard_id}, [&](const Istruzione& st) {
                               d.hazop.push_back(voce_hazop_leggi(st));
                               return EsitoVuoto{};
                             });
    if (!r) return fallisce(r.error());
  }
  // Programs with status 'superseded' are left out; the rest are ordered by code, then id.
  auto programmi = righe_interroga(c,
                                   "SELECT p.code, p.version, p.name, p.logic_solver FROM application_program p\n"
                                   "  JOIN application_program_sif l ON l.application_program_id = p.id\n"
                                   " WHERE l.sif_id = ?1 AND p.status <> 'superseded' ORDER BY p.code, p.id",
                                   {sif_id}, [&](const Istruzione& st) {
                                     d.programmi.push_back(programma_applicativo_testo(st));
                                     return EsitoVuoto{};
                                   });
  if (!programmi) return fallisce(programmi.error());
  // Documents with status 'obsolete' are left out; the rest are ordered by document number, then
  // id.
  auto documenti = righe_interroga(
      c,
      "SELECT d.document_type, d.document_number, d.title FROM document d JOIN document_sif l ON l.document_id = d.id\n"
      " WHERE l.sif_id = ?1 AND d.status <> 'obsolete' ORDER BY d.document_number, d.id",
      {sif_id}, [&](const Istruzione& st) {
        d.documenti.push_back(documenti_collegati_leggi(st));
        return EsitoVuoto{};
      });
  if (!documenti) return fallisce(documenti.error());
  auto dispositivi = dispositivi_srs_leggi(c, sif_id);
  if (!dispositivi) return fallisce(dispositivi.error());
  d.dispositivi = std::move(*dispositivi);
  // hazard_id may be empty here when the SIF has no matrix or the matrix has no hazard.
  auto lopa = scenari_lopa_srs_leggi(c, sif_id, hazard_id);
  if (!lopa) return fallisce(lopa.error());
  d.lopa = std::move(*lopa);
  return d;
}

// Plain case-sensitive substring search, so callers lowercase the text first. Returns true on the
// first phrase found.
bool contiene_una(const std::string& testo, std::span<const std::string_view> frasi) {
  for (auto f : frasi) {
    if (testo.find(f) != std::string::npos) return true;
  }
  return false;
}

// 0 for de-energise to trip, 1 for energise to trip, none when the texts name neither.
std::optional<int> eccitazione_rileva(const DatiPropostaSrs& d) {
  // The texts searched are the SIF description, three matrix descriptions (empty without a matrix)
  // and each device's member descriptions.
  std::vector<std::string> testi = {campo_testo_esatto(d.sif, "description"), campo_di(d.matrice, "output_description"),
                                    campo_di(d.matrice, "effect_description"),
                                    campo_di(d.matrice, "safe_state_description")};
  for (const auto& x : d.dispositivi) testi.push_back(x.descrizioni_membri);
  std::string tutto;
  // Texts are separated by newlines, so the end of one text and the start of the next cannot run
  // together into a phrase.
  for (std::size_t i = 0; i < testi.size(); ++i) tutto += (i ? "\n" : "") + testi[i];
  tutto = testo_minuscolo(tutto);
  // A text that names both wordings gives 0, since the de-energise check returns first.
  if (contiene_una(tutto, FRASI_DISECCITAZIONE)) return 0;
  if (contiene_una(tutto, FRASI_ECCITAZIONE)) return 1;
  return std::nullopt;
}

bool corsa_parziale_rileva(const DatiPropostaSrs& d) {
  for (const auto& x : d.dispositivi) {
    // Only devices of subsystem "output" count; partial stroke wording on an input or logic device
    // sets no flag.
    if (x.sottosistema == "output" && contiene_una(testo_minuscolo(x.descrizioni_membri), FRASI_CORSA_PARZIALE)) {
      return true;
    }
  }
  return false;
}

// A NaN or infinite value leaves the column out instead of writing it.
void colonna_reale_metti(RigaJson& riga, std::string_view colonna, double valore) {
  if (std::isfinite(valore)) riga[std::string(colonna)] = valore;
}

}  // namespace

// ("Tag", "  PT-101 ") gives "Tag: PT-101"; a blank value gives an empty line.
std::string riga_etichettata(std::string_view etichetta, std::string_view valore) {
  const auto v = testo_trim(valore);
  if (v.empty()) return {};
  return std::string(etichetta) + ": " + std::string(v);
}

// " valve " gives "- valve"; a blank item gives an empty string.
std::string riga_elenco(std::string_view voce) {
  const auto v = testo_trim(voce);
  return v.empty() ? std::string() : "- " + std::string(v);
}

std::string righe_unisci(const std::vector<std::string>& righe) { return testi_unisci(righe, "\n"); }

// An absent row reads as empty text, so callers can treat a missing matrix like empty fields.
std::string campo_di(const std::optional<RigaJson>& riga, std::string_view campo) {
  return riga ? campo_testo_esatto(*riga, campo) : std::string();
}

void colonna_testo_metti(RigaJson& riga, std::string_view colonna, const std::string& testo) {
  if (!testo_vuoto(testo)) riga[std::string(colonna)] = testo;
}

// The gathered data is moved into the context before any column is set, and d refers into it for
// the rest of the function. The text composers read the same context last.
Esito<RigaJson> srs_proposta_da_sif(Connessione& c, std::int64_t sif_id, std::string_view lingua) {
  ContestoPropostaSrs x;
  // Only a trimmed "it" selects Italian; "IT" or "it-IT" give English.
  x.italiano = testo_trim(lingua) == "it";
  auto dati = proposta_dati_raccogli(c, sif_id);
  if (!dati) return fallisce(dati.error());
  x.dati = std::move(*dati);
  const auto& d = x.dati;
  // A missing sil_target counts as 1, and stored values are clamped: 0 gives 1, 7 gives 4. The
  // table indexes below rely on this 1..4 range.
  x.sil = static_cast<int>(std::clamp<std::int64_t>(riga_intero(d.sif, "sil_target").value_or(1), 1, 4));
  x.alta_domanda = campo_testo_esatto(d.sif, "demand_mode") == "high";
  const bool it = x.italiano;

  RigaJson riga = RigaJson::object();
  const std::string codice_sif = campo_testo_esatto(d.sif, "sif_id");
  riga["sif_id"] = sif_id;
  // Project code "P1" and SIF code "SIF-01" give "SRS-P1-SIF-01"; an empty project code still
  // leaves both dashes.
  riga["document_number"] = "SRS-" + d.codice_progetto + "-" + codice_sif;
  riga["revision"] = "01";
  riga["title"] = std::string(TITOLO_SRS.in(it)) + " " + codice_sif;
  std::string funzione = campo_testo_esatto(d.sif, "description");
  // The description is preferred; the title is used only when the description is empty.
  if (funzione.empty()) funzione = campo_testo_esatto(d.sif, "title");
  colonna_testo_metti(riga, "safety_function_description", funzione);
  riga["sil_requirement"] = x.sil;

  const auto& bande = calc::bande_sil(x.alta_domanda ? calc::ModalitaDomanda::alta : calc::ModalitaDomanda::bassa);
  // The PFD target is the upper limit of the band for the SIL, at index sil-1. A non-positive
  // limit falls back to 0.001.
  double bersaglio = bande[static_cast<std::size_t>(x.sil - 1)].high;
  riga["pfd_target"] = bersaglio > 0 ? bersaglio : 0.001;

  const std::optional<double> risposta = d.matrice ? riga_reale(*d.matrice, "response_time_required") : std::nullopt;
  // A required response time that is missing, zero or negative becomes 10.0.
  riga["response_time_requirement"] = risposta && *risposta > 0 ? *risposta : 10.0;
  if (d.matrice) {
    // Written only when present and positive.
    if (auto pst = riga_reale(*d.matrice, "process_safety_time"); pst && *pst > 0)
      colonna_reale_metti(riga, "process_safety_time", *pst);
  }
  // Absent when neither wording is found, so the column stays unset rather than 0.
  if (auto e = eccitazione_rileva(d)) riga["energize_to_trip"] = *e;
  if (auto mttr = riga_reale(d.sif, "mttr_hours")) colonna_reale_metti(riga, "mttr_hours", *mttr);
  riga["systematic_capability"] = x.sil;
  // HFT for SIL 1..4 is 0,0,1,2 in low demand and 0,1,1,2 in high demand. SIL 2 therefore gives 0
  // in low demand and 1 in high demand.
  static constexpr int HFT_BASSA[] = {0, 0, 1, 2}, HFT_ALTA[] = {0, 1, 1, 2};
  riga["hardware_fault_tolerance"] = (x.alta_domanda ? HFT_ALTA : HFT_BASSA)[x.sil - 1];
  // The proof test interval is the SIF's positive value, else the matrix's positive value, else
  // 12. A SIF value of 0 falls through to the matrix.
  std::int64_t intervallo = 12;
  if (auto p = riga_intero(d.sif, "proof_test_interval"); p && *p > 0) {
    intervallo = *p;
  } else if (auto m = d.matrice ? riga_intero(*d.matrice, "proof_test_interval") : std::nullopt; m && *m > 0) {
    intervallo = *m;
  }
  riga["proof_test_interval"] = intervallo;
  // Set to 1 only when detected; otherwise the column is left out, not set to 0.
  if (corsa_parziale_rileva(d)) riga["partial_stroke_testing"] = 1;

  // Process texts go first, then system texts; both write into this row.
  testi_processo_componi(x, riga);
  testi_sistema_componi(x, riga);
  return riga;
}

}  // namespace qrv::db
