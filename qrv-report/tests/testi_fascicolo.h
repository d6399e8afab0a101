// The dossier of the calculation engine's validation as it is written for tool qualification: every text
// it quotes, in English word for word. Shared by the catalogue test and the test of the printed dossier.
#pragma once

#include <utility>

namespace qrv::report::prova {

inline constexpr std::pair<const char*, const char*> kTestiFascicoloInglese[] = {
    {"section.tool_validation", "Tool validation"},
    {"validation.scope.title", "Scope and limits"},
    {"validation.scope.text",
     "This dossier is evidence that the calculations of Quorvel give correct results for a defined set of test "
     "cases, as expected for a support tool whose output is used as verification evidence (IEC 61508-3 "
     "\u00a77.4.4). Each case compares the value computed by the tool with an expected value obtained "
     "independently of the code: closed-form equations from textbooks or from IEC 61508-6 Annex B, or values "
     "read from the reference tables (SIL bands, architectural constraints, minimum hardware fault tolerance, "
     "risk matrix)."},
    {"validation.limits.text",
     "The dossier covers only the cases listed. It does not replace the independent verification of the safety "
     "calculations required for each project, nor the engineer's judgement on input data and models."},
    {"validation.method.title", "Method"},
    {"validation.method.text",
     "The expected values are written in the test catalogue as explicit arithmetic on the input data, or as "
     "discrete values taken from the reference tables; the derivation of each one is listed in this dossier. The "
     "tool functions are called only to obtain the value to compare. Numeric cases pass when the relative "
     "deviation |obtained \u2212 expected| / |expected| does not exceed the stated tolerance; discrete cases "
     "(SIL, compliance outcome, risk level) must match exactly. The equations of IEC 61508-6 Annex B are "
     "compared limited to the dangerous undetected terms (\u03bbDD = 0, MTTR = 0 unless stated), which is the "
     "model Quorvel uses by default; where the equations differ (e.g. no \u03b2 term for 2oo2, exposure time "
     "in the PFH), the case states the condition under which they are comparable. The same catalogue is also an "
     "automated test of the source code, so a change that alters these results is detected before release."},
    {"validation.environment.title", "Environment"},
    {"validation.env.version", "Quorvel version"},
    {"validation.env.date", "Run on"},
    {"validation.env.library", "Calculation library"},
    {"validation.env.cases", "Test cases"},
    {"validation.env.passed", "Passed"},
    {"validation.env.tolerance", "Relative tolerance (numeric cases)"},
    {"validation.results.title", "Results"},
    {"validation.col.id", "ID"},
    {"validation.col.description", "Case"},
    {"validation.col.reference", "Reference"},
    {"validation.col.expected", "Expected"},
    {"validation.col.obtained", "Obtained"},
    {"validation.col.deviation", "Deviation"},
    {"validation.col.result", "Result"},
    {"validation.col.inputs", "Inputs"},
    {"validation.col.derivation", "Derivation of the expected value"},
    {"validation.derivations.title", "Inputs and derivation of the expected values"},
    {"validation.outcome.title", "Overall outcome"},
    {"validation.outcome.ok",
     "All {n} test cases passed: for the cases covered, the results of Quorvel agree with the independently "
     "derived values."},
    {"validation.outcome.ko",
     "{failed} of {n} test cases failed: the results of this version must not be used as verification evidence "
     "until the deviations are explained or corrected."},
    {"validation.review.note",
     "This dossier must be reviewed and run again for every new version of the tool, and whenever the "
     "calculation models change."},
    {"validation.passed", "Passed"},
    {"validation.failed", "Failed"},
    {"validation.not_allowed", "not allowed"},
    {"validation.area.pfd", "PFDavg (low demand)"},
    {"validation.area.pfh", "PFH (high demand)"},
    {"validation.area.sif", "SIF calculation and loop SIL"},
    {"validation.area.unita", "Units and conversions"},
    {"validation.area.bande", "SIL bands"},
    {"validation.area.architettura", "Architectural constraints"},
    {"validation.area.lopa", "LOPA"},
    {"validation.area.rischio", "Risk matrix"},
    {"validation.area.conformita", "Compliance checks"},
    {"validation.area.esteso", "Extended calculation model"},
    {"validation.area.spurio", "Spurious trip rate"},
};

}  // namespace qrv::report::prova
