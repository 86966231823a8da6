#include "error.h"
#include "update/ed25519.h"

namespace marvolin {

// A Windows build has no pinned release key (configuring one for it is
// refused), so nothing ever checks a signature there. Should that change, the
// check must come from the system (CNG), never from curve arithmetic of our
// own.
bool verifyEd25519(std::string_view, std::string_view, std::string_view) {
  throw Error(
      "deze Windows-versie kan geen handtekening controleren: er is geen releasesleutel ingebouwd");
}

}  // namespace marvolin
