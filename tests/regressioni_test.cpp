#include <gtest/gtest.h>

#include <filesystem>

#include "platform/simulata/scenario.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

const std::string radice = CONTROLLO_RADICE;

// The desktop the fuzz target runs on, with the parent as it starts the helper there.
const simulata::Modello& scrivaniaFuzz() {
    static const simulata::Modello modello = simulata::modelloDaFile(radice + "/fuzz/scrivania-fuzz.json");
    return modello;
}

// Every member of `attesa` is in `risposta` with the same value; objects are compared member
// by member, so a case names only what the fault got wrong.
void contiene(const Valore& risposta, const Valore& attesa, const std::string& dove = "") {
    if (!attesa.is_object()) {
        EXPECT_EQ(risposta, attesa) << dove;
        return;
    }
    ASSERT_TRUE(risposta.is_object()) << dove << ": " << risposta.dump();
    for (const auto& [chiave, valore] : attesa.items()) {
        ASSERT_TRUE(risposta.contains(chiave)) << dove << "." << chiave << " manca in " << risposta.dump();
        contiene(risposta[chiave], valore, dove + "." + chiave);
    }
}

// A request line that the fuzz target found a fault with, and what the reply must say.
struct Regressione {
    const char* nome;
    std::string riga;
    Valore attesa;
};

void PrintTo(const Regressione& caso, std::ostream* os) { *os << caso.nome; }

class Regressioni : public testing::TestWithParam<Regressione> {};

TEST_P(Regressioni, Risposta) {
    Scena scena(scrivaniaFuzz(), {"controllo", "--genitore", "400"});
    const std::string risposta = scena.rispostaGrezza(GetParam().riga);
    ASSERT_EQ(risposta.find('\n'), std::string::npos);
    contiene(Valore::parse(risposta), GetParam().attesa);
}

const std::string dock = "mac:exec:/System/Library/CoreServices/Dock";
const std::string editor = radice + "/examples/programmi/Editor.app";

INSTANTIATE_TEST_SUITE_P(Fuzz, Regressioni,
                         testing::Values(
                             // A NUL byte cut the path short for the file system: the bundle read the head named,
                             // a directory, and the read threw out of the inventory.
                             Regressione{"IdentificaAvvioConNul",
                                         R"({"comando":"identifica","avvio":"\u0000"})",
                                         {{"ok", true}, {"programma", {{"nome", std::string("\0", 1)}}}}},
                             Regressione{"IdentificaBundleSeguitoDaNul",
                                         R"({"comando":"identifica","avvio":")" + editor + R"(\u0000x"})",
                                         {{"ok", true},
                                          {"programma", {{"chiave", "mac:exec:" + editor + std::string("\0x", 2)}}}}},
                             Regressione{"ApriConAvvioConNul",
                                         R"({"comando":"apri","programma":")" + dock + R"(","consentiti":[")" + dock +
                                             R"("],"avvio":"\u0000\u0002"})",
                                         {{"ok", false}, {"codice", "non_consentito"}}}),
                         [](const testing::TestParamInfo<Regressione>& caso) { return caso.param.nome; });

// A bundle whose Info.plist is a directory is no bundle: the path is identified as a file.
TEST(RegressioniBundle, InfoPlistCheECartella) {
    CartellaTemporanea cartella;
    std::filesystem::create_directories(cartella.percorso() / "Vuoto.app/Contents/Info.plist");
    Scena scena;
    const Valore risposta = scena.chiedi(Valore{{"comando", "identifica"}, {"avvio", cartella / "Vuoto.app"}});
    const Valore programma = {{"chiave", "mac:exec:" + (cartella / "Vuoto.app")}, {"nome", "Vuoto.app"}};
    contiene(risposta, {{"ok", true}, {"programma", programma}});
}

}  // namespace
}  // namespace controllo::prova
