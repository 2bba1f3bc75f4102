#pragma once

#include "document/text_search.h"

namespace velorn {

// The search's tables for the memo's Windows-1250 bytes, built from the table by rule:
// case by Unicode's small letter of each byte's character where that has a byte of its
// own, marks by the character's canonical decomposition to its base letter where that has
// one, and the words by the caret's word motion.
SearchFolding windows1250SearchFolding();

} // namespace velorn
