#include <gtest/gtest.h>

#include "supporto.h"

namespace controllo::prova {
namespace {

struct CasoInstradamento {
    const char* nome;
    const char* richiesta;
    const char* codice;  // "" for success
};

class Instradamento : public ::testing::TestWithParam<CasoInstradamento> {};

TEST_P(Instradamento, Codice) {
    Scena scena;
    const auto r = scena.chiedi(GetParam().richiesta);
    if (std::string(GetParam().codice).empty()) {
        EXPECT_EQ(r["ok"], true) << r.dump();
    } else {
        EXPECT_EQ(r["codice"], GetParam().codice) << r.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Comandi, Instradamento,
    ::testing::Values(
        CasoInstradamento{"finestreSenzaTarget", R"({"comando":"finestre"})", ""},
        CasoInstradamento{"programmiSenzaTarget", R"({"comando":"programmi"})", ""},
        CasoInstradamento{"identificaSenzaAvvio", R"({"comando":"identifica"})", ""},
        CasoInstradamento{"maiuscoleVannoAlTarget", R"({"comando":"Finestre"})", "finestra"},
        CasoInstradamento{"senzaComandoNeTarget", R"({"richiesta":"x"})", "finestra"},
        CasoInstradamento{"comandoNumero", R"({"comando":5,"programma":"mac:a","consentiti":["mac:a"]})", "comando"},
        CasoInstradamento{"sconosciutoConTarget", R"({"comando":"vola","programma":"mac:a","consentiti":["mac:a"]})",
                          "comando"},
        CasoInstradamento{"sconosciutoNonConsentito", R"({"comando":"vola","programma":"mac:a"})", "non_consentito"},
        CasoInstradamento{"spaziNonTolti", R"({"comando":" finestre","programma":"mac:a","consentiti":["mac:a"]})",
                          "comando"},
        CasoInstradamento{"apriNonConsentito", R"({"comando":"apri","programma":"mac:a","consentiti":[]})",
                          "non_consentito"}),
    [](const auto& caso) { return std::string(caso.param.nome); });

TEST(Instradamento, IdentificaSenzaAvvioUsaIlTestoVuoto) {
    Scena scena;
    const auto r = scena.chiedi(R"({"comando":"identifica","avvio":5})");
    EXPECT_EQ(r["programma"]["chiave"], "mac:exec:" + std::filesystem::current_path().string());
}

TEST(Instradamento, RichiediSchermoRispondeConcesso) {
    simulata::Modello m;
    m.schermo = false;
    Scena scena(std::move(m));
    EXPECT_EQ(scena.chiedi(R"({"comando":"richiedi-schermo"})")["concesso"], false);
    scena.modello().concessoSuRichiesta = true;
    EXPECT_EQ(scena.chiedi(R"({"comando":"richiedi-schermo"})")["concesso"], true);
    EXPECT_EQ(scena.modello().richiesteSchermo, 2);
}

}  // namespace
}  // namespace controllo::prova
