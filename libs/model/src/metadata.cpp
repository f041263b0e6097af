// Metadata: the emptiness test by which the writers decide whether an imprint is written.
#include "model/metadata.h"

namespace marrowleaf::model {

bool Imprint::is_empty() const { return *this == Imprint{}; }

}  // namespace marrowleaf::model
