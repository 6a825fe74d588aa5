#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/x11/x11.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

xcb_atom_t atomo(xcb_connection_t* c, const char* nome) {
    const Risposta<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Windows of the test's own connection, changed the way programs and window managers change
// theirs, with what the listing should show once the window manager has caught up.
class Finestre {
public:
    explicit Finestre(VistaX& vista)
        : c_(vista.c),
          radice_(vista.radice),
          nome_(atomo(c_, "_NET_WM_NAME")),
          utf8_(atomo(c_, "UTF8_STRING")),
          opacita_(atomo(c_, "_NET_WM_WINDOW_OPACITY")) {}

    // One step: a letter for the change and the window's number, as in "r0".
    void passo(char azione, int i) {
        switch (azione) {
            case 'c':
            case 'o':
                return crea(i, azione == 'o');
            case 'r':
                return rinomina(i, titoli_[i] + "+");
            case 'm':
                return configura(i, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                                 {40u + 37u * mosse_, 30u + 23u * mosse_++});
            case 'g':
                return configura(i, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, {150u + 10u * mosse_++, 120u});
            case 'a':
                return configura(i, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_ABOVE});
            case 'b':
                return configura(i, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_BELOW});
            case 't':
                return opaca(i);
            case 'u':
                xcb_unmap_window(c_, id_.at(i));
                mappate_.erase(i);
                break;
            case 's':
                xcb_map_window(c_, id_.at(i));
                mappate_.insert(i);
                break;
            case 'h':
                // What the window manager makes of its frame hidden by another client is its
                // own affair: the window's listing is left to the comparison alone.
                xcb_unmap_window(c_, cornice(i));
                incerte_.insert(i);
                break;
            case 'd':
                xcb_destroy_window(c_, id_.at(i));
                mappate_.erase(i);
                titoli_.erase(i);
                id_.erase(i);
                break;
        }
        xcb_flush(c_);
    }

    // Whether the listing shows the windows that should be there and no others.
    bool mostra(const std::multiset<std::string>& titoli) const {
        std::multiset<std::string> attesi, ammessi;
        for (const auto& [i, titolo] : titoli_) {
            if (mappate_.count(i) && !incerte_.count(i)) attesi.insert(titolo);
            if (mappate_.count(i)) ammessi.insert(titolo);
        }
        return std::includes(titoli.begin(), titoli.end(), attesi.begin(), attesi.end()) &&
               std::includes(ammessi.begin(), ammessi.end(), titoli.begin(), titoli.end());
    }

    ~Finestre() {
        for (const auto& [i, id] : id_) xcb_destroy_window(c_, id);
        xcb_flush(c_);
    }

private:
    void crea(int i, bool sovrapposta) {
        const xcb_window_t id = xcb_generate_id(c_);
        const std::uint32_t valori[] = {0x808080u, sovrapposta ? 1u : 0u};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, radice_, static_cast<std::int16_t>(100 + 50 * i),
                          static_cast<std::int16_t>(80 + 40 * i), 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, valori);
        id_[i] = id;
        rinomina(i, "specchio " + std::to_string(i));
        xcb_map_window(c_, id);
        mappate_.insert(i);
        xcb_flush(c_);
    }

    void rinomina(int i, const std::string& titolo) {
        titoli_[i] = titolo;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_.at(i), nome_, utf8_, 8,
                            static_cast<std::uint32_t>(titolo.size()), titolo.data());
        xcb_flush(c_);
    }

    void configura(int i, std::uint16_t maschera, std::vector<std::uint32_t> valori) {
        xcb_configure_window(c_, id_.at(i), maschera, valori.data());
        xcb_flush(c_);
    }

    // The window's ancestor among the root's children: hidden behind the window manager's
    // back, the window itself hears nothing of it.
    xcb_window_t cornice(int i) {
        xcb_window_t f = id_.at(i);
        for (;;) {
            const Risposta<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c_, xcb_query_tree(c_, f), nullptr));
            if (!r || r->parent == radice_ || r->parent == XCB_WINDOW_NONE) return f;
            f = r->parent;
        }
    }

    void opaca(int i) {
        const std::uint32_t meta = 0x80000000u;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_.at(i), opacita_, XCB_ATOM_CARDINAL, 32, 1, &meta);
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t radice_;
    xcb_atom_t nome_, utf8_, opacita_;
    std::map<int, xcb_window_t> id_;
    std::map<int, std::string> titoli_;
    std::set<int> mappate_;
    std::set<int> incerte_;
    std::uint32_t mosse_ = 0;
};

std::multiset<std::string> titoliPropri(const Valore& elenco) {
    std::multiset<std::string> t;
    for (const auto& f : elenco)
        if (f["kCGWindowOwnerPID"] == ::getpid()) t.insert(f["kCGWindowName"].get<std::string>());
    return t;
}

// Each case is a run of steps; "|" asks for the listing there, so that the changes before it
// reach the mirror together. Every listing is compared with a fresh reading of the server.
TEST(X11Specchio, TheMirrorFollowsEveryChangeInAnyOrder) {
    DisplayVirtuale display;
    ASSERT_TRUE(display.pronto()) << display.guasto();
    auto piattaforma = x11::PiattaformaX11::apri(display.nome().c_str(), {.verificaSpecchio = true});
    ASSERT_TRUE(piattaforma);
    VistaX vista(display.nome());
    const std::vector<std::string> casi = {
        "c0 | c1 | c2 | r0 | m1 | a0 | b0 | g2 | t1 | u1 | s1 | d0 | r2 | d2 | d1 |",
        "c0 c1 c2 r0 m1 a0 g2 t1 u1 s1 d0 r2 |",
        "c0 o1 | m1 | r1 | a0 | u1 | s1 | d1 | d0 |",
        "o0 o1 | a0 | b1 | m0 r0 | u0 | s0 d1 | d0 |",
        "c0 | u0 s0 | u0 | s0 r0 | d0 c0 |",
        "c0 c1 | d0 d1 c2 c3 | a2 m3 r2 g3 |",
        "c0 | m0 m0 m0 | g0 r0 g0 | t0 a0 u0 s0 | a0 |",
        "c0 c1 c2 | h1 | r1 m0 | h0 h2 | r0 r2 |",
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso);
        Finestre finestre(vista);
        try {
            std::istringstream passi(caso);
            for (std::string p; passi >> p;) {
                if (p == "|")
                    piattaforma->elencoFinestre();
                else
                    finestre.passo(p[0], p[1] - '0');
            }
            Valore elenco;
            EXPECT_TRUE(attendi([&] {
                elenco = piattaforma->elencoFinestre().value_or(Valore::array());
                return finestre.mostra(titoliPropri(elenco));
            })) << "the listing did not show the windows within 5 s: "
                << elenco.dump();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// A window manager may still list a destroyed client whose id the next program took for a
// window it made inside another client. The listing shows the client alone, whether that
// window came before the listing or after it, when the root hears nothing of it.
TEST(X11Specchio, UnaFinestraDentroUnClienteNonEElencata) {
    DisplayVirtuale display(Gestore::nessuno);
    ASSERT_TRUE(display.pronto()) << display.guasto();
    auto piattaforma = x11::PiattaformaX11::apri(display.nome().c_str(), {.verificaSpecchio = true});
    ASSERT_TRUE(piattaforma);
    VistaX vista(display.nome());
    xcb_connection_t* c = vista.c;
    // A round trip, so that the server has done it before the helper reads.
    const auto fatto = [&] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    const xcb_atom_t nome = atomo(c, "_NET_WM_NAME"), utf8 = atomo(c, "UTF8_STRING");
    const auto crea = [&](xcb_window_t id, xcb_window_t genitore, std::int16_t x, std::uint16_t lato,
                          const std::string& titolo) {
        const std::uint32_t sfondo = 0x808080u;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, genitore, x, x, lato, lato, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &sfondo);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, nome, utf8, 8, static_cast<std::uint32_t>(titolo.size()),
                            titolo.data());
        xcb_map_window(c, id);
        fatto();
    };
    const xcb_window_t ospite = xcb_generate_id(c), prima = xcb_generate_id(c), dopo = xcb_generate_id(c);
    crea(ospite, vista.radice, 100, 300, "ospite");
    crea(prima, ospite, 20, 60, "dentro");
    const xcb_window_t elencati[] = {ospite, prima, dopo};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, vista.radice, atomo(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 3,
                        elencati);
    fatto();
    const std::multiset<std::string> soloOspite = {"ospite"};
    try {
        EXPECT_EQ(titoliPropri(piattaforma->elencoFinestre().value_or(Valore::array())), soloOspite);
        crea(dopo, ospite, 120, 60, "dentro");
        EXPECT_EQ(titoliPropri(piattaforma->elencoFinestre().value_or(Valore::array())), soloOspite);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

}  // namespace

}  // namespace controllo::prova
