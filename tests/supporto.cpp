#include "supporto.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace controllo::prova {

simulata::Programma programmaSimulato(std::int32_t pid, std::string eseguibile, std::optional<std::string> nome,
                                      std::optional<std::string> bundle) {
    simulata::Programma p;
    p.app.pid = pid;
    p.app.eseguibile = std::move(eseguibile);
    p.app.nomeLocalizzato = std::move(nome);
    p.app.bundle = std::move(bundle);
    return p;
}

std::string contenuto(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Valore> righe(const std::string& file) {
    std::ifstream in(file);
    std::vector<Valore> esito;
    for (std::string riga; std::getline(in, riga);) {
        auto v = Valore::parse(riga, nullptr, false);
        if (v.is_object()) esito.push_back(std::move(v));
    }
    return esito;
}

std::size_t quanti(const std::vector<Valore>& righe, const std::string& evento) {
    std::size_t n = 0;
    for (const auto& r : righe) n += r.value("evento", "") == evento;
    return n;
}

std::size_t quanti(const std::string& registro, const std::string& evento) { return quanti(righe(registro), evento); }

std::string testoDi(const std::vector<Valore>& righe) {
    std::string testo;
    for (const auto& r : righe)
        if (r.value("evento", "") == "tasto") testo += r.value("testo", "");
    return testo;
}

std::string testoRicevuto(const std::string& registro) { return testoDi(righe(registro)); }

namespace {

void poni(const std::string& nome, const std::optional<std::string>& valore) {
    if (valore)
        ::setenv(nome.c_str(), valore->c_str(), 1);
    else
        ::unsetenv(nome.c_str());
}

}  // namespace

VariabiliTemporanee::VariabiliTemporanee(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& variabili) {
    for (const auto& [nome, valore] : variabili) {
        const char* attuale = std::getenv(nome.c_str());
        prima_.emplace_back(nome, attuale ? std::optional<std::string>(attuale) : std::nullopt);
        poni(nome, valore);
    }
}

VariabiliTemporanee::~VariabiliTemporanee() {
    for (auto v = prima_.rbegin(); v != prima_.rend(); ++v) poni(v->first, v->second);
}

CartellaTemporanea::CartellaTemporanea() {
    std::string modello = (std::filesystem::temp_directory_path() / "controllo-XXXXXX").string();
    if (!::mkdtemp(modello.data())) throw std::runtime_error("mkdtemp");
    radice_ = modello;
}

CartellaTemporanea::~CartellaTemporanea() {
    std::error_code errore;
    std::filesystem::remove_all(radice_, errore);
}

namespace {

plist_t nodoPlist(const Valore& v) {
    if (v.is_string()) return plist_new_string(v.get<std::string>().c_str());
    if (v.is_boolean()) return plist_new_bool(v.get<bool>());
    if (v.is_number_integer()) return plist_new_uint(v.get<std::uint64_t>());
    if (v.is_number()) return plist_new_real(v.get<double>());
    if (v.is_array()) {
        plist_t a = plist_new_array();
        for (const auto& e : v) plist_array_append_item(a, nodoPlist(e));
        return a;
    }
    plist_t d = plist_new_dict();
    for (const auto& [k, e] : v.items()) plist_dict_set_item(d, k.c_str(), nodoPlist(e));
    return d;
}

}  // namespace

std::string CartellaTemporanea::file(const std::string& relativo, const std::string& contenuto) const {
    const auto p = radice_ / relativo;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenuto;
    return p.string();
}

std::string CartellaTemporanea::bundle(const std::string& relativo, const Valore& info, bool binario) const {
    plist_t radice = nodoPlist(info);
    char* dati = nullptr;
    std::uint32_t lunghezza = 0;
    if (binario)
        plist_to_bin(radice, &dati, &lunghezza);
    else
        plist_to_xml(radice, &dati, &lunghezza);
    file(relativo + "/Contents/Info.plist", std::string(dati, lunghezza));
    std::free(dati);
    plist_free(radice);
    return (radice_ / relativo).string();
}

std::vector<std::uint8_t> daBase64(const std::string& testo) {
    static const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> dati;
    std::uint32_t accumulo = 0;
    int bit = 0;
    for (char ch : testo) {
        const auto i = alfabeto.find(ch);
        if (i == std::string::npos) continue;
        accumulo = (accumulo << 6) | static_cast<std::uint32_t>(i);
        if ((bit += 6) >= 8) dati.push_back(static_cast<std::uint8_t>(accumulo >> (bit -= 8)));
    }
    return dati;
}

}  // namespace controllo::prova
