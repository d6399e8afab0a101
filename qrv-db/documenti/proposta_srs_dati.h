// The inside of the SRS proposal: the data gathered for one SIF, the readers of its devices and LOPA
// scenarios, the line builders of the device and document texts, and the composers of the text columns.
// Only the proposal's own files use these; callers go through srs_proposta_da_sif.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// The separator of the proposal's joined parts: a space, an em dash, a space.
inline constexpr std::string_view TRATTINO_SRS = " \u2014 ";

// A label in the two languages of the proposal.
struct Etichetta {
  std::string_view inglese, italiano;
  std::string_view in(bool it) const { return it ? italiano : inglese; }
};

// One ce_io row of the SIF's matrix, every text trimmed.
struct RigaIoCe {
  std::string io_type, tag_number, description;
  std::string costruttore_modello;  // manufacturer and model, the non-empty ones joined with " "
  std::string signal_type, normal_position, fail_safe_position, trip_condition;
  std::optional<double> trip_value;
  std::string units, input_range, accuracy, action_description, action_type;
};

// One HAZOP entry of the matrix's hazard, every text trimmed.
struct VoceHazopSrs {
  std::string nodo;  // node number and name, the non-empty ones joined with " — "
  std::string descrizione_nodo, intento, parametro, parola_guida, deviazione, cause, conseguenze, salvaguardie;
};

// One document linked to the SIF, texts as stored.
struct DocumentoCollegatoSrs {
  std::string tipo, numero, titolo;
};

// One sif_device row of the SIF with the values derived from its device's failure data.
struct DispositivoSrs {
  std::optional<double> valore_intervento;
  bool sff_nota = false;
  double sff = 0;
  bool dc_nota = false;
  double dc = 0;
  std::optional<double> copertura_prova;  // percent
  bool intervallo_noto = false;
  double intervallo_diagnostico = 0;  // hours
  std::string sottosistema;
  std::vector<std::string> tag;
  std::string condizione_intervento, descrizione_logica, stato_sicuro;
  std::string descrizione, costruttore_modello;
  std::string descrizioni_membri;  // the device's description and its members', one per line
  std::int64_t hft = 0;
  std::optional<std::uint8_t> capacita_sistematica;
};

// One LOPA scenario of the SIF or of its matrix's hazard.
struct ScenarioLopaSrs {
  std::string codice, titolo, causa;
  double frequenza = 0;  // per year; not finite when the stored value is not a number
  std::string conseguenza;
  bool strato_sif = false;  // a 'sis' layer of the scenario is linked to this SIF
};

struct DatiPropostaSrs {
  RigaJson sif;
  std::optional<RigaJson> matrice;
  std::optional<RigaJson> hazard;
  std::string codice_progetto;
  std::vector<DispositivoSrs> dispositivi;  // input, logic, output, then sort_order, then id
  std::vector<RigaIoCe> righe_io;           // io_type, then id
  std::vector<VoceHazopSrs> hazop;
  std::vector<ScenarioLopaSrs> lopa;
  std::vector<std::string> programmi;
  std::vector<DocumentoCollegatoSrs> documenti;
};

struct ContestoPropostaSrs {
  DatiPropostaSrs dati;
  int sil = 1;  // 1..4
  bool italiano = false;
  bool alta_domanda = false;
};

// Devices of a SIF.
Esito<std::vector<DispositivoSrs>> dispositivi_srs_leggi(Connessione& c, std::int64_t sif_id);
std::string dispositivo_sintesi(const DispositivoSrs& d, bool it);
std::string riga_dispositivo_srs(const DispositivoSrs& d, std::string_view lato, const std::vector<RigaIoCe>& righe,
                                 bool it);
std::vector<std::string> righe_lato_srs(const std::vector<DispositivoSrs>& dispositivi,
                                        const std::vector<RigaIoCe>& righe, const std::optional<RigaJson>& matrice,
                                        std::string_view lato, bool it);
std::vector<std::string> tag_lato_elenca(const std::vector<DispositivoSrs>& dispositivi,
                                         const std::vector<RigaIoCe>& righe, std::string_view lato);
std::vector<std::string> tarature_intervento_righe(const std::vector<DispositivoSrs>& dispositivi,
                                                   const std::vector<RigaIoCe>& righe, bool it);
void voting_riga_aggiungi(const RigaJson& sif, const std::vector<DispositivoSrs>& dispositivi,
                          std::string_view sottosistema, bool it, std::vector<std::string>& righe);
std::string riga_logica_srs(const DispositivoSrs& d, bool it);
std::string riga_stato_sicuro_srs(const DispositivoSrs& d);
std::optional<std::string> riga_diagnostica_srs(const DispositivoSrs& d, bool it, bool alta_domanda);
std::optional<std::string> riga_copertura_prova_srs(const DispositivoSrs& d, bool it);

// Whether one of the device's tags is the same tag (trimmed, ASCII case aside).
bool dispositivo_ha_tag(const DispositivoSrs& d, std::string_view tag);
// The first C&E row of `io_type` whose tag is the same tag; none when there is none.
const RigaIoCe* riga_io_per_tag(const std::vector<RigaIoCe>& righe, std::string_view io_type, std::string_view tag);
// A fraction as a percentage with at most one decimal (halves away from zero), in the proposal's number form.
std::string percentuale_testo(bool it, double frazione);

// LOPA scenarios and linked documents.
Esito<std::vector<ScenarioLopaSrs>> scenari_lopa_srs_leggi(Connessione& c, std::int64_t sif_id,
                                                           std::optional<std::int64_t> hazard_id);
std::string documenti_collegati_testo(const std::optional<RigaJson>& matrice,
                                      const std::vector<DocumentoCollegatoSrs>& documenti, bool it, bool procedure);

// Line conventions of the text columns: a labelled line is empty when its value is blank; a bullet line
// is empty when its item is; empty lines are never added to a column's list.
std::string riga_etichettata(std::string_view etichetta, std::string_view valore);
std::string riga_elenco(std::string_view voce);
std::string righe_unisci(const std::vector<std::string>& righe);
// A field of a row that may not exist, as field text.
std::string campo_di(const std::optional<RigaJson>& riga, std::string_view campo);

// The text columns: function, safe state, process and demand texts; then subsystem, operation and
// verification texts. Each puts its columns into the row, leaving out those that come out empty.
void testi_processo_componi(const ContestoPropostaSrs& x, RigaJson& riga);
void testi_sistema_componi(const ContestoPropostaSrs& x, RigaJson& riga);
// A text column: present only when its text is non-empty after trimming.
void colonna_testo_metti(RigaJson& riga, std::string_view colonna, const std::string& testo);

}  // namespace qrv::db
