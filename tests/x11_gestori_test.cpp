#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>

#include "platform/x11/testi.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

const std::string chiaveXterm = "linux:exec:/usr/bin/xterm";
// xterm writes a title that STRING cannot hold as COMPOUND_TEXT in WM_NAME, and nothing else.
const std::string titoloComposto = "Perché è già 😀 中文";
const std::string titoloLatino = "Perché è già";

std::uint32_t cardinale(VistaX& v, xcb_window_t finestra, const char* nome) {
    const Risposta<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(v.c, xcb_intern_atom(v.c, 0, std::strlen(nome), nome), nullptr));
    if (!a) return 0xFFFFFFFF;
    const Risposta<xcb_get_property_reply_t> p(
        xcb_get_property_reply(v.c, xcb_get_property(v.c, 0, finestra, a->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!p || xcb_get_property_value_length(p.get()) < 4) return 0xFFFFFFFF;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()));
}

bool mappata(VistaX& v, xcb_window_t finestra) {
    const Risposta<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(v.c, xcb_get_window_attributes(v.c, finestra), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

Valore diProcesso(const Valore& finestre, pid_t pid) {
    for (const auto& f : finestre)
        if (f.value("processo", -1) == pid) return f;
    return nullptr;
}

// One display per window manager, on which the cases run one after the other: the windows a
// taskbar brings back (minimized, on another desktop), a fullscreen window, the titles X
// clients write in COMPOUND_TEXT and STRING, each read back through the built helper.
class X11Gestori : public ::testing::TestWithParam<Gestore> {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.pronto()) << display.guasto();
        vista = std::make_unique<VistaX>(display.nome());
        helper = std::make_unique<HelperX11>(display.nome(), std::vector<std::string>{"--verifica-specchio"});
    }

    void TearDown() override {
        for (const auto& d : helper->difformita()) ADD_FAILURE() << d;
    }

    Valore chiedi(Valore richiesta) {
        richiesta["programma"] = chiaveXterm;
        richiesta["consentiti"] = {chiaveXterm};
        return helper->chiedi(std::move(richiesta));
    }

    // The terminal's window as the helper lists it, once the window manager has shown it (in
    // front, when `davanti`).
    Valore terminale(pid_t pid, bool davanti) {
        Valore f;
        attendi([&] {
            f = diProcesso(helper->chiedi({{"comando", "finestre"}})["finestre"], pid);
            return f.is_object() && (!davanti || vista->attiva() == std::stoul(f["id"].get<std::string>()));
        });
        return f;
    }

    pid_t xterm(const std::string& titolo, const std::string& geometria) {
        return display.avvia({"env", "LC_ALL=C.UTF-8", "xterm", "-T", titolo, "-geometry", geometria});
    }

    DisplayVirtuale display{GetParam()};
    std::unique_ptr<VistaX> vista;
    std::unique_ptr<HelperX11> helper;
};

TEST_P(X11Gestori, HiddenWindowsComeBackAsFromTheTaskbarAndFullscreenOnesAreListed) {
    const pid_t pid = xterm(titoloComposto, "60x10+100+100");
    const Valore f = terminale(pid, true);
    ASSERT_TRUE(f.is_object()) << "xterm did not come up";
    EXPECT_EQ(f["titolo"], titoloComposto) << "COMPOUND_TEXT";
    const pid_t secondo = xterm(titoloLatino, "40x8+700+500");
    const Valore latino = terminale(secondo, false);
    ASSERT_TRUE(latino.is_object()) << "the second xterm did not come up";
    EXPECT_EQ(latino["titolo"], titoloLatino) << "STRING";
    display.termina(secondo);
    ASSERT_TRUE(attendi([&] {
        return diProcesso(helper->chiedi({{"comando", "finestre"}})["finestre"], secondo).is_null();
    }));
    const std::string id = f["id"];
    const xcb_window_t finestra = std::stoul(id);
    const auto desktop = [&] { return cardinale(*vista, vista->radice, "_NET_CURRENT_DESKTOP"); };
    const auto tornata = [&] { return mappata(*vista, finestra) && vista->attiva() == finestra; };

    ASSERT_TRUE(display.esegui({"xdotool", "windowminimize", id}));
    ASSERT_TRUE(attendi([&] { return !mappata(*vista, finestra); })) << "the window manager did not minimize it";
    for (const char* comando : {"posizione", "cattura"}) {
        SCOPED_TRACE(comando);
        const auto r = chiedi({{"comando", comando}, {"finestra", id}});
        EXPECT_EQ(r.value("codice", ""), "finestra_chiusa") << r.dump();
    }
    auto r = chiedi({{"comando", "attiva"}});
    EXPECT_TRUE(r["ok"]) << "minimized: " << r.dump();
    EXPECT_TRUE(attendi(tornata)) << "attiva answered without bringing the minimized window back";

    ASSERT_TRUE(display.esegui({"wmctrl", "-i", "-r", id, "-t", "1"}));
    ASSERT_TRUE(attendi([&] { return !mappata(*vista, finestra); })) << "the window manager did not move it away";
    ASSERT_EQ(desktop(), 0u);
    r = chiedi({{"comando", "attiva"}});
    EXPECT_TRUE(r["ok"]) << "on desktop 1: " << r.dump();
    EXPECT_TRUE(attendi(tornata)) << "attiva answered without bringing the window of desktop 1 back";
    EXPECT_EQ(desktop(), 1u);

    ASSERT_TRUE(display.esegui({"wmctrl", "-s", "0"}));
    ASSERT_TRUE(attendi([&] { return desktop() == 0 && !mappata(*vista, finestra); }));
    r = chiedi({{"comando", "apri"}, {"avvio", "/usr/bin/xterm"}});
    EXPECT_TRUE(r["ok"]) << "apri of the running program: " << r.dump();
    EXPECT_TRUE(attendi(tornata)) << "apri answered without bringing the running program back";
    EXPECT_EQ(desktop(), 1u);

    ASSERT_TRUE(display.esegui({"wmctrl", "-i", "-r", id, "-b", "add,fullscreen"}));
    Valore intera;
    EXPECT_TRUE(attendi([&] {
        intera = diProcesso(helper->chiedi({{"comando", "finestre"}})["finestre"], pid);
        return intera.is_object() && intera["larghezza"].get<double>() > 1200 &&
               (Rettangolo{intera["x"], intera["y"], intera["larghezza"], intera["altezza"]}) == vista->area(finestra);
    })) << "the fullscreen window is not listed as the server has it: "
        << intera.dump();
    EXPECT_EQ(intera.value("ruolo", ""), "finestra");
    r = chiedi({{"comando", "posizione"}});
    EXPECT_EQ(r["finestra"].value("larghezza", 0.0), intera.value("larghezza", -1.0)) << r.dump();
}

INSTANTIATE_TEST_SUITE_P(Gestori, X11Gestori,
                         ::testing::Values(Gestore::openbox, Gestore::icewm, Gestore::xfwm4, Gestore::fluxbox),
                         [](const auto& caso) { return std::string(nomeGestore(caso.param)); });

TEST(X11Testi, CompoundTextDecodesEverySetXWrites) {
    const std::vector<std::pair<std::string, std::string>> casi = {
        {"Perch\xE9 \xE8 gi\xE0 \x1B%G\xF0\x9F\x98\x80\x1B%@ \x1B$(BCfJ8", "Perché è già 😀 中文"},
        {"caf\xE9", "café"},
        {"\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
        {"\x1B-F\xE1\xE2", "αβ"},
        {"\x1B$)A\xD6\xD0\xCE\xC4 ok", "中文 ok"},
        {"\x1B$)C\xC7\xD1\xB1\xDB", "한글"},
        {"\x1B)I\xB1\xB2", "ｱｲ"},
        {"\x1B(J\\~\x1B(B\\", "¥‾\\"},
        {"\x1B%/1\x80\x8Fiso8859-15\x02\xA4uro", "€uro"},
        {"a\x1B[1]b\x1B[]c", "abc"},
        {"\x1B%G\xFFok\x1B%@", "\xEF\xBF\xBDok"},
        {"\x1B-Z\xC0", "\xEF\xBF\xBD"},
    };
    for (const auto& [composto, atteso] : casi) EXPECT_EQ(x11::daTestoComposto(composto), atteso) << atteso;
    EXPECT_EQ(x11::daLatino1("gr\xFC\xDF"), "grüß");
}

}  // namespace

}  // namespace controllo::prova
