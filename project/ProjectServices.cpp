/*
 * Four process-wide atomic slots hold the installed service objects. Each Set function swaps in
 * its pointer and returns the previous one, and each Get function reads the slot. Atomicity covers
 * only the pointer; the object's lifetime stays the installer's responsibility.
 */
#include "project/ProjectServices.h"

#include <atomic>

namespace {
std::atomic<IProjectImageReader *> g_reader{nullptr};
std::atomic<IDataFileWriter *> g_writer{nullptr};
std::atomic<IGraphicSources *> g_sources{nullptr};
std::atomic<IPanelInfoSource *> g_panel{nullptr};
} // namespace

IProjectImageReader *SetProjectImageReader(IProjectImageReader *reader) { return g_reader.exchange(reader); }
IDataFileWriter *SetDataFileWriter(IDataFileWriter *writer) { return g_writer.exchange(writer); }
IGraphicSources *SetGraphicSources(IGraphicSources *sources) { return g_sources.exchange(sources); }
IPanelInfoSource *SetPanelInfoSource(IPanelInfoSource *source) { return g_panel.exchange(source); }
IProjectImageReader *GetProjectImageReader() { return g_reader.load(); }
IDataFileWriter *GetDataFileWriter() { return g_writer.load(); }
IGraphicSources *GetGraphicSources() { return g_sources.load(); }
IPanelInfoSource *GetPanelInfoSource() { return g_panel.load(); }
