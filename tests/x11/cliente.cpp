// A small X client for the backend's tests: it shows a window of one colour (and, when
// asked, a modal dialog over it) and writes every button and key it receives as a JSON line.
// Keys are read as XKB-aware toolkits read them (group, levels, locks) through libxkbcommon.
// With --persona it instead plays the person: one pointer motion or one key press by XTest,
// locks a group ("gruppo", with --x the group) or Caps Lock ("maiuscole") through XKB, or
// "--persona afferra --x MS" holds a grab of the whole server for MS milliseconds, and
// "--persona composizione" plays a compositing manager until it is ended: it owns the screen's
// selection and keeps every window in a pixmap of its own, then writes "composto". With
// --segno ID the person's move or key is followed, in the same stream of requests, by an Expose
// sent to window ID: a mark in that window's event queue right after the person acted.
// With --esegui PROGRAM it becomes that program on SIGUSR1, keeping its connection and so
// its windows, as a process that execs another program does. With --dentro ID its window is
// made inside another client's window ID, with --per ID it is a modal dialog transient for
// another client's window ID (as a file chooser serving that program), with --bordo N it has
// a border; with --senza-sfondo the window has no background, so that the server paints
// nothing there and only the client's own drawing shows (stopped with SIGSTOP, it draws
// nothing more).
// Other programs of an ordinary desktop: --sovrapposta maps an override-redirect window (a
// tooltip, a menu), --sopra one kept above the others. On SIGUSR2, --afferra tastiera|puntatore
// grabs that device for its window (as an open menu does), and --prendi-fuoco takes the input
// focus; either writes {"evento":"fatto"} once done.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace {

struct Opzioni {
    std::string titolo = "cliente";
    int x = 50, y = 50, larghezza = 300, altezza = 200;
    std::uint32_t colore = 0x3366cc;
    std::string registro;
    bool dialogo = false;
    bool senzaFuoco = false;  // ICCCM "no input": the window manager never gives it the focus
    std::string persona;
    std::string esegui;
    xcb_window_t dentro = 0;
    xcb_window_t per = 0;
    xcb_window_t segno = 0;  // the person's window to expose right after its event
    bool senzaSfondo = false;
    int bordo = 0;
    bool sovrapposta = false;
    bool sopra = false;
    std::string afferra;
    bool prendiFuoco = false;
};

xcb_connection_t* c = nullptr;
xcb_screen_t* schermo = nullptr;
FILE* registro = stdout;
xcb_atom_t atomo(const char* nome) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(nome), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

void scrivi(const std::string& riga) {
    std::fprintf(registro, "%s\n", riga.c_str());
    std::fflush(registro);
}

xkb_context* contesto = nullptr;
xkb_keymap* mappa = nullptr;
xkb_state* statoXkb = nullptr;
std::int32_t tastiera = -1;
std::uint8_t eventoXkb = 0;

void leggiMappa() {
    if (!contesto) {
        xkb_x11_setup_xkb_extension(c, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventoXkb,
                                    nullptr);
        contesto = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        tastiera = xkb_x11_get_core_keyboard_device_id(c);
        const std::uint16_t mappe = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, mappe, 0, mappe, 0xff, 0xff, nullptr);
    }
    auto* nuova = xkb_x11_keymap_new_from_device(contesto, c, tastiera, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!nuova) return;
    if (statoXkb) xkb_state_unref(statoXkb);
    if (mappa) xkb_keymap_unref(mappa);
    mappa = nuova;
    statoXkb = xkb_state_new(mappa);
}

// The event's state carries the modifiers and, in bits 13 and 14, the group.
xcb_keysym_t simbolo(xcb_keycode_t codice, std::uint16_t stato) {
    if (!statoXkb) return 0;
    xkb_state_update_mask(statoXkb, stato & 0xff, 0, 0, 0, 0, (stato >> 13) & 3);
    return xkb_state_key_get_one_sym(statoXkb, codice);
}

std::string utf8(std::uint32_t p) {
    std::string t;
    if (p < 0x80)
        t += char(p);
    else if (p < 0x800)
        t += char(0xC0 | (p >> 6)), t += char(0x80 | (p & 0x3F));
    else if (p < 0x10000)
        t += char(0xE0 | (p >> 12)), t += char(0x80 | ((p >> 6) & 0x3F)), t += char(0x80 | (p & 0x3F));
    else
        t += char(0xF0 | (p >> 18)), t += char(0x80 | ((p >> 12) & 0x3F)), t += char(0x80 | ((p >> 6) & 0x3F)),
            t += char(0x80 | (p & 0x3F));
    return t;
}

std::string testoDi(xcb_keysym_t s) {
    if (s == 0xff0d) return "\\n";
    if (s == 0xff09) return "\\t";
    if (s == '"' || s == '\\') return std::string("\\") + char(s);
    const std::uint32_t p = xkb_keysym_to_utf32(s);
    return p >= 0x20 ? utf8(p) : "";
}

void proprieta(xcb_window_t f, xcb_atom_t nome, xcb_atom_t tipo, int formato, std::uint32_t n, const void* dati) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, f, nome, tipo, formato, n, dati);
}

xcb_window_t finestra(const Opzioni& o, const std::string& titolo, int x, int y, int l, int a, xcb_window_t sopra) {
    const xcb_window_t f = xcb_generate_id(c);
    const std::uint32_t valori[] = {
        o.senzaSfondo ? std::uint32_t{XCB_BACK_PIXMAP_NONE} : o.colore, o.sovrapposta ? 1u : 0u,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const xcb_window_t genitore = o.dentro && !sopra ? o.dentro : schermo->root;
    xcb_create_window(
        c, XCB_COPY_FROM_PARENT, f, genitore, x, y, l, a, o.bordo, XCB_WINDOW_CLASS_INPUT_OUTPUT, schermo->root_visual,
        (o.senzaSfondo ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL) | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
        valori);
    if (o.sopra) {
        const xcb_atom_t stato = atomo("_NET_WM_STATE_ABOVE");
        proprieta(f, atomo("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &stato);
    }
    proprieta(f, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, titolo.size(), titolo.data());
    proprieta(f, atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), 8, titolo.size(), titolo.data());
    const char classe[] = "cliente_x11\0ClienteProva";
    proprieta(f, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof classe, classe);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    proprieta(f, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const xcb_atom_t protocolli[] = {atomo("_NET_WM_PING")};
    proprieta(f, atomo("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, protocolli);
    xcb_size_hints_t suggerimenti{};
    xcb_icccm_size_hints_set_position(&suggerimenti, 1, x, y);
    xcb_icccm_size_hints_set_size(&suggerimenti, 1, l, a);
    xcb_icccm_set_wm_normal_hints(c, f, &suggerimenti);
    if (o.senzaFuoco) {
        xcb_icccm_wm_hints_t h{};
        xcb_icccm_wm_hints_set_input(&h, 0);
        xcb_icccm_set_wm_hints(c, f, &h);
    }
    if (sopra) {
        proprieta(f, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &sopra);
        const xcb_atom_t tipo = atomo("_NET_WM_WINDOW_TYPE_DIALOG"), modale = atomo("_NET_WM_STATE_MODAL");
        proprieta(f, atomo("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &tipo);
        proprieta(f, atomo("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &modale);
    }
    xcb_map_window(c, f);
    return f;
}

void dipingi(xcb_window_t f, std::uint32_t colore, int l, int a) {
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, f, XCB_GC_FOREGROUND, &colore);
    const xcb_rectangle_t r{0, 0, static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(a)};
    xcb_poly_fill_rectangle(c, f, gc, 1, &r);
    xcb_free_gc(c, gc);
}

char* daEseguire[] = {nullptr, const_cast<char*>("600"), nullptr};

void esegui(int) { ::execv(daEseguire[0], daEseguire); }

volatile sig_atomic_t richiesto = 0;
void chiedi(int) { richiesto = 1; }

// What an open menu does: it takes the device for its own window, or the focus.
void agisci(const Opzioni& o, xcb_window_t f) {
    if (o.prendiFuoco) xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, f, XCB_CURRENT_TIME);
    if (o.afferra == "tastiera")
        std::free(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, f, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (o.afferra == "puntatore")
        std::free(xcb_grab_pointer_reply(
            c,
            xcb_grab_pointer(c, 0, f, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
            nullptr));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    scrivi("{\"evento\":\"fatto\"}");
}

void preparaEsecuzione(const std::string& programma) {
    daEseguire[0] = ::strdup(programma.c_str());
    ::fcntl(xcb_get_file_descriptor(c), F_SETFD, 0);
    ::signal(SIGUSR1, esegui);
}

int persona(const Opzioni& o) {
    if (o.persona == "afferra") {
        xcb_grab_server(c);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::printf("afferrato\n");
        std::fflush(stdout);
        ::usleep(static_cast<useconds_t>(o.x) * 1000);
        xcb_ungrab_server(c);
    } else if (o.persona == "composizione") {
        const xcb_window_t proprietaria = xcb_generate_id(c);
        xcb_create_window(c, 0, proprietaria, schermo->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, proprietaria, atomo("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        std::free(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        xcb_composite_redirect_subwindows(c, schermo->root, XCB_COMPOSITE_REDIRECT_MANUAL);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::printf("composto\n");
        std::fflush(stdout);
        ::pause();
    } else if (o.persona == "gruppo" || o.persona == "maiuscole") {
        xkb_x11_setup_xkb_extension(c, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
        const bool gruppo = o.persona == "gruppo";
        xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, gruppo ? 0 : XCB_MOD_MASK_LOCK,
                                 gruppo ? 0 : XCB_MOD_MASK_LOCK, gruppo, static_cast<std::uint8_t>(o.x), 0, 0, 0);
    } else if (o.persona == "muovi") {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, schermo->root, o.x, o.y, 0);
    } else {
        xcb_test_fake_input(c, XCB_KEY_PRESS, 200, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, 200, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    if (o.segno) {
        xcb_expose_event_t segno{};
        segno.response_type = XCB_EXPOSE;
        segno.window = o.segno;
        segno.width = 1;
        segno.height = 1;
        xcb_send_event(c, 0, o.segno, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&segno));
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return 0;
}

Opzioni opzioni(int argc, char** argv) {
    Opzioni o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--dialogo") {
            o.dialogo = true;
            continue;
        }
        if (a == "--senza-fuoco") {
            o.senzaFuoco = true;
            continue;
        }
        if (a == "--senza-sfondo") {
            o.senzaSfondo = true;
            continue;
        }
        if (a == "--titolo")
            o.titolo = v;
        else if (a == "--x")
            o.x = std::atoi(v);
        else if (a == "--y")
            o.y = std::atoi(v);
        else if (a == "--larghezza")
            o.larghezza = std::atoi(v);
        else if (a == "--altezza")
            o.altezza = std::atoi(v);
        else if (a == "--colore")
            o.colore = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 16));
        else if (a == "--registro")
            o.registro = v;
        else if (a == "--persona")
            o.persona = v;
        else if (a == "--esegui")
            o.esegui = v;
        else if (a == "--bordo")
            o.bordo = std::atoi(v);
        else if (a == "--dentro")
            o.dentro = static_cast<xcb_window_t>(std::strtoul(v, nullptr, 0));
        else if (a == "--per")
            o.per = static_cast<xcb_window_t>(std::strtoul(v, nullptr, 0));
        else if (a == "--segno")
            o.segno = static_cast<xcb_window_t>(std::strtoul(v, nullptr, 0));
        else if (a == "--afferra")
            o.afferra = v;
        else if (a == "--sovrapposta" || a == "--sopra" || a == "--prendi-fuoco") {
            (a == "--sovrapposta" ? o.sovrapposta : a == "--sopra" ? o.sopra : o.prendiFuoco) = true;
            continue;
        }
        ++i;
    }
    return o;
}

void evento(xcb_generic_event_t* e, const std::map<xcb_window_t, std::string>& nomi, const Opzioni& o) {
    if (eventoXkb && e->response_type == eventoXkb) return leggiMappa();
    switch (e->response_type & 0x7f) {
        case XCB_EXPOSE: {
            auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
            dipingi(x->window, nomi.at(x->window) == "dialogo" ? 0xcc3333 : o.colore, 4000, 4000);
            // A round trip, so that "esposta" means the server has drawn it.
            if (x->count == 0) {
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                scrivi("{\"evento\":\"esposta\",\"finestra\":\"" + nomi.at(x->window) + "\"}");
            } else
                xcb_flush(c);
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            const bool giu = (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
            scrivi(std::string("{\"evento\":\"") + (giu ? "premuto" : "rilasciato") +
                   "\",\"pulsante\":" + std::to_string(b->detail) + ",\"x\":" + std::to_string(b->event_x) +
                   ",\"y\":" + std::to_string(b->event_y) + ",\"tempo\":" + std::to_string(b->time) +
                   ",\"finestra\":\"" + nomi.at(b->event) + "\"}");
            break;
        }
        case XCB_KEY_PRESS: {
            auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
            const auto s = simbolo(k->detail, k->state);
            scrivi("{\"evento\":\"tasto\",\"simbolo\":" + std::to_string(s) + ",\"stato\":" + std::to_string(k->state) +
                   ",\"testo\":\"" + testoDi(s) + "\"}");
            break;
        }
        case XCB_MAPPING_NOTIFY:
            leggiMappa();
            break;
        case XCB_CLIENT_MESSAGE: {
            auto m = *reinterpret_cast<xcb_client_message_event_t*>(e);
            if (m.data.data32[0] != atomo("_NET_WM_PING")) break;
            m.window = schermo->root;
            xcb_send_event(c, 0, schermo->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&m));
            xcb_flush(c);
            break;
        }
        default:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Opzioni o = opzioni(argc, argv);
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    schermo = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!o.persona.empty()) return persona(o);
    if (!o.registro.empty()) registro = std::fopen(o.registro.c_str(), "a");
    if (!registro) return 1;
    leggiMappa();
    if (!o.esegui.empty()) preparaEsecuzione(o.esegui);
    std::map<xcb_window_t, std::string> nomi;
    const auto principale = finestra(o, o.titolo, o.x, o.y, o.larghezza, o.altezza, o.per);
    nomi[principale] = "principale";
    if (o.dialogo)
        nomi[finestra(o, o.titolo + " dialogo", o.x + o.larghezza / 4, o.y + o.altezza / 4, o.larghezza / 2,
                      o.altezza / 2, principale)] = "dialogo";
    xcb_flush(c);
    if (o.prendiFuoco || !o.afferra.empty()) ::signal(SIGUSR2, chiedi);
    for (pollfd attesa{xcb_get_file_descriptor(c), POLLIN, 0}; !xcb_connection_has_error(c);) {
        if (richiesto) {
            richiesto = 0;
            agisci(o, principale);
        }
        while (auto* e = xcb_poll_for_event(c)) {
            evento(e, nomi, o);
            std::free(e);
        }
        ::poll(&attesa, 1, 50);
    }
    return 0;
}
