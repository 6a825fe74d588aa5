#pragma once

#include <optional>
#include <string>

namespace controllo {

// What the system reads of a bundle: a directory whose Contents/Info.plist is a dictionary.
struct Bundle {
    std::optional<std::string> identificatore;  // CFBundleIdentifier, when text
    std::optional<std::string> nome;            // CFBundleName, when text
    std::optional<std::string> eseguibile;      // CFBundleExecutable, when text
};

std::optional<Bundle> apriBundle(const std::string& percorso);

}  // namespace controllo
