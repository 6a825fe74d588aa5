#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "inventory/unicode.h"

namespace controllo {
namespace {

struct CasoContiene {
    const char* nome;
    const char* locale;
    std::string testo;
    std::string cercato;
    bool contiene;
};

class Contiene : public testing::TestWithParam<CasoContiene> {
protected:
    void TearDown() override {
        UErrorCode stato = U_ZERO_ERROR;
        icu::Locale::setDefault(originale_, stato);
    }
    icu::Locale originale_ = icu::Locale::getDefault();
};

TEST_P(Contiene, SenzaMaiuscole) {
    UErrorCode stato = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(GetParam().locale), stato);
    EXPECT_EQ(contieneSenzaMaiuscole(GetParam().testo, GetParam().cercato), GetParam().contiene);
}

INSTANTIATE_TEST_SUITE_P(Unicode, Contiene,
                         testing::Values(CasoContiene{"Foglio", "it", "AXSheet", "sheet", true},
                                         CasoContiene{"TuttoMaiuscolo", "it", "AXSHEET", "sheet", true},
                                         CasoContiene{"Assente", "it", "AXDialog", "sheet", false},
                                         CasoContiene{"Vuoto", "it", "", "sheet", false},
                                         CasoContiene{"Piegatura", "de", "Straße", "STRASSE", true},
                                         CasoContiene{"Composto", "it", "Cafe\u0301 SHEET", "\u00e9 sheet", true},
                                         CasoContiene{"IMaiuscolaItaliana", "it", "DIALOG", "dialog", true},
                                         CasoContiene{"IMaiuscolaTurca", "tr", "DIALOG", "dialog", false},
                                         CasoContiene{"IConPuntoTurca", "tr", "D\u0130ALOG", "dialog", true}),
                         [](const auto& i) { return std::string(i.param.nome); });

struct CasoSpoglia {
    const char* nome;
    std::string testo;
    std::string spogliato;
};

class Spoglia : public testing::TestWithParam<CasoSpoglia> {};

TEST_P(Spoglia, AiDueCapi) { EXPECT_EQ(spoglia(GetParam().testo), GetParam().spogliato); }

INSTANTIATE_TEST_SUITE_P(Unicode, Spoglia,
                         testing::Values(CasoSpoglia{"Spazi", "  a b \n", "a b"},
                                         CasoSpoglia{"ControlliAscii", "\t\r\v\fx y\n", "x y"},
                                         CasoSpoglia{"Controlli", "\t\r\v\f\u0085x\n", "x"},
                                         CasoSpoglia{"Separatori", "\u3000\u00a0x\u2028\u2029", "x"},
                                         CasoSpoglia{"LarghezzaZeroResta", "\u200bx", "\u200bx"},
                                         CasoSpoglia{"SoloBianchi", " \n\u3000", ""}, CasoSpoglia{"Vuoto", "", ""}),
                         [](const auto& i) { return std::string(i.param.nome); });

TEST(Unicode, FormaCanonica) {
    EXPECT_EQ(formaCanonica("e\u0301"), "\u00e9");
    EXPECT_EQ(formaCanonica("mac:exec:/bin/x"), "mac:exec:/bin/x");
    EXPECT_EQ(formaCanonica("Tamrin \u0387"), "Tamrin \u00b7");
}

}  // namespace
}  // namespace controllo
