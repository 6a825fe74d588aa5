#include <gtest/gtest.h>

#include "base/errore.h"
#include "protocol/target.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

struct CasoTarget {
    const char* nome;
    const char* richiesta;
    std::optional<Target> atteso;  // absent: the request is refused
    const char* codice = "";
};

simulata::Modello conEditor() {
    simulata::Modello m;
    m.programmi.push_back(programmaSimulato(42, "/usr/bin/editor", "Editor"));
    return m;
}

class Risoluzione : public ::testing::TestWithParam<CasoTarget> {};

TEST_P(Risoluzione, Target) {
    Scena scena(conEditor());
    const auto& caso = GetParam();
    try {
        const Target t = targetDa(scena.contesto, Valore::parse(caso.richiesta));
        ASSERT_TRUE(caso.atteso) << "accepted";
        EXPECT_EQ(t, *caso.atteso);
    } catch (const Errore& e) {
        ASSERT_FALSE(caso.atteso) << e.codice;
        EXPECT_EQ(e.codice, caso.codice);
    }
}

const Target editor{"mac:exec:/usr/bin/editor", std::nullopt, "/usr/bin/editor"};

Target conFinestra(std::optional<std::uint32_t> finestra, std::string avvio = "") {
    return Target{"mac:a", finestra, std::move(avvio)};
}

INSTANTIATE_TEST_SUITE_P(
    Forme, Risoluzione,
    ::testing::Values(
        CasoTarget{"senzaConsentiti", R"({"programma":"mac:a"})", std::nullopt, "non_consentito"},
        CasoTarget{"consentitiConNumero", R"({"programma":"mac:a","consentiti":["mac:a",1]})", std::nullopt,
                   "non_consentito"},
        CasoTarget{"consentitiNonElenco", R"({"programma":"mac:a","consentiti":"mac:a"})", std::nullopt,
                   "non_consentito"},
        CasoTarget{"maiuscole", R"({"programma":"mac:a","consentiti":["MAC:A"]})", std::nullopt, "non_consentito"},
        CasoTarget{"spazioFinale", R"({"programma":"mac:a","consentiti":["mac:a "]})", std::nullopt, "non_consentito"},
        CasoTarget{"prefisso", R"({"programma":"mac:a","consentiti":["mac:"]})", std::nullopt, "non_consentito"},
        CasoTarget{"consentito", R"({"programma":"mac:a","consentiti":["mac:b","mac:a"]})", conFinestra(std::nullopt)},
        CasoTarget{"equivalenzaCanonica", "{\"programma\":\"mac:caf\\u00e9\",\"consentiti\":[\"mac:cafe\\u0301\"]}",
                   Target{"mac:caf\xC3\xA9", std::nullopt, ""}},
        CasoTarget{"finestraDecimale", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":12.7,"avvio":"/x"})",
                   conFinestra(12, "/x")},
        CasoTarget{"finestraTesto", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":"12"})", conFinestra(12)},
        CasoTarget{"finestraVero", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":true})", conFinestra(1)},
        CasoTarget{"finestraZero", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":0})", conFinestra(0)},
        CasoTarget{"finestraQuasiMenoUno", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":-0.5})",
                   conFinestra(0)},
        CasoTarget{"finestraMenoUno", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":-1})",
                   conFinestra(std::nullopt)},
        CasoTarget{"finestraMassima", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":4294967295.9})",
                   conFinestra(4294967295u)},
        CasoTarget{"finestraTroppoGrande", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":4294967296})",
                   conFinestra(std::nullopt)},
        CasoTarget{"finestraInfinita", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":"inf"})",
                   conFinestra(std::nullopt)},
        CasoTarget{"finestraNan", R"({"programma":"mac:a","consentiti":["mac:a"],"finestra":"nan"})",
                   conFinestra(std::nullopt)},
        CasoTarget{"programmaNumero", R"({"programma":5,"consentiti":["mac:a"]})", std::nullopt, "finestra"},
        CasoTarget{"sceltaSenzaId", R"({"processo":42})", std::nullopt, "finestra"},
        CasoTarget{"sceltaSenzaProcesso", R"({"id":7})", std::nullopt, "finestra"},
        CasoTarget{"sceltaIdZero", R"({"id":0,"processo":42})", std::nullopt, "finestra"},
        CasoTarget{"sceltaProcessoNegativo", R"({"id":7,"processo":-42})", std::nullopt, "finestra"},
        CasoTarget{"sceltaProcessoIgnoto", R"({"id":7,"processo":43})", std::nullopt, "finestra"},
        CasoTarget{"sceltaIdNan", R"({"id":"nan","processo":42})", std::nullopt, "finestra"},
        CasoTarget{"sceltaIdTroppoGrande", R"({"id":4294967296,"processo":42})", std::nullopt, "finestra"},
        CasoTarget{"sceltaProcessoTroppoGrande", R"({"id":7,"processo":2147483690})", std::nullopt, "finestra"},
        CasoTarget{"sceltaProcessoInfinito", R"({"id":7,"processo":"inf"})", std::nullopt, "finestra"},
        CasoTarget{"sceltaRiuscita", R"({"id":"7","processo":42.9,"consentiti":[],"finestra":3,"avvio":"/altro"})",
                   Target{editor.chiave, 7, editor.avvio}},
        CasoTarget{"sceltaProgrammaVuoto", R"({"programma":"","id":9.8,"processo":"42"})",
                   Target{editor.chiave, 9, editor.avvio}}),
    [](const auto& caso) { return std::string(caso.param.nome); });

}  // namespace
}  // namespace controllo::prova
