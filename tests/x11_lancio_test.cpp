#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "x11_supporto.h"

namespace controllo::prova {

namespace {

namespace fs = std::filesystem;

std::string eseguibile(const CartellaTemporanea& cartella, const std::string& nome, const std::string& corpo) {
    const std::string file = cartella.file(nome, "#!/bin/sh\n" + corpo + "\n");
    ::chmod(file.c_str(), 0755);
    return file;
}

std::string voceDesktop(const CartellaTemporanea& cartella, const std::string& nome, const std::string& exec) {
    return cartella.file(nome + ".desktop",
                         "[Desktop Entry]\nType=Application\nName=" + nome + "\nExec=" + exec + "\n");
}

// The helper starts with the variables and working directory the test sets; they are put
// back once it runs.
class AmbienteDelGenitore {
public:
    AmbienteDelGenitore(const std::vector<std::pair<std::string, std::optional<std::string>>>& variabili,
                        const fs::path& cartella)
        : cartella_(fs::current_path()), variabili_(variabili) {
        fs::current_path(cartella);
    }
    ~AmbienteDelGenitore() { fs::current_path(cartella_); }

private:
    fs::path cartella_;
    VariabiliTemporanee variabili_;
};

class X11Lancio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.pronto()) << "Xvfb did not come up"; }

    Valore apri(const std::string& voce) {
        const Valore identificata = helper->chiedi({{"comando", "identifica"}, {"avvio", voce}});
        const std::string chiave = identificata["programma"].value("chiave", "");
        return helper->chiedi({{"comando", "apri"}, {"programma", chiave}, {"consentiti", {chiave}}, {"avvio", voce}});
    }

    DisplayVirtuale display{false};
    CartellaTemporanea cartella;
    std::unique_ptr<HelperX11> helper;
};

TEST_F(X11Lancio, TheProgramGetsTheSessionsVariablesOnly) {
    const std::string uscita = cartella / "ambiente";
    CartellaTemporanea bin;
    eseguibile(bin, "mostra-ambiente", "env > " + uscita);
    const std::string voce = voceDesktop(cartella, "ambiente", "mostra-ambiente");
    {
        const AmbienteDelGenitore ambiente({{"PATH", bin.percorso().string() + ":" + std::getenv("PATH")},
                                            {"CONTROLLO_CHIAVE_API", "segreto"},
                                            {"XDG_CURRENT_DESKTOP", "Prova"},
                                            {"LC_TIME", "C"},
                                            {"HOME", cartella.percorso().string()}},
                                           cartella.percorso());
        helper = std::make_unique<HelperX11>(display.nome());
    }
    const Valore aperto = apri(voce);
    ASSERT_EQ(aperto["ok"], true) << aperto.dump();
    ASSERT_TRUE(attendi([&] { return contenuto(uscita).find("PATH=") != std::string::npos; }))
        << "the launched program wrote no environment within 5 s";
    const std::string visto = contenuto(uscita);
    EXPECT_NE(visto.find("\nDISPLAY=" + display.nome() + "\n"), std::string::npos) << visto;
    EXPECT_NE(visto.find("XDG_CURRENT_DESKTOP=Prova\n"), std::string::npos) << visto;
    EXPECT_NE(visto.find("LC_TIME=C\n"), std::string::npos) << visto;
    EXPECT_NE(visto.find("HOME=" + cartella.percorso().string() + "\n"), std::string::npos) << visto;
    EXPECT_EQ(visto.find("CONTROLLO_CHIAVE_API"), std::string::npos) << visto;
    EXPECT_EQ(helper->chiudi(), "");
}

// A program that lies only in the helper's working directory is never run: not by a bare
// name on no PATH directory, not through an empty PATH entry, not by a relative path.
TEST_F(X11Lancio, NothingRunsFromTheWorkingDirectory) {
    const std::string segno = cartella / "eseguito";
    CartellaTemporanea lavoro;
    eseguibile(lavoro, "solo-qui", "touch " + segno);
    const std::string nome = voceDesktop(cartella, "nome", "solo-qui");
    const std::string relativo = voceDesktop(cartella, "relativo", "./solo-qui");
    {
        const AmbienteDelGenitore ambiente({{"PATH", std::string("::") + std::getenv("PATH")}}, lavoro.percorso());
        helper = std::make_unique<HelperX11>(display.nome());
    }
    for (const auto& voce : {nome, relativo}) {
        const Valore risposta = apri(voce);
        EXPECT_EQ(risposta.value("errore", ""), "Il file non esiste.") << voce << ": " << risposta.dump();
    }
    EXPECT_FALSE(attendi([&] { return fs::exists(segno); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(helper->chiudi(), "");
}

}  // namespace

}  // namespace controllo::prova
