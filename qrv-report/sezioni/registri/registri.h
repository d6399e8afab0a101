// The management and operation register sections: operation record (demands, bypasses, failures and the
// operating statistics against the design assumptions), functional safety assessments, competence,
// modification requests, cybersecurity risks, application programs and audits; with the table builders
// that the operation record is made of. They only read; "today" is data_oggi, as in the registers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qrv-db/registri/esercizio.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

Esito<std::vector<pdf::SezionePdf>> sezione_operations_register(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_registers_fsa(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_registers_competence(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_registers_moc(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_registers_cybersecurity(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_registers_application_programs(const ContestoSezione& ctx,
                                                                           const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_registers_audits(const ContestoSezione& ctx, const Json& params);

// The calendar-date part of a stored date or RFC 3339 date-time: the first 10 bytes of the column's plain
// text; "" when the text is shorter or byte 10 falls inside a character.
std::string campo_data_testo(const RigaJson& riga, std::string_view colonna);
// The stages 1 to 5, as text and ascending, that no row holds as a JSON integer in "stage".
std::vector<std::string> fasi_mancanti(const Righe& valutazioni);
// The register palette, always chosen on stored values.
inline const pdf::Colore REGISTRI_VERDE = colore_esadecimale(0xd4edda);
inline const pdf::Colore REGISTRI_GIALLO = colore_esadecimale(0xfff3cd);
inline const pdf::Colore REGISTRI_ARANCIO = colore_esadecimale(0xffe5b4);
inline const pdf::Colore REGISTRI_ROSSO = colore_esadecimale(0xf8d7da);
inline const pdf::Colore REGISTRI_GRIGIO = colore_esadecimale(0xf2f4f7);

// "<a> — <b>" from the plain texts of two columns: the heading of a row's details.
std::string titolo_dettaglio(const RigaJson& riga, std::string_view a, std::string_view b);
// The long texts of a row (campi_markdown_blocchi) under the heading titolo_dettaglio(a, b); nothing when
// every text is blank.
void dettagli_aggiungi(std::vector<pdf::BloccoPdf>& blocchi, const ContestoSezione& ctx, std::string_view tabella,
                       const RigaJson& riga, const std::vector<std::string_view>& colonne, std::string_view a,
                       std::string_view b);
// testo_traduci of "field.<tabella>.<colonna>" for each column.
std::vector<std::string> intestazioni_campi(const ContestoSezione& ctx, std::string_view tabella,
                                            const std::vector<std::string_view>& colonne);

// The cell texts of the failure table: SIF code and device label from their maps, the rest campo_testo.
std::vector<std::vector<std::string>> guasti_righe_costruisci(const ContestoSezione& ctx, const Righe& guasti,
                                                              const std::vector<std::string_view>& colonne,
                                                              const std::map<std::int64_t, std::string>& sif,
                                                              const std::map<std::int64_t, std::string>& dispositivi);
// Nine cell colours per failure: the failure mode and the open (not closed) failure.
std::vector<std::vector<std::optional<pdf::Colore>>> guasti_sfondi_costruisci(const Righe& guasti);
pdf::blocco::Tabella statistiche_tabella(const ContestoSezione& ctx, const std::vector<db::StatisticheEsercizio>& st);
// None when no entry has failures by device.
std::optional<pdf::blocco::Tabella> guasti_dispositivo_tabella(const ContestoSezione& ctx,
                                                               const std::vector<db::StatisticheEsercizio>& st);

}  // namespace qrv::report
