/*
 * Shared by the Graphics page's sources: a registry section name, a wait cursor tied to scope, a
 * BGR-to-QColor conversion with colour constants, and flag helpers that keep booleans as 1/0
 * integers in that section.
 */
#pragma once
// Small helpers the Graphics page's source files share.
#include "foundation/MyRegistry.h"
#include "foundation/FlagScope.h"

#include <QApplication>
#include <QColor>
#include <QString>

namespace graphicspage {

inline const QString kSection = QStringLiteral("GraphicsRibbon");

// The hourglass for a batch, restored on every way out.
class TBatchCursor {
public:
    TBatchCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBatchCursor() { QApplication::restoreOverrideCursor(); }
    TBatchCursor(const TBatchCursor &) = delete;
    TBatchCursor &operator=(const TBatchCursor &) = delete;
};

// Packed as 0x00BBGGRR, with red in the low byte: kRed 0x0000FF gives QColor(255, 0, 0).
inline QColor FromBgr(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

inline const uint32_t kRed = 0x0000FF, kBlack = 0, kGrey = 0xAAAAAA;

inline bool ReadFlag(const QString &key, bool fallback)
{
    TMyRegistry *registry = GetMyRegistry();
    // With no registry the fallback is returned. Otherwise any non-zero stored integer counts as
    // true, and the fallback is the default for a missing key.
    return (registry ? registry->ReadInteger(key, fallback ? 1 : 0, kSection) : int(fallback)) != 0;
}

inline void WriteFlag(const QString &key, bool on)
{
    if (TMyRegistry *registry = GetMyRegistry())
        registry->WriteInteger(key, on ? 1 : 0, kSection);
}

} // namespace graphicspage
