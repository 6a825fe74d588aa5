#include "platform/x11/scansione.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <xcb/res.h>

#include "platform/x11/testi.h"

namespace controllo::x11 {

namespace {

// Text as its property's type says: UTF8_STRING as it is, COMPOUND_TEXT decoded, STRING (and
// any other type) as Latin-1.
std::string testoDi(Connessione& x, const Proprieta& p) {
    const std::string byte = p.testo();
    if (p.tipo == x.ewmh.UTF8_STRING) return byte;
    if (p.tipo == x.atomi.testoComposto) return daTestoComposto(byte);
    return daLatino1(byte);
}

std::string titoloDa(Connessione& x, const Proprieta& netNome, const Proprieta& nome) {
    if (netNome.presente() && !netNome.dati.empty()) return testoDi(x, netNome);
    if (!nome.presente()) return {};
    return testoDi(x, nome);
}

// WM_CLASS is two STRINGs, instance and class, each ended by a NUL.
std::string classeDa(Connessione& x, const Proprieta& wmClass) {
    const std::string t = wmClass.testo();
    const auto zero = t.find('\0');
    if (zero == std::string::npos) return {};
    std::string classe = t.substr(zero + 1);
    if (const auto fine = classe.find('\0'); fine != std::string::npos) classe.resize(fine);
    Proprieta sola = wmClass;
    sola.dati.assign(classe.begin(), classe.end());
    return testoDi(x, sola);
}

TipoFinestra tipoDa(Connessione& x, const Proprieta& tipi, bool transitoria) {
    const auto& e = x.ewmh;
    for (auto t : tipi.valori32()) {
        if (t == e._NET_WM_WINDOW_TYPE_NORMAL) return TipoFinestra::normale;
        if (t == e._NET_WM_WINDOW_TYPE_DIALOG) return TipoFinestra::dialogo;
        if (t == e._NET_WM_WINDOW_TYPE_UTILITY) return TipoFinestra::utilita;
        if (t == e._NET_WM_WINDOW_TYPE_DOCK) return TipoFinestra::dock;
        if (t == e._NET_WM_WINDOW_TYPE_DESKTOP) return TipoFinestra::desktop;
        if (t == e._NET_WM_WINDOW_TYPE_TOOLBAR || t == e._NET_WM_WINDOW_TYPE_SPLASH ||
            t == e._NET_WM_WINDOW_TYPE_NOTIFICATION || t == e._NET_WM_WINDOW_TYPE_MENU)
            return TipoFinestra::fluttuante;
        if (t == e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU || t == e._NET_WM_WINDOW_TYPE_POPUP_MENU ||
            t == e._NET_WM_WINDOW_TYPE_TOOLTIP || t == e._NET_WM_WINDOW_TYPE_COMBO || t == e._NET_WM_WINDOW_TYPE_DND)
            return TipoFinestra::popup;
    }
    return transitoria ? TipoFinestra::dialogo : TipoFinestra::normale;
}

std::int32_t pidDaXres(Connessione& x, xcb_res_query_client_ids_cookie_t cookie) {
    const auto r = risposta<xcb_res_query_client_ids_reply_t>(x, cookie);
    if (!r) return -1;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length < 4) continue;
        const auto pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
        if (pid > 0) return pid;
    }
    return -1;
}

xcb_res_query_client_ids_cookie_t chiediPid(Connessione& x, xcb_window_t finestra) {
    const xcb_res_client_id_spec_t richiesta{finestra, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(x.c, 1, &richiesta);
}

enum Campo { nomeNet, nome, classe, pidNet, opacita, tipo, stato, transitoria, estensioni, numeroCampi };

struct Richieste {
    xcb_get_window_attributes_cookie_t attributi, attributiCornice;
    xcb_get_geometry_cookie_t geometria;
    xcb_translate_coordinates_cookie_t origine;
    xcb_get_property_cookie_t proprieta[numeroCampi];
    xcb_res_query_client_ids_cookie_t pid;
};

Richieste chiedi(Connessione& x, const FinestraX& f) {
    const xcb_atom_t nomi[numeroCampi] = {x.ewmh._NET_WM_NAME,  XCB_ATOM_WM_NAME,          XCB_ATOM_WM_CLASS,
                                          x.ewmh._NET_WM_PID,   x.atomi.opacita,           x.ewmh._NET_WM_WINDOW_TYPE,
                                          x.ewmh._NET_WM_STATE, XCB_ATOM_WM_TRANSIENT_FOR, x.atomi.estensioniGtk};
    Richieste r{};
    osserva(x, f.id);
    r.attributi = xcb_get_window_attributes(x.c, f.id);
    r.attributiCornice = xcb_get_window_attributes(x.c, f.cornice);
    r.geometria = xcb_get_geometry(x.c, f.id);
    r.origine = xcb_translate_coordinates(x.c, f.id, x.radice, 0, 0);
    for (int i = 0; i < numeroCampi; ++i) r.proprieta[i] = chiediProprieta(x, f.id, nomi[i]);
    if (x.estensioni.xres) r.pid = chiediPid(x, f.id);
    return r;
}

// Nothing when the window is gone.
std::optional<bool> visibileDa(Connessione& x, xcb_get_window_attributes_cookie_t cookie) {
    const auto r = risposta<xcb_get_window_attributes_reply_t>(x, cookie);
    if (!r) return std::nullopt;
    return r->map_state == XCB_MAP_STATE_VIEWABLE;
}

void leggiGeometria(Connessione& x, const Richieste& r, FinestraX& f) {
    const auto g = risposta<xcb_get_geometry_reply_t>(x, r.geometria);
    const auto o = risposta<xcb_translate_coordinates_reply_t>(x, r.origine);
    if (g && o) f.area = Rettangolo{double(o->dst_x), double(o->dst_y), double(g->width), double(g->height)};
}

void leggiStato(Connessione& x, const Proprieta& stato, FinestraX& f) {
    for (auto s : stato.valori32()) {
        if (s == x.ewmh._NET_WM_STATE_MODAL) f.modale = true;
        if (s == x.ewmh._NET_WM_STATE_ABOVE) f.sopra = true;
        if (s == x.ewmh._NET_WM_STATE_FULLSCREEN) f.schermoIntero = true;
    }
}

// A window the window manager still lists after it was destroyed is no window: it has no
// geometry, no properties and no owner, and XRes answers for its id with whichever client
// took the id's range next. The events selected before its attributes were asked make sure
// that a window read here and destroyed later is heard of.
std::optional<FinestraX> leggi(Connessione& x, const Richieste& r, FinestraX f) {
    const auto propria = visibileDa(x, r.attributi);
    const bool cornice = visibileDa(x, r.attributiCornice).value_or(false);
    f.visibile = propria.value_or(false) && cornice;
    leggiGeometria(x, r, f);
    Proprieta p[numeroCampi];
    for (int i = 0; i < numeroCampi; ++i) p[i] = leggiProprieta(x, r.proprieta[i]);
    f.titolo = titoloDa(x, p[nomeNet], p[nome]);
    f.classe = classeDa(x, p[classe]);
    if (!propria) return std::nullopt;
    f.ombra =
        marginiOmbra(valoriOmbra(p[estensioni]), static_cast<int>(f.area.larghezza), static_cast<int>(f.area.altezza));
    f.area = dentroMargini(f.area, f.ombra);
    const auto transitorie = p[transitoria].valori32();
    if (!transitorie.empty() && transitorie[0] != x.radice) f.transitoriaPer = transitorie[0];
    f.tipo = f.gestita ? tipoDa(x, p[tipo], f.transitoriaPer != 0) : TipoFinestra::popup;
    leggiStato(x, p[stato], f);
    if (const auto o = p[opacita].valori32(); !o.empty()) f.alfa = double(o[0]) / 4294967295.0;
    f.pid = x.estensioni.xres ? pidDaXres(x, r.pid) : -1;
    if (const auto pid = p[pidNet].valori32(); f.pid <= 0 && !pid.empty() && pid[0] > 0)
        f.pid = static_cast<std::int32_t>(pid[0]);
    return f;
}

}  // namespace

std::vector<std::uint32_t> valoriOmbra(const Proprieta& estensioni) {
    return estensioni.tipo == XCB_ATOM_CARDINAL ? estensioni.valori32() : std::vector<std::uint32_t>{};
}

Margini marginiOmbra(const std::vector<std::uint32_t>& valori, int larghezza, int altezza) {
    if (valori.size() < 4) return {};
    const auto lato = [&](std::size_t i) {
        return valori[i] > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ? 0 : std::int64_t(valori[i]);
    };
    Margini m;
    if (lato(0) + lato(1) < larghezza) {
        m.sinistra = static_cast<int>(lato(0));
        m.destra = static_cast<int>(lato(1));
    }
    if (lato(2) + lato(3) < altezza) {
        m.sopra = static_cast<int>(lato(2));
        m.sotto = static_cast<int>(lato(3));
    }
    return m;
}

Rettangolo dentroMargini(const Rettangolo& area, const Margini& m) {
    return {area.x + m.sinistra, area.y + m.sopra, area.larghezza - m.sinistra - m.destra,
            area.altezza - m.sopra - m.sotto};
}

std::vector<xcb_window_t> figliDa(Connessione& x, xcb_query_tree_cookie_t cookie) {
    const auto r = risposta<xcb_query_tree_reply_t>(x, cookie);
    if (!r) return {};
    const auto* figli = xcb_query_tree_children(r.get());
    return {figli, figli + xcb_query_tree_children_length(r.get())};
}

std::vector<xcb_window_t> figliDi(Connessione& x, xcb_window_t finestra) {
    return figliDa(x, xcb_query_tree(x.c, finestra));
}

AttributiRadice attributiDa(Connessione& x, xcb_get_window_attributes_cookie_t cookie) {
    const auto r = risposta<xcb_get_window_attributes_reply_t>(x, cookie);
    return r ? AttributiRadice{r->map_state == XCB_MAP_STATE_VIEWABLE, r->override_redirect != 0,
                               r->_class == XCB_WINDOW_CLASS_INPUT_ONLY}
             : AttributiRadice{};
}

std::vector<AttributiRadice> attributi(Connessione& x, const std::vector<xcb_window_t>& finestre) {
    std::vector<xcb_get_window_attributes_cookie_t> cookie;
    for (auto f : finestre) cookie.push_back(xcb_get_window_attributes(x.c, f));
    std::vector<AttributiRadice> esito;
    for (auto k : cookie) esito.push_back(attributiDa(x, k));
    return esito;
}

std::map<xcb_window_t, xcb_window_t> cornici(Connessione& x, const std::vector<xcb_window_t>& clienti,
                                             const std::set<xcb_window_t>& figliRadice,
                                             const std::set<xcb_window_t>& elencati) {
    std::map<xcb_window_t, xcb_window_t> esito;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> aperti;
    for (auto c : clienti) {
        if (figliRadice.count(c))
            esito[c] = c;
        else
            aperti.emplace_back(c, c);
    }
    for (int livello = 0; livello < 8 && !aperti.empty(); ++livello) {
        std::vector<xcb_query_tree_cookie_t> cookie;
        for (const auto& [cliente, corrente] : aperti) cookie.push_back(xcb_query_tree(x.c, corrente));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> ancora;
        for (std::size_t i = 0; i < aperti.size(); ++i) {
            const auto r = risposta<xcb_query_tree_reply_t>(x, cookie[i]);
            // Marked rather than left out, which would list it by itself as a client the walk
            // lost: the window answers for the id, viewable, and the root hears nothing of it,
            // so a mirror that read the id before the window came would not have it. A walk that
            // fails is marked too: the id is gone, and may be another program's window inside a
            // client by the time its properties are read.
            if (!r || elencati.count(r->parent)) {
                esito[aperti[i].first] = XCB_WINDOW_NONE;
                continue;
            }
            if (r->parent == x.radice)
                esito[aperti[i].first] = aperti[i].second;
            else if (figliRadice.count(r->parent))
                esito[aperti[i].first] = r->parent;
            else if (r->parent != XCB_WINDOW_NONE)
                ancora.emplace_back(aperti[i].first, r->parent);
        }
        aperti = std::move(ancora);
    }
    return esito;
}

std::vector<xcb_window_t> elencoClientiDa(Connessione& x, xcb_get_property_cookie_t cookie, bool& gestore) {
    const auto p = leggiProprieta(x, cookie);
    gestore = p.presente();
    return p.valori32();
}

std::vector<xcb_window_t> elencoClienti(Connessione& x, bool& gestore) {
    return elencoClientiDa(x, chiediProprieta(x, x.radice, x.ewmh._NET_CLIENT_LIST), gestore);
}

std::vector<FinestraX> ordinate(const Radice& r) {
    std::multimap<xcb_window_t, xcb_window_t> perCornice;
    for (const auto& [cliente, cornice] : r.cornici) perCornice.emplace(cornice, cliente);
    std::vector<FinestraX> esito;
    for (std::size_t i = r.figli.size(); i-- > 0;) {
        const auto [da, a] = perCornice.equal_range(r.figli[i]);
        for (auto it = da; it != a; ++it)
            esito.push_back(FinestraX{.id = it->second, .cornice = r.figli[i], .gestita = true});
        const auto& attr = r.attributi[i];
        if (da != a || attr.soloInput || !attr.visibile) continue;
        if (attr.sovrapposta)
            esito.push_back(FinestraX{.id = r.figli[i], .cornice = r.figli[i], .gestita = false});
        else if (!r.gestore)
            esito.push_back(FinestraX{.id = r.figli[i], .cornice = r.figli[i], .gestita = true});
    }
    for (auto c : r.clienti)
        if (!r.cornici.count(c)) esito.push_back(FinestraX{.id = c, .cornice = c, .gestita = true});
    return esito;
}

void osserva(Connessione& x, xcb_window_t finestra) {
    xcb_change_window_attributes(x.c, finestra, XCB_CW_EVENT_MASK, &mascheraOsservate);
}

bool proprietaLetta(const Connessione& x, xcb_atom_t atomo) {
    const auto& e = x.ewmh;
    return atomo == e._NET_WM_NAME || atomo == XCB_ATOM_WM_NAME || atomo == XCB_ATOM_WM_CLASS ||
           atomo == e._NET_WM_PID || atomo == x.atomi.opacita || atomo == e._NET_WM_WINDOW_TYPE ||
           atomo == e._NET_WM_STATE || atomo == XCB_ATOM_WM_TRANSIENT_FOR || atomo == x.atomi.estensioniGtk;
}

int livello(const FinestraX& f) {
    if (!f.gestita) return livelloPopup;
    switch (f.tipo) {
        case TipoFinestra::dock:
            return livelloDock;
        case TipoFinestra::utilita:
        case TipoFinestra::fluttuante:
        case TipoFinestra::popup:
            return livelloFluttuante;
        default:
            // Fluxbox keeps a fullscreen window above the others and says so in its state; it
            // is still the program's ordinary window.
            return f.sopra && !f.schermoIntero ? livelloFluttuante : livelloNormale;
    }
}

std::vector<FinestraX> descrivi(Connessione& x, const std::vector<FinestraX>& finestre) {
    std::vector<Richieste> richieste;
    richieste.reserve(finestre.size());
    for (const auto& f : finestre) richieste.push_back(chiedi(x, f));
    std::vector<FinestraX> esito;
    esito.reserve(finestre.size());
    for (std::size_t i = 0; i < finestre.size(); ++i)
        if (auto f = leggi(x, richieste[i], finestre[i])) esito.push_back(std::move(*f));
    return esito;
}

Scansione scansiona(Connessione& x) {
    const auto attiva = chiediProprieta(x, x.radice, x.ewmh._NET_ACTIVE_WINDOW);
    Radice r;
    r.figli = figliDi(x, x.radice);
    r.attributi = attributi(x, r.figli);
    r.clienti = elencoClienti(x, r.gestore);
    r.cornici = cornici(x, r.clienti, std::set<xcb_window_t>(r.figli.begin(), r.figli.end()),
                        std::set<xcb_window_t>(r.clienti.begin(), r.clienti.end()));
    Scansione s;
    s.gestore = r.gestore;
    s.finestre = descrivi(x, ordinate(r));
    if (const auto a = leggiProprieta(x, attiva).valori32(); !a.empty()) s.attiva = a[0];
    return s;
}

namespace {

std::vector<std::pair<const char*, std::string>> campi(const FinestraX& f) {
    const auto testo = [](const auto& v) {
        std::ostringstream t;
        t << v;
        return t.str();
    };
    return {
        {"cornice", testo(f.cornice)},
        {"pid", testo(f.pid)},
        {"gestita", testo(f.gestita)},
        {"visibile", testo(f.visibile)},
        {"area", testo(f.area.x) + "," + testo(f.area.y) + " " + testo(f.area.larghezza) + "x" + testo(f.area.altezza)},
        {"ombra", testo(f.ombra.sinistra) + "," + testo(f.ombra.destra) + "," + testo(f.ombra.sopra) + "," +
                      testo(f.ombra.sotto)},
        {"tipo", testo(int(f.tipo))},
        {"livello", testo(livello(f))},
        {"alfa", testo(f.alfa)},
        {"modale", testo(f.modale)},
        {"sopra", testo(f.sopra)},
        {"schermoIntero", testo(f.schermoIntero)},
        {"per", testo(f.transitoriaPer)},
        {"titolo", "\"" + f.titolo + "\""},
        {"classe", "\"" + f.classe + "\""}};
}

std::string descritta(const FinestraX& f) {
    std::string d = "finestra " + std::to_string(f.id) + " (";
    for (const auto& [nome, valore] : campi(f)) d += std::string(nome) + " " + valore + ", ";
    d.resize(d.size() - 2);
    return d + ")";
}

// What the mirror has in place of the server's, field by field, so that an error cut short
// still names the field.
std::string campiDiversi(const FinestraX& specchio, const FinestraX& server) {
    const auto a = campi(specchio), b = campi(server);
    std::string d;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].second != b[i].second)
            d += std::string(d.empty() ? "" : "; ") + a[i].first + " " + a[i].second + " invece di " + b[i].second;
    return d;
}

std::string descritte(const Scansione& s, std::size_t da) {
    if (da >= s.finestre.size()) return "nessuna finestra";
    return descritta(s.finestre[da]);
}

}  // namespace

std::optional<std::string> differenza(const Scansione& specchio, const Scansione& fresca) {
    if (specchio == fresca) return std::nullopt;
    std::ostringstream d;
    d << "lo specchio (" << specchio.finestre.size() << " finestre, attiva " << specchio.attiva << ") non è il server ("
      << fresca.finestre.size() << " finestre, attiva " << fresca.attiva << ")";
    std::size_t i = 0;
    while (i < specchio.finestre.size() && i < fresca.finestre.size() && specchio.finestre[i] == fresca.finestre[i])
        ++i;
    const bool stessa =
        i < specchio.finestre.size() && i < fresca.finestre.size() && specchio.finestre[i].id == fresca.finestre[i].id;
    if (stessa)
        d << ": al posto " << i << " la finestra " << specchio.finestre[i].id << " ha "
          << campiDiversi(specchio.finestre[i], fresca.finestre[i]);
    else if (i < specchio.finestre.size() || i < fresca.finestre.size())
        d << ": al posto " << i << " lo specchio ha " << descritte(specchio, i) << ", il server "
          << descritte(fresca, i);
    if (specchio.gestore != fresca.gestore) d << "; gestore " << specchio.gestore << " invece di " << fresca.gestore;
    return d.str();
}

// The attributes are asked after the owner: a window that still exists then existed when its
// owner was asked, so the answer is not a later client's that took the id's range.
std::int32_t pidDi(Connessione& x, xcb_window_t finestra) {
    const auto netPid = chiediProprieta(x, finestra, x.ewmh._NET_WM_PID);
    const auto cookiePid = x.estensioni.xres ? std::optional(chiediPid(x, finestra)) : std::nullopt;
    const auto esiste = xcb_get_window_attributes(x.c, finestra);
    const auto p = leggiProprieta(x, netPid).valori32();
    std::int32_t pid = cookiePid ? pidDaXres(x, *cookiePid) : -1;
    if (!visibileDa(x, esiste)) return -1;
    if (pid <= 0 && !p.empty() && p[0] > 0) pid = static_cast<std::int32_t>(p[0]);
    return pid;
}

}  // namespace controllo::x11
