#pragma once
// The data-file writer the project file uses for ".vyd" exports. The
// document sits below the graphics files and only declares what it needs;
// the program installs this writer (SetDataFileWriter) when it starts.
#include "project/ProjectServices.h"

class TDataFileWriter final : public IDataFileWriter {
public:
    bool ExportRawData(TEEProm &project, const QString &fileName, const QString &description, const uint8_t *data,
                       uint32_t length) override;
};

// The program's one writer.
TDataFileWriter &ProgramDataFileWriter();
