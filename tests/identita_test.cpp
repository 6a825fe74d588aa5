#include <gtest/gtest.h>

#include "inventory/identita.h"
#include "inventory/percorsi.h"
#include "protocol/avvio.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

// Real bundles on disk, read through their Info.plist.
class Identita : public ::testing::Test {
protected:
    CartellaTemporanea cartella;
    std::string outer =
        cartella.bundle("Applications/Outer.app", {{"CFBundleIdentifier", "ab.cd.Outer"}, {"CFBundleName", "Esterno"}});
    std::string inner = cartella.bundle("Applications/Outer.app/Contents/Frameworks/Inner.app",
                                        {{"CFBundleIdentifier", "ab.cd.Inner"}}, true);
    std::string innerExe = cartella.file("Applications/Outer.app/Contents/Frameworks/Inner.app/Contents/MacOS/inner");
    std::string svc = cartella.file("Applications/Outer.app/Contents/XPCServices/Svc.xpc/Contents/MacOS/svc");
    std::string svcFuori = cartella.file("Library/Svc.xpc/Contents/MacOS/svc");
    std::string maiuscolo = cartella.bundle("Other/Big.APP", {{"CFBundleIdentifier", "ab.cd.Big"}});
    std::string maiuscoloExe = cartella.file("Other/Big.APP/Contents/MacOS/big");
    std::string anonimo = cartella.bundle("Applications/Anon.app", {{"CFBundleName", "Anon"}});
    std::string anonimoExe = cartella.file("Applications/Anon.app/Contents/MacOS/anon");
    std::string nomeNumero =
        cartella.bundle("Applications/Editor.app", {{"CFBundleIdentifier", "ab.cd.Editor"}, {"CFBundleName", 7}});
    std::string script = cartella.file("bin/run.sh", "#!/bin/sh\n");

    std::optional<SchedaProgramma> identitaDi(std::optional<std::string> bundle, std::optional<std::string> exe,
                                              std::optional<std::string> nome) {
        simulata::Modello m;
        simulata::Programma p;
        p.app.pid = 7;
        p.app.bundle = std::move(bundle);
        p.app.eseguibile = std::move(exe);
        p.app.nomeLocalizzato = std::move(nome);
        m.programmi.push_back(p);
        Scena scena(std::move(m));
        return identita(scena.contesto, 7);
    }
    SchedaProgramma avvio(const std::string& percorso) {
        Scena scena;
        return identificaAvvio(scena.contesto, percorso);
    }
};

TEST_F(Identita, ProcessoAnnidatoPrendeIlBundleEsterno) {
    EXPECT_EQ(identitaDi(std::nullopt, innerExe, "Interno"), (SchedaProgramma{"mac:ab.cd.Outer", "Interno", outer}));
    EXPECT_EQ(identitaDi(inner, innerExe, std::nullopt), (SchedaProgramma{"mac:ab.cd.Outer", "Esterno", outer}));
}

TEST_F(Identita, ServizioDentroEFuoriDaUnApplicazione) {
    EXPECT_EQ(identitaDi(std::nullopt, svc, std::nullopt)->chiave, "mac:ab.cd.Outer");
    EXPECT_EQ(identitaDi(std::nullopt, svcFuori, std::nullopt),
              (SchedaProgramma{"mac:exec:" + svcFuori, "svc", svcFuori}));
}

TEST_F(Identita, EstensioneMaiuscolaNonEApplicazione) {
    EXPECT_EQ(identitaDi(std::nullopt, maiuscoloExe, std::nullopt)->chiave, "mac:exec:" + maiuscoloExe);
    EXPECT_EQ(bundleEsterno(maiuscoloExe), std::nullopt);
}

TEST_F(Identita, BundleSenzaIdentificatoreUsaLEseguibile) {
    EXPECT_EQ(identitaDi(anonimo, anonimoExe, std::nullopt),
              (SchedaProgramma{"mac:exec:" + anonimoExe, "anon", anonimoExe}));
}

TEST_F(Identita, NomeDiRipiegoDalFileDelBundle) {
    EXPECT_EQ(identitaDi(nomeNumero, std::nullopt, std::nullopt),
              (SchedaProgramma{"mac:ab.cd.Editor", "Editor", nomeNumero}));
}

TEST_F(Identita, StrumentoDaRigaDiComando) {
    EXPECT_EQ(identitaDi(std::nullopt, "/usr/local/bin/tool", std::nullopt),
              (SchedaProgramma{"mac:exec:/usr/local/bin/tool", "tool", "/usr/local/bin/tool"}));
}

TEST_F(Identita, SenzaApplicazioneOEseguibileNessunaScheda) {
    EXPECT_EQ(identitaDi(std::nullopt, std::nullopt, "X"), std::nullopt);
    Scena scena;
    EXPECT_EQ(identita(scena.contesto, 7), std::nullopt);
}

TEST_F(Identita, IdentificaAvvioSuPercorsiVeri) {
    EXPECT_EQ(avvio(outer), (SchedaProgramma{"mac:ab.cd.Outer", "Esterno", outer}));
    EXPECT_EQ(avvio(inner), (SchedaProgramma{"mac:ab.cd.Inner", "Inner", inner}));
    EXPECT_EQ(avvio(maiuscolo), (SchedaProgramma{"mac:ab.cd.Big", "Big", maiuscolo}));
    EXPECT_EQ(avvio(anonimo), (SchedaProgramma{"mac:exec:" + anonimo, "Anon.app", anonimo}));
    EXPECT_EQ(avvio(nomeNumero), (SchedaProgramma{"mac:ab.cd.Editor", "Editor", nomeNumero}));
    EXPECT_EQ(avvio(script), (SchedaProgramma{"mac:exec:" + script, "run.sh", script}));
    EXPECT_EQ(avvio(outer + "/"), (SchedaProgramma{"mac:ab.cd.Outer", "Esterno", outer}));
}

TEST_F(Identita, InfoPlistIllegibileNonEBundle) {
    const std::string rotto = cartella.file("Applications/Rotto.app/Contents/Info.plist", "non un plist");
    const std::string dir = cartella / "Applications/Rotto.app";
    EXPECT_EQ(avvio(dir).chiave, "mac:exec:" + dir);
}

TEST(Programma, PrimoInOrdineDelWorkspace) {
    simulata::Modello m;
    m.programmi.push_back(programmaSimulato(1, "/usr/bin/altro"));
    m.programmi.push_back(programmaSimulato(2, "/usr/bin/ed", "Primo"));
    m.programmi.push_back(programmaSimulato(3, "/usr/bin/ed", "Secondo"));
    Scena scena(std::move(m));
    EXPECT_EQ(programma(scena.contesto, "mac:exec:/usr/bin/ed")->nome, "Primo");
    EXPECT_EQ(programma(scena.contesto, "mac:exec:/usr/bin/nessuno"), std::nullopt);
}

TEST(Percorsi, Normalizzazione) {
    EXPECT_EQ(percorsoFile("/a//b/./c/"), "/a/b/c");
    EXPECT_EQ(percorsoFile("/"), "/");
    EXPECT_EQ(percorsoFile("rel"), std::filesystem::current_path().string() + "/rel");
    EXPECT_EQ(estensione("/x/.app"), "");
    EXPECT_EQ(senzaEstensione("a.b.app"), "a.b");
    EXPECT_EQ(bundleEsterno(std::string("/A.app/B.app/c")), "/A.app");
    EXPECT_EQ(bundleEsterno(std::string("/A.app")), "/A.app");
    EXPECT_EQ(bundleEsterno(std::string("/x/.app/y.app/z")), "/x/.app/y.app");
    EXPECT_EQ(bundleEsterno(std::string("/x//a.b.app/./c")), "/x/a.b.app");
    EXPECT_EQ(bundleEsterno(std::string("/usr/bin/app")), std::nullopt);
    EXPECT_EQ(bundleEsterno(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace controllo::prova
