#pragma once

#include <QString>

namespace velorn {

// The application title made from the executable's path: what follows the last path
// separator, cut at its first full stop, every character but the first in lower case.
QString applicationTitle(const QString& executablePath);
// The title of the running program.
QString applicationTitle();

} // namespace velorn
