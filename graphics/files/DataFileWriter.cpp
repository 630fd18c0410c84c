/*
 * Sends the project's data-file exports to the free ExportRawData of the image file writer through
 * one program-wide writer object.
 */
#include "graphics/files/DataFileWriter.h"

#include "graphics/files/ImageFileWriter.h"

bool TDataFileWriter::ExportRawData(TEEProm &project, const QString &fileName, const QString &description,
                                    const uint8_t *data, uint32_t length)
{
    return ::ExportRawData(project, fileName, description, data, length);
}

TDataFileWriter &ProgramDataFileWriter()
{
    static TDataFileWriter writer;
    return writer;
}
