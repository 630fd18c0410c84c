#pragma once
// What sets one model build apart from the others: a data table, one small
// file per plug-in.
#include <cstdint>

namespace simfw {

struct TPanelTable;

struct TModelConstants {
    const char *modelName;     // 7 characters
    const char *versionText;   // "5.70"
    uint32_t flashBase;
    uint32_t flashSize;        // the flash window: the model's flash size
    uint8_t hardwareRevision;  // 0x10 = 1.0
    uint32_t replyWorkSize;
    uint32_t referenceRowSize;
    uint32_t lineBufferPixels;
    uint32_t panelTableEntries;
    bool hasJavaRows;
    bool hasQkt63Rows;
    bool javaVmPresent;        // ?J answers 1 only when the VM exists
    const TPanelTable *panels; // at most panelTableEntries records
    const char *flashSizeText; // nominal flash size in MByte, as shown
};

// The model table of the build a plug-in was linked with (one definition
// per plug-in).
const TModelConstants &BuildModel();

// The four builds, for the unit tests that link the core directly.
extern const TModelConstants kModelQKM7550;
extern const TModelConstants kModelQKT6390;
extern const TModelConstants kModelQKT6380;
extern const TModelConstants kModelQKT6350;

} // namespace simfw
