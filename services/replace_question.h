#pragma once

#include "services/services.h"
#include "textfile/sys_file.h"

#include <string>

namespace velorn {

// Nothing is written over without asking: when something already stands under `name`
// (a link counts, even one that leads nowhere), asks whether to replace it. Returns
// whether the name may be written. A name that cannot be looked up is left to the write,
// which reports its own failure.
inline bool mayReplace(const std::string& name, Messages& messages) {
    if (!sysfile::nameTaken(name))
        return true;
    return messages.askYesNo("Soubor " + name + " již existuje. Přepsat?");
}

} // namespace velorn
