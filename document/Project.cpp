/*
 * Opens, saves and exports projects. ReadProjectFile reads the header and image into a separate
 * TProjectFileRead container, interprets that container on a worker thread through RunInThread,
 * then reads the file-information block. A TDeferredJava keeps the Java App parts aside during the
 * read. Only Adopt moves the content into the open project and hands the Java parts to the
 * installed IDE, so a failed read leaves the open project as it was. Saving fires the
 * before-compile handlers on the GUI thread, compiles on a worker, then writes through QSaveFile
 * or a data-file writer. The job_* fields are set before RunInThread and read after it.
 */
#include "document/Project.h"

#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "foundation/FileVersion.h"
#include "foundation/UserInteraction.h"
#include "image_compiler/FlashLayout.h"
#include "image_compiler/ImageCompiler.h"
#include "image_compiler/ImageReader.h"
#include "platform/CodePages.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"
#include "document/FileInfoBlock.h"
#include "project/ProjectServices.h"
#include "ui/ProcessThread.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

const QString ReadFailed = QStringLiteral("Failed to read data from project file");
const QString WriteFailed = QStringLiteral("Failed to write data to the file");
// In message texts a form feed separates the heading from the body, as in the error headings used
// below.
const QString RawNote = QStringLiteral(
    "\fPlease note that when using raw flash files <b>all</b> setup categories instead of the selected ones will be "
    "written to the Vyla panel!");

// A write that failed changed nothing: the file names the place, the
// reason says why, and the way out is another place.
QString WriteFailedText(const QString &fileName, const QString &reason, int mode)
{
    const QString file = QStringLiteral("<b>%1</b>").arg(QDir::toNativeSeparators(fileName).toHtmlEscaped());
    // A project save names the file as the save target; an export names it as the written file.
    QString text = WriteFailed + u'\f' +
                   (mode == TProject::SAVE_PROJECT ? QStringLiteral("The project could not be saved as %1").arg(file)
                                                   : QStringLiteral("%1 could not be written").arg(file));
    QString why = reason.trimmed();
    // Trailing dots are dropped so the sentence ends with one dot: "Access denied." becomes ":
    // Access denied.".
    while (why.endsWith(u'.'))
        why.chop(1);
    text += why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": %1.").arg(why.toHtmlEscaped());
    text += QStringLiteral("\n\nNothing was lost: the project is still open, and a file of that name from before "
                           "is unchanged. ");
    text += mode == TProject::SAVE_PROJECT
                ? QStringLiteral("Use <b>Save As</b> to save the project in a folder you can write to.")
                : QStringLiteral("Export it again into a folder you can write to.");
    return text;
}

// The title field in panel_info starts at byte 10 and holds 23 characters; SetTitle also clears
// the byte after them.
constexpr size_t TitleOffset = 10;
constexpr size_t TitleChars = 23;

// Little-endian, as the file-information block uses.
void PutU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void ShowBusy(const QString &text)
{
    if (IUserInteraction *ui = GetUserInteraction())
        ui->ShowBusy(text);
}

void HideBusy()
{
    if (IUserInteraction *ui = GetUserInteraction())
        ui->HideBusy();
}

// Hides the busy pop-up on every way out of a save.
struct TBusyGuard {
    bool shown = false;
    // `shown` lets Hide run any number of times, whether called explicitly or from the destructor,
    // while HideBusy is called only once per Show.
    void Show(const QString &text)
    {
        ShowBusy(text);
        shown = true;
    }
    void Hide()
    {
        if (shown)
            HideBusy();
        shown = false;
    }
    ~TBusyGuard() { Hide(); }
};

// The text of an exception as the user sees it. The program's own errors
// name their origin and reason; a range or length error of a list means
// that data from a file or a device do not fit together, and the library's
// words for it tell the user nothing.
QString ExceptionText(const std::exception_ptr &error, const char *origin)
{
    try {
        // Rethrown to sort the exception by type. bad_alloc and logic_error are caught before
        // std::exception, which they derive from. Out-of-range and length errors are logic errors
        // and get the generic text. Other std exceptions show their own text without the origin.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("%1 - Out of memory.").arg(QLatin1String(origin));
    } catch (const std::logic_error &) {
        return QStringLiteral("%1 - The project data do not fit together and cannot be processed.")
            .arg(QLatin1String(origin));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("%1 - unknown exception").arg(QLatin1String(origin));
}

// Opens a regular file for reading; anything else fails with a reason.
bool OpenRegular(QFile &file, QString &reason)
{
    const QFileInfo info(file.fileName());
    // A path that does not exist passes this check; open then supplies the reason.
    if (info.exists() && !info.isFile()) {
        reason = QStringLiteral("The path is not a regular file.");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    return true;
}

// Loops because a read may deliver fewer bytes than asked for. End of file or an error (0 or -1)
// returns false; a count of 0 returns true at once.
bool ReadExactly(QFile &file, void *destination, int64_t count)
{
    char *out = static_cast<char *>(destination);
    while (count > 0) {
        const int64_t n = file.read(out, count);
        if (n <= 0)
            return false;
        out += n;
        count -= n;
    }
    return true;
}

// ReadFailureText compares reasons against this text to choose its own heading.
const QString MissingFileReason = QStringLiteral("Specified project file does not exist.");
const QString NotProjectReason = QStringLiteral("This is not a project file.");

// The file-information block behind the image: graphic and font sources,
// the saved path and display size, and the Java App's files (through
// `java`). Missing or odd blocks leave the defaults; false only when the
// file cannot be read at all or, with `cutReason` set, when the file ends
// before or inside the block its flags announce: opening what is left would
// drop the Java App and the sources without a word.
bool ReadFileInfoBlock(TEEProm &target, IJavaAppProvider *java, const QString &fileName,
                       const project_file_header_t &header, QString &savedPath, int32_t &displayWidth,
                       int32_t &displayHeight, QString &cutReason)
{
    // Defaults come first, so every early return leaves the file's own name as the saved path and
    // a display size of 0 × 0.
    savedPath = fileName;
    displayWidth = 0;
    displayHeight = 0;
    cutReason.clear();
    if (!header.HasFileInfo())
        return true;
    QFile file(fileName);
    QString reason;
    if (!OpenRegular(file, reason))
        return false;
    const int64_t fileSize = file.size();
    // The image follows the 32-byte file header.
    const int64_t start = int64_t(header.data_length()) + 32;
    const auto endsEarly = [&] {
        cutReason = QStringLiteral("The file ends early at byte %1.").arg(fileSize);
        return false;
    };
    // The flags say a block follows, and every save writes one (at least
    // its header), so a file that stops right behind the image was cut
    // there; files that never had a block carry other flags.
    if (fileSize <= start)
        return endsEarly();
    // A failed seek counts as no block; the defaults stand.
    if (!file.seek(start))
        return true;
    uint8_t head[fileinfo::HeaderSize];
    // Fewer bytes remain than a header needs. Bytes that begin like the magic mean the block was
    // cut and set the reason; anything else returns false with no reason.
    if (fileSize < start + int64_t(fileinfo::HeaderSize)) {
        const QByteArray present = file.read(fileSize - start);
        return LooksLikeFileInfoStart(reinterpret_cast<const uint8_t *>(present.constData()), present.size())
                   ? endsEarly()
                   : false;
    }
    if (!ReadExactly(file, head, sizeof head))
        return false;
    const int64_t body = CheckFileInfoHeader(head);
    // A rejected header or an empty body leaves the defaults.
    if (body <= 0)
        return true;
    // The block's own size must fit what the file holds.
    if (body > fileSize - start - int64_t(fileinfo::HeaderSize))
        return endsEarly();
    QByteArray data(qsizetype(body), Qt::Uninitialized);
    if (!ReadExactly(file, data.data(), body))
        return false;
    const TFileInfoHeader fields = DecodeFileInfoHeader(head);
    bool taken = false;
    // A block the readers cannot place is ignored rather than failing the open.
    try {
        taken = ParseFileInfoBlock(target, reinterpret_cast<const uint8_t *>(data.constData()), uint64_t(body),
                                   fields.version, fileName, java);
    } catch (const std::exception &) {
        taken = false;
    }
    // The saved path and display size are taken only when some part of the body was read.
    if (taken) {
        savedPath = fields.project_path;
        displayWidth = fields.display_width;
        displayHeight = fields.display_height;
    }
    return true;
}

// The reader's report as the reason of a failed open.
QString ReasonOfReport(const QString &detail)
{
    // "Invalid data of font 3." becomes "Font 3 is damaged.".
    static const QRegularExpression item(QStringLiteral("^Invalid data of (graphic|font|macro|message) (\\d+)\\.$"));
    const QRegularExpressionMatch m = item.match(detail.trimmed());
    if (m.hasMatch()) {
        QString kind = m.captured(1);
        kind[0] = kind[0].toUpper();
        return QStringLiteral("%1 %2 is damaged.").arg(kind, m.captured(2));
    }
    if (detail.trimmed() == QLatin1String("Checksum error."))
        return QStringLiteral("The image's checksum does not match: the file is damaged.");
    // An empty report gets a general reason; any other text is passed on unchanged.
    return detail.isEmpty() ? QStringLiteral("The project data cannot be read.") : detail;
}

// Moves what a reading container holds (items, headers, setup, figures and
// the image) into the project's container; the events, the target model
// and the project mark stay the project's.
void TakeContent(TEEProm &to, TEEProm &from)
{
    // Lists are moved and plain fields are copied.
    to.old_fonts = std::move(from.old_fonts);
    to.flash_fonts = std::move(from.flash_fonts);
    to.fonts = std::move(from.fonts);
    to.old_graphics = std::move(from.old_graphics);
    to.graphic_file_infos = std::move(from.graphic_file_infos);
    to.graphics = std::move(from.graphics);
    to.messages = std::move(from.messages);
    to.macros = std::move(from.macros);
    to.old_device_header = from.old_device_header;
    to.device_header = from.device_header;
    to.old_file_header = from.old_file_header;
    to.file_header = from.file_header;
    to.target_setup = from.target_setup;
    to.setup = from.setup;
    to.old_panel_info = from.old_panel_info;
    to.panel_info = from.panel_info;
    to.setup_categories = from.setup_categories;
    to.target_tcpip_valid = from.target_tcpip_valid;
    to.compiled_size = from.compiled_size;
    to.setup_count = from.setup_count;
    to.GraphicCount = from.GraphicCount;
    to.FontCount = from.FontCount;
    to.MacroCount = from.MacroCount;
    to.MessageCount = from.MessageCount;
    to.ImagePresent = from.ImagePresent;
    to.uses_colour = from.uses_colour;
    to.uses_big_fonts = from.uses_big_fonts;
    to.uses_aa_fonts = from.uses_aa_fonts;
    to.flash_base = from.flash_base;
    to.flash_size = from.flash_size;
    // The image is copied into the project's own block (its size is kept
    // with the block inside the container).
    to.AllocateBuffer(from.flash_buffer ? from.buffer_size : 0);
    if (from.flash_buffer)
        std::memcpy(to.flash_buffer.get(), from.flash_buffer.get(),
                    size_t(std::min(from.BufferCapacity(), to.BufferCapacity())));
    // The reading container gives up its image once it has been copied.
    from.flash_buffer.reset();
    to.rebuild_needed = from.rebuild_needed;
}

} // namespace

// Holds the Java App's parts of a file being read; the Java IDE gets them
// only when the read replaces the open project.
class TDeferredJava : public IJavaAppProvider {
public:
    // Reports no Java App and no binaries while a file is being read.
    bool HasJavaApp() const override { return false; }
    uint32_t GetJavaBinariesSize() const override { return 0; }
    // Keeps a copy of the section and always succeeds; whether it can be loaded is decided in
    // Deliver.
    bool ReadJavaBinariesFromImage(std::span<const uint8_t> section, uint32_t count, uint32_t entrySize) override
    {
        imageSection.assign(section.begin(), section.end());
        imageCount = count;
        imageEntrySize = entrySize;
        hasImageSection = true;
        return true;
    }
    bool LoadProjectFileData(std::span<const uint8_t> data, const QString &projectFile) override
    {
        fileData.assign(data.begin(), data.end());
        fileDataName = projectFile;
        hasFileData = true;
        // As the installed IDE would answer for a program without one.
        return GetJavaAppProvider() != nullptr;
    }

    // Hands the parts to the installed Java IDE, as the reading would have.
    void Deliver(IUserInteraction *ui) const
    {
        IJavaAppProvider *java = GetJavaAppProvider();
        // The error appears only when the image section listed entries and there is no provider or
        // it refused them. It goes through `ui` when one is given, else through ShowMsgBox.
        if (hasImageSection && imageCount != 0 &&
            !(java && java->ReadJavaBinariesFromImage(imageSection, imageCount, imageEntrySize))) {
            const QString text = QStringLiteral("Java Binary could not be loaded\fBinary data cannot be read.");
            if (ui)
                ui->MsgBox(text, MB_OK | MB_ICONHAND, QString(), QString(), QString(), QString(), QString());
            else
                ShowMsgBox(text, MB_OK | MB_ICONHAND);
        }
        // The file data is handed on only when a provider exists; its answer is not used.
        if (hasFileData && java)
            java->LoadProjectFileData(fileData, fileDataName);
    }

    std::vector<uint8_t> imageSection;
    uint32_t imageCount = 0;
    uint32_t imageEntrySize = 0;
    bool hasImageSection = false;
    std::vector<uint8_t> fileData;
    QString fileDataName;
    bool hasFileData = false;
};

// Only the family and model fields of the current device are copied into a fresh device. The
// container is built on that device, so interpreting the file never touches the open project's
// device.
TProjectFileRead::TProjectFileRead(const TDevice &current)
    : device(std::make_unique<TDevice>()), java(std::make_unique<TDeferredJava>())
{
    device->connected_family = current.connected_family;
    device->target_family = current.target_family;
    device->default_family = current.default_family;
    device->connected_model = current.connected_model;
    device->project_model = current.project_model;
    device->default_model = current.default_model;
    content = std::make_unique<TEEProm>(*device, false);
}

TProjectFileRead::~TProjectFileRead()
{
    // The container is released before the device it was built on.
    content.reset();
    device.reset();
}

// Only the data length varies; the magic and the fields at offsets 16, 24 and 28 are the same for
// every save.
project_file_header_t project_file_header_t::ForSave(uint32_t dataLength)
{
    project_file_header_t h;
    std::memcpy(h.bytes.data(), "vylp-flash", 10);
    PutU32(h.bytes.data() + 16, 34);
    PutU32(h.bytes.data() + 20, dataLength);
    PutU32(h.bytes.data() + 24, 32);
    PutU32(h.bytes.data() + 28, 0x81000000u | 1u);
    return h;
}

// Header for a file that is only an image. ReadImage reads data_length() bytes from the start of
// the file with it, so such a file must hold at least that many bytes.
project_file_header_t project_file_header_t::ForBareImage()
{
    project_file_header_t h;
    std::memcpy(h.bytes.data(), "vylp-flash", 10);
    PutU32(h.bytes.data() + 16, 1);
    PutU32(h.bytes.data() + 20, 0x8000);
    return h;
}

TProject::TProject(TEEProm &project) : project_(project)
{
    // The container's events are passed on with the TProject itself; the destructor clears these
    // lambdas because they capture `this`.
    project_.OnModifiedChange = [this](TEEProm &) {
        if (OnModifiedChange)
            OnModifiedChange(*this);
    };
    project_.OnChange = [this](TEEProm &) {
        if (OnChange)
            OnChange(*this);
    };
    project_.OnBeforeCompile = [this](TEEProm &) {
        if (OnBeforeCompile)
            OnBeforeCompile(*this);
    };
}

TProject::~TProject()
{
    project_.OnModifiedChange = nullptr;
    project_.OnChange = nullptr;
    project_.OnBeforeCompile = nullptr;
}

// Fills `headerOut` only on success. `invalid` marks a file that is not a usable project; it stays
// false for a bare image that is too short and for open errors.
bool TProject::ReadImage(const QString &fileName, project_file_header_t &headerOut, TEEProm &target,
                         int64_t &fileSizeOut, QString &reason, bool &invalid)
{
    invalid = false;
    fileSizeOut = 0;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        reason = MissingFileReason;
        return false;
    }
    QFile file(fileName);
    if (!OpenRegular(file, reason))
        return false;
    const int64_t fileSize = file.size();
    fileSizeOut = fileSize;

    project_file_header_t header;
    const auto endsEarly = [&] {
        reason = QStringLiteral("The file ends early at byte %1.").arg(fileSize);
        return false;
    };
    const auto notProject = [&] {
        invalid = true;
        reason = NotProjectReason;
        return false;
    };
    const bool headerRead = ReadExactly(file, header.bytes.data(), int64_t(header.bytes.size()));
    const char *magic = reinterpret_cast<const char *>(header.bytes.data());
    // Either 11-character name, compared at the start of the header.
    const bool named = fileSize >= 11 && (std::memcmp(magic, "vylp-flash", 11) == 0 || std::memcmp(magic, "vylp-eeprom", 11) == 0);
    if (named) {
        if (!headerRead) {
            invalid = true;
            return endsEarly();
        }
        if (header.version() > 34) {
            invalid = true;
            reason = QStringLiteral("The file was written by a newer version of the program (data version %1).")
                         .arg(header.version());
            return false;
        }
        // The version must lie between 1 and 34 and the header size must be 32.
        if (header.version() < 1 || header.header_size() != 32)
            return notProject();
        if (fileSize < int64_t(header.data_length()) + 32) {
            invalid = true;
            return endsEarly();
        }
    } else if (fileSize >= 4 && flashlayout::HasSignature(header.bytes.data())) {
        header = project_file_header_t::ForBareImage();
        // A bare image has no header in front, so reading starts again at byte 0.
        if (!file.seek(0))
            return endsEarly();
        if (fileSize < int64_t(header.data_length()))
            return endsEarly();
    } else {
        return notProject();
    }

    try {
        // An image size the allocation cannot take is reported as too large rather than thrown.
        target.AllocateBuffer(header.data_length());
    } catch (const std::exception &) {
        reason = QStringLiteral("The project's image is too large to be loaded.");
        return false;
    }
    if (!ReadExactly(file, target.flash_buffer.get(), int64_t(header.data_length()))) {
        reason = file.errorString();
        return false;
    }
    headerOut = header;
    return true;
}

bool TProject::ReadFileInfo(TProjectFileRead &read, QString &reason)
{
    // Success depends only on whether ReadFileInfoBlock left a reason.
    read.saved_path = read.file_name;
    ReadFileInfoBlock(*read.content, read.java.get(), read.file_name, read.header, read.saved_path,
                      read.display_width, read.display_height, reason);
    return reason.isEmpty();
}

void TProject::RunInThread(const std::function<void()> &job)
{
    // `finished` is checked before each exec, so a job that ends before the loop starts leaves no
    // exec waiting. The references captured by OnDone stay valid because this function returns
    // only after `finished` is set.
    job_done = false;
    auto *worker = new TProcessThread();
    QEventLoop loop;
    bool finished = false;
    // Whatever the job does, it ends with done reported.
    worker->OnJob = [this, job] {
        // Any exception becomes the error text, and job_done is still set.
        try {
            job();
        } catch (...) {
            job_error_heading.clear();
            job_error_detail = ExceptionText(std::current_exception(), "TProject::RunInThread()");
        }
        job_done = true;
    };
    worker->OnDone = [&](TProcessThread *) {
        finished = true;
        loop.quit();
    };
    worker->Run();
    // User input waits: an edit must not change the project under the job.
    while (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->Stop();
}

void TProject::InterpretJob() { InterpretJobInto(project_, nullptr); }

// The report fields are cleared first and copied into the job error fields only on failure;
// quiet_reports is reset on the normal path and after an exception. An installed image reader does
// the work when present; otherwise the built-in interpreter runs.
void TProject::InterpretJobInto(TEEProm &target, IJavaAppProvider *java)
{
    try {
        job_error_detail.clear();
        job_error_heading.clear();
        target.report_detail.clear();
        target.report_head.clear();
        target.quiet_reports = true;
        interpret_result = false;
        if (IProjectImageReader *reader = GetProjectImageReader()) {
            interpret_result =
                reader->InterpretFlashImage(target, job_file_form_, job_version_, job_sd_graphics_, job_simulator_base_);
        } else {
            // The reader finds the simulator's flash base through the target
            // model; only a read-back from the simulator lies there.
            TInterpretContext context = TInterpretContext::For(target);
            if (&target != &project_) {
                // A file being checked: nothing reaches the Java IDE yet.
                context.java = java;
                context.own_project = false;
            }
            context.use_simulator_base = job_simulator_base_;
            interpret_result = InterpretFlashImage(target, context, job_file_form_, job_version_, job_sd_graphics_);
        }
        target.quiet_reports = false;
        if (!interpret_result) {
            job_error_detail = target.report_detail;
            job_error_heading = target.report_head;
        }
    } catch (...) {
        target.quiet_reports = false;
        interpret_result = false;
        job_error_heading.clear();
        job_error_detail = ExceptionText(std::current_exception(), "TProject::InterpretJob()");
    }
    job_done = true;
}

void TProject::CompileJob()
{
    try {
        const int model = project_.Device().project_model;
        // SD-card graphics apply only to exports, on models that support them, when the setup
        // enables them.
        const bool sd = save_mode != SAVE_PROJECT && TEEProm::SupportsSdCardGraphics(model) &&
                        project_.setup.sd_card_graphics() != 0;
        job_error_detail.clear();
        job_error_heading.clear();
        project_.report_detail.clear();
        project_.report_head.clear();
        project_.quiet_reports = true;
        // Exports are for a real panel's layout, never the simulator's flash.
        compile_result = Compile(project_, TCompileContext::For(project_), save_mode == SAVE_PROJECT, sd, true,
                                 save_mode == SAVE_PROJECT);
        project_.quiet_reports = false;
        if (!compile_result) {
            job_error_detail = project_.report_detail;
            job_error_heading = project_.report_head;
        }
    } catch (...) {
        project_.quiet_reports = false;
        compile_result = false;
        job_error_heading.clear();
        job_error_detail = ExceptionText(std::current_exception(), "TProject::CompileJob()");
    }
    job_done = true;
}

bool TProject::Interpret(int64_t dataSize, bool fileForm, int version, bool sdGraphics, bool useSimulatorBase)
{
    job_file_form_ = fileForm;
    job_version_ = version;
    job_sd_graphics_ = sdGraphics;
    job_simulator_base_ = useSimulatorBase;
    // The busy pop-up appears only for data larger than InterpretBusyLimit.
    const bool busy = dataSize > InterpretBusyLimit;
    if (busy)
        ShowBusy(QStringLiteral("Processing project data..."));
    RunInThread([this] { InterpretJob(); });
    if (busy)
        HideBusy();
    // A failure with no detail is not shown.
    if (!interpret_result && !job_error_detail.isEmpty()) {
        const QString heading =
            job_error_heading.isEmpty() ? QStringLiteral("Error interpreting data\f") : job_error_heading;
        ShowMsgBox(heading + job_error_detail, MB_OK | MB_ICONHAND);
    }
    return interpret_result;
}

void TProject::ReloadGraphics()
{
    if (IGraphicSources *sources = GetGraphicSources())
        sources->CheckSourceFiles(project_);
}

// Returns null on any failure, with `reason` set; the open project is not touched. The job
// settings come from the header: a file form when its flags are non-zero, and its version.
std::unique_ptr<TProjectFileRead> TProject::ReadProjectFile(const QString &fileName, QString &reason)
{
    auto read = std::make_unique<TProjectFileRead>(project_.Device());
    read->file_name = fileName;
    bool invalid = false;
    if (!ReadImage(fileName, read->header, *read->content, read->file_size, reason, invalid))
        return nullptr;
    job_file_form_ = read->header.flags() != 0;
    job_version_ = int(read->header.version());
    job_sd_graphics_ = false;
    job_simulator_base_ = false;
    // The guard hides the pop-up on every early return as well.
    TBusyGuard busy;
    if (read->file_size > InterpretBusyLimit)
        busy.Show(QStringLiteral("Processing project data..."));
    TEEProm &content = *read->content;
    TDeferredJava *java = read->java.get();
    RunInThread([this, &content, java] { InterpretJobInto(content, java); });
    busy.Hide();
    if (!interpret_result) {
        reason = ReasonOfReport(job_error_detail);
        return nullptr;
    }
    if (!ReadFileInfo(*read, reason))
        return nullptr;
    return read;
}

// A missing file gets its own heading; every other reason is shown under the read-failure heading.
QString TProject::ReadFailureText(const QString &fileName, const QString &reason)
{
    if (reason == MissingFileReason)
        return QStringLiteral("Unable to load project data\fSpecified project file does not exist.\n\nFile name: '%1'")
            .arg(fileName);
    return ReadFailed + QStringLiteral("\fFile: '%1'\n\n%2").arg(fileName, reason);
}

// The content is moved before the device changes, and the family and model change only when they
// differ. Java parts are delivered after the content. The kind-specific names below override those
// SetFileName set; a demo keeps its display size, while new and sample projects clear it.
void TProject::Adopt(TProjectFileRead &read, int kind)
{
    TakeContent(project_, *read.content);
    TDevice &device = project_.Device();
    if (read.device->target_family != device.target_family || read.device->project_model != device.project_model) {
        device.SetFamily(read.device->target_family);
        device.SetProjectModel(read.device->project_model);
    }
    file_header = read.header;
    read.java->Deliver(GetUserInteraction());
    saved_path = read.saved_path;
    display_width = read.display_width;
    display_height = read.display_height;
    project_.AnalyseFeatures();
    project_.SetModified(false);
    project_.rebuild_needed = true;
    SetFileName(read.file_name);
    is_open = true;
    // A failure of the change event is shown; the names below are still set.
    try {
        ReloadGraphics();
        project_.DataChanged();
    } catch (...) {
        ShowMsgBox(QStringLiteral("Error interpreting data\f") + ExceptionText(std::current_exception(), "TProject::Open()"),
                   MB_OK | MB_ICONHAND);
    }
    if (kind == KIND_NEW || kind == KIND_SAMPLE || kind == KIND_DEMO) {
        file_name.clear();
        short_name = kind == KIND_NEW      ? QStringLiteral("New file")
                     : kind == KIND_SAMPLE ? QStringLiteral("Sample file")
                                           : QStringLiteral("Demo file");
        saved_path.clear();
        if (kind != KIND_DEMO) {
            display_width = 0;
            display_height = 0;
        }
    }
    if (kind == KIND_NEW) {
        // The default file's date and time are those of the program's
        // making, not of this project's: without them every image built
        // from the new project carries the time it was built.
        uint8_t *info = project_.panel_info.data();
        std::memset(info + flashlayout::panelinfo::DateText, 0, flashlayout::panelinfo::DateTextSize);
        std::memset(info + flashlayout::panelinfo::TimeText, 0, flashlayout::panelinfo::TimeTextSize);
    }
}

bool TProject::Open(const QString &fileName, int kind)
{
    QString reason;
    std::unique_ptr<TProjectFileRead> read = ReadProjectFile(fileName, reason);
    if (!read) {
        ShowMsgBox(ReadFailureText(fileName, reason), MB_OK | MB_ICONHAND);
        return false;
    }
    Adopt(*read, kind);
    return true;
}

bool TProject::AfterRead()
{
    TDevice &device = project_.Device();
    project_.SetModified(true);
    // All lower categories are selected; the extra bit is added only for an Ethernet-capable
    // connected model with valid TCP/IP data.
    project_.setup_categories = 0xFF;
    if (TEEProm::SupportsEthernet(device.connected_model) && project_.target_tcpip_valid)
        project_.setup_categories |= 0x200;
    // Clears graphic source flags and font validity before the features are analysed.
    ResetFileInfos(project_);
    project_.AnalyseFeatures();
    project_.DataChanged();
    ReloadGraphics();
    int id = 0, value = 0, width = 0, height = 0;
    IPanelInfoSource *panel = GetPanelInfoSource();
    if (panel && panel->QueryPanelInfo(id, value, width, height)) {
        const uint32_t orientation = project_.GetOrientation();
        // Orientations 1 and 3 swap the panel's sides: 800 × 480 with orientation 1 gives a
        // display of 480 × 800.
        const bool turned = orientation == 1 || orientation == 3;
        display_width = turned ? height : width;
        display_height = turned ? width : height;
    } else {
        display_width = 0;
        display_height = 0;
    }
    device.SetProjectModel(device.connected_model);
    file_name.clear();
    short_name = QStringLiteral("Read file");
    saved_path.clear();
    is_open = true;
    if (OnAfterRead)
        OnAfterRead(*this);
    return true;
}

void TProject::SetFileName(const QString &fileName)
{
    file_name = fileName;
    QString folder, name;
    SplitFilePath(fileName, folder, name);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 is kept, so ".hidden" stays whole, while "demo.vylp-flash" becomes
    // "demo".
    if (dot >= 1)
        name.truncate(dot);
    short_name = name;
}

void TProject::SetDisplaySize(int32_t width, int32_t height)
{
    // A closed project or an unchanged size changes nothing, so the modified flag is not raised.
    if (!is_open || (width == display_width && height == display_height))
        return;
    display_width = width;
    display_height = height;
    project_.SetModified(true);
}

bool TProject::IsModified() const { return project_.modified; }

void TProject::SetTitle(const QString &fileName)
{
    // Cut to 23 characters before conversion and to 23 bytes after, since one character may become
    // several bytes. Clearing 24 bytes keeps the title zero-terminated.
    QByteArray title = UnicodeToCodePageBytes(GetFileTitle(fileName).left(qsizetype(TitleChars)), DefaultAnsiCodePage());
    title.truncate(qsizetype(TitleChars));
    uint8_t *field = project_.panel_info.data() + TitleOffset;
    std::memset(field, 0, TitleChars + 1);
    std::memcpy(field, title.constData(), size_t(title.size()));
}

QString TProject::DefaultsFolder() const
{
    // Ensures a trailing slash so a file name can be appended directly.
    if (!defaults_folder.isEmpty())
        return defaults_folder.endsWith(u'/') ? defaults_folder : defaults_folder + u'/';
    return GetProgramFolder() + QStringLiteral("/Data/Projects/Defaults/");
}

QString TProject::DefaultFileName(int family)
{
    // Families 1 to 4 have a default file; any other family gives an empty name.
    switch (family) {
    case 1:
        return QStringLiteral("Default-Flash-QKT41xx.vylp-flash");
    case 2:
        return QStringLiteral("Default-Flash-QKT52xx.vylp-flash");
    case 3:
        return QStringLiteral("Default-Flash-QKT63xx.vylp-flash");
    case 4:
        return QStringLiteral("Default-Flash-QKM75xx.vylp-flash");
    default:
        return QString();
    }
}

bool TProject::WriteOutput(const QString &fileName, int mode)
{
    // The image must fit within the allocated buffer.
    const uint64_t length = project_.buffer_size;
    if (!project_.flash_buffer || project_.BufferCapacity() < length) {
        ShowMsgBox(WriteFailed + QStringLiteral("\fThe image is missing."), MB_OK | MB_ICONHAND);
        return false;
    }
    QByteArray block;
    if (mode == SAVE_PROJECT) {
        int32_t width = display_width, height = display_height;
        if (IGraphicSources *sources = GetGraphicSources()) {
            int32_t w = 0, h = 0;
            if (sources->DisplaySize(w, h)) {
                width = w;
                height = h;
            }
        }
        // Made before the output is opened: a failure here leaves no trace.
        block = BuildFileInfoBlock(project_, fileName, width, height);
    }
    // QSaveFile writes aside and replaces the target only on commit; cancelWriting leaves an
    // earlier file unchanged. The error text is taken before cancelling.
    QSaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    // Only project saves carry the header and the file-information block; a raw flash export is
    // the image alone.
    if (ok && mode == SAVE_PROJECT) {
        const project_file_header_t header = project_file_header_t::ForSave(project_.buffer_size);
        ok = file.write(reinterpret_cast<const char *>(header.bytes.data()), qint64(header.bytes.size())) ==
             qint64(header.bytes.size());
    }
    if (ok)
        ok = file.write(reinterpret_cast<const char *>(project_.flash_buffer.get()), qint64(length)) == qint64(length);
    if (ok && !block.isEmpty())
        ok = file.write(block) == block.size();
    if (ok)
        ok = file.commit();
    if (!ok) {
        const QString reason = file.errorString();
        file.cancelWriting();
        ShowMsgBox(WriteFailedText(fileName, reason, mode), MB_OK | MB_ICONHAND);
    }
    return ok;
}

bool TProject::SaveToFile(const QString &fileName, int mode)
{
    // The title goes into panel_info before compiling, so the image carries it.
    SetTitle(fileName);
    TDevice &device = project_.Device();
    if (!device.EffectiveModel()) {
        ShowMsgBox(QStringLiteral("Target Vyla controller can't be determined\fPlease select the Vyla controller first!"),
                   MB_OK | MB_ICONHAND);
        return false;
    }
    IJavaAppProvider *java = GetJavaAppProvider();
    // Without a provider the answer 4 lets the save go on; 5 stops it, and 1 asks the user.
    const int javaAnswer = java ? java->AskBuildBeforeProjectWrite(true, true) : 4;
    if (javaAnswer == 5)
        return false;
    if (javaAnswer == 1) {
        const int answer = ShowMsgBox(QStringLiteral("Java Binary build failed\fDo you want to save anyway?"),
                                      MB_YESNO | MB_ICONQUESTION, QStringLiteral("SaveOnCompileFail"),
                                      QStringLiteral("Always save"));
        // A remembered yes is accepted like a direct one.
        if (answer != IDYES && answer != IDREMEMBER_YES)
            return false;
    }
    TBusyGuard busy;
    if (int64_t(project_.TotalSize) > SaveBusyLimit)
        busy.Show(QStringLiteral("Saving project..."));

    // The handlers copy the editors into the project: GUI work, done here
    // before the worker starts.
    project_.FireBeforeCompile();
    save_mode = mode;
    RunInThread([this] { CompileJob(); });
    if (!compile_result) {
        busy.Hide();
        if (!job_error_detail.isEmpty()) {
            const QString heading =
                job_error_heading.isEmpty() ? QStringLiteral("Error assembling data\f") : job_error_heading;
            ShowMsgBox(heading + job_error_detail, MB_OK | MB_ICONHAND);
        }
        return false;
    }

    bool result = false;
    if (mode == SAVE_DATA_FILE) {
        // The data file holds the image proper, trailer included.
        const uint32_t length = project_.compiled_size;
        if (!project_.flash_buffer || project_.BufferCapacity() < length) {
            busy.Hide();
            ShowMsgBox(WriteFailed + QStringLiteral("\fThe image is missing."), MB_OK | MB_ICONHAND);
            return false;
        }
        IDataFileWriter *writer = GetDataFileWriter();
        if (!writer) {
            busy.Hide();
            ShowMsgBox(WriteFailed + QStringLiteral("\fThis program cannot write data files."), MB_OK | MB_ICONHAND);
            return false;
        }
        result = writer->ExportRawData(project_, fileName, project_.GetDescription(), project_.flash_buffer.get(),
                                       length);
    } else {
        try {
            result = WriteOutput(fileName, mode);
        } catch (...) {
            // Hidden before rethrowing; the guard's later Hide does nothing.
            busy.Hide();
            throw;
        }
    }
    busy.Hide();
    if (result && mode != SAVE_PROJECT) {
        const int family = device.target_family;
        // Families 3 and 4 name the target controller; the others name the chip family.
        const QString text =
            family == 3 || family == 4
                ? QStringLiteral("Data has been written for the <b>%1</b> Vyla controller")
                      .arg(QString::fromLatin1(project_.GetTargetName()))
                : QStringLiteral("Data has been written for the <b>%1</b> chip family")
                      .arg(QString::fromLatin1(TEEProm::GetControllerName(family, 0)));
        ShowMsgBox(text + RawNote, MB_OK | MB_ICONASTERISK, QStringLiteral("WarnRawFile"));
    }
    return result;
}

bool TProject::Save(const QString &fileName)
{
    if (!is_open)
        return false;
    if (fileName.isEmpty()) {
        ShowMsgBox(QStringLiteral("Unable to save project file\fNo file name specified."), MB_OK | MB_ICONHAND);
        return false;
    }
    IGraphicSources *sources = GetGraphicSources();
    // The answer 2 cancels the save.
    if (sources && sources->AskRemoveTemporaryFiles() == 2)
        return false;
    if (OnStatusText)
        OnStatusText(QStringLiteral("Saving project..."));
    KeepUserInterfaceAlive();
    const bool result = SaveToFile(fileName, SAVE_PROJECT);
    if (result) {
        project_.SetModified(false);
        // A failed save keeps the name the project really has on disk.
        SetFileName(fileName);
    }
    if (OnStatusText)
        OnStatusText(QString());
    return result;
}

bool TProject::ExportAs(const QString &fileName, int mode)
{
    if (!is_open)
        return false;
    if (fileName.isEmpty()) {
        ShowMsgBox(QStringLiteral("Unable to export project file\fNo file name specified."), MB_OK | MB_ICONHAND);
        return false;
    }
    KeepUserInterfaceAlive();
    // Only raw flash files and data files can be exported; any other mode throws.
    if (mode != SAVE_RAW_FLASH && mode != SAVE_DATA_FILE)
        throw EVylaError(QStringLiteral("Internal error: invalid adf in ExportAs()"));
    return SaveToFile(fileName, mode);
}

QString TProject::TemplateFileFor(int modelId) const
{
    const TDevice &device = project_.Device();
    // Falls back from the model's family to the connected, target and default families in that
    // order; a result outside 1 to 4 gives no file.
    int family = TEEProm::GetFamily(modelId);
    if (family == 0)
        family = device.connected_family;
    if (family == 0)
        family = device.target_family;
    if (family == 0)
        family = device.default_family;
    if (family < 1 || family > 4)
        return QString();
    return DefaultsFolder() + DefaultFileName(family);
}

QString TProject::NoFamilyText()
{
    return QStringLiteral("Unable to determine chip family\fUnable to create a new project file.");
}

void TProject::AdoptNew(TProjectFileRead &read, int modelId)
{
    // Adopt has already cleared the names and size for a new project; a non-zero model id then
    // replaces the template's model.
    Adopt(read, KIND_NEW);
    file_name.clear();
    short_name = QStringLiteral("New file");
    saved_path.clear();
    display_width = 0;
    display_height = 0;
    if (modelId != 0)
        project_.Device().SetProjectModel(modelId);
}

bool TProject::NewFromTemplate(int modelId)
{
    const QString file = TemplateFileFor(modelId);
    if (file.isEmpty()) {
        ShowMsgBox(NoFamilyText(), MB_OK | MB_ICONHAND);
        return false;
    }
    QString reason;
    std::unique_ptr<TProjectFileRead> read = ReadProjectFile(file, reason);
    if (!read) {
        ShowMsgBox(ReadFailureText(file, reason), MB_OK | MB_ICONHAND);
        return false;
    }
    AdoptNew(*read, modelId);
    return true;
}

void TProject::Close()
{
    // Only the names and the open flag are cleared; the project's data stay in its container.
    file_name.clear();
    short_name.clear();
    is_open = false;
}
