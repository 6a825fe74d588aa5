#include "x11_supporto.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/x11/x11.h"

extern char** environ;

namespace controllo::prova {

namespace {

bool eseguibileNelPercorso(const std::string& nome) {
    return std::system(("command -v " + nome + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t lancia(const std::vector<std::string>& argomenti, const std::string& display, const std::string& uscita,
             int fdExtra = -1) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) ambiente.emplace_back(*e);
    if (!display.empty()) ambiente.push_back("DISPLAY=" + display);
    std::vector<char*> env, argv;
    for (auto& a : ambiente) env.push_back(a.data());
    env.push_back(nullptr);
    for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&azioni, 1, uscita.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&azioni, 2, "/dev/null", O_WRONLY, 0);
    if (fdExtra >= 0) posix_spawn_file_actions_adddup2(&azioni, fdExtra, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&azioni);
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
    if (!vista.c) return false;
    const char nome[] = "_NET_SUPPORTING_WM_CHECK";
    auto* a = xcb_intern_atom_reply(vista.c, xcb_intern_atom(vista.c, 0, sizeof nome - 1, nome), nullptr);
    if (!a) return false;
    auto* p = xcb_get_property_reply(
        vista.c, xcb_get_property(vista.c, 0, vista.radice, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool c = p && p->value_len > 0;
    std::free(a);
    std::free(p);
    return c;
}

std::size_t gestite(VistaX& vista) {
    const char nome[] = "_NET_CLIENT_LIST";
    auto* a = xcb_intern_atom_reply(vista.c, xcb_intern_atom(vista.c, 0, sizeof nome - 1, nome), nullptr);
    if (!a) return 0;
    auto* p = xcb_get_property_reply(
        vista.c, xcb_get_property(vista.c, 0, vista.radice, a->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    const std::size_t n = p ? p->value_len : 0;
    std::free(a);
    std::free(p);
    return n;
}

}  // namespace

bool attendi(const std::function<bool()>& condizione, std::chrono::milliseconds limite) {
    const auto fine = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fine) {
        if (condizione()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condizione();
}

DisplayVirtuale::DisplayVirtuale(bool gestore, const std::string& schermo) {
    const auto mancante = [](const std::string& programma) {
        return programma + " is not on PATH (scripts/dipendenze.sh installs it)";
    };
    if (!eseguibileNelPercorso("Xvfb")) {
        fallito(mancante("Xvfb"));
    } else if (gestore && !eseguibileNelPercorso("openbox")) {
        fallito(mancante("openbox"));
    } else {
        avviaServer(schermo);
        if (pronto() && gestore) avviaGestore();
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

// Openbox announces itself before it has loaded its theme and fonts, and a window mapped in
// between is never managed: the probe is mapped again until openbox takes it.
void DisplayVirtuale::avviaGestore() {
    constexpr auto limite = std::chrono::seconds(20);
    const auto inizio = std::chrono::steady_clock::now();
    programmi_.push_back(lancia({"openbox", "--sm-disable"}, nome_, "/dev/null"));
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
        testo << "openbox did not manage a window within " << durata.count() << " s of its start on " << nome_;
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
                                                  std::uint32_t colore, bool dialogo) {
    Cliente c;
    c.registro = cartella_ / ("cliente" + std::to_string(++clienti_) + ".jsonl");
    char esadecimale[16];
    std::snprintf(esadecimale, sizeof esadecimale, "%06x", colore);
    std::vector<std::string> argomenti = {eseguibileCliente(), "--titolo", titolo, "--x", std::to_string(x), "--y",
                                          std::to_string(y), "--larghezza", std::to_string(larghezza), "--altezza",
                                          std::to_string(altezza), "--colore", esadecimale, "--registro", c.registro};
    if (dialogo) argomenti.push_back("--dialogo");
    c.pid = avvia(argomenti);
    const std::size_t attese = dialogo ? 2 : 1;
    attendi([&] {
        std::size_t esposte = 0;
        for (const auto& r : righe(c.registro)) esposte += r.value("evento", "") == "esposta";
        return esposte >= attese;
    });
    return c;
}

void DisplayVirtuale::persona(const std::string& azione, int x, int y) {
    const pid_t pid = lancia({eseguibileCliente(), "--persona", azione, "--x", std::to_string(x), "--y",
                              std::to_string(y)},
                             nome_, "/dev/null");
    if (pid > 0) ::waitpid(pid, nullptr, 0);
}

HelperX11::HelperX11(const std::string& display, const std::vector<std::string>& argomenti) {
    // A helper that ended must show up as a failed request, not end the test by a signal.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> tutti = {CONTROLLO_ESEGUIBILE};
    tutti.insert(tutti.end(), argomenti.begin(), argomenti.end());
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, in[0], 0);
    posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
    posix_spawn_file_actions_addopen(&azioni, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) ambiente.emplace_back(*e);
    ambiente.push_back("DISPLAY=" + display);
    std::vector<char*> env, argv;
    for (auto& a : ambiente) env.push_back(a.data());
    env.push_back(nullptr);
    for (auto& a : tutti) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &azioni, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&azioni);
    ::close(in[0]);
    ::close(out[1]);
    ingresso_ = in[1];
    uscita_ = out[0];
}

HelperX11::~HelperX11() { chiudi(); }

std::string HelperX11::riga() {
    for (;;) {
        if (const auto a = resto_.find('\n'); a != std::string::npos) {
            std::string r = resto_.substr(0, a);
            resto_.erase(0, a + 1);
            return r;
        }
        char blocco[65536];
        const ssize_t n = ::read(uscita_, blocco, sizeof blocco);
        if (n <= 0) return {};
        resto_.append(blocco, static_cast<std::size_t>(n));
    }
}

Valore HelperX11::chiedi(Valore richiesta) {
    richiesta["richiesta"] = std::to_string(++numero_);
    const std::string testo = richiesta.dump() + "\n";
    const Valore finito = {{"ok", false}, {"codice", "finito"}, {"errore", "il controllo non risponde"}};
    if (::write(ingresso_, testo.data(), testo.size()) != static_cast<ssize_t>(testo.size())) return finito;
    auto risposta = Valore::parse(riga(), nullptr, false);
    if (!risposta.is_object()) return finito;
    if (risposta.value("errore", "").starts_with(x11::erroreSpecchio)) difformita_.push_back(risposta["errore"]);
    return risposta;
}

std::string HelperX11::chiudi() {
    if (pid_ <= 0) return {};
    ::close(ingresso_);
    char blocco[4096];
    for (ssize_t n; (n = ::read(uscita_, blocco, sizeof blocco)) > 0;) resto_.append(blocco, static_cast<std::size_t>(n));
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
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, f, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string t;
    if (r) t.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return t;
}

}  // namespace

std::optional<xcb_window_t> VistaX::finestraTitolata(const std::string& titolo) {
    std::vector<xcb_window_t> coda = {radice};
    while (!coda.empty()) {
        const auto f = coda.back();
        coda.pop_back();
        if (f != radice && nomeDi(c, f) == titolo) return f;
        auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, f), nullptr);
        if (!r) continue;
        const auto* figli = xcb_query_tree_children(r);
        coda.insert(coda.end(), figli, figli + xcb_query_tree_children_length(r));
        std::free(r);
    }
    return std::nullopt;
}

Rettangolo VistaX::area(xcb_window_t finestra) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, finestra), nullptr);
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, finestra, radice, 0, 0), nullptr);
    Rettangolo r;
    if (g && t) r = Rettangolo{double(t->dst_x), double(t->dst_y), double(g->width), double(g->height)};
    std::free(g);
    std::free(t);
    return r;
}

xcb_window_t VistaX::attiva() {
    const char nome[] = "_NET_ACTIVE_WINDOW";
    auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof nome - 1, nome), nullptr);
    auto* p = a ? xcb_get_property_reply(c, xcb_get_property(c, 0, radice, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr)
                : nullptr;
    const xcb_window_t f = p && p->value_len ? *static_cast<xcb_window_t*>(xcb_get_property_value(p)) : 0;
    std::free(a);
    std::free(p);
    return f;
}

std::vector<xcb_keysym_t> VistaX::mappa() {
    const auto* s = xcb_get_setup(c);
    auto* r = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, s->min_keycode, s->max_keycode - s->min_keycode + 1), nullptr);
    std::vector<xcb_keysym_t> simboli;
    if (r) {
        const auto* k = xcb_get_keyboard_mapping_keysyms(r);
        simboli.assign(k, k + xcb_get_keyboard_mapping_keysyms_length(r));
    }
    std::free(r);
    return simboli;
}

}  // namespace controllo::prova
