// The cases of the validation catalogue: their stored texts (titles in English and Italian, reference,
// inputs in words, worked derivation), the expected value written as the closed form on the case's
// inputs, and the engine operation that recomputes it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "qrv-calc/compat.h"
#include "qrv-calc/conformita.h"
#include "qrv-calc/esteso.h"
#include "qrv-calc/lopa.h"
#include "qrv-calc/moon.h"
#include "qrv-calc/sif.h"
#include "qrv-calc/spurio.h"
#include "qrv-calc/validazione.h"

namespace qrv::calc {

namespace {

// The stored texts of one case. All six members point at string literals inside the constexpr
// `TESTI` array, so they stay valid for the whole run and can be copied into a `CasoValidazione`
// without ownership.
struct TestiCaso {
  // Must equal, position by position, the id passed to `numero` or `testo` by the case functions
  // below; `aggiungi` aborts on the first mismatch.
  const char* id;
  const char* descrizione;
  const char* descrizioneIt;
  const char* riferimento;
  // The inputs in words, with the same figures the case function feeds the engine; a change to one
  // needs the same change to the other.
  const char* ingressi;
  // The worked derivation in text with its rounded result. What is actually checked is the closed
  // form computed in the case functions, so these numbers are informative only and must be kept in
  // step by hand.
  const char* derivazione;
};

// In catalogue order.
constexpr TestiCaso TESTI[] = {
    {"PFD-01",
     "PFDavg 1oo1",
     "PFDavg 1oo1",
     "IEC 61508-6 B.3.2.2.1",
     "λDU = 1.0E-6 /h, T1 = 8760 h",
     "λDU·T1/2 = 1.0E-6 × 8760 / 2 = 4.380E-3"},
    {"PFD-02",
     "PFDavg 1oo2 without common cause",
     "PFDavg 1oo2 senza cause comuni",
     "IEC 61508-6 B.3.2.2.2",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
     "Mean over [0, T1] of (λt)² = (λT1)²/3 = 0.01752² / 3 = 1.0232E-4"},
    {"PFD-03",
     "PFDavg 1oo2 with β",
     "PFDavg 1oo2 con β",
     "IEC 61508-6 B.3.2.2.2",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.1",
     "((1−β)λT1)²/3 + βλT1/2 = 0.015768²/3 + 8.76E-4 = 9.5888E-4"},
    {"PFD-04",
     "PFDavg 2oo2 without common cause",
     "PFDavg 2oo2 senza cause comuni",
     "IEC 61508-6 B.3.2.2.3",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
     "Either channel failing loses the function: 2·λT1/2 = λT1 = 1.752E-2"},
    {"PFD-05",
     "PFDavg 2oo2 with β",
     "PFDavg 2oo2 con β",
     "IEC 61508-6 Annex B (MooN, k = 1)",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.05",
     "2·(1−β)λT1/2 + βλT1/2 = (0.95 + 0.025)·0.01752 = 1.7082E-2 (a common-cause failure counts once)"},
    {"PFD-06",
     "PFDavg 2oo3 without common cause",
     "PFDavg 2oo3 senza cause comuni",
     "IEC 61508-6 B.3.2.2.4",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
     "C(3,2)·(λT1)²/3 = (λT1)² = 3.0695E-4"},
    {"PFD-07",
     "PFDavg 2oo3 with β",
     "PFDavg 2oo3 con β",
     "IEC 61508-6 B.3.2.2.4",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.1",
     "((1−β)λT1)² + βλT1/2 = 2.4863E-4 + 8.76E-4 = 1.1246E-3"},
    {"PFD-08",
     "PFDavg 1oo3 without common cause",
     "PFDavg 1oo3 senza cause comuni",
     "IEC 61508-6 Annex B (1oo3)",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
     "Mean over [0, T1] of (λt)³ = (λT1)³/4 = 1.3444E-6"},
    {"PFD-09",
     "PFDavg 1oo3 with β",
     "PFDavg 1oo3 con β",
     "IEC 61508-6 Annex B (1oo3)",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.05",
     "((1−β)λT1)³/4 + βλT1/2 = 1.1527E-6 + 4.38E-4 = 4.3915E-4"},
    {"PFD-10",
     "PFDavg 2oo4 without common cause",
     "PFDavg 2oo4 senza cause comuni",
     "IEC 61508-6 Annex B (MooN, k = 3)",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
     "Three of four channels must fail: C(4,3)·(λT1)³/4 = (λT1)³ = 5.3778E-6"},
    {"PFD-11",
     "PFDavg 2oo4 with β",
     "PFDavg 2oo4 con β",
     "IEC 61508-6 Annex B (MooN, k = 3)",
     "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.1",
     "((1−β)λT1)³ + βλT1/2 = 3.9204E-6 + 8.76E-4 = 8.7992E-4"},
    {"PFD-12",
     "IEC 1oo2 equation, DU terms only",
     "Equazione IEC 1oo2, solo termini DU",
     "IEC 61508-6 B.3.2.2.2",
     "λDU = 5.0E-7 /h, λDD = 0, MTTR = 0, T1 = 17520 h, β = 0.05",
     "IEC: 2((1−β)λDU)²·tCE·tGE + βλDU(T1/2 + MTTR), with λDD = 0 and MTTR = 0: tCE = T1/2, tGE = T1/3 → 2.4209E-4"},
    {"PFD-13",
     "IEC 2oo3 equation, DU terms only",
     "Equazione IEC 2oo3, solo termini DU",
     "IEC 61508-6 B.3.2.2.4",
     "λDU = 5.0E-7 /h, λDD = 0, MTTR = 0, T1 = 17520 h, β = 0.1",
     "IEC: 6((1−β)λDU)²·tCE·tGE + βλDU(T1/2 + MTTR), tCE = T1/2, tGE = T1/3 → 5.0016E-4"},
    {"PFD-14",
     "IEC 2oo2 equation, DU terms only (β = 0)",
     "Equazione IEC 2oo2, solo termini DU (β = 0)",
     "IEC 61508-6 B.3.2.2.3",
     "λDU = 1.0E-6 /h, λDD = 0, MTTR = 0, T1 = 8760 h, β = 0",
     "IEC: 2λD·tCE with tCE = T1/2 → 8.760E-3. The IEC 2oo2 equation has no β term: comparable only with β = 0"},
    {"PFD-15",
     "IEC 1oo3 equation, DU terms only",
     "Equazione IEC 1oo3, solo termini DU",
     "IEC 61508-6 Annex B (1oo3)",
     "λDU = 1.0E-6 /h, λDD = 0, MTTR = 0, T1 = 8760 h, β = 0.05",
     "IEC: 6((1−β)λDU)³·tCE·tGE·tG2E + βλDU·T1/2, tCE = T1/2, tGE = T1/3, tG2E = T1/4 → 2.1914E-4"},
    {"PFH-01",
     "PFH 1oo1",
     "PFH 1oo1",
     "IEC 61508-6 B.3.3.2.1",
     "λDU = 1.0E-7 /h",
     "PFH = λDU = 1.0E-7 /h"},
    {"PFH-02",
     "PFH 1oo2 with β",
     "PFH 1oo2 con β",
     "IEC 61508-6 B.3.3.2.2",
     "λDU = 1.0E-6 /h, β = 0.05, exposure time t = 8 h",
     "2((1−β)λDU)²·t + βλDU = 1.444E-11 + 5.0E-8 = 5.0014E-8 /h"},
    {"PFH-03",
     "PFH 2oo3 with β",
     "PFH 2oo3 con β",
     "IEC 61508-6 B.3.3.2.4",
     "λDU = 5.0E-7 /h, β = 0.1, exposure time t = 24 h",
     "6((1−β)λDU)²·t + βλDU = 2.916E-11 + 5.0E-8 = 5.0029E-8 /h"},
    {"PFH-04",
     "PFH 2oo2 without common cause",
     "PFH 2oo2 senza cause comuni",
     "IEC 61508-6 B.3.3.2.3",
     "λDU = 1.0E-7 /h, β = 0",
     "PFH = 2λDU = 2.0E-7 /h"},
    {"PFH-05",
     "IEC 1oo2 PFH equation, DU terms only",
     "Equazione IEC PFH 1oo2, solo termini DU",
     "IEC 61508-6 B.3.3.2.2",
     "λDU = 1.0E-7 /h, λDD = 0, β = 0.1, T1 = 8760 h, MTTR = 8 h; exposure time entered t = T1/2 + MTTR = 4388 h",
     "IEC: 2((1−β)λDU)²·tCE + βλDU with tCE = T1/2 + MTTR = 4388 h → 1.0071E-8 /h. Quorvel uses the exposure time as entered, so the two agree when t = tCE"},
    {"PFH-06",
     "IEC 2oo3 PFH equation, DU terms only",
     "Equazione IEC PFH 2oo3, solo termini DU",
     "IEC 61508-6 B.3.3.2.4",
     "λDU = 1.0E-7 /h, λDD = 0, β = 0.1, T1 = 8760 h, MTTR = 8 h; t = 4388 h",
     "IEC: 6((1−β)λDU)²·tCE + βλDU, tCE = T1/2 + MTTR → 1.0213E-8 /h"},
    {"SIF-01",
     "Subsystem 1oo1 from device data",
     "Sottosistema 1oo1 dai dati del dispositivo",
     "IEC 61508-6 B.3.2.2.1; FDS §5.4",
     "1 device λDU = 500 FIT, SIF proof test 12 months",
     "500 FIT = 5.0E-7 /h; 12 months × 720 h = 8640 h; 5.0E-7 × 8640 / 2 = 2.160E-3"},
    {"SIF-02",
     "Subsystem 1oo2 from device data",
     "Sottosistema 1oo2 dai dati dei dispositivi",
     "IEC 61508-6 B.3.2.2.2; FDS §5.4",
     "2 devices λDU = 300 FIT, voting 1oo2, β = 0.1, 12 months",
     "((1−β)λT)²/3 + βλT/2 with λ = 3.0E-7 /h, T = 8640 h → 1.8140E-6 + 1.296E-4 = 1.3141E-4"},
    {"SIF-03",
     "Devices in series (1oo1 with two devices)",
     "Dispositivi in serie (1oo1 con due dispositivi)",
     "FDS §5.4",
     "2 devices λDU = 300 and 100 FIT, voting 1oo1, β = 0.1 (not applied), 12 months",
     "Series: λ = 300 + 100 = 400 FIT = 4.0E-7 /h; 4.0E-7 × 8640 / 2 = 1.728E-3; β applies only with N > 1"},
    {"SIF-04",
     "Sum of the three subsystems",
     "Somma dei tre sottosistemi",
     "IEC 61511-1 §11.9; FDS §5.4",
     "Input 1oo2 2 × 300 FIT β 0.1; logic 1oo1 10 FIT; output 1oo1 200 FIT; 12 months",
     "1.3141E-4 (SIF-02) + 1.0E-8 × 8640/2 + 2.0E-7 × 8640/2 = 1.3141E-4 + 4.32E-5 + 8.64E-4 = 1.0386E-3"},
    {"SIF-05",
     "Device proof test interval when the SIF has none",
     "Intervallo del dispositivo se la SIF non ne ha",
     "FDS §5.4",
     "1 device λDU = 100 FIT, device interval 24 months, SIF interval absent",
     "T = 24 × 720 = 17280 h; 1.0E-7 × 17280 / 2 = 8.640E-4"},
    {"SIF-06",
     "High demand: sum of subsystem PFH",
     "Alta domanda: somma delle PFH dei sottosistemi",
     "IEC 61508-6 B.3.3.2; FDS §5.4",
     "Input 1oo2 2 × PFH 1.0E-7 /h, β 0.05, diagnostic interval 8 h; logic 1oo1 PFH 2.0E-8 /h",
     "2((1−β)λ)²·t + βλ + λlogic = 1.444E-13 + 5.0E-9 + 2.0E-8 = 2.5000E-8 /h"},
    {"SIF-07",
     "Loop SIL limited by probability",
     "SIL del loop limitato dalla probabilità",
     "IEC 61511-1 §11.9; FDS §5.5",
     "SIF of SIF-04 (PFDavg 1.0386E-3), all devices SIL 3",
     "1.0E-3 ≤ 1.0386E-3 < 1.0E-2 → SIL 2; architecture SIL 3; loop = min(2, 3) = SIL 2"},
    {"SIF-08",
     "Governing constraint: probability",
     "Vincolo determinante: probabilità",
     "FDS §5.5",
     "As SIF-07",
     "Probabilistic SIL 2 < architectural SIL 3 → probability"},
    {"SIF-09",
     "Loop SIL limited by architecture",
     "SIL del loop limitato dall'architettura",
     "IEC 61508-2 §7.4.4; FDS §5.5",
     "As SIF-04, logic device SIL 1",
     "Probabilistic SIL 2, architectural SIL = min over devices = 1 → loop SIL 1, governing constraint architecture"},
    {"SIF-10",
     "Governing constraint: tie",
     "Vincolo determinante: pari",
     "FDS §5.5",
     "1oo1, 500 FIT, 12 months (PFDavg 2.16E-3), device SIL 2",
     "Probabilistic SIL 2 (1.0E-3 ≤ 2.16E-3 < 1.0E-2) = architectural SIL 2 → tie"},
    {"UNIT-01",
     "FIT to 1/h: λD = λDD + λDU",
     "Da FIT a 1/h: λD = λDD + λDU",
     "FDS §5.4 (1 FIT = 1E-9 /h)",
     "λDD = 300 FIT, λDU = 100 FIT",
     "(300 + 100) × 1E-9 = 4.0E-7 /h"},
    {"UNIT-02",
     "MTBF from dangerous failure rate",
     "MTBF dal tasso di guasto pericoloso",
     "FDS §5.4",
     "λDD = 300 FIT, λDU = 100 FIT",
     "1 / 4.0E-7 = 2.5E6 h"},
    {"UNIT-03",
     "Device PFH from λDU (high demand) in FIT",
     "PFH del dispositivo da λDU (alta domanda) in FIT",
     "FDS §5.4",
     "λDU HDM = 50 FIT",
     "50 × 1E-9 = 5.0E-8 /h"},
    {"UNIT-04",
     "Months to hours (30-day month)",
     "Da mesi a ore (mese di 30 giorni)",
     "FDS §5.4 (1 month = 720 h)",
     "λDU = 100 FIT, interval 36 months",
     "36 × 30 × 24 = 25920 h; 1.0E-7 × 25920 / 2 = 1.296E-3"},
    {"UNIT-05",
     "Device PFD with the default 12-month interval",
     "PFD del dispositivo con l'intervallo predefinito di 12 mesi",
     "FDS §5.4",
     "λDU = 100 FIT, interval absent",
     "Default 12 months = 8640 h; 1.0E-7 × 8640 / 2 = 4.32E-4"},
    {"BAND-01",
     "PFDavg 0.1: above the SIL 1 band (upper limit excluded)",
     "PFDavg 0,1: sopra la banda SIL 1 (limite superiore escluso)",
     "IEC 61508-1 Table 2",
     "PFDavg = 1.0E-1, low demand",
     "SIL 1 is 1E-2 ≤ PFDavg < 1E-1"},
    {"BAND-02",
     "PFDavg 0.01: SIL 1 lower limit included",
     "PFDavg 0,01: limite inferiore della SIL 1 incluso",
     "IEC 61508-1 Table 2",
     "PFDavg = 1.0E-2",
     "1E-2 ≤ 1E-2 < 1E-1"},
    {"BAND-03",
     "PFDavg just below 0.01",
     "PFDavg appena sotto 0,01",
     "IEC 61508-1 Table 2",
     "PFDavg = 9.99E-3",
     "1E-3 ≤ 9.99E-3 < 1E-2"},
    {"BAND-04",
     "PFDavg 1E-4: SIL 3 lower limit",
     "PFDavg 1E-4: limite inferiore della SIL 3",
     "IEC 61508-1 Table 2",
     "PFDavg = 1.0E-4",
     "1E-4 ≤ 1E-4 < 1E-3"},
    {"BAND-05",
     "PFDavg just below 1E-4",
     "PFDavg appena sotto 1E-4",
     "IEC 61508-1 Table 2",
     "PFDavg = 9.99E-5",
     "1E-5 ≤ 9.99E-5 < 1E-4"},
    {"BAND-06",
     "PFDavg below the SIL 4 band",
     "PFDavg sotto la banda SIL 4",
     "FDS §5.3",
     "PFDavg = 5.0E-6",
     "Below 1E-5 the tool reports SIL 4 (no higher level exists)"},
    {"BAND-07",
     "PFH 1E-5: above the SIL 1 band",
     "PFH 1E-5: sopra la banda SIL 1",
     "IEC 61508-1 Table 3",
     "PFH = 1.0E-5 /h, high demand",
     "SIL 1 is 1E-6 ≤ PFH < 1E-5"},
    {"BAND-08",
     "PFH 1E-6: SIL 1 lower limit included",
     "PFH 1E-6: limite inferiore della SIL 1 incluso",
     "IEC 61508-1 Table 3",
     "PFH = 1.0E-6 /h",
     "1E-6 ≤ 1E-6 < 1E-5"},
    {"BAND-09",
     "PFH 1E-8: SIL 3 lower limit",
     "PFH 1E-8: limite inferiore della SIL 3",
     "IEC 61508-1 Table 3",
     "PFH = 1.0E-8 /h",
     "1E-8 ≤ 1E-8 < 1E-7"},
    {"BAND-10",
     "PFH just below 1E-8",
     "PFH appena sotto 1E-8",
     "IEC 61508-1 Table 3",
     "PFH = 9.99E-9 /h",
     "1E-9 ≤ 9.99E-9 < 1E-8"},
    {"BAND-11",
     "Target failure measure for SIL 3, low demand",
     "Misura target per SIL 3 in bassa domanda",
     "IEC 61508-1 Table 2; FDS §5.3",
     "SIL 3, low demand",
     "Upper limit of the SIL 3 band: 1E-3"},
    {"ARCH-01",
     "Type A, HFT 0, SFF 59.9%",
     "Tipo A, HFT 0, SFF 59.9%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 0, SFF = 59.9%",
     "Table 2, row SFF < 60%, column HFT 0"},
    {"ARCH-02",
     "Type A, HFT 0, SFF 60%",
     "Tipo A, HFT 0, SFF 60%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 0, SFF = 60%",
     "Table 2, row 60% ≤ SFF < 90%, column HFT 0"},
    {"ARCH-03",
     "Type A, HFT 0, SFF 90%",
     "Tipo A, HFT 0, SFF 90%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 0, SFF = 90%",
     "Table 2, row 90% ≤ SFF < 99%, column HFT 0"},
    {"ARCH-04",
     "Type A, HFT 0, SFF 99%",
     "Tipo A, HFT 0, SFF 99%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 0, SFF = 99%",
     "Table 2, row SFF ≥ 99%, column HFT 0"},
    {"ARCH-05",
     "Type A, HFT 1, SFF 59.9%",
     "Tipo A, HFT 1, SFF 59.9%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 1, SFF = 59.9%",
     "Table 2, row SFF < 60%, column HFT 1"},
    {"ARCH-06",
     "Type A, HFT 1, SFF 60%",
     "Tipo A, HFT 1, SFF 60%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 1, SFF = 60%",
     "Table 2, row 60% ≤ SFF < 90%, column HFT 1"},
    {"ARCH-07",
     "Type A, HFT 1, SFF 90%",
     "Tipo A, HFT 1, SFF 90%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 1, SFF = 90%",
     "Table 2, row 90% ≤ SFF < 99%, column HFT 1"},
    {"ARCH-08",
     "Type A, HFT 1, SFF 99%",
     "Tipo A, HFT 1, SFF 99%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 1, SFF = 99%",
     "Table 2, row SFF ≥ 99%, column HFT 1"},
    {"ARCH-09",
     "Type A, HFT 2, SFF 59.9%",
     "Tipo A, HFT 2, SFF 59.9%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 2, SFF = 59.9%",
     "Table 2, row SFF < 60%, column HFT 2"},
    {"ARCH-10",
     "Type A, HFT 2, SFF 60%",
     "Tipo A, HFT 2, SFF 60%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 2, SFF = 60%",
     "Table 2, row 60% ≤ SFF < 90%, column HFT 2"},
    {"ARCH-11",
     "Type A, HFT 2, SFF 90%",
     "Tipo A, HFT 2, SFF 90%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 2, SFF = 90%",
     "Table 2, row 90% ≤ SFF < 99%, column HFT 2"},
    {"ARCH-12",
     "Type A, HFT 2, SFF 99%",
     "Tipo A, HFT 2, SFF 99%",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 2, SFF = 99%",
     "Table 2, row SFF ≥ 99%, column HFT 2"},
    {"ARCH-13",
     "Type B, HFT 0, SFF 59.9%",
     "Tipo B, HFT 0, SFF 59.9%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 0, SFF = 59.9%",
     "Table 3, row SFF < 60%, column HFT 0 (type B with HFT 0 needs SFF ≥ 60%)"},
    {"ARCH-14",
     "Type B, HFT 0, SFF 60%",
     "Tipo B, HFT 0, SFF 60%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 0, SFF = 60%",
     "Table 3, row 60% ≤ SFF < 90%, column HFT 0"},
    {"ARCH-15",
     "Type B, HFT 0, SFF 90%",
     "Tipo B, HFT 0, SFF 90%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 0, SFF = 90%",
     "Table 3, row 90% ≤ SFF < 99%, column HFT 0"},
    {"ARCH-16",
     "Type B, HFT 0, SFF 99%",
     "Tipo B, HFT 0, SFF 99%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 0, SFF = 99%",
     "Table 3, row SFF ≥ 99%, column HFT 0"},
    {"ARCH-17",
     "Type B, HFT 1, SFF 59.9%",
     "Tipo B, HFT 1, SFF 59.9%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 1, SFF = 59.9%",
     "Table 3, row SFF < 60%, column HFT 1"},
    {"ARCH-18",
     "Type B, HFT 1, SFF 60%",
     "Tipo B, HFT 1, SFF 60%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 1, SFF = 60%",
     "Table 3, row 60% ≤ SFF < 90%, column HFT 1"},
    {"ARCH-19",
     "Type B, HFT 1, SFF 90%",
     "Tipo B, HFT 1, SFF 90%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 1, SFF = 90%",
     "Table 3, row 90% ≤ SFF < 99%, column HFT 1"},
    {"ARCH-20",
     "Type B, HFT 1, SFF 99%",
     "Tipo B, HFT 1, SFF 99%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 1, SFF = 99%",
     "Table 3, row SFF ≥ 99%, column HFT 1"},
    {"ARCH-21",
     "Type B, HFT 2, SFF 59.9%",
     "Tipo B, HFT 2, SFF 59.9%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 2, SFF = 59.9%",
     "Table 3, row SFF < 60%, column HFT 2"},
    {"ARCH-22",
     "Type B, HFT 2, SFF 60%",
     "Tipo B, HFT 2, SFF 60%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 2, SFF = 60%",
     "Table 3, row 60% ≤ SFF < 90%, column HFT 2"},
    {"ARCH-23",
     "Type B, HFT 2, SFF 90%",
     "Tipo B, HFT 2, SFF 90%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 2, SFF = 90%",
     "Table 3, row 90% ≤ SFF < 99%, column HFT 2"},
    {"ARCH-24",
     "Type B, HFT 2, SFF 99%",
     "Tipo B, HFT 2, SFF 99%",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 2, SFF = 99%",
     "Table 3, row SFF ≥ 99%, column HFT 2"},
    {"ARCH-25",
     "Type A, HFT 0, SFF just below the next row (89.9%)",
     "Tipo A, HFT 0, SFF appena sotto la riga successiva (89.9%)",
     "IEC 61508-2 Table 2",
     "Type A, Route 1H, HFT 0, SFF = 89.9%",
     "Table 2, row 60% ≤ SFF < 90%, column HFT 0"},
    {"ARCH-26",
     "Type B, HFT 1, SFF just below the next row (98.9%)",
     "Tipo B, HFT 1, SFF appena sotto la riga successiva (98.9%)",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 1, SFF = 98.9%",
     "Table 3, row 90% ≤ SFF < 99%, column HFT 1"},
    {"ARCH-27",
     "Type B, HFT 2, SFF just below the next row (59.9%)",
     "Tipo B, HFT 2, SFF appena sotto la riga successiva (59.9%)",
     "IEC 61508-2 Table 3",
     "Type B, Route 1H, HFT 2, SFF = 59.9%",
     "Table 3, row SFF < 60%, column HFT 2"},
    {"ARCH-28",
     "Type A, HFT 0, SFF not recorded",
     "Tipo A, HFT 0, SFF non registrata",
     "IEC 61508-2 Table 2; FDS §5.5",
     "Type A, Route 1H, HFT 0, SFF absent",
     "Without SFF the most severe row applies (SFF < 60%): Table 2, column HFT 0"},
    {"ARCH-29",
     "Type A, HFT 2, SFF not recorded",
     "Tipo A, HFT 2, SFF non registrata",
     "IEC 61508-2 Table 2; FDS §5.5",
     "Type A, Route 1H, HFT 2, SFF absent",
     "Without SFF the most severe row applies (SFF < 60%): Table 2, column HFT 2"},
    {"ARCH-30",
     "Type B, HFT 0, SFF not recorded",
     "Tipo B, HFT 0, SFF non registrata",
     "IEC 61508-2 Table 3; FDS §5.5",
     "Type B, Route 1H, HFT 0, SFF absent",
     "Without SFF the most severe row applies (SFF < 60%): Table 3, column HFT 0"},
    {"ARCH-31",
     "Type B, HFT 1, SFF not recorded",
     "Tipo B, HFT 1, SFF non registrata",
     "IEC 61508-2 Table 3; FDS §5.5",
     "Type B, Route 1H, HFT 1, SFF absent",
     "Without SFF the most severe row applies (SFF < 60%): Table 3, column HFT 1"},
    {"ARCH-32",
     "Route 2H, HFT 0, low demand",
     "Route 2H, HFT 0, bassa domanda",
     "IEC 61508-2 §7.4.4.3.1",
     "Route 2H, HFT 0, low demand",
     "HFT 0 is enough up to SIL 2 in low demand"},
    {"ARCH-33",
     "Route 2H, HFT 1, low demand",
     "Route 2H, HFT 1, bassa domanda",
     "IEC 61508-2 §7.4.4.3.1",
     "Route 2H, HFT 1, low demand",
     "SIL 3 needs HFT 1"},
    {"ARCH-34",
     "Route 2H, HFT 2, low demand",
     "Route 2H, HFT 2, bassa domanda",
     "IEC 61508-2 §7.4.4.3.1",
     "Route 2H, HFT 2, low demand",
     "SIL 4 needs HFT 2"},
    {"ARCH-35",
     "Route 2H, HFT 0, high demand",
     "Route 2H, HFT 0, alta domanda",
     "IEC 61508-2 §7.4.4.3.1",
     "Route 2H, HFT 0, SIL capability 4, high demand",
     "SIL 2 in high demand or continuous mode needs HFT 1: with HFT 0 at most SIL 1"},
    {"ARCH-36",
     "Route 2H, HFT 1, high demand",
     "Route 2H, HFT 1, alta domanda",
     "IEC 61508-2 §7.4.4.3.1",
     "Route 2H, HFT 1, SIL capability 4, high demand",
     "HFT 1: SIL 3 in any mode"},
    {"ARCH-37",
     "Loop architectural SIL with a Route 2H HFT 0 device in high demand",
     "SIL architetturale del loop con un dispositivo Route 2H HFT 0 in alta domanda",
     "IEC 61508-2 §7.4.4.3.1; FDS §5.5",
     "High demand SIF, logic 1oo1: Route 2H device, HFT 0, SIL capability 3, SIL from SFF 2",
     "The device keeps SIL 2 from SFF (low demand value); the SIF calculation in high demand limits it to SIL 1"},
    {"ARCH-38",
     "Device SIL = min(SIL capability, SIL from SFF)",
     "SIL del dispositivo = min(SIL dichiarato, SIL da SFF)",
     "FDS §5.5",
     "SIL capable 3, SIL from SFF 2",
     "min(3, 2) = 2"},
    {"ARCH-39",
     "Device with SIL from SFF not allowed",
     "Dispositivo con SIL da SFF non ammesso",
     "IEC 61508-2 Table 3; FDS §5.5",
     "SIL capable 3, SIL from SFF 0 (not allowed)",
     "A not-allowed architecture cannot be compensated by the SIL capability: min(3, 0) = 0"},
    {"ARCH-40",
     "SFF of a device from its failure rates",
     "SFF di un dispositivo dai tassi di guasto",
     "IEC 61508-4 §3.6.15; FDS §5.5",
     "λSD = 0, λSU = 80, λDD = 400, λDU = 40 FIT",
     "(λSD + λSU + λDD) / λtot = 480 / 520 = 0.92308"},
    {"ARCH-41",
     "SFF of a composite device (elements in series)",
     "SFF di un dispositivo composito (elementi in serie)",
     "IEC 61508-4 §3.6.15; FDS §5.5",
     "Element 1: λSU = 200, λDU = 160 FIT; element 2: λSD = 10, λSU = 250, λDD = 40, λDU = 110 FIT; quantity 1, 1oo1",
     "Totals λSD 10, λSU 450, λDD 40, λDU 270: (10 + 450 + 40) / 770 = 0.64935 (safe undetected failures included)"},
    {"ARCH-42",
     "Composite device of type A elements only",
     "Dispositivo composito di soli elementi di tipo A",
     "IEC 61508-2 §7.4.4.2.3, Table 2; FDS §5.5",
     "Elements in series, 1oo1: type A SFF 86%, type A SFF 95%",
     "Each element on Table 2, column HFT 0: 86% → SIL 2, 95% → SIL 3; series: the worst element, SIL 2; all elements type A → type A"},
    {"ARCH-43",
     "Composite device limited by a type B element",
     "Dispositivo composito limitato da un elemento di tipo B",
     "IEC 61508-2 §7.4.4.2.3, Tables 2 and 3; FDS §5.5",
     "Elements in series, 1oo1: type A SFF 95%, type B SFF 70%",
     "Type A 95%: Table 2, HFT 0 → SIL 3; type B 70%: Table 3, HFT 0 → SIL 1 (limiting element); one element of type B → type B"},
    {"ARCH-44",
     "Composite device with a 1oo2 element",
     "Dispositivo composito con un elemento 1oo2",
     "IEC 61508-2 §7.4.4.2.3/§7.4.4.2.4, Table 3; FDS §5.5",
     "Type A SFF 95% 1oo1 in series with two type B SFF 70% elements in 1oo2",
     "The 1oo2 element has HFT 0 + (2 − 1) = 1: Table 3, row 60% ≤ SFF < 90%, column HFT 1 → SIL 2; type A 95% → SIL 3; minimum SIL 2; HFT of the composite = minimum = 0"},
    {"ARCH-45",
     "Composite device with a Route 2H HFT 0 element in high demand",
     "Dispositivo composito con un elemento Route 2H HFT 0 in alta domanda",
     "IEC 61508-2 §7.4.4.3.1; FDS §5.5",
     "High demand SIF, output 1oo1: composite of a Route 2H element (1oo1) and a type A SFF 95% element, SIL capability 3",
     "Low demand: min(SIL 2 for Route 2H with HFT 0, SIL 3) = 2; in high demand the Route 2H element with HFT 0 allows at most SIL 1, and so does the composite"},
    {"LOPA-01",
     "Mitigated event frequency",
     "Frequenza mitigata dell'evento",
     "IEC 61511-3 Annex F; FDS §5.2",
     "f0 = 0.1 /yr, IPL PFD 0.1 and 0.01",
     "f0 × Π PFD = 0.1 × 0.1 × 0.01 = 1.0E-4 /yr"},
    {"LOPA-02",
     "Risk reduction achieved by the IPLs",
     "Riduzione del rischio ottenuta dagli IPL",
     "FDS §5.2",
     "f0 = 0.1 /yr, IPL PFD 0.1 and 0.01",
     "RRF = f0 / f_mitigated = 0.1 / 1.0E-4 = 1000"},
    {"LOPA-03",
     "Risk exactly at the target is acceptable",
     "Rischio esattamente al target accettabile",
     "FDS §5.2",
     "f0 = 0.1 /yr, IPL PFD 0.1 and 0.01, target 1.0E-4 /yr",
     "f_mitigated = 1.0E-4 ≤ target 1.0E-4 → acceptable, no SIF needed"},
    {"LOPA-04",
     "Additional PFD required",
     "PFD aggiuntiva richiesta",
     "IEC 61511-1 §9.2; FDS §5.2",
     "f0 = 1 /yr, IPL PFD 0.1, target 1.0E-5 /yr",
     "f_target / f_mitigated = 1.0E-5 / 0.1 = 1.0E-4"},
    {"LOPA-05",
     "Required SIL at the SIL 3 lower limit",
     "SIL richiesto al limite inferiore della SIL 3",
     "IEC 61511-1 §9.2; FDS §5.2",
     "Required PFD = 1.0E-4 (LOPA-04)",
     "1E-4 ≤ 1E-4 < 1E-3 → SIL 3"},
    {"LOPA-06",
     "Required SIL 1",
     "SIL richiesto 1",
     "FDS §5.2",
     "f0 = 0.5 /yr, IPL PFD 0.1, target 1.0E-3 /yr",
     "f_mitigated = 0.05; PFD = 1.0E-3 / 0.05 = 0.02; 1E-2 ≤ 0.02 < 1E-1 → SIL 1"},
    {"LOPA-07",
     "Required PFD 0.1: no SIF",
     "PFD richiesta 0,1: nessuna SIF",
     "FDS §5.2",
     "Required PFD = 0.1",
     "PFD ≥ 0.1 → other layers suffice, SIL 0"},
    {"LOPA-08",
     "Default tolerable frequency for severity 4",
     "Frequenza tollerabile predefinita per gravità 4",
     "FDS §5.2",
     "Severity 4",
     "Default table: S4 → 1E-4 /yr"},
    {"RISK-01",
     "Risk matrix: severity 5, likelihood 5",
     "Matrice di rischio: gravità 5, probabilità 5",
     "FDS §5.1",
     "S = 5, L = 5",
     "FDS §5.1 table, row 5, column 5"},
    {"RISK-02",
     "Risk matrix: severity 1, likelihood 1",
     "Matrice di rischio: gravità 1, probabilità 1",
     "FDS §5.1",
     "S = 1, L = 1",
     "FDS §5.1 table, row 1, column 1"},
    {"RISK-03",
     "Risk matrix: severity 3, likelihood 3",
     "Matrice di rischio: gravità 3, probabilità 3",
     "FDS §5.1",
     "S = 3, L = 3",
     "FDS §5.1 table, row 3, column 3"},
    {"RISK-04",
     "Risk matrix: severity 2, likelihood 5",
     "Matrice di rischio: gravità 2, probabilità 5",
     "FDS §5.1",
     "S = 2, L = 5",
     "FDS §5.1 table, row 2, column 5"},
    {"RISK-05",
     "Risk matrix: severity 4, likelihood 1",
     "Matrice di rischio: gravità 4, probabilità 1",
     "FDS §5.1",
     "S = 4, L = 1",
     "FDS §5.1 table, row 4, column 1"},
    {"HFT-01",
     "Minimum HFT, SIL 1",
     "HFT minima, SIL 1",
     "IEC 61511-1 §11.4",
     "SIL 1, high demand",
     "IEC 61511-1:2016 table: SIL 1 → HFT 0 in any mode"},
    {"HFT-02",
     "Minimum HFT, SIL 2 low demand",
     "HFT minima, SIL 2 in bassa domanda",
     "IEC 61511-1 §11.4",
     "SIL 2, low demand",
     "SIL 2 low demand → HFT 0"},
    {"HFT-03",
     "Minimum HFT, SIL 2 high demand",
     "HFT minima, SIL 2 in alta domanda",
     "IEC 61511-1 §11.4",
     "SIL 2, high demand",
     "SIL 2 high demand or continuous → HFT 1"},
    {"HFT-04",
     "Minimum HFT, SIL 3",
     "HFT minima, SIL 3",
     "IEC 61511-1 §11.4",
     "SIL 3, low demand",
     "SIL 3 → HFT 1"},
    {"HFT-05",
     "Minimum HFT, SIL 4",
     "HFT minima, SIL 4",
     "IEC 61511-1 §11.4",
     "SIL 4, high demand",
     "SIL 4 → HFT 2"},
    {"HFT-06",
     "HFT check: 2oo3 for SIL 3",
     "Controllo HFT: 2oo3 per SIL 3",
     "IEC 61511-1 §11.4",
     "SIL 3 target, low demand, input 2oo3 with 3 devices",
     "HFT = N − M = 3 − 2 = 1 ≥ 1 required → ok"},
    {"HFT-07",
     "HFT check: 1oo1 for SIL 3 with SIL 2 device",
     "Controllo HFT: 1oo1 per SIL 3 con dispositivo SIL 2",
     "IEC 61511-1 §11.4; IEC 61508-2 §7.4.4",
     "SIL 3 target, input 1oo1, device SIL 2 (capability and SFF)",
     "HFT 0 < 1 required, and the IEC 61508-2 alternative gives only SIL 2 < 3 → not compliant"},
    {"SC-01",
     "Systematic capability equal to the target SIL",
     "Capacità sistematica pari al SIL target",
     "IEC 61508-2 §7.4.2.2; IEC 61511-1 §11.5",
     "SIL 3 target, device SC 3",
     "SC 3 ≥ SIL 3 → ok"},
    {"SC-02",
     "Systematic capability not recorded",
     "Capacità sistematica non registrata",
     "IEC 61511-1 §11.5.3",
     "SIL 2 target, device SC absent",
     "No SC: prior use may apply, to be verified"},
    {"SC-03",
     "Systematic capability below the target SIL, single element",
     "Capacità sistematica sotto il SIL target, elemento singolo",
     "IEC 61508-2 §7.4.2.2",
     "SIL 3 target, input 1oo1, device SC 2",
     "SC 2 < SIL 3 and no redundant element to combine → not compliant"},
    {"EXT-01",
     "Extended model 1oo1 with detected failures and MTTR",
     "Modello esteso 1oo1 con guasti rilevati e MTTR",
     "IEC 61508-6 B.3.2.2.1; FDS §5.7",
     "λDU = 1.0E-6 /h, λDD = 5.0E-6 /h, MTTR = 8 h, T1 = MT = 8760 h, PTC 100%",
     "λDU·T1/2 + λDD·MTTR = 4.38E-3 + 4.0E-5 = 4.420E-3"},
    {"EXT-02",
     "Extended model 1oo2, full proof test coverage, MT = T",
     "Modello esteso 1oo2, proof test completo, MT = T",
     "IEC 61508-6 B.3.2.2.2; FDS §5.7",
     "λDU = 2.0E-6 /h, λDD = 0, β = 0.1, PTC 100%, T1 = MT = 8760 h",
     "Same closed form as PFD-03: ((1−β)λT1)²/3 + βλT1/2 = 9.5888E-4"},
    {"EXT-03",
     "Extended model 1oo3, full proof test coverage, MT = T",
     "Modello esteso 1oo3, proof test completo, MT = T",
     "IEC 61508-6 Annex B (1oo3); FDS §5.7",
     "λDU = 2.0E-6 /h, λDD = 0, β = 0.05, PTC 100%, T1 = MT = 8760 h",
     "Same closed form as PFD-09: ((1−β)λT1)³/4 + βλT1/2 = 4.3915E-4"},
    {"EXT-04",
     "Extended model 1oo1, proof test coverage 90%, mission time 10 years",
     "Modello esteso 1oo1, copertura del proof test 90%, tempo di missione 10 anni",
     "IEC 61508-6 Annex B; FDS §5.7",
     "λDU = 1.0E-6 /h, PTC = 90%, T1 = 8760 h, MT = 87600 h",
     "Covered part restarts at each test, the rest grows over the mission: PTC·λ·T1/2 + (1−PTC)·λ·MT/2 = 3.942E-3 + 4.380E-3 = 8.322E-3"},
    {"EXT-05",
     "Extended model 1oo1, PTC 60%, mission time 3 years, detected failures",
     "Modello esteso 1oo1, PTC 60%, missione 3 anni, guasti rilevati",
     "IEC 61508-6 Annex B; FDS §5.7",
     "λDU = 2.0E-6 /h, λDD = 1.0E-6 /h, MTTR = 24 h, PTC = 60%, T1 = 8760 h, MT = 26280 h",
     "PTC·λDU·T1/2 + (1−PTC)·λDU·MT/2 + λDD·MTTR = 5.256E-3 + 1.0512E-2 + 2.4E-5 = 1.5792E-2"},
    {"EXT-06",
     "Extended model PFH 1oo2 against the IEC equation (β_D = β)",
     "PFH 1oo2 del modello esteso contro l'equazione IEC (β_D = β)",
     "IEC 61508-6 B.3.3.2.2",
     "λDU = 5.0E-7 /h, λDD = 2.0E-6 /h, β = β_D = 0.1, MTTR = 8 h, MRT = 0, T1 = MT = 8760 h",
     "IEC: 2((1−β_D)λDD + (1−β)λDU)·(1−β)λDU·tCE + β_D·λDD + β·λDU, tCE = (λDU/λD)·T1/2 + (λDD/λD)·MTTR = 882.4 h → 2.5179E-7 /h"},
    {"EXT-07",
     "Extended model PFH 1oo1: detected failures lead to the safe state",
     "PFH 1oo1 del modello esteso: i guasti rilevati portano allo stato sicuro",
     "IEC 61508-6 B.3.3.2.1",
     "λDU = 3.0E-7 /h, λDD = 1.0E-6 /h",
     "PFH = λDU = 3.0E-7 /h (λDD does not contribute)"},
    {"SPUR-01",
     "Spurious trip rate 1oo1",
     "Frequenza di intervento spurio 1oo1",
     "FDS §5.8",
     "λS = 2.0E-6 /h",
     "Any safe failure trips: STR = λS = 2.0E-6 /h"},
    {"SPUR-02",
     "Spurious trip rate 1oo2",
     "Frequenza di intervento spurio 1oo2",
     "FDS §5.8",
     "λS = 2.0E-6 /h, β = 0.1",
     "Either channel trips: 2(1−β)λS + βλS = 3.6E-6 + 2.0E-7 = 3.8E-6 /h"},
    {"SPUR-03",
     "Spurious trip rate 2oo2",
     "Frequenza di intervento spurio 2oo2",
     "FDS §5.8",
     "λS = 2.0E-6 /h, β = 0.1, MTTR = 8 h",
     "One channel fails safe (rate 2λ) while the other is already tripped (probability λ·MTTR): 2((1−β)λS)²·MTTR + βλS = 2.0005E-7 /h"},
    {"SPUR-04",
     "Spurious trip rate 2oo3",
     "Frequenza di intervento spurio 2oo3",
     "FDS §5.8",
     "λS = 2.0E-6 /h, β = 0.1, MTTR = 8 h",
     "3 channels × 2 others already tripped: 6((1−β)λS)²·MTTR + βλS = 2.0016E-7 /h"},
    {"SPUR-05",
     "Spurious trip rate 3oo3",
     "Frequenza di intervento spurio 3oo3",
     "FDS §5.8",
     "λS = 2.0E-6 /h, β = 0.1, MTTR = 8 h",
     "Last of 3 channels fails (rate 3λ) with the other two already tripped ((λ·MTTR)²): 3((1−β)λS)³·MTTR² + βλS = 2.0000E-7 /h"},
    {"SPUR-06",
     "SIF spurious trip rate per year, detected failures trip",
     "Frequenza di intervento spurio della SIF all'anno, i guasti rilevati fanno intervenire",
     "FDS §5.8",
     "Input 1oo1: λSD = 200, λSU = 100, λDD = 300 FIT",
     "λS = λSD + λSU + λDD = 600 FIT = 6.0E-7 /h; × 8760 h = 5.256E-3 /yr"},
    {"SPUR-07",
     "SIF spurious trip rate 2oo3, detected failures do not trip",
     "Frequenza di intervento spurio della SIF 2oo3, i guasti rilevati non fanno intervenire",
     "FDS §5.8",
     "Input 2oo3: 3 × (λSD = 300, λSU = 200, λDD = 500 FIT), β = 0.1, MTTR = 24 h",
     "λS = 300 + 200 = 500 FIT = 5.0E-7 /h; (6((1−β)λS)²·MTTR + βλS) × 8760 = 4.3826E-4 /yr"},
};
using Risultato = std::expected<ValoreValidazione, std::string>;
using A = AreaValidazione;

// Adds cases in catalogue order, each with its stored texts; a case out of order is a defect of this file.
class Catalogo {
 public:
  // Filled strictly in `TESTI` order, so its current size is also the index in `TESTI` of the case
  // expected next.
  std::vector<CasoValidazione> casi;

  // A numeric case: the expected double is wrapped in a `ValoreValidazione` and carries a
  // tolerance of 1e-9 into the case.
  void numero(const char* id, A area, double atteso, CalcoloValidazione f) {
    aggiungi(id, area, ValoreValidazione(atteso), 1e-9, std::move(f));
  }
  // A text case: the expected string is moved into the `ValoreValidazione` and the tolerance is 0,
  // as there is no numeric slack to allow for.
  void testo(const char* id, A area, std::string atteso, CalcoloValidazione f) {
    aggiungi(id, area, ValoreValidazione(std::move(atteso)), 0, std::move(f));
  }

 private:
  // Pairs each case with its texts by position rather than by lookup. For example, after PFD-01,
  // PFD-02 and PFD-03 have been added, `casi.size()` is 3, so the next call must pass "PFD-04" or
  // the program aborts.
  void aggiungi(const char* id, A area, ValoreValidazione atteso, double tolleranza, CalcoloValidazione f) {
    // The size test comes first, so `TESTI` is never indexed past its end. A surplus or reordered
    // case aborts the first time the catalogue is built. A case missing at the end is not seen
    // here; `validazione_catalogo` checks for it.
    if (casi.size() >= std::size(TESTI) || std::strcmp(TESTI[casi.size()].id, id) != 0) std::abort();
    const TestiCaso& t = TESTI[casi.size()];
    // The aggregate order is expected value, the six texts, the calculation, the tolerance and the
    // area. The text pointers are copied, not the strings.
    casi.push_back({std::move(atteso), t.id, t.descrizione, t.descrizioneIt, t.riferimento, t.ingressi, t.derivazione,
                    std::move(f), tolleranza, area});
  }
};

// An architectural SIL of 0 means the architecture is not allowed and is written as "not allowed".
// Where a band lookup's 0 goes straight through `sil_testo`, the expected text is "SIL 0" instead
// (see BAND-01).
std::string sil_o_vietato(std::uint8_t sil) { return sil == 0 ? "not allowed" : sil_testo(sil); }

// Evaluates the whole SIF once and hands the valuation to `scrivi` to pick out the text under
// test. A failed evaluation becomes the error text from `errore_calcolo_testo`. Captureless
// lambdas such as `loop_e_vincolo` convert to the function pointer taken here.
Risultato da_sif(const IngressoSif& sif, std::string (*scrivi)(const ValutazioneSif&)) {
  auto v = sif_valuta(sif);
  if (!v) return std::unexpected(errore_calcolo_testo(v.error()));
  return scrivi(*v);
}

// Reads the architectural SIL of the SIF's inputs through `sif_ingresso_completo`. When nothing is
// found, the error "none" is returned rather than a number that would compare as a SIL. Used by
// ARCH-37 and ARCH-45.
Risultato sil_architetturale_sif(const IngressoSif& sif) {
  auto [trovato, sil] = sif_ingresso_completo(sif);
  if (!trovato) return std::unexpected(std::string("none"));
  return sil_o_vietato(sil);
}

// An element for the composite-device cases: a test device with capability 4 and 10 FIT, whose
// architecture type and SFF at HFT 0 are overwritten with the values under test.
IngressoDispositivo elemento_composito(TipoArchitettura tipo, double sff) {
  IngressoDispositivo d = dispositivo_prova_crea(4, 10);
  d.arch_type = tipo;
  d.sff_hft0 = sff;
  return d;
}

// Wraps a device as a component. The defaults of quantity 1 and "1oo1" put an element in series;
// ARCH-44 passes 2 and "1oo2" for a redundant element. β is always 0.1 here.
IngressoComponente componente(IngressoDispositivo d, std::int64_t quantita = 1, const char* voting = "1oo1") {
  IngressoComponente c;
  c.dispositivo = std::move(d);
  c.quantita = quantita;
  c.voting = voting;
  c.beta = 0.1;
  return c;
}

// Parameters for the extended integrator with one channel group. The argument order is count, λDU,
// λDD, PTC, then M and N of MooN, β, β_D, T1, mission time and MTTR. For example, EXT-02's `(2,
// 2.0e-6, 0, 1.0, 1, 2, 0.1, 0.1, t, t, 8)` is two channels voting 1oo2.
ParametriEsteso esteso_gruppo(std::uint64_t canali, double du, double dd, double ptc, std::uint32_t m, std::uint32_t n,
                              double beta, double beta_d, double t1, double mt, double mttr) {
  ParametriEsteso p;
  // A single group, brace-initialised with λDU, λDD, PTC and the channel count in that order.
  p.canali = {{du, dd, ptc, canali}};
  p.beta = beta;
  p.beta_d = beta_d;
  p.t_prova = t1;
  p.tempo_missione = mt;
  p.mttr = mttr;
  p.m = m;
  p.n = n;
  return p;
}

// The integrators return two terms, and only their sum is compared with the closed form. A
// calculation error becomes its text.
Risultato somma_termini(const EsitoCalcolo<std::pair<double, double>>& r) {
  if (!r) return std::unexpected(errore_calcolo_testo(r.error()));
  return r->first + r->second;
}

// Spurious trip rate per hour of one subsystem of n channels with λS in FIT (safe undetected failures).
Risultato spurio_gruppo(const char* voting, std::uint32_t canali, double lambda_s_fit, double beta, double mttr) {
  // Builds `canali` identical devices, so the channels differ in nothing but their position.
  std::vector<IngressoDispositivo> d;
  for (std::uint32_t i = 0; i < canali; ++i) {
    // Each device starts as a capability-3, 100 FIT test device; its λSU is then set to the rate
    // under test. The SPUR cases pass 2000 FIT, which is the 2.0E-6 /h (`ls`) in their expected
    // values.
    IngressoDispositivo x = dispositivo_prova_crea(3, 100);
    x.lambda_su = lambda_s_fit;
    d.push_back(x);
  }
  // A low-demand subsystem with the given voting and β. A calculation error stops here as text
  // before any spurious rate is computed.
  auto r = sottosistema_calcola(0, sottosistema_prova_crea(voting, std::move(d), beta), ModalitaDomanda::bassa, 12);
  if (!r) return std::unexpected(errore_calcolo_testo(r.error()));
  // `spurio_calcola` fills `r->spurio` in place, so it must run before the rate is read on the
  // next line.
  spurio_calcola(*r, false, mttr);
  return r->spurio->strOra;
}

// Adds PFD-01 to PFD-15 and PFH-01 to PFH-06, the first cases in `TESTI`, which is why
// `validazione_catalogo` calls this group first.
void casi_pfd_pfh(Catalogo& c) {
  // The factories take M before N, as in "MooN", but `moon_pfd` is called with N first. β is
  // forced to 0 for a single channel. The values are captured by copy, so the returned calculation
  // outlives the factory call.
  auto pfd = [](std::uint32_t m, std::uint32_t n, double lambda, double t1, double beta) -> CalcoloValidazione {
    return [=]() -> Risultato {
      // The two returned parts, `i` and `cc`, are added; the expected values are written as that
      // sum.
      auto [i, cc] = moon_pfd(n, m, lambda, t1, n >= 2 ? beta : 0.0);
      return i + cc;
    };
  };
  // The same for PFH, with `t` as the exposure time in hours passed to `moon_pfh`.
  auto pfh = [](std::uint32_t m, std::uint32_t n, double lambda, double t, double beta) -> CalcoloValidazione {
    return [=]() -> Risultato {
      auto [i, cc] = moon_pfh(n, m, lambda, t, n >= 2 ? beta : 0.0);
      return i + cc;
    };
  };
  // Shared by most cases: λT1 = 2.0E-6 × 8760 = 0.01752.
  const double l = 2e-6, t = 8760;
  // 1.0E-6 × 8760 / 2 = 4.380E-3.
  c.numero("PFD-01", A::pfd, 1.0e-6 * 8760 / 2, pfd(1, 1, 1e-6, t, 0));
  // 0.01752² / 3 = 1.0232E-4.
  c.numero("PFD-02", A::pfd, std::pow(l * t, 2) / 3, pfd(1, 2, l, t, 0));
  // With β = 0.1: 0.015768² / 3 + 0.1 × 0.01752 / 2 = 8.2877E-5 + 8.76E-4 = 9.5888E-4.
  c.numero("PFD-03", A::pfd, std::pow((1 - 0.1) * l * t, 2) / 3 + 0.1 * l * t / 2, pfd(1, 2, l, t, 0.1));
  // In 2oo2, either channel failing loses the function, so with β = 0 the mean is λT1 = 1.752E-2.
  c.numero("PFD-04", A::pfd, l * t, pfd(2, 2, l, t, 0));
  // The common-cause failure is counted once: 0.95 × 0.01752 + 0.025 × 0.01752 = 1.7082E-2.
  c.numero("PFD-05", A::pfd, 2 * (1 - 0.05) * l * t / 2 + 0.05 * l * t / 2, pfd(2, 2, l, t, 0.05));
  // Written as 3 × (λT1)² / 3 to keep C(3,2) visible; the result is (λT1)² = 3.0695E-4.
  c.numero("PFD-06", A::pfd, 3 * std::pow(l * t, 2) / 3, pfd(2, 3, l, t, 0));
  c.numero("PFD-07", A::pfd, std::pow((1 - 0.1) * l * t, 2) + 0.1 * l * t / 2, pfd(2, 3, l, t, 0.1));
  // 0.01752³ / 4 = 1.3444E-6.
  c.numero("PFD-08", A::pfd, std::pow(l * t, 3) / 4, pfd(1, 3, l, t, 0));
  c.numero("PFD-09", A::pfd, std::pow((1 - 0.05) * l * t, 3) / 4 + 0.05 * l * t / 2, pfd(1, 3, l, t, 0.05));
  // C(4,3) × (λT1)³ / 4 = (λT1)³ = 5.3778E-6, since three of four channels must fail.
  c.numero("PFD-10", A::pfd, 4 * std::pow(l * t, 3) / 4, pfd(2, 4, l, t, 0));
  c.numero("PFD-11", A::pfd, std::pow((1 - 0.1) * l * t, 3) + 0.1 * l * t / 2, pfd(2, 4, l, t, 0.1));
  // IEC 61508-6 equations with λDD = 0 and MTTR = 0: tCE = T1/2, tGE = T1/3, tG2E = T1/4.
  const double t2 = 17520, mttr0 = 0;
  // With T1 = 17520 h, tCE = 8760 and tGE = 5840. The result is 2 × (4.75E-7)² × 8760 × 5840 +
  // 0.05 × 5E-7 × 8760 = 2.4209E-4. `mttr0` keeps the MTTR term of the equation visible while
  // adding nothing.
  c.numero("PFD-12", A::pfd,
           2 * std::pow((1 - 0.05) * 5e-7, 2) * (t2 / 2) * (t2 / 3) + 0.05 * 5e-7 * (t2 / 2 + mttr0),
           pfd(1, 2, 5e-7, t2, 0.05));
  // The same times with the 2oo3 factor 6 and β = 0.1 give 5.0016E-4.
  c.numero("PFD-13", A::pfd, 6 * std::pow((1 - 0.1) * 5e-7, 2) * (t2 / 2) * (t2 / 3) + 0.1 * 5e-7 * (t2 / 2 + mttr0),
           pfd(2, 3, 5e-7, t2, 0.1));
  // The 2oo2 equation has no β term, so the engine is called with β = 0: 2 × 1E-6 × 4380 =
  // 8.760E-3.
  c.numero("PFD-14", A::pfd, 2 * 1e-6 * (t / 2), pfd(2, 2, 1e-6, t, 0));
  // tCE·tGE·tG2E = 4380 × 2920 × 2190, so 6 × (9.5E-7)³ × 2.8009E10 = 1.4409E-7; adding 2.19E-4
  // gives 2.1914E-4.
  c.numero("PFD-15", A::pfd, 6 * std::pow((1 - 0.05) * 1e-6, 3) * (t / 2) * (t / 3) * (t / 4) + 0.05 * 1e-6 * t / 2,
           pfd(1, 3, 1e-6, t, 0.05));
  // A single channel ignores exposure time and β, so 0 is passed for both and PFH equals λDU.
  c.numero("PFH-01", A::pfh, 1e-7, pfh(1, 1, 1e-7, 0, 0));
  // 2 × (9.5E-7)² × 8 = 1.444E-11, plus βλ = 5.0E-8.
  c.numero("PFH-02", A::pfh, 2 * std::pow((1 - 0.05) * 1e-6, 2) * 8 + 0.05 * 1e-6, pfh(1, 2, 1e-6, 8, 0.05));
  c.numero("PFH-03", A::pfh, 6 * std::pow((1 - 0.1) * 5e-7, 2) * 24 + 0.1 * 5e-7, pfh(2, 3, 5e-7, 24, 0.1));
  // With β = 0, 2oo2 fails on either channel: 2λ = 2.0E-7 /h. The 8 h exposure time takes no part
  // in the expected value.
  c.numero("PFH-04", A::pfh, 2 * 1e-7, pfh(2, 2, 1e-7, 8, 0));
  // tCE = 4380 + 8 = 4388 h. The engine is called with the literal 4388 as its exposure time, so
  // it agrees with the IEC form only because the two values are equal.
  const double tce = 8760.0 / 2 + 8;
  // 2 × (9E-8)² × 4388 + 1E-8 = 7.1086E-11 + 1E-8 = 1.0071E-8 /h.
  c.numero("PFH-05", A::pfh, 2 * std::pow((1 - 0.1) * 1e-7, 2) * tce + 0.1 * 1e-7, pfh(1, 2, 1e-7, 4388, 0.1));
  c.numero("PFH-06", A::pfh, 6 * std::pow((1 - 0.1) * 1e-7, 2) * tce + 0.1 * 1e-7, pfh(2, 3, 1e-7, 4388, 0.1));
}

// Adds SIF-01 to SIF-10, UNIT-01 to UNIT-05 and BAND-01 to BAND-11, in that order.
void casi_sif_unita_bande(Catalogo& c) {
  // Starts from the SIF that `sif_validazione_crea` builds and replaces only its input subsystem.
  // Logic and output are left as built.
  auto sif_ingresso = [](IngressoSottosistema ingresso) {
    IngressoSif s = sif_validazione_crea();
    s.ingresso = std::move(ingresso);
    return s;
  };
  // The expected values assume a 12-month proof test at 720 h a month: 8640 h.
  const double t = 12 * 720.0;
  // λDU 500 FIT = 5.0E-7 /h: 5.0E-7 × 8640 / 2 = 2.160E-3.
  c.numero("SIF-01", A::sif, 500e-9 * t / 2, [=] {
    return sif_prova_pfd(sif_ingresso(sottosistema_prova_crea("1oo1", {dispositivo_prova_crea(3, 500)}, 0.1)));
  });
  // λ = 300 FIT = 3.0E-7 /h: (0.9 × 2.592E-3)² / 3 + 0.1 × 2.592E-3 / 2 = 1.8140E-6 + 1.296E-4 =
  // 1.3141E-4. Kept in a variable because SIF-04 reuses it as its input term.
  const double sif02 = std::pow((1 - 0.1) * 3e-7 * t, 2) / 3 + 0.1 * 3e-7 * t / 2;
  c.numero("SIF-02", A::sif, sif02, [=] {
    return sif_prova_pfd(sif_ingresso(
        sottosistema_prova_crea("1oo2", {dispositivo_prova_crea(3, 300), dispositivo_prova_crea(3, 300)}, 0.1)));
  });
  // Devices in a 1oo1 subsystem add their rates (400 FIT). The 0.1 passed as β appears nowhere in
  // the expected value, since β applies only with more than one channel.
  c.numero("SIF-03", A::sif, (300 + 100) * 1e-9 * t / 2, [=] {
    return sif_prova_pfd(sif_ingresso(
        sottosistema_prova_crea("1oo1", {dispositivo_prova_crea(3, 300), dispositivo_prova_crea(3, 100)}, 0.1)));
  });
  // The full test SIF: the 1oo2 input of SIF-02 plus 10 FIT of logic and 200 FIT of output,
  // 1.3141E-4 + 4.32E-5 + 8.64E-4 = 1.0386E-3.
  c.numero("SIF-04", A::sif, sif02 + 1e-8 * t / 2 + 2e-7 * t / 2, [] { return sif_prova_pfd(sif_prova_crea(3)); });
  // The expected value uses 24 × 720 = 17280 h, the device's own interval: 1.0E-7 × 17280 / 2 =
  // 8.640E-4.
  c.numero("SIF-05", A::sif, 1e-7 * (24 * 720.0) / 2, [=] {
    IngressoDispositivo d = dispositivo_prova_crea(3, 100);
    d.test_interval = 24;
    IngressoSif s = sif_ingresso(sottosistema_prova_crea("1oo1", {d}, 0));
    // Clearing the SIF-level interval is what this case depends on, since its expected value uses
    // the device's 24 months rather than 12.
    s.proof_test_interval.reset();
    return sif_prova_pfd(s);
  });
  // High demand sums subsystem PFH: 2 × (9.5E-8)² × 8 + 5.0E-9 + 2.0E-8 = 1.444E-13 + 2.5E-8. The
  // expected value uses the PFH values set below, not the FIT passed to the helper.
  c.numero("SIF-06", A::sif, 2 * std::pow((1 - 0.05) * 1e-7, 2) * 8 + 0.05 * 1e-7 + 2e-8, [=]() -> Risultato {
    auto hdm = [](double fit, double pfh) {
      IngressoDispositivo d = dispositivo_prova_crea(3, fit);
      d.pfh_value_hdm = pfh;
      // The 8 h diagnostic interval is the `t` of the 2((1−β)λ)²·t term.
      d.diagnostic_test_interval_hours_hdm = 8;
      return d;
    };
    IngressoSif s = sif_ingresso(sottosistema_prova_crea("1oo2", {hdm(100, 1e-7), hdm(100, 1e-7)}, 0.05));
    s.logica = sottosistema_prova_crea("1oo1", {hdm(20, 2e-8)}, 0.05);
    // Without switching the mode to high, the PFH total would not be the figure under test.
    s.modalita_domanda = ModalitaDomanda::alta;
    auto r = sif_calcola(s);
    if (!r) return std::unexpected(errore_calcolo_testo(r.error()));
    return r->pfhTotale;
  });
  // 1.0E-3 ≤ 1.0386E-3 < 1.0E-2 gives probabilistic SIL 2; with architecture SIL 3 the loop is
  // min(2, 3) = SIL 2.
  c.testo("SIF-07", A::sif, "SIL 2",
          [] { return da_sif(sif_prova_crea(3), [](const ValutazioneSif& v) { return sil_testo(v.silLoop); }); });
  // The same SIF as SIF-07, checking which constraint governs.
  c.testo("SIF-08", A::sif, "probability", [] {
    return da_sif(sif_prova_crea(3), [](const ValutazioneSif& v) { return std::string(vincolo_testo(v.vincoloDeterminante)); });
  });
  // Captureless, so it converts to the function pointer `da_sif` takes. It writes "SIL n /
  // constraint" so one text checks both results.
  auto loop_e_vincolo = [](const ValutazioneSif& v) {
    return sil_testo(v.silLoop) + " / " + vincolo_testo(v.vincoloDeterminante);
  };
  // `sif_prova_crea(1)` in place of 3: the text expects architecture to bring the loop down to SIL
  // 1.
  c.testo("SIF-09", A::sif, "SIL 1 / architecture", [=] { return da_sif(sif_prova_crea(1), loop_e_vincolo); });
  // PFDavg 2.16E-3 gives probabilistic SIL 2, and the device's SIL 2 equals it, so the constraint
  // is a tie.
  c.testo("SIF-10", A::sif, "SIL 2 / tie", [=] {
    return da_sif(sif_ingresso(sottosistema_prova_crea("1oo1", {dispositivo_prova_crea(2, 500)}, 0.1)), loop_e_vincolo);
  });

  // Device values: a device with only the rates of the row.
  auto derivato = [](std::optional<double> dd, std::optional<double> du, std::optional<double> du_hdm,
                     std::optional<std::int64_t> mesi, double IngressoDispositivo::*campo_reale,
                     std::optional<double> IngressoDispositivo::*campo) -> CalcoloValidazione {
    // Starts from a default device and sets only the rates and months of the row before deriving.
    // Exactly one of the two member pointers is given. A plain `double` member is read directly;
    // an optional member that stays empty yields the error "none".
    return [=]() -> Risultato {
      IngressoDispositivo d;
      d.lambda_dd = dd;
      d.lambda_du = du;
      d.lambda_du_hdm = du_hdm;
      d.test_interval = mesi;
      // A derivation error returns before any member is read.
      if (auto e = dispositivo_derivati_calcola(d, false, false); !e) return std::unexpected(errore_calcolo_testo(e.error()));
      if (campo_reale) return d.*campo_reale;
      if (!(d.*campo)) return std::unexpected(std::string("none"));
      return *(d.*campo);
    };
  };
  using D = IngressoDispositivo;
  // (300 + 100) FIT × 1E-9 = 4.0E-7 /h.
  c.numero("UNIT-01", A::unita, (300 + 100) * 1e-9, derivato(300, 100, std::nullopt, std::nullopt, nullptr, &D::lambda_d));
  // 1 / 4.0E-7 = 2.5E6 h, from the same two rates.
  c.numero("UNIT-02", A::unita, 1 / 4.0e-7, derivato(300, 100, std::nullopt, std::nullopt, nullptr, &D::mtbf_hours));
  // Only the high-demand λDU is given: 50 FIT becomes 5.0E-8 /h.
  c.numero("UNIT-03", A::unita, 50 * 1e-9, derivato(std::nullopt, std::nullopt, 50, std::nullopt, nullptr, &D::pfh_value_hdm));
  // 36 × 30 × 24 = 25920 h, so 1.0E-7 × 25920 / 2 = 1.296E-3.
  c.numero("UNIT-04", A::unita, 1.0e-7 * (36 * 30 * 24) / 2, derivato(std::nullopt, 100, std::nullopt, 36, &D::pfd_value, nullptr));
  // No interval is given, and the expected value uses the 12-month default of 8640 h: 4.32E-4.
  c.numero("UNIT-05", A::unita, 1.0e-7 * 8640 / 2, derivato(std::nullopt, 100, std::nullopt, std::nullopt, &D::pfd_value, nullptr));

  // Maps a PFDavg or PFH straight to a SIL through `sil_da_metrica`. Each band includes its lower
  // limit and excludes its upper one.
  auto banda = [](double v, ModalitaDomanda modo) -> CalcoloValidazione {
    return [=]() -> Risultato { return sil_testo(sil_da_metrica(v, modo)); };
  };
  const auto bassa = ModalitaDomanda::bassa, alta = ModalitaDomanda::alta;
  // 0.1 is the excluded upper edge of SIL 1, so the result is below every band: SIL 0.
  c.testo("BAND-01", A::bande, "SIL 0", banda(1.0e-1, bassa));
  c.testo("BAND-02", A::bande, "SIL 1", banda(1.0e-2, bassa));
  // Just under 1E-2 falls into the next band up, SIL 2.
  c.testo("BAND-03", A::bande, "SIL 2", banda(9.99e-3, bassa));
  c.testo("BAND-04", A::bande, "SIL 3", banda(1.0e-4, bassa));
  c.testo("BAND-05", A::bande, "SIL 4", banda(9.99e-5, bassa));
  // Below 1E-5 there is no higher level, so SIL 4 is still reported.
  c.testo("BAND-06", A::bande, "SIL 4", banda(5.0e-6, bassa));
  // High demand uses the PFH bands: 1E-5 /h excludes SIL 1.
  c.testo("BAND-07", A::bande, "SIL 0", banda(1.0e-5, alta));
  c.testo("BAND-08", A::bande, "SIL 1", banda(1.0e-6, alta));
  c.testo("BAND-09", A::bande, "SIL 3", banda(1.0e-8, alta));
  c.testo("BAND-10", A::bande, "SIL 4", banda(9.99e-9, alta));
  // Reads the target measure for a SIL 3 target in low demand, which is the upper limit of the SIL
  // 3 band, 1E-3. An empty measure becomes "none".
  c.numero("BAND-11", A::bande, 1e-3, [=]() -> Risultato {
    IngressoSif s = sif_ingresso(sottosistema_prova_crea("1oo1", {dispositivo_prova_crea(3, 100)}, 0));
    s.sil_target = 3;
    auto v = sif_valuta(s);
    if (!v) return std::unexpected(errore_calcolo_testo(v.error()));
    if (!v->misuraTarget) return std::unexpected(std::string("none"));
    return *v->misuraTarget;
  });
}

// Adds ARCH-01 to ARCH-45, in that order.
void casi_architettura(Catalogo& c) {
  // A capability-4 device on Route 1H with the given type, HFT and SFF, read through
  // `dispositivo_sil_architetturale`, where 0 is written "not allowed". An empty `sff` tests the
  // row used when SFF is not recorded.
  auto tabella = [](TipoArchitettura tipo, std::int64_t hft, std::optional<double> sff) -> CalcoloValidazione {
    return [=]() -> Risultato {
      IngressoDispositivo d = dispositivo_prova_crea(4, 100);
      d.arch_type = tipo;
      d.route = Route::R1H;
      d.hft = hft;
      d.sff_hft0 = sff;
      return sil_o_vietato(dispositivo_sil_architetturale(d));
    };
  };
  // 24 expected texts in loop order: type A then B, HFT 0 to 2 within each, SFF 59.9%, 60%, 90%
  // and 99% within each HFT. Index 12 is type B, HFT 0, SFF 59.9%: "not allowed".
  const char* attesi[] = {"SIL 1", "SIL 2", "SIL 3", "SIL 3", "SIL 2", "SIL 3", "SIL 4", "SIL 4",
                          "SIL 3", "SIL 4", "SIL 4", "SIL 4", "not allowed", "SIL 1", "SIL 2", "SIL 3",
                          "SIL 1", "SIL 2", "SIL 3", "SIL 4", "SIL 2", "SIL 3", "SIL 4", "SIL 4"};
  // Parallel to `attesi`: both are indexed by the same counter.
  const char* id[] = {"ARCH-01", "ARCH-02", "ARCH-03", "ARCH-04", "ARCH-05", "ARCH-06", "ARCH-07", "ARCH-08",
                      "ARCH-09", "ARCH-10", "ARCH-11", "ARCH-12", "ARCH-13", "ARCH-14", "ARCH-15", "ARCH-16",
                      "ARCH-17", "ARCH-18", "ARCH-19", "ARCH-20", "ARCH-21", "ARCH-22", "ARCH-23", "ARCH-24"};
  // Both tables at the lower edge of each SFF row, for HFT 0, 1 and 2.
  const double sff[] = {0.599, 0.6, 0.9, 0.99};
  // Counts the 2 × 3 × 4 = 24 passes. The loop nesting (type, then HFT, then SFF) must match the
  // order of both arrays and of the texts in `TESTI`, or the expected results attach to the wrong
  // combination.
  int i = 0;
  for (TipoArchitettura tipo : {TipoArchitettura::A, TipoArchitettura::B})
    for (std::int64_t hft = 0; hft <= 2; ++hft)
      for (double s : sff) {
        // For example, i = 4 is ARCH-05: type A, HFT 1, SFF 0.599, expected "SIL 2".
        c.testo(id[i], A::architettura, attesi[i], tabella(tipo, hft, s));
        ++i;
      }
  // Just under the next row's edge, each stays in the lower row: 89.9% on Table 2 at HFT 0 gives
  // SIL 2.
  c.testo("ARCH-25", A::architettura, "SIL 2", tabella(TipoArchitettura::A, 0, 0.899));
  c.testo("ARCH-26", A::architettura, "SIL 3", tabella(TipoArchitettura::B, 1, 0.989));
  c.testo("ARCH-27", A::architettura, "SIL 2", tabella(TipoArchitettura::B, 2, 0.599));
  // With no SFF the most severe row applies. ARCH-28 to ARCH-31 therefore expect the same texts as
  // the 59.9% cases with the same type and HFT, such as ARCH-30 and ARCH-13, both "not allowed".
  c.testo("ARCH-28", A::architettura, "SIL 1", tabella(TipoArchitettura::A, 0, std::nullopt));
  c.testo("ARCH-29", A::architettura, "SIL 3", tabella(TipoArchitettura::A, 2, std::nullopt));
  c.testo("ARCH-30", A::architettura, "not allowed", tabella(TipoArchitettura::B, 0, std::nullopt));
  c.testo("ARCH-31", A::architettura, "SIL 1", tabella(TipoArchitettura::B, 1, std::nullopt));

  // Route 2H: the device's SIL in the SIF, with the capability of 4 that does not lift the limits.
  auto route_2h = [](std::int64_t hft, ModalitaDomanda modo) -> CalcoloValidazione {
    // A Route 2H device with capability 4 and the given HFT, read through `dispositivo_sil_sif`
    // for the demand mode. An empty result becomes "none".
    return [=]() -> Risultato {
      IngressoDispositivo d = dispositivo_prova_crea(4, 100);
      d.route = Route::R2H;
      d.hft = hft;
      // `sff_sil` must be filled from the Route 2H lookup before `dispositivo_sil_sif` reads it on
      // the next line.
      d.sff_sil = dispositivo_sil_architetturale(d);
      auto s = dispositivo_sil_sif(d, modo);
      if (!s) return std::unexpected(std::string("none"));
      return sil_o_vietato(*s);
    };
  };
  // Low demand: HFT 0 is enough up to SIL 2, HFT 1 up to SIL 3 and HFT 2 up to SIL 4.
  c.testo("ARCH-32", A::architettura, "SIL 2", route_2h(0, ModalitaDomanda::bassa));
  c.testo("ARCH-33", A::architettura, "SIL 3", route_2h(1, ModalitaDomanda::bassa));
  c.testo("ARCH-34", A::architettura, "SIL 4", route_2h(2, ModalitaDomanda::bassa));
  // High demand: HFT 0 allows at most SIL 1, although the same device gives SIL 2 in low demand.
  c.testo("ARCH-35", A::architettura, "SIL 1", route_2h(0, ModalitaDomanda::alta));
  c.testo("ARCH-36", A::architettura, "SIL 3", route_2h(1, ModalitaDomanda::alta));
  // A device built field by field, not from the test helper: Route 2H, type B, HFT 0, capability
  // 3, SIL from SFF 2, all four rates 0.0. It is the only logic device of a high-demand SIF, and
  // the loop's architectural SIL is expected to drop to 1.
  c.testo("ARCH-37", A::architettura, "SIL 1", [] {
    IngressoDispositivo d;
    d.route = Route::R2H;
    d.arch_type = TipoArchitettura::B;
    d.hft = 0;
    d.sil_capable = 3;
    d.sff_sil = 2;
    d.lambda_sd = d.lambda_su = d.lambda_dd = d.lambda_du = 0.0;
    d.test_interval = 12;
    d.diagnostic_test_interval_hours_hdm = 8;
    d.pfh_value_hdm = 1e-8;
    IngressoSif s = sif_validazione_crea();
    s.modalita_domanda = ModalitaDomanda::alta;
    s.logica = sottosistema_prova_crea("1oo1", {d}, 0);
    return sil_architetturale_sif(s);
  });
  // The device's SIL in the SIF in low demand from a given capability and SIL from SFF, expected
  // to be the smaller of the two.
  auto sil_dispositivo = [](std::uint8_t capace, std::uint8_t da_sff) -> CalcoloValidazione {
    return [=]() -> Risultato {
      IngressoDispositivo d = dispositivo_prova_crea(capace, 100);
      d.sff_sil = da_sff;
      auto s = dispositivo_sil_sif(d, ModalitaDomanda::bassa);
      if (!s) return std::unexpected(std::string("none"));
      return sil_o_vietato(*s);
    };
  };
  c.testo("ARCH-38", A::architettura, "SIL 2", sil_dispositivo(3, 2));
  // A SIL from SFF of 0 is not raised by a capability of 3: min(3, 0) = 0, written "not allowed".
  c.testo("ARCH-39", A::architettura, "not allowed", sil_dispositivo(3, 0));
  // The test device supplies λDU = 40 FIT; the other rates are set here. SFF = (0 + 80 + 400) /
  // 520 = 0.92308, read from a one-component MooN result; an empty SFF becomes "none".
  c.numero("ARCH-40", A::architettura, (0.0 + 80 + 400) / (0.0 + 80 + 400 + 40), []() -> Risultato {
    IngressoDispositivo d = dispositivo_prova_crea(3, 40);
    d.lambda_sd = 0.0;
    d.lambda_su = 80.0;
    d.lambda_dd = 400.0;
    RisultatoMoon r = sottosistema_moon_calcola({componente(d)});
    if (!r.sff) return std::unexpected(std::string("none"));
    return *r.sff;
  });
  // Series totals are λSD 10, λSU 450, λDD 40, λDU 160 + 110 = 270, so (10 + 450 + 40) / 770 =
  // 0.64935. The expected value counts safe undetected failures and treats the first element's λSD
  // and λDD as 0.
  c.numero("ARCH-41", A::architettura, (10.0 + 450 + 40) / (10.0 + 450 + 40 + 270), []() -> Risultato {
    IngressoDispositivo e1 = dispositivo_prova_crea(3, 160), e2 = dispositivo_prova_crea(3, 110);
    e1.lambda_su = 200.0;
    e2.lambda_sd = 10.0;
    e2.lambda_su = 250.0;
    e2.lambda_dd = 40.0;
    IngressoDispositivo comp;
    comp.is_composite = true;
    // `dispositivo_composito_calcola` writes the composite's SFF into `comp` in place; it is read
    // right after.
    dispositivo_composito_calcola(comp, {componente(e1), componente(e2)});
    if (!comp.sff_hft0) return std::unexpected(std::string("none"));
    return *comp.sff_hft0;
  });
  const auto tA = TipoArchitettura::A, tB = TipoArchitettura::B;
  // Each type A element is on Table 2 at HFT 0: 86% gives SIL 2 and 95% SIL 3. The series takes
  // the worst, SIL 2, and the composite stays type A.
  c.testo("ARCH-42", A::architettura, "type A, HFT 0, SIL 2", [=] {
    return composito_prova_descrivi({componente(elemento_composito(tA, 0.86)), componente(elemento_composito(tA, 0.95))});
  });
  // The type B 70% element gives SIL 1 on Table 3 at HFT 0 and limits the series; one type B
  // element makes the composite type B.
  c.testo("ARCH-43", A::architettura, "type B, HFT 0, SIL 1", [=] {
    return composito_prova_descrivi({componente(elemento_composito(tA, 0.95)), componente(elemento_composito(tB, 0.70))});
  });
  // The 1oo2 element has HFT 0 + (2 − 1) = 1, giving SIL 2 on Table 3. The series minimum is SIL
  // 2, while the composite's HFT is the minimum over elements, 0.
  c.testo("ARCH-44", A::architettura, "type B, HFT 0, SIL 2", [=] {
    return composito_prova_descrivi(
        {componente(elemento_composito(tA, 0.95)), componente(elemento_composito(tB, 0.70), 2, "1oo2")});
  });
  // The first element is made Route 2H with its SFF cleared. The composite, with capability 3, is
  // the output of a high-demand SIF, where a Route 2H element with HFT 0 allows at most SIL 1.
  c.testo("ARCH-45", A::architettura, "SIL 1", [=] {
    IngressoDispositivo e1 = elemento_composito(tB, 0);
    e1.route = Route::R2H;
    e1.sff_hft0.reset();
    IngressoDispositivo e2 = elemento_composito(tA, 0.95);
    IngressoDispositivo comp;
    comp.manufacturer = "Validation";
    comp.model = "Composite";
    comp.is_composite = true;
    comp.sil_capable = 3;
    dispositivo_composito_calcola(comp, {componente(e1), componente(e2)});
    IngressoSif s = sif_validazione_crea();
    s.modalita_domanda = ModalitaDomanda::alta;
    s.uscita = sottosistema_prova_crea("1oo1", {comp}, 0);
    return sil_architetturale_sif(s);
  });
}

// Adds LOPA-01 to LOPA-08, RISK-01 to RISK-05, HFT-01 to HFT-07 and SC-01 to SC-03, in that order.
void casi_lopa_rischio_conformita(Catalogo& c) {
  // The parameters come as f0, layers, target, but are passed to `lopa_calcola` as f0, target,
  // layers.
  auto lopa = [](double f0, std::vector<double> layer, double target) {
    return lopa_calcola({f0, target, std::move(layer)});
  };
  // 0.1 × 0.1 × 0.01 = 1.0E-4 /yr. The target of 0 plays no part in the frequency read here.
  c.numero("LOPA-01", A::lopa, 0.1 * 0.1 * 0.01, [=]() -> Risultato { return lopa(0.1, {0.1, 0.01}, 0).frequenza_mitigata; });
  // RRF = 0.1 / 1.0E-4 = 1000; an empty RRF becomes "none".
  c.numero("LOPA-02", A::lopa, 0.1 / 1.0e-4, [=]() -> Risultato {
    auto r = lopa(0.1, {0.1, 0.01}, 0);
    if (!r.rrf) return std::unexpected(std::string("none"));
    return *r.rrf;
  });
  // A mitigated frequency exactly at the 1.0E-4 target counts as acceptable, and no SIL is
  // required. All three states are mapped to text, so a wrong state shows in the comparison.
  c.testo("LOPA-03", A::lopa, "acceptable / SIL 0", [=]() -> Risultato {
    auto r = lopa(0.1, {0.1, 0.01}, 1.0e-4);
    const char* stato = r.stato == StatoLopa::accettabile   ? "acceptable"
                        : r.stato == StatoLopa::non_valutabile ? "not evaluable"
                                                               : "not acceptable";
    return std::string(stato) + " / " + sil_testo(r.sil_richiesto);
  });
  // The additional PFD is target over mitigated frequency: 1.0E-5 / 0.1 = 1.0E-4.
  c.numero("LOPA-04", A::lopa, 1.0e-5 / (1 * 0.1), [=]() -> Risultato {
    auto r = lopa(1, {0.1}, 1.0e-5);
    if (!r.pfd_aggiuntiva) return std::unexpected(std::string("none"));
    return *r.pfd_aggiuntiva;
  });
  // Captures `lopa` by copy, so each returned calculation owns its own parameters.
  auto sil_richiesto = [=](double f0, std::vector<double> layer, double target) -> CalcoloValidazione {
    return [=]() -> Risultato { return sil_testo(lopa(f0, layer, target).sil_richiesto); };
  };
  // The required PFD of LOPA-04, 1E-4, is the lower limit of SIL 3 and is included.
  c.testo("LOPA-05", A::lopa, "SIL 3", sil_richiesto(1, {0.1}, 1.0e-5));
  // 0.5 × 0.1 = 0.05 /yr mitigated; 1.0E-3 / 0.05 = 0.02, in [1E-2, 1E-1): SIL 1.
  c.testo("LOPA-06", A::lopa, "SIL 1", sil_richiesto(0.5, {0.1}, 1.0e-3));
  c.testo("LOPA-07", A::lopa, "SIL 0", sil_richiesto(1, {}, 0.1));  // required PFD 0.1 / 1 = 0.1
  // Finds severity 4 in the default target table. If it is absent, the case fails with "none"
  // instead of a value.
  c.numero("LOPA-08", A::lopa, 1e-4, []() -> Risultato {
    for (const auto& f : FREQUENZE_TARGET_PREDEFINITE)
      if (f.severita == 4) return f.frequenza;
    return std::unexpected(std::string("none"));
  });
  // A cell's text, such as "very_high / SIL 4", or the lookup's own error text unchanged.
  auto cella = [](int s, int l) -> CalcoloValidazione {
    return [=]() -> Risultato {
      auto t = cella_rischio_testo(s, l);
      if (!t) return std::unexpected(t.error());
      return *t;
    };
  };
  // Corners, centre and two off-diagonal cells of the matrix; the expected texts pair the risk
  // level with the SIL.
  c.testo("RISK-01", A::rischio, "very_high / SIL 4", cella(5, 5));
  c.testo("RISK-02", A::rischio, "low / SIL 0", cella(1, 1));
  c.testo("RISK-03", A::rischio, "medium / SIL 2", cella(3, 3));
  c.testo("RISK-04", A::rischio, "high / SIL 2", cella(2, 5));
  c.testo("RISK-05", A::rischio, "medium / SIL 1", cella(4, 1));

  // The minimum HFT as a decimal string, so it is checked as text.
  auto hft = [](std::uint8_t sil, ModalitaDomanda modo) -> CalcoloValidazione {
    return [=]() -> Risultato { return std::to_string(hft_richiesta(sil, modo)); };
  };
  c.testo("HFT-01", A::conformita, "0", hft(1, ModalitaDomanda::alta));
  c.testo("HFT-02", A::conformita, "0", hft(2, ModalitaDomanda::bassa));
  // SIL 2 needs HFT 1 in high demand, but only HFT 0 in low demand (HFT-02).
  c.testo("HFT-03", A::conformita, "1", hft(2, ModalitaDomanda::alta));
  c.testo("HFT-04", A::conformita, "1", hft(3, ModalitaDomanda::bassa));
  c.testo("HFT-05", A::conformita, "2", hft(4, ModalitaDomanda::alta));
  // A SIF with the given target and an input of `dispositivi` copies of one device, checked by
  // `sif_valuta_con_conformita`. `sc` gives each device's systematic capability, empty when not
  // recorded, and `codice` names the check whose outcome text is compared.
  auto controllo = [](std::uint8_t target, const char* voting, int dispositivi, std::uint8_t sil, double beta,
                      std::vector<std::optional<std::uint8_t>> sc, const char* codice) -> CalcoloValidazione {
    return [=]() -> Risultato {
      IngressoSif s = sif_validazione_crea();
      s.sil_target = target;
      s.ingresso = sottosistema_prova_crea(voting, std::vector<IngressoDispositivo>(dispositivi, dispositivo_prova_crea(sil, 100)), beta);
      auto r = sif_valuta_con_conformita(s, sc, codice);
      if (!r) return std::unexpected(r.error());
      return *r;
    };
  };
  // 2oo3 has HFT = 3 − 2 = 1, which meets the 1 required for SIL 3.
  c.testo("HFT-06", A::conformita, "ok", controllo(3, "2oo3", 3, 3, 0.1, {3, 3, 3}, "hft_minima"));
  // HFT 0 is below the required 1, and a SIL 2 device cannot reach SIL 3 the other way either, so
  // the result is "non_conforme".
  c.testo("HFT-07", A::conformita, "non_conforme", controllo(3, "1oo1", 1, 2, 0, {3}, "hft_minima"));
  c.testo("SC-01", A::conformita, "ok", controllo(3, "1oo1", 1, 3, 0, {3}, "capacita_sistematica"));
  // With no capability recorded, the outcome is "da_verificare" rather than a failure.
  c.testo("SC-02", A::conformita, "da_verificare", controllo(2, "1oo1", 1, 3, 0, {std::nullopt}, "capacita_sistematica"));
  c.testo("SC-03", A::conformita, "non_conforme", controllo(3, "1oo1", 1, 3, 0, {2}, "capacita_sistematica"));
}

// Adds EXT-01 to EXT-07 and SPUR-01 to SPUR-07, the last cases in `TESTI`.
void casi_esteso_spurio(Catalogo& c) {
  // Capture the parameters by copy and sum the integrator's two terms through `somma_termini`.
  auto pfd = [](ParametriEsteso p) -> CalcoloValidazione { return [=] { return somma_termini(esteso_pfd_integra(p)); }; };
  auto pfh = [](ParametriEsteso p) -> CalcoloValidazione { return [=] { return somma_termini(esteso_pfh_integra(p)); }; };
  const double t = 8760;
  // 1.0E-6 × 4380 + 5.0E-6 × 8 = 4.38E-3 + 4.0E-5 = 4.420E-3.
  c.numero("EXT-01", A::esteso, 1.0e-6 * t / 2 + 5.0e-6 * 8,
           pfd(esteso_gruppo(1, 1.0e-6, 5.0e-6, 1.0, 1, 1, 0, 0, t, t, 8)));
  // With PTC 100%, MT = T1 and λDD = 0, this must reproduce PFD-03's 9.5888E-4; the 8 h MTTR then
  // has nothing to act on.
  c.numero("EXT-02", A::esteso, std::pow((1 - 0.1) * 2.0e-6 * t, 2) / 3 + 0.1 * 2.0e-6 * t / 2,
           pfd(esteso_gruppo(2, 2.0e-6, 0, 1.0, 1, 2, 0.1, 0.1, t, t, 8)));
  // The 1oo3 counterpart, which must reproduce PFD-09's 4.3915E-4.
  c.numero("EXT-03", A::esteso, std::pow((1 - 0.05) * 2.0e-6 * t, 3) / 4 + 0.05 * 2.0e-6 * t / 2,
           pfd(esteso_gruppo(3, 2.0e-6, 0, 1.0, 1, 3, 0.05, 0.05, t, t, 8)));
  // The covered 90% restarts at each test: 0.9 × 4.38E-3 = 3.942E-3. The uncovered 10% grows over
  // 87600 h: 0.1 × 1E-6 × 43800 = 4.380E-3. The sum is 8.322E-3.
  c.numero("EXT-04", A::esteso, 0.9 * 1.0e-6 * t / 2 + (1 - 0.9) * 1.0e-6 * 87600 / 2,
           pfd(esteso_gruppo(1, 1.0e-6, 0, 0.9, 1, 1, 0, 0, t, 87600, 8)));
  // 0.6 × 2E-6 × 4380 = 5.256E-3, 0.4 × 2E-6 × 13140 = 1.0512E-2 and 1E-6 × 24 = 2.4E-5, giving
  // 1.5792E-2.
  c.numero("EXT-05", A::esteso, 0.6 * 2.0e-6 * t / 2 + (1 - 0.6) * 2.0e-6 * 26280 / 2 + 1.0e-6 * 24,
           pfd(esteso_gruppo(1, 2.0e-6, 1.0e-6, 0.6, 1, 1, 0, 0, t, 26280, 24)));
  // λD = 5.0E-7 + 2.0E-6 = 2.5E-6 /h.
  const double du = 5.0e-7, dd = 2.0e-6, b = 0.1, bd = 0.1, mttr = 8, ld = du + dd;
  // tCE = 0.2 × 4380 + 0.8 × 8 = 876 + 6.4 = 882.4 h.
  const double tce = (du / ld) * t / 2 + (dd / ld) * mttr;
  // The IEC 1oo2 PFH equation with β_D = β = 0.1, which the engine should match: 2.5179E-7 /h.
  c.numero("EXT-06", A::esteso, 2 * ((1 - bd) * dd + (1 - b) * du) * (1 - b) * du * tce + bd * dd + b * du,
           pfh(esteso_gruppo(2, du, dd, 1.0, 1, 2, b, bd, t, t, mttr)));
  // λDD is given but a 1oo1 channel goes to the safe state on a detected failure, so PFH is λDU
  // alone: 3.0E-7.
  c.numero("EXT-07", A::esteso, 3.0e-7, pfh(esteso_gruppo(1, 3.0e-7, 1.0e-6, 1.0, 1, 1, 0, 0, t, t, 8)));

  // `ls` is 2000 FIT in 1/h, the rate the SPUR cases pass to `spurio_gruppo`.
  const double ls = 2.0e-6, bs = 0.1, m8 = 8;
  // Any safe failure trips a single channel, so β is passed as 0.
  c.numero("SPUR-01", A::spurio, ls, [] { return spurio_gruppo("1oo1", 1, 2000, 0, 8); });
  // Either channel trips: 2 × 1.8E-6 + 2.0E-7 = 3.8E-6 /h.
  c.numero("SPUR-02", A::spurio, 2 * (1 - bs) * ls + bs * ls, [] { return spurio_gruppo("1oo2", 2, 2000, 0.1, 8); });
  // 2 × (1.8E-6)² × 8 = 5.184E-11, plus βλ = 2.0E-7: 2.0005E-7 /h.
  c.numero("SPUR-03", A::spurio, 2 * std::pow((1 - bs) * ls, 2) * m8 + bs * ls,
           [] { return spurio_gruppo("2oo2", 2, 2000, 0.1, 8); });
  c.numero("SPUR-04", A::spurio, 6 * std::pow((1 - bs) * ls, 2) * m8 + bs * ls,
           [] { return spurio_gruppo("2oo3", 3, 2000, 0.1, 8); });
  // The two other channels must already be tripped, so MTTR appears squared (`m8 * m8`): 3 ×
  // (1.8E-6)³ × 64 is negligible next to βλ = 2.0E-7.
  c.numero("SPUR-05", A::spurio, 3 * std::pow((1 - bs) * ls, 3) * m8 * m8 + bs * ls,
           [] { return spurio_gruppo("3oo3", 3, 2000, 0.1, 8); });
  // The SIF's spurious trip rate per year; an error text passes through unchanged.
  auto annuo = [](IngressoSif s) -> CalcoloValidazione {
    return [=]() -> Risultato {
      auto r = spurio_annuo_valuta(s);
      if (!r) return std::unexpected(r.error());
      return *r;
    };
  };
  // One input device with λSD 200, λSU 100 and λDD 300 FIT.
  IngressoDispositivo d6 = dispositivo_prova_crea(3, 100);
  d6.lambda_sd = 200.0;
  d6.lambda_su = 100.0;
  d6.lambda_dd = 300.0;
  IngressoSif s6 = sif_validazione_crea();
  s6.ingresso = sottosistema_prova_crea("1oo1", {d6}, 0);
  // With detected failures tripping, λDD counts as well: 600 FIT = 6.0E-7 /h × 8760 = 5.256E-3
  // /yr.
  s6.detected_failures_trip = true;
  c.numero("SPUR-06", A::spurio, (200 + 100 + 300) * 1e-9 * 8760, annuo(s6));
  IngressoDispositivo d7 = dispositivo_prova_crea(3, 100);
  d7.lambda_sd = 300.0;
  d7.lambda_su = 200.0;
  d7.lambda_dd = 500.0;
  IngressoSif s7 = sif_validazione_crea();
  // Three identical copies of `d7` voting 2oo3 with β = 0.1.
  s7.ingresso = sottosistema_prova_crea("2oo3", {d7, d7, d7}, 0.1);
  // Detected failures do not trip here, so only λSD + λSU = 500 FIT enter; the 500 FIT of λDD is
  // left out of the expected value.
  s7.detected_failures_trip = false;
  s7.mttr_hours = 24;
  const double ls7 = (300 + 200) * 1e-9;
  // 6 × (4.5E-7)² × 24 + 5.0E-8 = 5.0029E-8 /h, × 8760 h = 4.3826E-4 /yr.
  c.numero("SPUR-07", A::spurio, (6 * std::pow((1 - 0.1) * ls7, 2) * 24 + 0.1 * ls7) * 8760, annuo(s7));
}

}  // namespace

// Builds the whole catalogue. The five groups must run in this order because `aggiungi` matches
// every case to `TESTI` by position. The vector is returned by move, and its text pointers refer
// to the static `TESTI`.
std::vector<CasoValidazione> validazione_catalogo() {
  Catalogo c;
  // One case per `TESTI` entry, so the push_backs never reallocate.
  c.casi.reserve(std::size(TESTI));
  casi_pfd_pfh(c);
  casi_sif_unita_bande(c);
  casi_architettura(c);
  casi_lopa_rischio_conformita(c);
  casi_esteso_spurio(c);
  // `aggiungi` catches surplus and out-of-order cases but not `TESTI` entries that were never
  // reached; this final count catches those.
  if (c.casi.size() != std::size(TESTI)) std::abort();
  return std::move(c.casi);
}

}  // namespace qrv::calc
