#include <gtest/gtest.h>

#include <signal.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cattura_supporto.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

using namespace std::chrono_literals;

const char* const coloreIntruso = "cc3300";

xcb_atom_t atomo(VistaX& v, const char* nome) {
    auto* r = xcb_intern_atom_reply(v.c, xcb_intern_atom(v.c, 0, std::strlen(nome), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

void rinomina(VistaX& v, xcb_window_t f, const std::string& titolo) {
    xcb_change_property(v.c, XCB_PROP_MODE_REPLACE, f, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(titolo.size()), titolo.data());
    xcb_change_property(v.c, XCB_PROP_MODE_REPLACE, f, atomo(v, "_NET_WM_NAME"), atomo(v, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(titolo.size()), titolo.data());
    xcb_flush(v.c);
}

bool nessunTastoNePulsante(VistaX& v) {
    bool libero = true;
    if (auto* p = xcb_query_pointer_reply(v.c, xcb_query_pointer(v.c, v.radice), nullptr)) {
        libero = (p->mask & 0x1f00) == 0;
        std::free(p);
    }
    if (auto* k = xcb_query_keymap_reply(v.c, xcb_query_keymap(v.c), nullptr)) {
        for (auto byte : k->keys) libero = libero && byte == 0;
        std::free(k);
    }
    return libero;
}

// Programs that are not allowed come and go beside the allowed one, at a high rate, and
// retitle their windows, while the helper lists, captures, clicks and types into the allowed
// one. They take no keyboard focus, so any input they receive came through a wrong target.
// Every third one makes its window inside the allowed one, in a corner away from the clicks and
// the drag, in a colour of its own that no picture may show.
class Intrusi {
public:
    Intrusi(DisplayVirtuale& display, const std::string& eseguibile, const std::filesystem::path& cartella)
        : display_(display), eseguibile_(eseguibile), cartella_(cartella), vista_(display.nome()) {
        filo_ = std::thread([this] { ciclo(); });
    }
    ~Intrusi() {
        basta_ = true;
        filo_.join();
    }

    std::vector<std::string> registri;

private:
    void ciclo() {
        std::vector<std::pair<pid_t, std::string>> vivi;
        for (int n = 0; !basta_; ++n) {
            const std::string titolo = "intruso " + std::to_string(n);
            const std::string registro = (cartella_ / ("intruso" + std::to_string(n) + ".jsonl")).string();
            registri.push_back(registro);
            std::vector<std::string> argomenti = {eseguibile_,
                                                  "--titolo",
                                                  titolo,
                                                  "--x",
                                                  std::to_string(560 + 40 * (n % 5)),
                                                  "--y",
                                                  std::to_string(80 + 60 * (n % 7)),
                                                  "--larghezza",
                                                  "200",
                                                  "--altezza",
                                                  "120",
                                                  "--senza-fuoco",
                                                  "--registro",
                                                  registro};
            if (n % 3 == 2)
                if (const auto bersaglio = vista_.finestraTitolata("bersaglio"))
                    argomenti = {eseguibile_,
                                 "--titolo",
                                 titolo,
                                 "--dentro",
                                 std::to_string(*bersaglio),
                                 "--x",
                                 "330",
                                 "--y",
                                 "230",
                                 "--larghezza",
                                 "60",
                                 "--altezza",
                                 "60",
                                 "--colore",
                                 coloreIntruso,
                                 "--senza-fuoco",
                                 "--registro",
                                 registro};
            vivi.emplace_back(display_.avvia(argomenti), titolo);
            std::this_thread::sleep_for(40ms);
            if (vivi.size() > 1)
                if (const auto f = vista_.finestraTitolata(vivi[vivi.size() - 2].second))
                    rinomina(vista_, *f, vivi[vivi.size() - 2].second + " rinominato");
            if (vivi.size() > 4) {
                display_.termina(vivi.front().first);
                vivi.erase(vivi.begin());
            }
        }
        for (const auto& [pid, titolo] : vivi) display_.termina(pid);
    }

    DisplayVirtuale& display_;
    std::string eseguibile_;
    std::filesystem::path cartella_;
    VistaX vista_;
    std::atomic<bool> basta_ = false;
    std::thread filo_;
};

// The pixels of a reply's picture in the colour of the intruders inside the allowed window.
std::size_t pixelIntrusi(const Valore& risposta) {
    if (!risposta.value("ok", false) || !risposta.contains("immagine")) return 0;
    const auto foto = decodifica(daBase64(risposta["immagine"]));
    if (!foto) return 0;
    std::size_t n = 0;
    for (int y = 0; y < foto->altezza; ++y)
        for (int x = 0; x < foto->larghezza; ++x) {
            const Rgb c = foto->pixel(x, y);
            n += c.r > 150 && c.g < 90 && c.b < 60;
        }
    return n;
}

std::size_t ricevuti(const std::string& registro) {
    std::size_t n = 0;
    for (const auto& r : righe(registro)) n += r.value("evento", "") != "esposta";
    return n;
}

TEST(X11Caos, FinestreCheVannoEVengono) {
    DisplayVirtuale display;
    ASSERT_TRUE(display.pronto()) << "Xvfb or openbox did not come up";
    VistaX vista(display.nome());
    CartellaTemporanea cartella;
    const auto copia = cartella / "intruso";
    std::filesystem::copy_file(CONTROLLO_CLIENTE_X11, copia);
    std::filesystem::permissions(copia, std::filesystem::perms::owner_all);
    const auto bersaglio = display.cliente("bersaglio", 50, 50, 400, 300, 0x3366cc);
    const auto mappaPrima = vista.mappa();
    HelperX11 helper(display.nome(), {"--verifica-specchio"});
    ASSERT_TRUE(attendi([&] { return !helper.chiedi({{"comando", "finestre"}})["finestre"].empty(); }));
    const std::string chiave = "linux:exec:" + std::filesystem::canonical(CONTROLLO_CLIENTE_X11).string();
    const std::vector<Valore> richieste = {
        {{"comando", "finestre"}},
        {{"comando", "programmi"}},
        {{"comando", "cattura"}},
        {{"comando", "mouse"}, {"azione", "clic"}, {"x", 200}, {"y", 150}},
        {{"comando", "digita"}, {"testo", "aж"}},
        {{"comando", "mouse"}, {"azione", "trascina"}, {"x", 100}, {"y", 100}, {"aX", 300}, {"aY", 200}},
    };
    std::size_t risposte = 0, riuscite = 0;
    {
        Intrusi intrusi(display, copia, cartella.percorso());
        const auto fine = std::chrono::steady_clock::now() + 6s;
        for (std::size_t i = 0; std::chrono::steady_clock::now() < fine; ++i) {
            Valore r = richieste[i % richieste.size()];
            r["programma"] = chiave;
            r["consentiti"] = {chiave};
            const auto risposta = helper.chiedi(r);
            ASSERT_TRUE(risposta.contains("ok") && risposta["ok"].is_boolean()) << risposta.dump();
            EXPECT_EQ(pixelIntrusi(risposta), 0u) << "a picture showed a window another program made inside";
            ASSERT_NE(risposta.value("codice", ""), "finito") << "the helper stopped answering";
            ++risposte;
            riuscite += risposta["ok"].get<bool>();
        }
        RecordProperty("intrusi", std::to_string(intrusi.registri.size()));
        for (const auto& registro : intrusi.registri)
            EXPECT_EQ(ricevuti(registro), 0u) << "input reached a program that was not allowed: " << registro;
    }
    RecordProperty("risposte", std::to_string(risposte));
    RecordProperty("riuscite", std::to_string(riuscite));
    EXPECT_GT(riuscite, risposte / 4) << riuscite << " of " << risposte;
    EXPECT_EQ(helper.chiudi(), "");
    for (const auto& d : helper.difformita()) ADD_FAILURE() << d;
    EXPECT_TRUE(nessunTastoNePulsante(vista)) << "a button or key is left held";
    EXPECT_EQ(vista.mappa(), mappaPrima) << "the key map was left changed";
    EXPECT_GT(ricevuti(bersaglio.registro), 0u);
}

}  // namespace

}  // namespace controllo::prova
