#pragma once

#include "services/error_flag.h"
#include "services/services.h"

#include <string>

namespace velorn {

// The check of the encipher and decipher buttons: false, after one error message,
// when either name is empty.
bool fileNamesGiven(const std::string& source, const std::string& target, Messages& messages);

// How the target's name reached the job. A name confirmed in the target's own dialog
// was asked about there when it existed; any other (the source's, after the names were
// swapped) is asked about before the job touches anything.
enum class TargetName { ConfirmedInItsDialog, NotConfirmed };

// Enciphers (`encrypt` true) or deciphers the source file into the target file, then,
// when no line failed to be written, offers to erase the source if the target is known
// to hold all of it, or says that it does not. Every failed step is reported and the
// job goes on. An IoError of the loop's end-of-input test passes to the caller after
// the job has closed its files and cleared `fileErrorFlag`.
void cipherFile(bool encrypt, const std::string& source, const std::string& target,
                ErrorFlag& fileErrorFlag, const JobServices& services,
                TargetName targetName = TargetName::ConfirmedInItsDialog);

} // namespace velorn
