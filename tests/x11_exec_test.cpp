#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "x11_supporto.h"

namespace controllo::prova {

namespace {

namespace fs = std::filesystem;

std::string chiaveDi(const fs::path& eseguibile) { return "linux:exec:" + fs::canonical(eseguibile).string(); }

Valore richiesta(const std::string& comando, const std::string& chiave) {
    return {{"comando", comando}, {"programma", chiave}, {"consentiti", {chiave}}};
}

// A process that execs another program keeps its windows and its pid, and makes no X event:
// the old program's key must stop naming it at once, and the new one must name it.
TEST(X11Identita, UnProcessoCheEsegueUnAltroProgrammaCambiaChiave) {
    DisplayVirtuale display;
    ASSERT_TRUE(display.pronto()) << display.guasto();
    const fs::path nuovo = fs::canonical("/bin/sleep");
    const pid_t pid = display.avvia({display.eseguibileCliente(), "--titolo", "Esegue", "--esegui", nuovo.string()});
    VistaX vista(display.nome());
    ASSERT_TRUE(attendi([&] { return vista.finestraTitolata("Esegue").has_value(); })) << "no window after 5 s";
    HelperX11 helper(display.nome(), {"--verifica-specchio"});
    const std::string vecchia = chiaveDi(display.eseguibileCliente());
    ASSERT_TRUE(attendi([&] { return helper.chiedi(richiesta("cattura", vecchia)).value("ok", false); }))
        << "the window was not captured within 5 s";

    ::kill(pid, SIGUSR1);
    ASSERT_TRUE(attendi([&] { return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe") == nuovo; }))
        << "the client did not exec within 5 s";
    for (const char* comando : {"cattura", "posizione"}) {
        const auto risposta = helper.chiedi(richiesta(comando, vecchia));
        EXPECT_FALSE(risposta.value("ok", true)) << comando << ": " << risposta.dump().substr(0, 300);
    }
    const auto risposta = helper.chiedi(richiesta("cattura", chiaveDi(nuovo)));
    EXPECT_TRUE(risposta.value("ok", false)) << risposta.dump().substr(0, 300);
    EXPECT_EQ(risposta.value("finestra", Valore::object()).value("titolo", ""), "Esegue");
    for (const auto& d : helper.difformita()) ADD_FAILURE() << d;
}

}  // namespace

}  // namespace controllo::prova
