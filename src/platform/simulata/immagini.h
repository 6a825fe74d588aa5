#pragma once

namespace controllo::simulata {

// Window pictures, the OS version and the capture service's behaviour.
struct Catture {};

}  // namespace controllo::simulata
