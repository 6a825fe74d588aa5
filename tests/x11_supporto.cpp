#include "x11_supporto.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/x11/x11.h"
#include "processo.h"

namespace controllo::prova {

namespace {

bool eseguibileNelPercorso(const std::string& nome) {
    return std::system(("command -v " + nome + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t lancia(const std::vector<std::string>& argomenti, const std::string& display, const std::string& uscita,
             int fdExtra = -1) {
    const int fdUscita = ::open(uscita.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::map<int, int> descrittori = {{0, -1}, {1, fdUscita}, {2, -1}};
    if (fdExtra >= 0) descrittori[3] = fdExtra;
    const pid_t pid = avviaProcesso(argomenti, display, descrittori);
    if (fdUscita >= 0) ::close(fdUscita);
    return pid;
}

void ferma(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool haGestore(const std::string& display) {
    VistaX vista(display);
    return vista.c && !vista.finestreRadice("_NET_SUPPORTING_WM_CHECK", 1).empty();
}

std::size_t gestite(VistaX& vista) { return vista.finestreRadice("_NET_CLIENT_LIST").size(); }

}  // namespace

bool attendi(const std::function<bool()>& condizione, std::chrono::milliseconds limite) {
    const auto fine = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fine) {
        if (condizione()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condizione();
}

const char* nomeGestore(Gestore g) {
    switch (g) {
        case Gestore::nessuno:
            return "none";
        case Gestore::openbox:
            return "openbox";
        case Gestore::icewm:
            return "icewm";
        case Gestore::xfwm4:
            return "xfwm4";
        case Gestore::xfwm4Compositore:
            return "xfwm4 with its compositor";
        case Gestore::fluxbox:
            return "fluxbox";
    }
    return "";
}

DisplayVirtuale::DisplayVirtuale(bool gestore, const std::string& schermo)
    : DisplayVirtuale(gestore ? Gestore::openbox : Gestore::nessuno, schermo) {}

DisplayVirtuale::DisplayVirtuale(Gestore gestore, const std::string& schermo) {
    const auto mancante = [](const std::string& programma) {
        return programma + " is not on PATH (scripts/dipendenze.sh installs it)";
    };
    const std::string programma = gestore == Gestore::xfwm4Compositore ? "xfwm4" : nomeGestore(gestore);
    if (!eseguibileNelPercorso("Xvfb")) {
        fallito(mancante("Xvfb"));
    } else if (gestore != Gestore::nessuno && !eseguibileNelPercorso(programma)) {
        fallito(mancante(programma));
    } else {
        avviaServer(schermo);
        if (pronto() && gestore != Gestore::nessuno) avviaGestore(gestore);
    }
}

// Each as a desktop session starts it, less what would put up windows of its own: fluxbox
// without its toolbar and without the message its wallpaper setter shows when it finds no
// program to set one with.
std::vector<std::string> DisplayVirtuale::comandoGestore(Gestore gestore) {
    switch (gestore) {
        case Gestore::icewm:
            return {"icewm"};
        case Gestore::xfwm4:
            return {"xfwm4", "--sm-client-disable", "--compositor=off"};
        case Gestore::xfwm4Compositore:
            return {"xfwm4", "--sm-client-disable", "--compositor=on"};
        case Gestore::fluxbox: {
            const std::string stile = cartella_.file("fluxbox/stile", "background: none\n");
            const std::string init = cartella_.file(
                "fluxbox/init", "session.styleFile: " + stile + "\nsession.screen0.toolbar.visible: false\n");
            const std::string sfondo = cartella_.file("fluxbox/bin/fbsetbg", "#!/bin/sh\nexit 0\n");
            ::chmod(sfondo.c_str(), 0755);
            const char* percorso = std::getenv("PATH");
            return {"env", "PATH=" + cartella_ / "fluxbox/bin" + ":" + (percorso ? percorso : "/usr/bin:/bin"),
                    "fluxbox", "-rc", init};
        }
        default:
            return {"openbox", "--sm-disable"};
    }
}

void DisplayVirtuale::fallito(const std::string& cosa) {
    guasto_ = cosa;
    nome_.clear();
}

void DisplayVirtuale::avviaServer(const std::string& schermo) {
    int canale[2];
    if (::pipe(canale) != 0) return fallito("no pipe for Xvfb's display number");
    const auto inizio = std::chrono::steady_clock::now();
    server_ = lancia({"Xvfb", "-displayfd", "3", "-screen", "0", schermo, "-nolisten", "tcp", "-noreset"}, "",
                     "/dev/null", canale[1]);
    ::close(canale[1]);
    std::string numero;
    char ch;
    while (server_ > 0 && ::read(canale[0], &ch, 1) == 1 && ch != '\n') numero += ch;
    ::close(canale[0]);
    if (numero.empty()) {
        const std::chrono::duration<double> durata = std::chrono::steady_clock::now() - inizio;
        std::ostringstream testo;
        testo << "Xvfb ended after " << durata.count() << " s without naming a display";
        return fallito(testo.str());
    }
    nome_ = ":" + numero;
}

// A window manager may announce itself before it has loaded its theme and fonts, and a window
// mapped in between is never managed (openbox): the probe is mapped again until it is taken.
void DisplayVirtuale::avviaGestore(Gestore gestore) {
    constexpr auto limite = std::chrono::seconds(20);
    const auto inizio = std::chrono::steady_clock::now();
    programmi_.push_back(lancia(comandoGestore(gestore), nome_, "/dev/null"));
    VistaX vista(nome_);
    if (!vista.c) return fallito("no connection to Xvfb on " + nome_);
    const xcb_window_t sonda = xcb_generate_id(vista.c);
    xcb_create_window(vista.c, XCB_COPY_FROM_PARENT, sonda, vista.radice, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const bool gestita = attendi(
        [&] {
            if (!haGestore(nome_)) return false;
            xcb_map_window(vista.c, sonda);
            xcb_flush(vista.c);
            return attendi([&] { return gestite(vista) == 1; }, std::chrono::milliseconds(250));
        },
        limite);
    if (!gestita) {
        const std::chrono::duration<double> durata = std::chrono::steady_clock::now() - inizio;
        std::ostringstream testo;
        testo << nomeGestore(gestore) << " did not manage a window within " << durata.count() << " s of its start on "
              << nome_;
        return fallito(testo.str());
    }
    xcb_destroy_window(vista.c, sonda);
    xcb_flush(vista.c);
    attendi([&] { return gestite(vista) == 0; });
}

DisplayVirtuale::~DisplayVirtuale() {
    for (auto it = programmi_.rbegin(); it != programmi_.rend(); ++it) ferma(*it);
    ferma(server_);
}

pid_t DisplayVirtuale::avvia(const std::vector<std::string>& argomenti, const std::string& uscita) {
    const pid_t pid = lancia(argomenti, nome_, uscita);
    if (pid > 0) programmi_.push_back(pid);
    return pid;
}

bool DisplayVirtuale::esegui(const std::vector<std::string>& argomenti) {
    const pid_t pid = lancia(argomenti, nome_, "/dev/null");
    int stato = 0;
    return pid > 0 && ::waitpid(pid, &stato, 0) == pid && WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

void DisplayVirtuale::termina(pid_t pid) {
    ferma(pid);
    std::erase(programmi_, pid);
}

std::string DisplayVirtuale::eseguibileCliente() const { return CONTROLLO_CLIENTE_X11; }

DisplayVirtuale::Cliente DisplayVirtuale::cliente(const std::string& titolo, int x, int y, int larghezza, int altezza,
                                                  std::uint32_t colore, bool dialogo,
                                                  const std::vector<std::string>& altri) {
    Cliente c;
    c.registro = cartella_ / ("cliente" + std::to_string(++clienti_) + ".jsonl");
    char esadecimale[16];
    std::snprintf(esadecimale, sizeof esadecimale, "%06x", colore);
    std::vector<std::string> argomenti = {eseguibileCliente(),
                                          "--titolo",
                                          titolo,
                                          "--x",
                                          std::to_string(x),
                                          "--y",
                                          std::to_string(y),
                                          "--larghezza",
                                          std::to_string(larghezza),
                                          "--altezza",
                                          std::to_string(altezza),
                                          "--colore",
                                          esadecimale,
                                          "--registro",
                                          c.registro};
    if (dialogo) argomenti.push_back("--dialogo");
    argomenti.insert(argomenti.end(), altri.begin(), altri.end());
    c.pid = avvia(argomenti);
    const std::size_t attese = dialogo ? 2 : 1;
    attendi([&] { return quanti(c.registro, "esposta") >= attese; });
    return c;
}

void DisplayVirtuale::persona(const std::string& azione, int x, int y, xcb_window_t segno) {
    std::vector<std::string> argomenti = {eseguibileCliente(), "--persona", azione,           "--x",
                                          std::to_string(x),   "--y",       std::to_string(y)};
    if (segno != XCB_WINDOW_NONE) argomenti.insert(argomenti.end(), {"--segno", std::to_string(segno)});
    const pid_t pid = lancia(argomenti, nome_, "/dev/null");
    if (pid > 0) ::waitpid(pid, nullptr, 0);
}

HelperX11::HelperX11(const std::string& display, const std::vector<std::string>& argomenti) {
    // A helper that ended must show up as a failed request, not end the test by a signal.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> tutti = {CONTROLLO_ESEGUIBILE};
    tutti.insert(tutti.end(), argomenti.begin(), argomenti.end());
    pid_ = avviaProcesso(tutti, display, {{0, in[0]}, {1, out[1]}, {2, -1}});
    ::close(in[0]);
    ::close(out[1]);
    ingresso_ = in[1];
    uscita_ = out[0];
}

HelperX11::~HelperX11() { chiudi(); }

// Only what each read added is searched for the end of the line: a capture's reply comes in
// a dozen reads, and searching it all again after each would be timed as the helper's.
std::string HelperX11::riga() {
    for (std::size_t cercato = 0;;) {
        if (const auto a = resto_.find('\n', cercato); a != std::string::npos) {
            std::string r = resto_.substr(0, a);
            resto_.erase(0, a + 1);
            return r;
        }
        cercato = resto_.size();
        char blocco[65536];
        const ssize_t n = ::read(uscita_, blocco, sizeof blocco);
        if (n <= 0) return {};
        resto_.append(blocco, static_cast<std::size_t>(n));
    }
}

std::string HelperX11::chiediTesto(Valore richiesta) {
    invia(std::move(richiesta));
    return riga();
}

void HelperX11::invia(Valore richiesta) {
    richiesta["richiesta"] = std::to_string(++numero_);
    const std::string testo = richiesta.dump() + "\n";
    // A helper that ended shows up as the reply that never comes.
    [[maybe_unused]] const auto scritti = ::write(ingresso_, testo.data(), testo.size());
}

Valore HelperX11::risposta() {
    const Valore finito = {{"ok", false}, {"codice", "finito"}, {"errore", "il controllo non risponde"}};
    auto risposta = Valore::parse(riga(), nullptr, false);
    if (!risposta.is_object()) return finito;
    if (risposta.value("errore", "").starts_with(x11::erroreSpecchio)) difformita_.push_back(risposta["errore"]);
    return risposta;
}

Valore HelperX11::chiedi(Valore richiesta) {
    invia(std::move(richiesta));
    return risposta();
}

std::string HelperX11::chiudi() {
    if (pid_ <= 0) return {};
    ::close(ingresso_);
    char blocco[4096];
    for (ssize_t n; (n = ::read(uscita_, blocco, sizeof blocco)) > 0;)
        resto_.append(blocco, static_cast<std::size_t>(n));
    ::close(uscita_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return resto_;
}

VistaX::VistaX(const std::string& display) {
    c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        c = nullptr;
        return;
    }
    radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

VistaX::~VistaX() {
    if (c) xcb_disconnect(c);
}

namespace {

std::string nomeDi(xcb_connection_t* c, xcb_window_t f) {
    const Risposta<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, f, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!r) return "";
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       xcb_get_property_value_length(r.get()));
}

}  // namespace

std::optional<xcb_window_t> VistaX::finestraTitolata(const std::string& titolo) {
    std::vector<xcb_window_t> coda = {radice};
    while (!coda.empty()) {
        const auto f = coda.back();
        coda.pop_back();
        if (f != radice && nomeDi(c, f) == titolo) return f;
        const Risposta<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, f), nullptr));
        if (!r) continue;
        const auto* figli = xcb_query_tree_children(r.get());
        coda.insert(coda.end(), figli, figli + xcb_query_tree_children_length(r.get()));
    }
    return std::nullopt;
}

Rettangolo VistaX::area(xcb_window_t finestra) {
    const Risposta<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, finestra), nullptr));
    const Risposta<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, finestra, radice, 0, 0), nullptr));
    if (!g || !t) return {};
    return Rettangolo{double(t->dst_x), double(t->dst_y), double(g->width), double(g->height)};
}

std::vector<xcb_window_t> VistaX::finestreRadice(const char* proprieta, std::uint32_t quante) {
    const Risposta<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(proprieta), proprieta), nullptr));
    if (!a) return {};
    const Risposta<xcb_get_property_reply_t> p(
        xcb_get_property_reply(c, xcb_get_property(c, 0, radice, a->atom, XCB_ATOM_WINDOW, 0, quante), nullptr));
    if (!p) return {};
    const auto* f = static_cast<const xcb_window_t*>(xcb_get_property_value(p.get()));
    return std::vector<xcb_window_t>(f, f + p->value_len);
}

xcb_window_t VistaX::attiva() {
    const auto f = finestreRadice("_NET_ACTIVE_WINDOW", 1);
    return f.empty() ? 0 : f.front();
}

std::vector<xcb_keysym_t> VistaX::mappa() {
    const auto* s = xcb_get_setup(c);
    const Risposta<xcb_get_keyboard_mapping_reply_t> r(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, s->min_keycode, s->max_keycode - s->min_keycode + 1), nullptr));
    if (!r) return {};
    const auto* k = xcb_get_keyboard_mapping_keysyms(r.get());
    return std::vector<xcb_keysym_t>(k, k + xcb_get_keyboard_mapping_keysyms_length(r.get()));
}

void spostaIlPuntatore(VistaX& v, int x, int y) {
    xcb_warp_pointer(v.c, XCB_WINDOW_NONE, v.radice, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    std::free(xcb_get_input_focus_reply(v.c, xcb_get_input_focus(v.c), nullptr));
}

void attivaDaFuori(VistaX& v, xcb_window_t finestra) {
    const char nome[] = "_NET_ACTIVE_WINDOW";
    const Risposta<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(v.c, xcb_intern_atom(v.c, 0, sizeof nome - 1, nome), nullptr));
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = finestra;
    m.type = a ? a->atom : 0;
    m.data.data32[0] = 2;
    xcb_send_event(v.c, 0, v.radice, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(v.c);
}

}  // namespace controllo::prova
