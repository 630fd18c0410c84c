// Moving pictures between the program and a panel's display: colour panels
// line by line (coded against the line above from firmware 4.10 on),
// monochrome panels in 8-row pages.
#include "device/session/DeviceComm.h"

#include "foundation/GuiThread.h"
#include "foundation/ProgramOptions.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "device/session/SessionHooks.h"
#include "graphics/draw/Draw.h"
#include "protocol/screen_line/ScreenLineCodec.h"

#include <QImage>

#include <algorithm>

// Holds the state of one send or screenshot. It lives in screen_ from before the background job
// starts until ScreenSent or ScreenshotRead resets it. The job functions, the progress report and
// the baud-rate pair all read it from there.
struct TDeviceComm::TScreenJob {
    QImage copy;              // a send's own copy of the picture
    QImage *target = nullptr; // a screenshot's picture (the caller's)
    bool lines = true;        // colour panels: lines; monochrome: pages
    // Set once per job when the firmware is 4.10 or newer, so every line of one picture uses the
    // same coding.
    bool coded = false;
    int chunk = 1024;         // pixels (lines) or bytes (pages) per request
    // For a send, the panel position of the copy's first pixel. For pages, top is already moved up
    // to a multiple of 8.
    int left = 0;
    int top = 0;
    int width = 0;
    int count = 0; // lines or pages
    // The port rate to put back after the job; 0 means the rate was never changed.
    int savedBaudRate = 0;
    // Starts at -1, so the first report always goes out, even at 0 percent.
    int lastPercent = -1;
    QString version;
    std::vector<uint16_t> previous; // a screenshot's line above
};

namespace {

// Colour lines are read at most this many pixels at a time: the decoder
// takes no longer lines.
constexpr int kReadChunk = kScreenLineMaxPixels;

bool VersionAtLeast(const QString &version, int major, int minor)
{
    if (version.isEmpty())
        return false;
    int a = 0, b = 0;
    try {
        // The parsed version is compared with major * 65536 + minor, so the 4.10 threshold is
        // 262154.
        return ParseVersionText(version, a, b) >= uint32_t(major) * 65536 + uint32_t(minor);
    } catch (const std::exception &) {
        return false; // a garbled version is no newer firmware
    }
}

// The picture as RGB565 values, converted by the program's own rule so the
// panel shows the same colours whatever Qt would round.
QImage Rgb565Copy(const QImage &picture)
{
    if (picture.format() == QImage::Format_RGB16)
        return picture.copy();
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage copy(rgb.size(), QImage::Format_RGB16);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const uint32_t *>(rgb.constScanLine(y));
        auto *out = reinterpret_cast<quint16 *>(copy.scanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = TAColors::RGB24ToRGB565(in[x] & 0x00FFFFFFu);
    }
    return copy;
}

// The row's pixels as RGB565 values (the copy is always RGB16).
std::vector<uint16_t> LinePixels(const QImage &picture, int row, int width)
{
    std::vector<uint8_t> bytes(size_t(width) * 2);
    // The scan line comes as two bytes per pixel, low byte first; the loop joins each pair back
    // into one 16-bit value.
    TDraw::CreateScanLineData(&picture, row, bytes.data(), width);
    std::vector<uint16_t> pixels(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        pixels[size_t(x)] = uint16_t(bytes[size_t(2 * x)] | (bytes[size_t(2 * x + 1)] << 8));
    return pixels;
}

bool ShowThreadProcessTime()
{
    return ReadProgramOptionBool(QStringLiteral("ShowThreadProcessTime"));
}

bool IsColourPicture(const QImage &picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

// Page screenshots draw through draw_ when one is set. Otherwise a TDraw is made on first use and
// kept for later calls.
TDraw &TDeviceComm::DrawingSurface()
{
    if (draw_)
        return *draw_;
    if (!ownDraw_)
        ownDraw_ = std::make_shared<TDraw>();
    return *ownDraw_;
}

// ---------------------------------------------------------------------------
// Sending a picture

bool TDeviceComm::SendPreviewToPanel(const QImage &picture, int displayWidth, int displayHeight, int left, int top,
                                     uint32_t background)
{
    // Nothing is sent while another conversation runs; the caller gets false and no message.
    if (ConversationBusy())
        return false;
    auto job = std::make_shared<TScreenJob>();
    try {
        startTick_ = LinkNowMs();
        firstReceiveTick_ = 0;
        transferShown_ = true;
        LinkDispatchEvents();
        if (!commands_->SendAI(0))
            return ScreenSendError();
        const int family = commands_->Family();
        // Families 3 and 4 are colour panels, sent line by line; every other family is sent in
        // pages.
        job->lines = family == 3 || family == 4;
        // Colour panels are cleared to the given background with the alpha bits dropped; other
        // panels use their default clear.
        if (!(job->lines ? commands_->SendDE(int(background & 0x00FFFFFFu)) : commands_->SendDEDefault()))
            return ScreenSendError();
        SetTransferIndicator(true, true);
        job->version = commands_->GetFirmwareVersion();
        // Decided once for the whole picture.
        job->coded = VersionAtLeast(job->version, 4, 10);
        const bool smallChunks = comm_->PortKind() == pk_serial && ignoreCts_;
        // The picture is clipped to the display. For example, a 200-pixel-wide picture at left 400
        // on a 480-wide display sends 80 columns. A position past the edge gives 0.
        const int rows = std::max(0, std::min(picture.height(), displayHeight - top));
        const int width = std::max(0, std::min(picture.width(), displayWidth - left));

        if (job->lines) {
            job->copy = Rgb565Copy(picture);
            // On a serial port that ignores CTS, requests carry 128 coded or 32 raw pixels;
            // otherwise they carry 1024.
            job->chunk = smallChunks ? (job->coded ? 128 : 32) : 1024;
            job->left = left;
            job->top = top;
            job->width = width;
            job->count = rows;
            // screen_ must be set before RaiseScreenBaudRate, because that reads the version from
            // it and stores the old rate in it.
            screen_ = job;
            if (!RaiseScreenBaudRate()) {
                screen_.reset();
                return ScreenSendError();
            }
            ReportJobProgress(0);
            listenMode_ = false;
            commands_->SetReceiveNotify(false);
            // Receive notification is off while the worker owns the link. ScreenSent runs once
            // SendLinesJob returns.
            RunInBackground([this] { SendLinesJob(); }, [this] { ScreenSent(); });
            return true;
        }

        // Pages start on multiples of 8 rows: pad the picture with the
        // background above and below.
        int topPad = top % 8;
        if (topPad < 0)
            topPad += 8;
        // For example, top 13 with 20 rows gives topPad 5 and bottomPad 7. The 32 rows make 4
        // pages, and job->top becomes 8. A negative top such as -3 also gives topPad 5.
        const int bottomPad = (8 - (topPad + rows) % 8) % 8;
        QImage copy(std::max(width, 1), rows + topPad + bottomPad, QImage::Format_RGB32);
        const uint32_t rgb = TAColors::SwapRedBlue(background & 0x00FFFFFFu);
        copy.fill(0xFF000000u | rgb);
        const QImage source = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y) {
            const auto *in = reinterpret_cast<const uint32_t *>(source.constScanLine(y));
            auto *out = reinterpret_cast<uint32_t *>(copy.scanLine(y + topPad));
            std::copy(in, in + width, out);
        }
        job->copy = copy;
        // Pages go 64 bytes per request on a serial port without CTS, otherwise 1000.
        job->chunk = smallChunks ? 64 : 1000;
        job->left = left;
        job->top = top - topPad;
        job->width = width;
        job->count = (rows + topPad + bottomPad) / 8;
        screen_ = job;
        listenMode_ = false;
        commands_->SetReceiveNotify(false);
        RunInBackground([this] { SendPagesJob(); }, [this] { ScreenSent(); });
        return true;
    } catch (const std::exception &e) {
        // Any exception during setup drops the job and shows the error.
        screen_.reset();
        ShowCommError(e);
        return false;
    }
}

bool TDeviceComm::SendScreenLine(const QImage &picture, int row, int width, int x, int y)
{
    // A width of zero or less sends nothing and counts as success.
    if (width <= 0)
        return true;
    const QImage rgb565 = picture.format() == QImage::Format_RGB16 ? picture : Rgb565Copy(picture);
    // Without a running job, the coding and chunk size are worked out for this call alone.
    const bool coded = screen_ ? screen_->coded : VersionAtLeast(commands_->GetFirmwareVersion(), 4, 10);
    const int chunk = screen_ ? screen_->chunk : 1024;
    const std::vector<uint16_t> line = LinePixels(rgb565, row, width);
    std::vector<uint16_t> above;
    // The line above is taken from the same picture, which matches the panel when lines go top to
    // bottom. Row 0 has no line above and is coded alone.
    if (coded && row > 0)
        above = LinePixels(rgb565, row - 1, width);
    std::vector<uint8_t> coding;
    for (int start = 0; start < width; start += chunk) {
        const int n = std::min(chunk, width - start);
        // The firmware puts its cursor back to the start after every line
        // request, so every chunk names its own place.
        if (!commands_->SendCK(uint16_t(x + start), uint16_t(y)))
            return false;
        const uint16_t *pixels = line.data() + start;
        if (coded) {
            coding.resize(size_t(MaxCodedLineBytes(n)));
            const int length =
                EncodeScreenLine(coding, pixels, row > 0 ? above.data() + start : nullptr, n);
            // Firmware may hold no more than 2n + 4 coded bytes; a busier
            // chunk goes raw, which leaves the same pixels on the panel.
            if (length > 0 && length <= 2 * n + 4) {
                if (!commands_->SendDNw(coding.data(), length, row > 0, n))
                    return false;
                continue;
            }
        }
        // Raw pixels go as two bytes each, low byte first.
        std::vector<uint8_t> raw(size_t(n) * 2);
        for (int k = 0; k < n; ++k) {
            raw[size_t(2 * k)] = uint8_t(pixels[k] & 0xFF);
            raw[size_t(2 * k + 1)] = uint8_t(pixels[k] >> 8);
        }
        if (!commands_->SendDNW(raw.data(), n))
            return false;
    }
    return true;
}

bool TDeviceComm::SendScreenPage(const QImage &picture, int page, int x, int top, int width)
{
    if (width <= 0)
        return true;
    std::vector<uint8_t> bytes(static_cast<size_t>(width));
    TDraw::CreatePageData(&picture, 0x000000, page, bytes.data(), width);
    // The panel page is the job's page plus top/8. With top 8 from the padding example, page 0 of
    // the copy lands on panel page 1.
    if (!commands_->SendCP(uint8_t(page + top / 8)) || !commands_->SendCC(uint16_t(x)))
        return false;
    const int chunk = screen_ ? screen_->chunk : 1000;
    for (int start = 0; start < width; start += chunk) {
        const int n = std::min(chunk, width - start);
        if (!commands_->SendDwN(bytes.data() + start, n))
            return false;
    }
    return true;
}

void TDeviceComm::ReportScreenProgress(int step, int count)
{
    TScreenJob &job = *screen_;
    // Needs screen_ set. The percent is (step + 1) * 100 / count and is forced to 100 at the last
    // step. With 240 lines, step 0 gives 0, step 2 gives 1 and step 239 gives 100. Only changes
    // are passed on.
    const int percent = step + 1 >= count ? 100 : int((int64_t(step) * 100 + 100) / count);
    if (percent != job.lastPercent) {
        job.lastPercent = percent;
        ReportJobProgress(percent);
    }
}

void TDeviceComm::SendLinesJob()
{
    const TScreenJob &job = *screen_;
    // Cancel is checked before each line. A cancelled job stops without setting jobResult_ to
    // false.
    for (int j = 0; j < job.count && !cancelRequested_.load(); ++j) {
        if (!SendScreenLine(job.copy, j, job.width, job.left, job.top + j)) {
            jobResult_ = false;
            return;
        }
        ReportScreenProgress(j, job.count);
    }
}

void TDeviceComm::SendPagesJob()
{
    const TScreenJob &job = *screen_;
    for (int j = 0; j < job.count && !cancelRequested_.load(); ++j) {
        if (!SendScreenPage(job.copy, j, job.left, job.top, job.width)) {
            jobResult_ = false;
            return;
        }
        ReportScreenProgress(j, job.count);
    }
}

void TDeviceComm::ScreenSent()
{
    // A failed or cancelled transfer skips the wait and the timing report.
    const bool finished = jobResult_.load() && !cancelRequested_.load();
    // Let the panel draw the last line before anything else is asked.
    if (finished)
        LinkWaitMs(100);
    ReportJobProgress(-1);
    SetTransferIndicator(false, true);
    if (finished && ShowThreadProcessTime())
        ReportElapsedTime();
    // The rate must be restored before screen_ is reset, because RestoreScreenBaudRate reads the
    // saved rate from it.
    RestoreScreenBaudRate();
    cancelRequested_ = false;
    StopWorker();
    screen_.reset();
    RestartAutoCloseTimer();
    // The box comes after the worker is stopped and the job dropped, with the worker's error as
    // its detail.
    if (!jobResult_.load())
        ScreenSendError(JobError());
    if (OnTransferFinished)
        OnTransferFinished();
}

// ---------------------------------------------------------------------------
// Reading the display

bool TDeviceComm::ReadScreenshot(QImage &picture, int width, int height)
{
    if (ConversationBusy())
        return false;
    auto job = std::make_shared<TScreenJob>();
    const int family = commands_->Family();
    job->lines = family == 3 || family == 4;
    // Checked before the panel is asked anything: the drawing would refuse
    // the picture only after the animations were stopped.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF ||
        (job->lines ? !IsColourPicture(picture) : picture.format() != QImage::Format_RGB32 &&
                                                      picture.format() != QImage::Format_ARGB32 &&
                                                      picture.format() != QImage::Format_ARGB32_Premultiplied))
        return ShowCommError(QStringLiteral("TDeviceComm::ReadScreenshot() - unsuitable picture"));
    try {
        startTick_ = LinkNowMs();
        firstReceiveTick_ = 0;
        transferShown_ = true;
        LinkDispatchEvents();
        if (!commands_->SendG(false))
            return ScreenReadError();
        SetTransferIndicator(true, false);
        job->version = commands_->GetFirmwareVersion();
        job->coded = VersionAtLeast(job->version, 4, 10);
        job->target = &picture;
        job->width = width;
        screen_ = job;
        if (job->lines) {
            // On models above 37, the value from QueryMV is sent back with SendMD; a negative
            // answer skips this.
            if (commands_->Model() > 37) {
                const int v = commands_->QueryMV();
                if (v >= 0)
                    commands_->SendMD(uint8_t(v));
            }
            commands_->SendCVS(0);
            commands_->SendCECAndCER();
            // Starts as a zero line; each decoded line then replaces it as the base for the next.
            job->previous.assign(size_t(width), 0);
            if (!RaiseScreenBaudRate()) {
                screen_.reset();
                return ScreenshotFailed();
            }
            job->count = height;
        } else {
            // Only whole pages are read: 64 rows give 8 pages, and 60 rows give 7.
            job->count = height / 8;
        }
        listenMode_ = false;
        commands_->SetReceiveNotify(false);
        if (job->lines)
            RunInBackground([this] { ReadLinesJob(); }, [this] { ScreenshotRead(); });
        else
            RunInBackground([this] { ReadPagesJob(); }, [this] { ScreenshotRead(); });
        return true;
    } catch (const std::exception &e) {
        screen_.reset();
        // The panel's animations were stopped: let them run again.
        try {
            // Exceptions here are swallowed, so the first error is the one that gets shown.
            commands_->SendG(true);
        } catch (const std::exception &) {
        }
        ShowCommError(e);
        return false;
    }
}

bool TDeviceComm::ReadScreenLine(int y, int width, std::vector<uint16_t> &line)
{
    TScreenJob &job = *screen_;
    std::vector<uint8_t> buffer;
    // Each chunk starts at column 0 plus its offset and is placed by its own CK request. The
    // panel's left edge is always the start.
    for (int start = 0; start < width; start += kReadChunk) {
        const int n = std::min(kReadChunk, width - start);
        if (!commands_->SendCK(uint16_t(start), uint16_t(y)))
            return false;
        if (job.coded) {
            buffer.assign(size_t(MaxCodedLineBytes(n)), 0);
            const int length = commands_->ReadDNr(buffer.data(), n, y > 0);
            // A length of zero or less, or one larger than the buffer, fails the line.
            if (length <= 0 || length > int(buffer.size()))
                return false;
            // Decoding uses job.previous, the line above as it was decoded, except on row 0.
            if (!DecodeScreenLine(buffer.data(), length, std::span<uint16_t>(line.data() + start, size_t(n)),
                                  y > 0 ? job.previous.data() + start : nullptr, n))
                return false;
        } else {
            buffer.assign(size_t(n) * 2, 0);
            if (!commands_->ReadDNR(buffer.data(), n))
                return false;
            for (int k = 0; k < n; ++k)
                line[size_t(start + k)] = uint16_t(buffer[size_t(2 * k)] | (buffer[size_t(2 * k + 1)] << 8));
        }
    }
    return true;
}

bool TDeviceComm::ReadScreenPage(int page, int width, std::vector<uint8_t> &bytes)
{
    if (!commands_->SendCP(uint8_t(page)) || !commands_->SendCC(0))
        return false;
    // With a width of zero, nothing is read once page and column are set, and the call succeeds.
    return width <= 0 || commands_->ReadDQr(bytes.data(), width);
}

void TDeviceComm::ReadLinesJob()
{
    TScreenJob &job = *screen_;
    std::vector<uint16_t> line(size_t(job.width), 0);
    for (int y = 0; y < job.count && !cancelRequested_.load(); ++y) {
        const bool ok = ReadScreenLine(y, job.width, line);
        // Stored before the check, because the next line decodes against it.
        job.previous = line;
        if (!ok) {
            jobResult_ = false;
            return;
        }
        // The picture and the event belong to the GUI thread; the next
        // request waits until the line is drawn.
        RunOnGuiThread([&] {
            TDraw::WriteColorScanline(job.target, 0, y, line.data(), job.width);
            if (OnScreenshotProgress)
                OnScreenshotProgress(0, y, 1);
        });
        ReportScreenProgress(y, job.count);
    }
}

void TDeviceComm::ReadPagesJob()
{
    TScreenJob &job = *screen_;
    std::vector<uint8_t> bytes(size_t(std::max(job.width, 0)), 0);
    for (int page = 0; page < job.count && !cancelRequested_.load(); ++page) {
        if (!ReadScreenPage(page, job.width, bytes)) {
            jobResult_ = false;
            return;
        }
        RunOnGuiThread([&] {
            TDraw &draw = DrawingSurface();
            uint16_t column = 0;
            uint16_t p = uint16_t(page);
            for (uint8_t b : bytes)
                draw.WriteByte(job.target, column, p, b, 0, 0, false, 0x000000, 0xFFFFFF);
            if (OnScreenshotProgress)
                OnScreenshotProgress(0, page * 8, 8);
        });
        ReportScreenProgress(page, job.count);
    }
}

void TDeviceComm::ScreenshotRead()
{
    const bool failed = !jobResult_.load();
    const bool finished = !failed && !cancelRequested_.load();
    if (finished)
        LinkWaitMs(100);
    ReportJobProgress(-1);
    SetTransferIndicator(false, true);
    if (finished && ShowThreadProcessTime())
        ReportElapsedTime();
    // Progress reports 1 for a finished screenshot and 2 for a failed one; a cancelled one reports
    // neither.
    if (OnScreenshotProgress) {
        if (finished)
            OnScreenshotProgress(1, 0, 0);
        else if (failed)
            OnScreenshotProgress(2, 0, 0);
    }
    RestoreScreenBaudRate();
    cancelRequested_ = false;
    StopWorker();
    RestartAutoCloseTimer();
    try {
        // The panel's animations restart after success, failure or cancel alike; a failure here is
        // ignored.
        commands_->SendG(true);
    } catch (const std::exception &) {
    }
    if (failed)
        ScreenReadError(JobError());
    // screen_ is reset only after the rate is restored and the error box is shown.
    screen_.reset();
    if (OnTransferFinished)
        OnTransferFinished();
}

// ---------------------------------------------------------------------------
// Serial rate and error boxes

bool TDeviceComm::RaiseScreenBaudRate()
{
    if (comm_->PortKind() != pk_serial)
        return true;
    int rate = 0;
    if (!comm_->GetBaudRate(rate))
        return false;
    // The rate goes to 230400 only when high speed is allowed, the firmware is 1.8 or newer and
    // the port accepts that rate. Otherwise the rate stays and nothing is saved.
    if (!noHighSpeed_ && VersionAtLeast(screen_->version, 1, 8) && comm_->TestBaudRate(230400)) {
        if (!commands_->SetBaudRate(230400))
            return false;
        screen_->savedBaudRate = rate;
    }
    return true;
}

void TDeviceComm::RestoreScreenBaudRate()
{
    if (!screen_ || screen_->savedBaudRate == 0)
        return;
    const int rate = screen_->savedBaudRate;
    // Cleared first, so a second call does nothing.
    screen_->savedBaudRate = 0;
    if (comm_->PortKind() != pk_serial)
        return;
    try {
        // A failure to set the rate back is swallowed.
        commands_->SetBaudRate(rate);
    } catch (const std::exception &) {
    }
}

// One box for a failed screen transfer (none while another box is open);
// the detail, when there is one, follows the fixed text.
static bool ScreenTransferBox(QString text, const QString &detail)
{
    // The detail is added only when a box will be shown.
    if (!IsAnyMsgBoxOpen()) {
        if (!detail.isEmpty())
            text += QStringLiteral("\n\n") + detail;
        ShowMsgBox(text, MB_ICONHAND);
    }
    // Always false, so callers can return it as their own failure.
    return false;
}

bool TDeviceComm::ScreenSendError(const QString &detail)
{
    // The transfer indicator is switched off before the box appears.
    SetTransferIndicator(false, false);
    return ScreenTransferBox(
        QStringLiteral("Error sending screendump\fEncountered data transfer error while sending."), detail);
}

bool TDeviceComm::ScreenReadError(const QString &detail)
{
    SetTransferIndicator(false, false);
    return ScreenTransferBox(
        QStringLiteral("Error reading screenshot\fEncountered data transfer error while reading."), detail);
}

bool TDeviceComm::ScreenshotFailed(const QString &detail)
{
    // The panel's animations were stopped for the screenshot.
    try {
        // Any exception is swallowed, so the read error box still appears.
        commands_->SendG(true);
    } catch (const std::exception &) {
    }
    return ScreenReadError(detail);
}
