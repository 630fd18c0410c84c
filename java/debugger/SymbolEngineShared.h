#pragma once
// What the inspector engine's source files share among themselves.
#include "foundation/Error.h"

#include <QString>

struct TMethodsData;

namespace inspect {

// A message box whose outside text cannot add mark-up.
void ShowBox(const QString &text, unsigned icon);
[[noreturn]] void RaiseClassLoad(const QString &className);

} // namespace inspect
