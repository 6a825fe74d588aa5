#include <gtest/gtest.h>

#include <fstream>

#include "processo.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

// The built helper over the example desktop: a click and a typed text reach the log.
TEST(ControlloSimulato, ClicETestoNelRegistro) {
    const std::string scenario = std::string(CONTROLLO_RADICE) + "/examples/scrivania.json";
    ASSERT_TRUE(std::ifstream(scenario)) << "missing " << scenario;
    CartellaTemporanea cartella;
    const std::string chiave = "mac:exec:/usr/local/bin/terminale";
    const Valore base = {{"programma", chiave}, {"consentiti", {chiave}}};
    Valore clic = base, digita = base;
    clic.update(Valore{{"richiesta", "1"}, {"comando", "mouse"}, {"azione", "clic"}, {"x", 500}, {"y", 500}});
    digita.update(Valore{{"richiesta", "2"}, {"comando", "digita"}, {"testo", "ok\U0001F600"}});
    const std::string registro = cartella / "registro.jsonl";
    const auto esito =
        eseguiHelper({"--simulazione", scenario, "--registro", registro}, clic.dump() + "\n" + digita.dump() + "\n");
    ASSERT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.errori, "");

    std::vector<Valore> risposte;
    for (std::size_t da = 0, a; (a = esito.uscita.find('\n', da)) != std::string::npos; da = a + 1)
        risposte.push_back(Valore::parse(esito.uscita.substr(da, a - da)));
    ASSERT_EQ(risposte.size(), 2u);
    for (const auto& r : risposte) EXPECT_EQ(r["ok"], true) << r.dump();

    const auto registrate = righe(registro);
    std::vector<std::string> eventi;
    for (const auto& r : registrate) eventi.push_back(r["evento"]);
    const std::vector<std::string> attesi = {"spostamento", "sinistroGiu", "sinistroSu", "salto",    "tastoGiu",
                                             "tastoSu",     "tastoGiu",    "tastoSu",    "tastoGiu", "tastoSu"};
    ASSERT_EQ(eventi, attesi);
    EXPECT_EQ(registrate[1]["x"], registrate[0]["x"]);
    EXPECT_NEAR(registrate[1]["tempo"].get<double>() - registrate[0]["tempo"].get<double>(), 0.025, 1e-6);
    EXPECT_EQ(registrate[8]["testo"], "\U0001F600");
    EXPECT_EQ(registrate[8]["unita"], 2);
    EXPECT_NEAR(registrate[6]["tempo"].get<double>() - registrate[4]["tempo"].get<double>(), 0.0015, 1e-6);
}

}  // namespace
}  // namespace controllo::prova
