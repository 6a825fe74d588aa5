#include "platform/wayland/ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "base/geometria.h"

namespace controllo::wayland {

namespace {

using Orologio = std::chrono::steady_clock;

constexpr char magia[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t testata = sizeof magia + 8;
constexpr std::uint32_t comandoEsegui = 0;
constexpr std::uint32_t comandoAlbero = 4;
constexpr std::uint32_t comandoVersione = 7;
constexpr std::uint32_t comandoPostazioni = 101;
constexpr std::uint32_t bitEvento = 0x80000000u;
constexpr auto scadenza = std::chrono::seconds(3);
// Past this, a reply is taken for garbage rather than a very large tree.
constexpr std::uint32_t rispostaMassima = 64u << 20;

Rettangolo rettangolo(const Valore& r) {
    if (!r.is_object()) return {};
    return {r.value("x", 0.0), r.value("y", 0.0), r.value("width", 0.0), r.value("height", 0.0)};
}

const Valore& figli(const Valore& nodo, const char* chiave) {
    static const Valore vuoto = Valore::array();
    const auto it = nodo.find(chiave);
    return it != nodo.end() && it->is_array() ? *it : vuoto;
}

bool eVista(const Valore& nodo) {
    return nodo.contains("pid") && figli(nodo, "nodes").empty() && figli(nodo, "floating_nodes").empty() &&
           (nodo.value("type", "") == "con" || nodo.value("type", "") == "floating_con");
}

std::uint32_t numero(const Valore& v) { return v.is_number_unsigned() ? v.get<std::uint32_t>() : 0; }

// Reads a toplevel; its parent's container is resolved once every toplevel is known.
FinestraW vista(const Valore& nodo, bool fluttuante) {
    FinestraW f;
    f.id = numero(nodo.value("id", Valore()));
    f.pid = nodo.value("pid", 0);
    if (const auto n = nodo.find("name"); n != nodo.end() && n->is_string()) f.titolo = *n;
    f.xwayland = nodo.value("shell", "") == "xwayland";
    const auto& proprieta = nodo.contains("window_properties") ? nodo["window_properties"] : Valore::object();
    if (const auto a = nodo.find("app_id"); a != nodo.end() && a->is_string()) f.classe = *a;
    if (f.classe.empty() && proprieta.is_object())
        if (const auto c = proprieta.find("class"); c != proprieta.end() && c->is_string()) f.classe = *c;
    const Rettangolo r = rettangolo(nodo.value("rect", Valore()));
    const Rettangolo w = rettangolo(nodo.value("window_rect", Valore()));
    f.area = {r.x + w.x, r.y + w.y, w.larghezza, w.altezza};
    f.fluttuante = fluttuante;
    f.finestraX = numero(nodo.value("window", Valore()));
    if (proprieta.is_object())
        if (const auto t = proprieta.find("transient_for"); t != proprieta.end()) f.genitore = numero(*t);
    return f;
}

// The children of a node in focus order (most recent first), those the focus never saw after.
std::vector<const Valore*> perFuoco(const Valore& nodo, const char* chiave) {
    std::vector<const Valore*> tutti;
    for (const auto& c : figli(nodo, chiave)) tutti.push_back(&c);
    const auto& fuoco = figli(nodo, "focus");
    std::vector<const Valore*> ordinati;
    for (const auto& id : fuoco)
        for (auto*& c : tutti)
            if (c && (*c)["id"] == id) {
                ordinati.push_back(c);
                c = nullptr;
            }
    for (auto* c : tutti)
        if (c) ordinati.push_back(c);
    return ordinati;
}

void tuttiNascosti(const Valore& nodo, std::set<std::uint32_t>& nascoste) {
    if (eVista(nodo)) nascoste.insert(numero(nodo.value("id", Valore())));
    for (const char* chiave : {"nodes", "floating_nodes"})
        for (const auto& c : figli(nodo, chiave)) tuttiNascosti(c, nascoste);
}

bool schermoIntero(const Valore& nodo) { return nodo.value("fullscreen_mode", 0) != 0; }

// A tabbed or stacked container shows only its focused child.
void leggiAffiancati(const Valore& nodo, bool fluttuante, std::vector<FinestraW>& mostrate,
                     std::set<std::uint32_t>& nascoste) {
    if (eVista(nodo)) {
        mostrate.push_back(vista(nodo, fluttuante));
        return;
    }
    const auto layout = nodo.value("layout", "");
    const bool uno = layout == "tabbed" || layout == "stacked";
    bool primo = true;
    for (const auto* c : perFuoco(nodo, "nodes")) {
        if (uno && !primo)
            tuttiNascosti(*c, nascoste);
        else
            leggiAffiancati(*c, fluttuante, mostrate, nascoste);
        primo = false;
    }
}

const Valore* cercaSchermoIntero(const Valore& nodo) {
    for (const char* chiave : {"nodes", "floating_nodes"})
        for (const auto& c : figli(nodo, chiave)) {
            if (schermoIntero(c)) return &c;
            if (const auto* f = cercaSchermoIntero(c)) return f;
        }
    return nullptr;
}

// Floating windows lie over the tiled ones, the last of the list on top; a fullscreen window
// hides every other of its workspace.
void leggiSpazio(const Valore& spazio, Albero& a) {
    std::vector<FinestraW> mostrate;
    if (const auto* intero = cercaSchermoIntero(spazio)) {
        tuttiNascosti(spazio, a.nascoste);
        leggiAffiancati(*intero, intero->value("type", "") == "floating_con", mostrate, a.nascoste);
        for (auto& f : mostrate) {
            a.nascoste.erase(f.id);
            f.schermoIntero = true;
        }
    } else {
        const auto& fluttuanti = figli(spazio, "floating_nodes");
        for (auto it = fluttuanti.rbegin(); it != fluttuanti.rend(); ++it)
            leggiAffiancati(*it, true, mostrate, a.nascoste);
        leggiAffiancati(spazio, false, mostrate, a.nascoste);
    }
    a.finestre.insert(a.finestre.end(), mostrate.begin(), mostrate.end());
}

std::uint32_t cercaFuoco(const Valore& nodo) {
    if (eVista(nodo) && nodo.value("focused", false)) return numero(nodo.value("id", Valore()));
    for (const char* chiave : {"nodes", "floating_nodes"})
        for (const auto& c : figli(nodo, chiave))
            if (const auto f = cercaFuoco(c)) return f;
    return 0;
}

}  // namespace

Albero alberoDa(const Valore& radice) {
    Albero a;
    if (!radice.is_object()) return a;
    for (const auto* uscita : perFuoco(radice, "nodes")) {
        const std::string nome = uscita->value("name", "");
        const bool graffatura = nome == "__i3";
        const bool accesa = !graffatura && uscita->value("active", true);
        const Rettangolo area = rettangolo(uscita->value("rect", Valore()));
        if (accesa) a.uscite.push_back({nome, area, area, uscita->value("scale", 1.0)});
        const std::string mostrato = uscita->value("current_workspace", "");
        for (const auto* spazio : perFuoco(*uscita, "nodes")) {
            if (!graffatura && spazio->value("name", "") == mostrato) {
                leggiSpazio(*spazio, a);
                const Rettangolo utile = intersezione(area, rettangolo(spazio->value("rect", Valore())));
                if (accesa && superficie(utile) > 0) a.uscite.back().utile = utile;
            } else
                tuttiNascosti(*spazio, a.nascoste);
        }
    }
    a.attiva = cercaFuoco(radice);
    // An XWayland dialog names its parent by its X window.
    std::map<std::uint32_t, std::uint32_t> perFinestraX;
    for (const auto& f : a.finestre)
        if (f.finestraX) perFinestraX[f.finestraX] = f.id;
    for (auto& f : a.finestre) {
        if (f.genitore) {
            const auto it = perFinestraX.find(f.genitore);
            f.genitore = it != perFinestraX.end() ? it->second : 0;
        }
        f.dialogo = f.fluttuante && f.genitore != 0;
    }
    return a;
}

std::optional<std::string> differenzaAlberi(const Albero& a, const Albero& b) {
    if (a.finestre.size() != b.finestre.size())
        return "il compositore mostra " + std::to_string(b.finestre.size()) + " finestre, lo specchio " +
               std::to_string(a.finestre.size());
    for (std::size_t i = 0; i < a.finestre.size(); ++i) {
        const auto& x = a.finestre[i];
        const auto& y = b.finestre[i];
        if (x.id != y.id)
            return "al posto " + std::to_string(i) + " la finestra " + std::to_string(y.id) + ", nello specchio " +
                   std::to_string(x.id);
        std::string campi;
        const auto aggiungi = [&](bool diversi, const char* campo) {
            if (diversi) campi += (campi.empty() ? "" : ", ") + std::string(campo);
        };
        aggiungi(x.titolo != y.titolo, "titolo");
        aggiungi(x.pid != y.pid, "pid");
        aggiungi(x.classe != y.classe, "classe");
        aggiungi(x.area != y.area, "area");
        aggiungi(x.fluttuante != y.fluttuante || x.dialogo != y.dialogo || x.genitore != y.genitore, "ruolo");
        if (!campi.empty()) return "la finestra " + std::to_string(x.id) + " differisce in: " + campi;
    }
    if (a.attiva != b.attiva)
        return "la finestra attiva è " + std::to_string(b.attiva) + ", nello specchio " + std::to_string(a.attiva);
    if (a.nascoste != b.nascoste) return std::string("le finestre nascoste differiscono");
    if (a.uscite != b.uscite) return std::string("le uscite differiscono");
    return std::nullopt;
}

namespace {

// One connection to the IPC socket: requests with their replies, and announcements in
// between once subscribed.
class Canale {
public:
    explicit Canale(int fd) : fd_(fd) {}
    ~Canale() { ::close(fd_); }
    Canale(const Canale&) = delete;
    Canale& operator=(const Canale&) = delete;

    static std::unique_ptr<Canale> apri(const std::string& percorso) {
        sockaddr_un indirizzo{};
        if (percorso.empty() || percorso.size() >= sizeof indirizzo.sun_path) return nullptr;
        indirizzo.sun_family = AF_UNIX;
        std::memcpy(indirizzo.sun_path, percorso.data(), percorso.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<Canale>(fd);
    }

    bool vivo() const { return vivo_; }

    bool invia(std::uint32_t tipo, const std::string& corpo) {
        std::string messaggio(magia, sizeof magia);
        const std::uint32_t lunghezza = static_cast<std::uint32_t>(corpo.size());
        messaggio.append(reinterpret_cast<const char*>(&lunghezza), 4);
        messaggio.append(reinterpret_cast<const char*>(&tipo), 4);
        messaggio += corpo;
        for (std::size_t scritti = 0; scritti < messaggio.size();) {
            const ssize_t n = ::send(fd_, messaggio.data() + scritti, messaggio.size() - scritti, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return vivo_ = false;
            scritti += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next message; nothing when the connection broke. Throws past the deadline.
    std::optional<std::pair<std::uint32_t, std::string>> ricevi() {
        const auto limite = Orologio::now() + scadenza;
        std::string t;
        if (!leggi(t, testata, limite) || !std::equal(magia, magia + sizeof magia, t.begin())) return fine();
        std::uint32_t lunghezza, tipo;
        std::memcpy(&lunghezza, t.data() + sizeof magia, 4);
        std::memcpy(&tipo, t.data() + sizeof magia + 4, 4);
        if (lunghezza > rispostaMassima) return fine();
        std::string corpo;
        if (!leggi(corpo, lunghezza, limite)) return fine();
        return std::pair{tipo, std::move(corpo)};
    }

    // The reply of that type, and every announcement that came before it.
    std::optional<std::string> chiedi(std::uint32_t tipo, const std::string& corpo,
                                      const std::function<void(std::uint32_t, const std::string&)>& annuncio = {}) {
        if (!invia(tipo, corpo)) return std::nullopt;
        while (auto m = ricevi()) {
            if (m->first == tipo) return std::move(m->second);
            if ((m->first & bitEvento) && annuncio) annuncio(m->first, m->second);
        }
        return std::nullopt;
    }

private:
    std::nullopt_t fine() {
        vivo_ = false;
        return std::nullopt;
    }

    bool leggi(std::string& dove, std::size_t quanti, Orologio::time_point limite) {
        dove.resize(quanti);
        for (std::size_t letti = 0; letti < quanti;) {
            const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Orologio::now()).count();
            if (resto <= 0) throw CompositoreMuto("Il compositore non ha risposto entro 3 secondi alla sua IPC.");
            pollfd attesa{fd_, POLLIN, 0};
            const int pronti = ::poll(&attesa, 1, static_cast<int>(resto));
            if (pronti < 0 && errno == EINTR) continue;
            if (pronti == 0) continue;
            const ssize_t n = ::recv(fd_, dove.data() + letti, quanti - letti, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            letti += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    bool vivo_ = true;
};

class IpcSway final : public IpcCompositore {
public:
    explicit IpcSway(std::unique_ptr<Canale> richieste) : richieste_(std::move(richieste)) {}

    std::optional<Albero> albero() override {
        const auto risposta = richieste_->chiedi(comandoAlbero, "");
        if (!risposta) return std::nullopt;
        const auto albero = Valore::parse(*risposta, nullptr, false);
        if (!albero.is_object()) return std::nullopt;
        return alberoDa(albero);
    }

    // sway's tree marks the focus of the seat that last had input; with several seats the
    // reply does not say which one that is.
    std::optional<std::uint32_t> fuoco() override {
        const auto risposta = richieste_->chiedi(comandoPostazioni, "");
        if (!risposta) return std::nullopt;
        const auto postazioni = Valore::parse(*risposta, nullptr, false);
        if (!postazioni.is_array() || postazioni.size() != 1 || !postazioni[0].is_object()) return std::nullopt;
        const auto f = postazioni[0].find("focus");
        if (f == postazioni[0].end() || !f->is_number_unsigned()) return std::nullopt;
        return f->get<std::uint32_t>();
    }

    bool attiva(std::uint32_t finestra) override {
        const auto risposta = richieste_->chiedi(comandoEsegui, "[con_id=" + std::to_string(finestra) + "] focus");
        if (!risposta) return false;
        const auto esiti = Valore::parse(*risposta, nullptr, false);
        return esiti.is_array() && !esiti.empty() && esiti[0].value("success", false);
    }

    bool viva() const override { return richieste_->vivo(); }

private:
    std::unique_ptr<Canale> richieste_;
};

}  // namespace

std::unique_ptr<IpcCompositore> apriIpcSway(const std::string& percorso) {
    std::string p = percorso;
    for (const char* variabile : {"SWAYSOCK", "I3SOCK"})
        if (p.empty())
            if (const char* v = std::getenv(variabile)) p = v;
    auto richieste = Canale::apri(p);
    if (!richieste) return nullptr;
    try {
        const auto versione = richieste->chiedi(comandoVersione, "");
        if (!versione || !Valore::parse(*versione, nullptr, false).is_object()) return nullptr;
    } catch (const CompositoreMuto&) {
        return nullptr;
    }
    return std::make_unique<IpcSway>(std::move(richieste));
}

}  // namespace controllo::wayland
