#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

namespace controllo::simulata {

ElementoAX Desktop::applicazioneAX(std::int32_t pid) { return ElementoAX{static_cast<std::uint64_t>(pid)}; }

RispostaAX Desktop::attributoAX(ElementoAX, const std::string&) { return RispostaAX{-25212, {}}; }

std::optional<std::int32_t> Desktop::pidAX(ElementoAX) { return std::nullopt; }

int Desktop::azioneAX(ElementoAX, const std::string&) { return -25212; }


void leggiAccessibilita(const Valore&, const LettoreScenario&, Accessibilita&) {}

}  // namespace controllo::simulata
