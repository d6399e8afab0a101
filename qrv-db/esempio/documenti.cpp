// The example's document register: three categories, eight controlled documents taken through their
// workflow with their type data, links and generated files, and two distribution records.
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/esempio/allegati.h"
#include "qrv-db/esempio/esempio.h"

namespace qrv::db {

namespace {

// Chooses the author of a document; persona_di maps pm to the project manager, se1 to the SIS
// engineer and se2 to the verifier.
enum class Persona { pm, se1, se2 };

// One document to create. The builder starts from common columns, overlays extra, adds the type
// data from sottotipo and links the registered SIFs and hazards.
struct DocumentoEsempio {
  std::string_view chiave, numero, tipo, categoria;
  Persona persona;
  // This value decides how far documento_scrivi takes the document. "draft" stops after creation
  // and "review" stops after the review. "active" is also activated after approval. Any other
  // value, such as "approved", stops after the approval dates are written.
  std::string_view stato;  // target status
  std::vector<std::string_view> sif, hazard;
  // Matched by name against the generated files. When no file has this name, the document is
  // created without an attachment.
  std::string_view file;  // "" without a file
  Bilingue titolo, descrizione;
  // extra keys overwrite the common columns of the same name. sottotipo fields go into the
  // type-specific data and are skipped when null.
  Json extra, sottotipo;  // sottotipo null when the type has none
};

// These keys must already be in the context registry when documents are built; a missing one makes
// the document fail with "internal.error".
const std::vector<std::string_view> TUTTE_SIF = {"sif1", "sif2", "sif3", "sif4", "sif5", "sif6"};

// Built on each call, not as a constant, because titles follow the build language and dates are
// counted from ctx.oggi. All eight documents come back in creation order.
std::vector<DocumentoEsempio> documenti_esempio(const ContestoEsempio& ctx) {
  // Both helpers capture the context, so each text and date below follows the build language and
  // ctx.oggi.
  auto t = [&](std::string_view en, std::string_view it) { return testo_lingua(ctx, {en, it}); };
  auto data = [&](std::int64_t mesi, std::int64_t giorni) { return esempio_data(ctx.oggi, mesi, giorni); };
  return {
      {"doc.pro1", "U100-PRO-001", "procedure", "om", Persona::se1, "active", {"sif1", "sif2"}, {"hz1", "hz2"},
       "U100-PRO-001.pdf",
       {"Proof test procedure — SIF001 and SIF002", "Procedura di proof test — SIF001 e SIF002"},
       {"Step-by-step proof test of the high pressure and high-high level trips.",
        "Proof test passo per passo degli interventi di alta pressione e di altissimo livello."},
       {{"is_controlled", 1},
        {"review_frequency", 24},
        {"next_review_date", data(1, 10)},
        {"effective_date", data(-24, 0)}},
       {{"procedure_type", "testing"},
        {"purpose", t("Detect dangerous undetected failures of SIF001 and SIF002.",
                      "Rilevare i guasti pericolosi non rilevati di SIF001 e SIF002.")},
        {"scope", "SIF001, SIF002"},
        {"responsibilities", t("Maintenance supervisor performs, SIS lead reviews the record.",
                               "Il supervisore di manutenzione esegue, il responsabile SIS riesamina la registrazione.")},
        {"safety_precautions", t("Unit in recycle; bypass only one channel at a time.",
                                 "Unità in ricircolo; bypass di un solo canale alla volta.")},
        {"ppe_requirements", t("Flame-retardant clothing, H2S monitor.", "Indumenti ignifughi, rilevatore H2S.")},
        {"preparation_steps",
         t("1. Issue permit. 2. Inform the control room. 3. Connect the pressure calibrator.",
           "1. Emettere il permesso. 2. Avvisare la sala controllo. 3. Collegare il calibratore di pressione.")},
        {"execution_steps",
         t("4. Raise the pressure to the trip value on each transmitter. 5. Check SDV-1014 closing time. 6. Check "
           "breaker opening.",
           "4. Portare la pressione al valore di intervento su ogni trasmettitore. 5. Controllare il tempo di "
           "chiusura di SDV-1014. 6. Controllare l'apertura dell'interruttore.")},
        {"completion_steps", t("7. Remove bypasses. 8. Record results in Quorvel.",
                               "7. Rimuovere i bypass. 8. Registrare i risultati in Quorvel.")},
        {"equipment_required",
         t("Pressure calibrator, stopwatch.", "Calibratore di pressione, cronometro.")},
        {"competency_requirements",
         t("Instrument technician trained on the SIS.", "Tecnico strumentista formato sul SIS.")},
        {"training_frequency", 24}}},
      {"doc.pro2", "U100-PRO-002", "procedure", "om", Persona::pm, "approved", TUTTE_SIF, {}, "",
       {"SIS bypass and override procedure", "Procedura di bypass e inibizione del SIS"},
       {"Authorisation, compensating measures and maximum duration of bypasses.",
        "Autorizzazione, misure compensative e durata massima dei bypass."},
       {{"is_controlled", 1}, {"review_frequency", 36}, {"next_review_date", data(14, 0)}},
       {{"procedure_type", "operating"},
        {"purpose", t("Control bypasses and overrides of SIF.", "Controllare bypass e inibizioni delle SIF.")},
        {"scope", t("All SIF of Unit 100.", "Tutte le SIF dell'Unità 100.")},
        {"responsibilities", t("Shift supervisor authorises up to 8 h; operations manager beyond.",
                               "Il capoturno autorizza fino a 8 h; oltre, il responsabile esercizio.")}}},
      {"doc.iol", "U100-IOL-001", "io_list", "ing", Persona::se1, "approved", TUTTE_SIF, {}, "U100-IOL-001.csv",
       {"SIS safety I/O list", "Lista I/O di sicurezza del SIS"},
       {"Safety-related inputs and outputs of the cause and effect matrices.",
        "Ingressi e uscite di sicurezza delle matrici causa-effetto."},
       {{"is_controlled", 1}},
       {{"list_type", "safety_io"},
        {"system_description", "SIS-LS-01 / BMS-LS-02"},
        {"hardware_platform", "LS-1oo2D"},
        {"software_version", "SIS-U100 1.0"}}},
      {"doc.cert", "U100-CERT-001", "certificate", "fornitori", Persona::se2, "active", {"sif1"}, {},
       "U100-CERT-001.pdf",
       {"SIL certificate — PT-S2 pressure transmitter", "Certificato SIL — trasmettitore di pressione PT-S2"},
       {"Fictitious certificate for the example project.", "Certificato fittizio per il progetto di esempio."},
       {{"expiry_date", data(1, 15)}, {"effective_date", data(-34, 0)}},
       {{"certificate_type", "sil_certificate"},
        {"certificate_number", "EX-PT-S2-0001"},
        {"issuing_authority", "Sample Certification Body (fictitious)"},
        {"issue_date", data(-34, 0)},
        {"valid_until", data(1, 15)},
        {"scope_of_certificate", t("SIL 2 capable, HFT 0, Route 1H", "Idoneo SIL 2, HFT 0, Route 1H")},
        {"standards_referenced", "IEC 61508-2, IEC 61508-3"},
        {"manufacturer", "Generic"},
        {"model_numbers", "PT-S2"}}},
      {"doc.man", "U100-MAN-001", "manual", "fornitori", Persona::se1, "approved", TUTTE_SIF, {}, "U100-MAN-001.pdf",
       {"Safety manual — LS-1oo2D logic solver", "Manuale di sicurezza — logic solver LS-1oo2D"},
       {"Conditions of use, diagnostics and proof test of the logic solver.",
        "Condizioni d'uso, diagnostica e proof test del logic solver."},
       Json::object(),
       {{"manual_type", "user"},
        {"equipment_covered", "SIS-LS-01, BMS-LS-02"},
        {"manufacturer", "Generic"},
        {"model_number", "LS-1oo2D"},
        {"manual_version", "C"},
        {"language", t("English", "Italiano")}}},
      {"doc.pid", "U100-PID-001", "drawing", "ing", Persona::se1, "review", {"sif1", "sif4"}, {"hz1", "hz4"},
       "U100-PID-001.pdf",
       {"P&ID compressor K-100 discharge", "P&ID mandata compressore K-100"},
       {"Revision C with the separate tapping of PT-1012B (MOC-001).",
        "Revisione C con la presa separata di PT-1012B (MOC-001)."},
       Json::object(),
       {{"drawing_type", "pid"},
        {"drawing_scale", "NTS"},
        {"sheet_size", "A1"},
        {"area_covered", "Unit 100"},
        {"system_covered", "K-100"},
        {"discipline", t("Process", "Processo")}}},
      {"doc.rep", "U100-REP-001", "report", "ing", Persona::se1, "approved", {"sif1", "sif2", "sif3"},
       {"hz1", "hz2", "hz3", "hz4", "hz5", "hz6"}, "U100-REP-001.pdf",
       {"HAZOP and LOPA report — Unit 100", "Rapporto HAZOP e LOPA — Unità 100"},
       {"Hazard and risk assessment with SIL allocation.", "Analisi dei pericoli e dei rischi con allocazione dei SIL."},
       {{"is_controlled", 1}},
       nullptr},
      {"doc.cal", "U100-CAL-001", "calculation", "ing", Persona::se2, "draft", TUTTE_SIF, {}, "",
       {"SIL verification report — SIF001 to SIF006", "Rapporto di verifica SIL — da SIF001 a SIF006"},
       {"To be issued from the SIF report of Quorvel.", "Da emettere dal report SIF di Quorvel."},
       Json::object(),
       nullptr},
  };
}

// The switch returns for all three values. Only a value outside the enum reaches abort.
const Attore& persona_di(const ContestoEsempio& ctx, Persona p) {
  switch (p) {
    case Persona::pm: return ctx.responsabile_progetto;
    case Persona::se1: return ctx.ingegnere_sis;
    case Persona::se2: return ctx.verificatore;
  }
  std::abort();
}

// Turns registry keys into ids in the same order. It stops at the first unregistered key, and an
// empty list gives an empty vector.
Esito<std::vector<std::int64_t>> ids_registrati(const ContestoEsempio& ctx, const std::vector<std::string_view>& chiavi) {
  std::vector<std::int64_t> ids;
  for (auto chiave : chiavi) {
    auto id = esempio_id(ctx, chiave);
    if (!id) return fallisce(id.error());
    ids.push_back(*id);
  }
  return ids;
}

// Runs one workflow transition and keeps only its success or error, dropping any value the
// transition returns.
EsitoVuoto documento_muovi(ContestoEsempio& ctx, const Attore& chi, std::int64_t id, AzioneDocumento azione,
                           const std::string& commenti) {
  auto r = documento_transizione_esegui(ctx.c(), chi, id, azione, commenti);
  if (!r) return fallisce(r.error());
  return {};
}

// Creates one document and moves it through submit, review, approve and activate as far as its
// target status asks. The id is registered under the document's key right after creation, so a
// later failure still leaves the key usable.
EsitoVuoto documento_scrivi(ContestoEsempio& ctx, const DocumentoEsempio& d,
                            const std::unordered_map<std::string, std::int64_t>& categorie,
                            const std::vector<FileAllegato>& file) {
  // Categories live in the caller's local registry, not in the context, so keys like "ing" never
  // collide with other builders' keys.
  auto categoria = esempio_riferimento_cerca(categorie, d.categoria);
  if (!categoria) return fallisce(categoria.error());
  auto sif = ids_registrati(ctx, d.sif);
  if (!sif) return fallisce(sif.error());
  auto hazard = ids_registrati(ctx, d.hazard);
  if (!hazard) return fallisce(hazard.error());

  // The revision date is oggi moved back 25 months. The review and approval dates written below
  // are 2 and 5 days later, so the three stay in that order.
  const std::string revisione = esempio_data(ctx.oggi, -25, 0);
  Json colonne = {{"document_number", d.numero},
                  {"title", testo_lingua(ctx, d.titolo)},
                  {"document_type", d.tipo},
                  {"category_id", *categoria},
                  {"description", testo_lingua(ctx, d.descrizione)},
                  {"keywords", "Unit 100, SIS"},
                  {"revision_date", revisione},
                  {"owner_id", ctx.responsabile_progetto.id},
                  {"confidentiality_level", "internal"}};
  // extra is applied after the common columns, so for example doc.cert replaces nothing but adds
  // expiry_date and effective_date.
  for (const auto& [k, v] : d.extra.items()) colonne[k] = v;
  DatiDocumento dati;
  dati.documento = esempio_campi(colonne);
  dati.sif = std::move(*sif);
  dati.hazard = std::move(*hazard);
  if (!d.sottotipo.is_null()) dati.sottotipo = esempio_campi(d.sottotipo);
  std::optional<FileAllegato> allegato;
  // The loop does not stop at a match, so if two files shared a name the last one would be
  // attached.
  for (const auto& f : file) {
    if (f.nome == d.file) allegato = f;
  }

  const Attore& autore = persona_di(ctx, d.persona);
  auto id = documento_crea_esegui(ctx.c(), autore, dati, allegato);
  if (!id) return fallisce(id.error());
  ctx.riferimenti[std::string(d.chiave)] = *id;
  if (d.stato == "draft") return {};
  // The reviewer is taken from a different context actor than the author: se2 documents are
  // reviewed by the SIS engineer, and all others by the verifier.
  const Attore& revisore = d.persona == Persona::se2 ? ctx.ingegnere_sis : ctx.verificatore;
  if (auto r = documento_muovi(ctx, autore, *id, AzioneDocumento::submit_review, ""); !r) return r;
  // Submitting stamps the revision date with the current time; the example's revision stays the one it was
  // written with, before its review and approval dates.
  if (auto r = esempio_protetti_scrivi(ctx.c(), autore, "document", *id, {{"revision_date", revisione}}); !r) return r;
  // The review comment is written in the build language.
  if (auto r = documento_muovi(ctx, revisore, *id, AzioneDocumento::review, testo_lingua(ctx, {"Checked.", "Controllato."}));
      !r) {
    return r;
  }
  // A "review" target leaves the document reviewed and not yet approved.
  if (d.stato == "review") return {};
  // Approval is always done by the project manager, whoever wrote the document.
  if (auto r = documento_muovi(ctx, ctx.responsabile_progetto, *id, AzioneDocumento::approve,
                               testo_lingua(ctx, {"Approved for use.", "Approvato per l'uso."}));
      !r) {
    return r;
  }
  // Written after the approve transition, so these back-dated values are the last ones stored for
  // the review and approval columns.
  if (auto r = esempio_protetti_scrivi(ctx.c(), ctx.responsabile_progetto, "document", *id,
                                       {{"review_date", esempio_data(ctx.oggi, -25, 2)},
                                        {"approval_date", esempio_data(ctx.oggi, -25, 5)}});
      !r) {
    return r;
  }
  // Activation needs the approved state reached above, so it comes last and only for "active"
  // targets.
  if (d.stato == "active") return documento_muovi(ctx, ctx.responsabile_progetto, *id, AzioneDocumento::activate, "");
  return {};
}

}  // namespace

// Builds the register in dependency order: categories, then files, then documents, then
// distributions. Distributions look up documents by the keys that documento_scrivi registers.
EsitoVuoto esempio_documenti(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  struct Categoria {
    std::string_view chiave;
    Bilingue nome;
    std::string_view colore;
  };
  constexpr Categoria categorie[] = {
      {"ing", {"Engineering", "Ingegneria"}, "#2563eb"},
      {"om", {"Operation & maintenance", "Esercizio e manutenzione"}, "#16a34a"},
      {"fornitori", {"Vendor documents", "Documenti dei fornitori"}, "#9333ea"},
  };
  // Category ids stay local to this function and are passed to each document, so they never enter
  // the context registry.
  std::unordered_map<std::string, std::int64_t> ids_categoria;
  // Gives display_order 0, 1 and 2 in the order of the categories array.
  std::int64_t ordine = 0;
  for (const auto& cat : categorie) {
    auto id = esempio_riga_crea(c, ctx.responsabile_progetto, "document_category",
                                {{"name", testo_lingua(ctx, cat.nome)}, {"color_code", cat.colore}, {"display_order", ordine++}});
    if (!id) return fallisce(id.error());
    ids_categoria[std::string(cat.chiave)] = *id;
  }
  // The I/O list CSV is built from the connection before any document exists, then appended to the
  // language-specific PDF files under the name that doc.iol expects.
  auto csv = esempio_lista_io_csv(c);
  if (!csv) return fallisce(csv.error());
  std::vector<FileAllegato> file = esempio_documenti_pdf(ctx.italiano);
  file.push_back({"U100-IOL-001.csv", std::move(*csv)});
  // The first failing document ends the build. Documents already created keep their ids and
  // states.
  for (const auto& d : documenti_esempio(ctx)) {
    if (auto r = documento_scrivi(ctx, d, ids_categoria, file); !r) return r;
  }

  // Both distributions go to the operations supervisor, dated 24 months back. That is the same day
  // as doc.pro1's effective date.
  const Json base = {{"recipient_id", ctx.supervisore_esercizio.id}, {"distribution_date", esempio_data(ctx.oggi, -24, 0)}};
  const std::pair<std::string_view, Json> distribuzioni[] = {
      {"doc.pro1",
       {{"distribution_method", "print"},
        {"receipt_required", 1},
        {"receipt_confirmed", 1},
        {"receipt_date", esempio_data(ctx.oggi, -24, 2)}}},
      {"doc.pro2", {{"distribution_method", "portal"}, {"receipt_required", 1}}},
  };
  for (const auto& [chiave, valori] : distribuzioni) {
    auto documento = esempio_id(ctx, chiave);
    if (!documento) return fallisce(documento.error());
    // document_id is set before the per-record values, so a value with that key would replace it.
    // The receipt date of doc.pro1 lands 2 days after distribution.
    Json riga = base;
    riga["document_id"] = *documento;
    for (const auto& [k, v] : valori.items()) riga[k] = v;
    if (auto r = esempio_riga_crea(c, ctx.responsabile_progetto, "document_distribution", riga); !r) {
      return fallisce(r.error());
    }
  }
  return {};
}

}  // namespace qrv::db
