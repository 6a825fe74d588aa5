#include <gtest/gtest.h>

#include <cmath>

#include "base/lettori.h"

namespace controllo {
namespace {

struct CasoNumero {
    const char* json;
    std::optional<double> atteso;
};

class Numero : public ::testing::TestWithParam<CasoNumero> {};

TEST_P(Numero, LeggeComeLaLibreriaC) {
    const Valore richiesta = Valore::parse(std::string(R"({"v":)") + GetParam().json + "}");
    const auto letto = numero(richiesta, "v");
    ASSERT_EQ(letto.has_value(), GetParam().atteso.has_value()) << GetParam().json;
    if (letto) {
        EXPECT_EQ(*letto, *GetParam().atteso) << GetParam().json;
    }
}

INSTANTIATE_TEST_SUITE_P(Casi, Numero,
                         ::testing::Values(CasoNumero{"true", 1.0}, CasoNumero{"false", 0.0}, CasoNumero{"12", 12.0},
                                           CasoNumero{"-3.5", -3.5}, CasoNumero{R"("12")", 12.0},
                                           CasoNumero{R"("+12")", 12.0}, CasoNumero{R"("-0.5")", -0.5},
                                           CasoNumero{R"(".5")", 0.5}, CasoNumero{R"("1e3")", 1000.0},
                                           CasoNumero{R"("0x10")", 16.0}, CasoNumero{R"("")", std::nullopt},
                                           CasoNumero{R"(" 12")", std::nullopt}, CasoNumero{R"("\t12")", std::nullopt},
                                           CasoNumero{R"("12 ")", std::nullopt}, CasoNumero{R"("12px")", std::nullopt},
                                           CasoNumero{R"("1,5")", std::nullopt}, CasoNumero{R"("1e400")", std::nullopt},
                                           CasoNumero{R"("1e-400")", std::nullopt},
                                           CasoNumero{R"("12\u0000")", std::nullopt}, CasoNumero{"null", std::nullopt},
                                           CasoNumero{"[1]", std::nullopt}, CasoNumero{R"({"a":1})", std::nullopt}));

TEST(Numero, InfinitoENonNumero) {
    for (const char* t : {"inf", "INFINITY", "-Inf"}) {
        const auto d = numero(Valore{{"v", t}}, "v");
        ASSERT_TRUE(d) << t;
        EXPECT_TRUE(std::isinf(*d)) << t;
    }
    for (const char* t : {"nan", "NaN", "snan", "-SNaN"}) {
        const auto d = numero(Valore{{"v", t}}, "v");
        ASSERT_TRUE(d) << t;
        EXPECT_TRUE(std::isnan(*d)) << t;
    }
    EXPECT_FALSE(numero(Valore{{"v", "snanx"}}, "v"));
}

TEST(Numero, ChiaveAssente) { EXPECT_FALSE(numero(Valore::object(), "v")); }

TEST(Testo, SoloITestiSonoTesto) {
    const Valore r = Valore::parse(R"({"n":5,"b":true,"z":null,"t":"5","l":["a"]})");
    EXPECT_EQ(testo(r, "n"), "");
    EXPECT_EQ(testo(r, "b"), "");
    EXPECT_EQ(testo(r, "z"), "");
    EXPECT_EQ(testo(r, "l"), "");
    EXPECT_EQ(testo(r, "assente"), "");
    EXPECT_EQ(testo(r, "t"), "5");
}

TEST(Intero, TroncaVersoZero) {
    const Valore r = Valore::parse(R"({"a":3.9,"b":-3.9,"c":"7.5","d":1e300,"e":"nan","f":-9223372036854775808})");
    EXPECT_EQ(intero(r, "a"), 3);
    EXPECT_EQ(intero(r, "b"), -3);
    EXPECT_EQ(intero(r, "c"), 7);
    EXPECT_FALSE(intero(r, "d"));
    EXPECT_FALSE(intero(r, "e"));
    EXPECT_EQ(intero(r, "f"), INT64_MIN);
    EXPECT_FALSE(intero(r, "assente"));
}

TEST(Booleano, VeroFalsoUnoZero) {
    const Valore r = Valore::parse(R"({"t":true,"f":false,"uno":1,"unoVirgola":1.0,"zero":0,"due":2,"testo":"true"})");
    EXPECT_TRUE(booleano(campo(r, "t"), false));
    EXPECT_FALSE(booleano(campo(r, "f"), true));
    EXPECT_TRUE(booleano(campo(r, "uno"), false));
    EXPECT_TRUE(booleano(campo(r, "unoVirgola"), false));
    EXPECT_FALSE(booleano(campo(r, "zero"), true));
    EXPECT_FALSE(booleano(campo(r, "due"), false));
    EXPECT_FALSE(booleano(campo(r, "testo"), false));
    EXPECT_FALSE(booleano(campo(r, "assente"), false));
}

TEST(ElencoTesti, UnElementoNonTestoSvuotaLElenco) {
    EXPECT_EQ(elencoTesti(campo(Valore::parse(R"({"l":["a","b"]})"), "l")), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(elencoTesti(campo(Valore::parse(R"({"l":["a",1]})"), "l")).empty());
    EXPECT_TRUE(elencoTesti(campo(Valore::parse(R"({"l":"a"})"), "l")).empty());
    EXPECT_TRUE(elencoTesti(nullptr).empty());
}

}  // namespace
}  // namespace controllo
