#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cattura_supporto.h"
#include "finestre_supporto.h"

namespace controllo::prova {
namespace {

constexpr std::uint32_t rosso = 0xC81E1EFF;
constexpr std::uint32_t blu = 0x1E3C78FF;
constexpr std::uint32_t verde = 0x28A03CFF;

std::optional<std::vector<std::uint8_t>> daBase64(const std::string& testo) {
    static const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (testo.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> dati;
    for (std::size_t i = 0; i < testo.size(); i += 4) {
        std::uint32_t n = 0;
        int riempimento = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = testo[i + j];
            const bool fine = i + 4 == testo.size() && c == '=' && j >= 2;
            const auto p = alfabeto.find(c);
            if (!fine && (p == std::string::npos || riempimento > 0)) return std::nullopt;
            riempimento += fine;
            n = (n << 6) | (fine ? 0 : static_cast<std::uint32_t>(p));
        }
        dati.push_back(static_cast<std::uint8_t>(n >> 16));
        if (riempimento < 2) dati.push_back(static_cast<std::uint8_t>(n >> 8));
        if (riempimento < 1) dati.push_back(static_cast<std::uint8_t>(n));
    }
    return dati;
}

Decodificata figuraDi(const Valore& risposta) {
    const auto dati = daBase64(risposta.at("immagine").get<std::string>());
    EXPECT_TRUE(dati) << "not standard padded Base64";
    auto d = dati ? decodifica(*dati) : std::nullopt;
    EXPECT_TRUE(d) << "not a JPEG";
    return d.value_or(Decodificata{});
}

bool rosato(Rgb c) { return c.r > 170 && c.g < 110 && c.b < 150 && c.r - c.g > 100; }

struct Bersaglio {
    Scrivania s;
    std::string chiave = s.programma(10, "Editor");

    void finestra(std::uint32_t id, Rettangolo r, std::uint32_t colore, int livello = 0, std::optional<int> w = {},
                  std::optional<int> h = {}, std::int32_t pid = 10) {
        s.finestra(id, pid, r, "Finestra " + std::to_string(id), livello);
        s.modello.catture.finestre.push_back(figuraTinta(id, colore, w, h));
    }

    Valore richiesta(Valore extra = Valore::object()) const {
        Valore r{{"richiesta", "c1"}, {"comando", "cattura"}, {"programma", chiave}, {"consentiti", {chiave}}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        return r;
    }
};

TEST(Cattura, PermessoPrimaDiTutto) {
    Bersaglio d;
    d.s.modello.schermo = false;
    Scena scena(d.s.modello);
    const auto r = scena.chiedi(d.richiesta());
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["codice"], "schermo");
    EXPECT_EQ(r["errore"],
              "Su macOS serve il permesso Registrazione schermo per Tamrin. Aprilo dalle impostazioni del "
              "controllo sul PC.");
}

TEST(Cattura, UnaFinestra) {
    Bersaglio d;
    d.finestra(7, {100, 50, 400, 300}, verde, 0, 800, 600);
    Scena scena(d.s.modello);
    const auto r = scena.chiedi(d.richiesta());
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["mime"], "image/jpeg");
    EXPECT_EQ(r["larghezza"], 800);
    EXPECT_EQ(r["altezza"], 600);
    EXPECT_TRUE(r["larghezza"].is_number_integer());
    const auto figura = figuraDi(r);
    EXPECT_EQ(figura.larghezza, 800);
    EXPECT_EQ(figura.altezza, 600);
    EXPECT_TRUE(vicino(figura.pixel(400, 300), rgbDi(verde)));
    const auto& f = r["finestra"];
    EXPECT_EQ(f["id"], "7");
    EXPECT_EQ(f["x"], 100);
    EXPECT_EQ(f["y"], 50);
    EXPECT_EQ(f["larghezza"], 400);
    EXPECT_EQ(f["altezza"], 300);
    EXPECT_EQ(f["programma"]["nome"], "Editor");
    EXPECT_EQ(r["programma"], f["programma"]);
    ASSERT_EQ(r["finestre"].size(), 1u);
    EXPECT_EQ(r["finestre"][0], f);
}

// A menu of the target over its document window, another document behind that, and a
// window of another program in front of them all.
TEST(Cattura, MenuSopraIlDocumento) {
    Bersaglio d;
    d.s.programma(20);
    d.finestra(3, {0, 0, 300, 300}, verde, 0, {}, {}, 20);
    d.finestra(5, {100, 100, 200, 100}, rosso, 101);
    d.finestra(6, {0, 0, 800, 600}, blu);
    d.finestra(8, {900, 0, 300, 300}, verde);
    Scena scena(d.s.modello);
    const auto r = scena.chiedi(d.richiesta());
    ASSERT_EQ(r["ok"], true) << r.dump();
    const auto figura = figuraDi(r);
    ASSERT_EQ(figura.larghezza, 800);
    ASSERT_EQ(figura.altezza, 600);
    EXPECT_TRUE(vicino(figura.pixel(200, 150), rgbDi(rosso))) << figura.pixel(200, 150);
    EXPECT_TRUE(vicino(figura.pixel(50, 50), rgbDi(blu))) << figura.pixel(50, 50);
    EXPECT_TRUE(vicino(figura.pixel(700, 500), rgbDi(blu))) << figura.pixel(700, 500);
    const auto& f = r["finestra"];
    EXPECT_EQ(f["id"], "5");
    EXPECT_EQ(f["ruolo"], "menu");
    EXPECT_EQ(f["titolo"], "Finestra 5");
    EXPECT_EQ((std::vector<double>{f["x"], f["y"], f["larghezza"], f["altezza"]}),
              (std::vector<double>{0, 0, 800, 600}));
    EXPECT_EQ(r["programma"], f["programma"]);
    const auto& tutte = r["finestre"];
    ASSERT_EQ(tutte.size(), 3u);
    const Rettangolo attese[] = {{100, 100, 200, 100}, {0, 0, 800, 600}, {900, 0, 300, 300}};
    const char* numeri[] = {"5", "6", "8"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tutte[i]["id"], numeri[i]);
        EXPECT_EQ((Rettangolo{tutte[i]["x"], tutte[i]["y"], tutte[i]["larghezza"], tutte[i]["altezza"]}), attese[i]);
        EXPECT_EQ(tutte[i]["programma"], f["programma"]);
    }
}

struct CasoSegno {
    const char* nome;
    Valore campi;
    bool anello;
};

TEST(Cattura, Segno) {
    const CasoSegno casi[] = {
        {"numeri", {{"segnoX", 500}, {"segnoY", 500}}, true},
        {"testi", {{"segnoX", "500"}, {"segnoY", "5e2"}}, true},
        {"soloX", {{"segnoX", 500}}, false},
        {"soloY", {{"segnoY", 500}}, false},
        {"xIlleggibile", {{"segnoX", "500px"}, {"segnoY", 500}}, false},
        {"yNullo", {{"segnoX", 500}, {"segnoY", nullptr}}, false},
        {"fuori", {{"segnoX", 1500}, {"segnoY", 500}}, false},
        {"infinito", {{"segnoX", "inf"}, {"segnoY", "nan"}}, false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        Bersaglio d;
        d.finestra(7, {0, 0, 400, 300}, blu);
        Scena scena(d.s.modello);
        const auto r = scena.chiedi(d.richiesta(c.campi));
        ASSERT_EQ(r["ok"], true) << r.dump();
        const auto figura = figuraDi(r);
        EXPECT_EQ(rosato(figura.pixel(212, 150)), c.anello) << figura.pixel(212, 150);
        EXPECT_EQ(rosato(figura.pixel(200, 162)), c.anello) << figura.pixel(200, 162);
        EXPECT_TRUE(vicino(figura.pixel(200, 150), rgbDi(blu), 20));
    }
}

struct CasoFallimento {
    const char* nome;
    std::function<void(Bersaglio&)> prepara;
    const char* codice;
    const char* messaggio;
};

TEST(Cattura, FallimentiPassanoInvariati) {
    const CasoFallimento casi[] = {
        {"senzaFinestre", [](Bersaglio&) {}, "finestra_chiusa",
         "Il programma non ha finestre visibili: aprine una e riprova."},
        {"proporzioni",
         [](Bersaglio& d) {
             d.finestra(7, {0, 0, 400, 300}, blu, 0, 400, 400);
         },
         "coordinate", "La schermata non ha le proporzioni della finestra: non la uso per calcolare i clic."},
        {"nessunaFigura",
         [](Bersaglio& d) {
             d.finestra(7, {0, 0, 400, 300}, blu);
             d.s.modello.catture.finestre.back().screenCaptureKit = simulata::EsitoScreenCaptureKit::esclusa;
             d.s.modello.catture.finestre.back().server = false;
         },
         "schermo",
         "Non riesco a fotografare una finestra del programma: controlla il permesso Registrazione schermo."},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        Bersaglio d;
        c.prepara(d);
        Scena scena(d.s.modello);
        const auto r = scena.chiedi(d.richiesta());
        EXPECT_EQ(r["ok"], false);
        EXPECT_EQ(r["codice"], c.codice);
        EXPECT_EQ(r["errore"], c.messaggio);
        EXPECT_FALSE(r.contains("immagine"));
    }
}

// The built helper over the example desktop: the Editor's sheet over its letter.
TEST(Esempio, Cattura) {
    CartellaTemporanea cartella;
    const std::string ingresso =
        cartella.file("richieste", R"({"richiesta":"1","comando":"cattura","programma":"mac:org.esempio.Editor",)"
                                   R"("consentiti":["mac:org.esempio.Editor"],"segnoX":500,"segnoY":500})"
                                   "\n");
    const std::string comando = std::string("cd '") + CONTROLLO_RADICE + "' && '" + CONTROLLO_ESEGUIBILE +
                                "' --simulazione examples/scrivania.json --genitore 400 < '" + ingresso + "'";
    std::FILE* uscita = ::popen(comando.c_str(), "r");
    ASSERT_TRUE(uscita);
    char* riga = nullptr;
    std::size_t capacita = 0;
    std::vector<std::string> righe;
    for (ssize_t n; (n = ::getline(&riga, &capacita, uscita)) > 0;)
        righe.emplace_back(riga, static_cast<std::size_t>(n));
    std::free(riga);
    EXPECT_EQ(::pclose(uscita), 0);
    ASSERT_EQ(righe.size(), 1u);
    const Valore r = Valore::parse(righe[0]);
    ASSERT_EQ(r["ok"], true) << righe[0].substr(0, 300);
    EXPECT_EQ(r["finestra"]["id"], "12");
    EXPECT_EQ(r["finestra"]["ruolo"], "foglio");
    const auto figura = figuraDi(r);
    EXPECT_EQ(figura.larghezza, 800);
    EXPECT_EQ(figura.altezza, 600);
    EXPECT_TRUE(rosato(figura.pixel(400 + 15, 300))) << figura.pixel(415, 300);
}

}  // namespace
}  // namespace controllo::prova
