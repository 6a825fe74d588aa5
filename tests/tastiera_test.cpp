#include <gtest/gtest.h>

#include "input/caratteri.h"
#include "input/tasti.h"
#include "input_supporto.h"
#include "protocol/avvio.h"

namespace controllo::prova {
namespace {

using T = TipoEvento;

TEST(Tasti, Tabella) {
    simulata::Desktop desktop;
    const Contesto contesto = avvio(desktop, {"controllo"});
    EXPECT_EQ(contesto.tasti.size(), 62u);
    const std::pair<const char*, std::uint16_t> voci[] = {
        {"a", 0},       {"z", 6},        {"m", 46},    {"0", 29},        {"9", 25},         {"enter", 36},
        {"spazio", 49}, {"delete", 117}, {"giu", 125}, {"su", 126},      {"sinistra", 123}, {"f1", 122},
        {"f12", 111},   {"esc", 53},     {"tab", 48},  {"pagedown", 121}};
    for (const auto& [nome, codice] : voci) EXPECT_EQ(contesto.tasti.at(nome), codice) << nome;
    for (const char* assente : {"giù", "A", "ctrl", "shift", "+", "kp1"})
        EXPECT_EQ(contesto.tasti.count(assente), 0u) << assente;
}

TEST(Tasti, Bandiere) {
    using Nomi = std::vector<std::string>;
    EXPECT_EQ(bandiere(Nomi{"command", "shift"}), 0x120000u);
    EXPECT_EQ(bandiere(Nomi{}), 0u);
    EXPECT_EQ(bandiere(Nomi{"ctrl", "cmd", "option", "Command"}), 0u);
    EXPECT_EQ(bandiere(Nomi{"shift", "shift"}), 0x20000u);
    EXPECT_EQ(bandiere(Nomi{"alt", "x", "control"}), 0xC0000u);
}

// A key event reduced to what the command decides, its time in microseconds since a start.
struct Tasto {
    T tipo;
    std::uint16_t codice;
    std::uint64_t bandiere;
    std::u16string unicode;
    std::int64_t micro;
    bool operator==(const Tasto&) const = default;
};

std::vector<Tasto> tasti(const simulata::Modello& m, simulata::Microsecondi inizio) {
    std::vector<Tasto> v;
    for (const auto& p : m.eventi.postati)
        v.push_back({p.evento.tipo, p.evento.codiceTasto, p.evento.bandiere, p.evento.unicode, p.istante - inizio});
    return v;
}

void PrintTo(const Tasto& t, std::ostream* os) {
    *os << "{tipo " << static_cast<int>(t.tipo) << " codice " << t.codice << " bandiere " << t.bandiere << " unita "
        << t.unicode.size() << " +" << t.micro << "us}";
}

constexpr std::int64_t dopoAttiva = 180000;

TEST(Digita, UnaCoppiaPerCarattere) {
    Scena scena(scrivaniaInput());
    const auto inizio = scena.modello().orologio;
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("digita", {{"testo", "ciao"}}))), "");
    std::vector<Tasto> attesi;
    const std::u16string_view lettere = u"ciao";
    for (std::size_t i = 0; i < lettere.size(); ++i)
        for (const T tipo : {T::tastoGiu, T::tastoSu})
            attesi.push_back(
                {tipo, 0, 0, std::u16string(1, lettere[i]), dopoAttiva + 1500 * static_cast<std::int64_t>(i)});
    EXPECT_EQ(tasti(scena.modello(), inizio), attesi);
    EXPECT_EQ(scena.modello().orologio - inizio, dopoAttiva + 4 * 1500);
    EXPECT_DOUBLE_EQ(scena.contesto.ultimoInputSintetico, scena.desktop.adesso());
    EXPECT_TRUE(scena.modello().eventi.sorgentiAperte.empty());
}

TEST(Digita, GrappoliInteriInUnaCoppia) {
    Scena scena(scrivaniaInput());
    const std::string testo = "e\u0301\U0001F1EE\U0001F1F9\U0001F44D\U0001F3FD\U0001F600\U0001F469\u200D\U0001F4BB";
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("digita", {{"testo", testo}}))), "");
    const std::vector<std::u16string> attesi = {u"e\u0301", u"\U0001F1EE\U0001F1F9", u"\U0001F44D\U0001F3FD",
                                                u"\U0001F600", u"\U0001F469\u200D\U0001F4BB"};
    const auto& postati = scena.modello().eventi.postati;
    ASSERT_EQ(postati.size(), 2 * attesi.size());
    for (std::size_t i = 0; i < attesi.size(); ++i) {
        EXPECT_EQ(postati[2 * i].evento.unicode, attesi[i]);
        EXPECT_EQ(postati[2 * i + 1].evento.unicode, attesi[i]);
    }
    EXPECT_EQ(postati[6].evento.unicode.size(), 2u);  // the two surrogates of U+1F600 together
}

// Clusters of every kind, so that bytes, code points and UTF-16 units all count differently.
std::string testoDi(std::size_t caratteri) {
    const char* tipi[] = {"a", "e\u0301", "\U0001F1EE\U0001F1F9", "\U0001F44D\U0001F3FD", "\u00E8"};
    std::string testo;
    for (std::size_t i = 0; i < caratteri; ++i) testo += tipi[i % 5];
    return testo;
}

// After 19,999 pauses of 1.5 ms the log still shows the last key to the microsecond.
TEST(Digita, VentimilaCaratteri) {
    CartellaTemporanea cartella;
    auto modello = scrivaniaInput();
    modello.eventi.registro = cartella / "registro.jsonl";
    Scena scena(modello);
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("digita", {{"testo", testoDi(20000)}}))), "");
    EXPECT_EQ(scena.modello().eventi.postati.size(), 40000u);
    const auto registro = righe(*modello.eventi.registro);
    ASSERT_EQ(registro.size(), 40000u);
    EXPECT_EQ(registro.back()["tempo"], 820000030.1785);
    EXPECT_EQ(scena.desktop.adesso(), 820000030.18);
}

struct CasoTesto {
    const char* nome;
    std::string testo;
};

class TestoRifiutato : public testing::TestWithParam<CasoTesto> {};

TEST_P(TestoRifiutato, PrimaDiOgniEvento) {
    Scena scena(scrivaniaInput());
    const auto r = scena.chiedi(comandoSu("digita", {{"testo", GetParam().testo}}));
    EXPECT_EQ(codiceDi(r), "testo");
    EXPECT_EQ(r["errore"], "Il testo deve contenere da 1 a 20.000 caratteri.");
    EXPECT_TRUE(scena.modello().eventi.postati.empty());
    EXPECT_DOUBLE_EQ(scena.contesto.ultimoInputSintetico, scena.desktop.adesso());
    EXPECT_TRUE(scena.modello().eventi.sorgentiAperte.empty());
}

INSTANTIATE_TEST_SUITE_P(Tastiera, TestoRifiutato,
                         testing::Values(CasoTesto{"vuoto", ""}, CasoTesto{"ventimilaUno", testoDi(20001)},
                                         CasoTesto{"moltoLungo", std::string(100000, 'x')}),
                         NomeCaso{});

struct CasoCombinazione {
    const char* nome;
    Valore campi;
    std::optional<std::uint16_t> codice;  // absent: the "tasti" error
    std::uint64_t bandiere = 0;
    const char* errore = "Combinazione di tasti non riconosciuta.";
};

#define MODIFICATORE_IGNOTO(nome) \
    "Modificatore non riconosciuto: \"" nome "\". I modificatori sono \"command\", \"control\", \"alt\" e \"shift\"."
constexpr const char* modificatoreCtrl = MODIFICATORE_IGNOTO("ctrl");
constexpr const char* modificatoreCmd = MODIFICATORE_IGNOTO("cmd");
constexpr const char* modificatoreSuper = MODIFICATORE_IGNOTO("super");
constexpr const char* modificatoreA = MODIFICATORE_IGNOTO("a");
#undef MODIFICATORE_IGNOTO

class Combinazioni : public testing::TestWithParam<CasoCombinazione> {};

TEST_P(Combinazioni, UnaCoppiaConLeBandiere) {
    const auto& caso = GetParam();
    Scena scena(scrivaniaInput());
    const auto inizio = scena.modello().orologio;
    const auto r = scena.chiedi(comandoSu("tasti", caso.campi));
    EXPECT_DOUBLE_EQ(scena.contesto.ultimoInputSintetico, scena.desktop.adesso());
    if (!caso.codice) {
        EXPECT_EQ(codiceDi(r), "tasti");
        EXPECT_EQ(r["errore"], caso.errore);
        EXPECT_TRUE(scena.modello().eventi.postati.empty());
        return;
    }
    ASSERT_EQ(codiceDi(r), "") << r.dump();
    const std::vector<Tasto> attesi = {{T::tastoGiu, *caso.codice, caso.bandiere, u"", dopoAttiva},
                                       {T::tastoSu, *caso.codice, caso.bandiere, u"", dopoAttiva}};
    EXPECT_EQ(tasti(scena.modello(), inizio), attesi);
}

INSTANTIATE_TEST_SUITE_P(
    Tastiera, Combinazioni,
    testing::Values(
        CasoCombinazione{"comandoMaiuscoleZ", {{"tasti", {"command", "shift", "z"}}}, 6, 0x120000},
        CasoCombinazione{"enterMaiuscolo", {{"tasti", {"ENTER"}}}, 36, 0},
        CasoCombinazione{"comandoAMaiuscoli", {{"tasti", {"Command", "A"}}}, 0, 0x100000},
        CasoCombinazione{"ctrlRifiutato", {{"tasti", {"ctrl", "s"}}}, std::nullopt, 0, modificatoreCtrl},
        CasoCombinazione{"cmdRifiutato", {{"tasti", {"cmd", "v"}}}, std::nullopt, 0, modificatoreCmd},
        CasoCombinazione{
            "unoIgnotoTraINoti", {{"tasti", {"control", "Super", "shift", "a"}}}, std::nullopt, 0, modificatoreSuper},
        CasoCombinazione{"unTastoComeModificatore", {{"tasti", {"a", "b"}}}, std::nullopt, 0, modificatoreA},
        CasoCombinazione{"testoNumero", {{"testo", 5}, {"tasti", {"alt", "f4"}}}, 118, 0x80000},
        CasoCombinazione{"soloShift", {{"tasti", {"shift"}}}, std::nullopt},
        CasoCombinazione{"comandoPiu", {{"tasti", {"command", "+"}}}, std::nullopt},
        CasoCombinazione{"elencoVuoto", {{"tasti", Valore::array()}}, std::nullopt},
        CasoCombinazione{"senzaTasti", Valore::object(), std::nullopt},
        CasoCombinazione{"unTestoSolo", {{"tasti", "command+a"}}, std::nullopt},
        CasoCombinazione{"unaVoceConPiu", {{"tasti", {"command+a"}}}, std::nullopt},
        CasoCombinazione{"elencoMisto", {{"tasti", {"command", 1, "a"}}}, std::nullopt}),
    NomeCaso{});

TEST(Tastiera, IlCampoDecideNonIlComando) {
    Scena scena(scrivaniaInput());
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("tasti", {{"testo", "x"}, {"tasti", {"a"}}}))), "");
    scena.desktop.dormi(1000000);
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("digita", {{"tasti", {"command", "v"}}}))), "");
    const auto& postati = scena.modello().eventi.postati;
    ASSERT_EQ(postati.size(), 4u);
    EXPECT_EQ(postati[0].evento.unicode, u"x");
    EXPECT_EQ(postati[2].evento.codiceTasto, 9);
    EXPECT_EQ(postati[2].evento.bandiere, 0x100000u);
}

TEST(Tastiera, EventoNonCreabileSaltato) {
    auto modello = scrivaniaInput();
    modello.eventi.nonCreabili = {static_cast<int>(T::tastoSu)};
    modello.eventi.sorgenti = false;
    Scena scena(modello);
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("digita", {{"testo", "ab"}}))), "");
    const auto& postati = scena.modello().eventi.postati;
    ASSERT_EQ(postati.size(), 2u);
    EXPECT_EQ(postati[1].evento.tipo, T::tastoGiu);
    EXPECT_EQ(postati[1].evento.unicode, u"b");
    EXPECT_FALSE(postati[1].evento.sorgente);
}

TEST(Caratteri, Minuscolo) {
    EXPECT_EQ(minuscolo("ENTER"), "enter");
    EXPECT_EQ(minuscolo("\u212A"), "k");  // the Kelvin sign lowers to a plain k
    EXPECT_EQ(minuscolo("GIÙ"), "giù");
}

}  // namespace
}  // namespace controllo::prova
