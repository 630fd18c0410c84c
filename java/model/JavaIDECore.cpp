/*
 * Implements the window-free Java core, which owns one binary set shared with its project. Most
 * binary operations take the mutex first, because the image compiler and reader call them from a
 * worker thread. The flash section puts one fixed-size header slot per binary at its start and the
 * bytecode after the room for all slots; reading an image back accepts a single binary of index 0.
 * The build question runs the project's build inside a local event loop and returns a small result
 * code, which AskBuildBeforeWriteAction narrows further.
 */
#include "java/model/JavaIDECore.h"

#include "foundation/Error.h"
#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "foundation/StoredAnswer.h"
#include "java/model/JavaBuilder.h"

#include <QEventLoop>
#include <QPointer>

TJavaIDECore::TJavaIDECore()
{
    // The App's main binary: a fresh binary added to the set, index 0.
    const int index = binaries_.Add(TJavaBinary());
    // The project keeps a reference to binaries_, which is declared before project_, so it is
    // built first and destroyed last.
    project_ = std::make_unique<TJavaProject>(binaries_, index);
}

TJavaIDECore::~TJavaIDECore() = default;

bool TJavaIDECore::HasJavaApp() const { return project_->HasJavaApp(); }

// Without a query set, Java counts as unavailable.
bool TJavaIDECore::IsJavaEnabled() const { return available_ ? available_() : false; }

bool TJavaIDECore::MainBinaryHasBytecode() const
{
    const int index = project_->BinaryIndex();
    // The index comes from the project and is checked against the set before At is called; every
    // caller holds the mutex already.
    return !binaries_.IsEmpty() && index >= 0 && index < binaries_.Count() && binaries_.At(index).HasBytecode();
}

uint32_t TJavaIDECore::GetJavaBinariesSize() const
{
    std::lock_guard lock(mutex_);
    uint32_t size = 0;
    for (int i = 0; i < binaries_.Count(); ++i)
        size += binaries_.At(i).GetImageSize();
    return size;
}

bool TJavaIDECore::HasJavaBytecode() const
{
    std::lock_guard lock(mutex_);
    return MainBinaryHasBytecode();
}

uint32_t TJavaIDECore::CountJavaBinaries() const
{
    std::lock_guard lock(mutex_);
    uint32_t count = 0;
    for (int i = 0; i < binaries_.Count(); ++i)
        count += binaries_.At(i).HasBytecode() ? 1 : 0;
    return count;
}

bool TJavaIDECore::WriteJavaSection(std::span<uint8_t> section, uint32_t address)
{
    if (!IsJavaEnabled())
        return false;
    std::lock_guard lock(mutex_);
    if (binaries_.IsEmpty())
        return false;
    try {
        size_t slot = 0;
        // Code starts after room for a slot per binary, counting those without bytecode, while
        // slots go only to binaries with bytecode. With two binaries, the first holding 100 bytes,
        // its header is at 0 and its code at 2×SlotSize; the next code starts at 2×SlotSize+104.
        size_t code = size_t(binaries_.Count()) * size_t(javabin::SlotSize);
        for (int i = 0; i < binaries_.Count(); ++i) {
            TJavaBinary &binary = binaries_.At(i);
            if (binary.Bytecode().empty())
                continue;
            // Only the slot and the start of this binary's code are checked here; the throw ends
            // in the message box below.
            if (slot + size_t(javabin::SlotSize) > section.size() || code > section.size())
                throw EVylaError(QStringLiteral("The Java section does not fit into the image."));
            uint8_t a = 0, b = 0;
            binary.WriteHeader(section.subspan(slot, size_t(javabin::SlotSize)), address, a);
            binary.WriteBytecode(section.subspan(code), b);
            // The slot's checksum byte is the complement of the 8-bit sum of the header and
            // bytecode sums: a=0x10 and b=0x20 give 0xCF.
            section[slot + size_t(javabin::ChecksumOffset)] = uint8_t(~uint8_t(a + b));
            code += binary.Bytecode().size() + 4;
            slot += size_t(javabin::SlotSize);
        }
    } catch (const std::exception &e) {
        // The exception text is escaped before it is added to the box's text after the heading and
        // its form feed.
        ShowMsgBox("Error creating java binary\f" + EscapeHtml(QString::fromUtf8(e.what())), MB_ICONHAND | MB_OK);
        return false;
    }
    return true;
}

bool TJavaIDECore::ReadJavaBinariesFromImage(std::span<const uint8_t> section, uint32_t count, uint32_t entrySize)
{
    std::lock_guard lock(mutex_);
    // The set is reset first, so every failed read below leaves no binary behind.
    binaries_.Reset();
    if (section.empty() || count == 0 || entrySize == 0)
        return false;
    // Computed in 64 bits so a large count times entrySize cannot wrap; count 2 with entrySize 64
    // puts the code at 128. Only the first entry is read.
    const uint64_t codeStart = uint64_t(count) * entrySize;
    if (codeStart > section.size()) 
        return false;
    TJavaBinary binary;
    if (!binary.SetFromImage(section.first(std::min<size_t>(section.size(), entrySize)), section.subspan(size_t(codeStart)))) {
        binaries_.Reset();
        return false;
    }
    // The index the header carries; a binary of another index (negative
    // ones included) is refused like any damaged one.
    try {
        binary.SetIndex(0);
        binary.GetHeader();
    } catch (const EVylaError &) {
        binaries_.Reset();
        return false;
    }
    if (binary.Index() != 0) {
        binaries_.Reset();
        return false;
    }
    binaries_.At(0) = std::move(binary);
    binaries_.NoteStored();
    return true;
}

uint32_t TJavaIDECore::GetProjectFileDataSize() const { return project_->GetProjectFileDataSize(); }

bool TJavaIDECore::CreateProjectFileData(std::span<uint8_t> destination, const QString &projectFile)
{
    if (!project_->CreateProjectFileData(destination, projectFile))
        return false;
    // Asked for a project file only: the binary written beside the block
    // is the one that file now holds.
    std::lock_guard lock(mutex_);
    binaries_.NoteStored();
    return true;
}

bool TJavaIDECore::LoadProjectFileData(std::span<const uint8_t> data, const QString &projectFile)
{
    const bool loaded = project_->LoadProjectFileData(data, projectFile, true);
    // Called whether or not an App was loaded, on the thread that read the data.
    if (OnProjectFileDataLoaded)
        OnProjectFileDataLoaded(loaded, projectFile);
    return loaded;
}

uint32_t TJavaIDECore::GetMainBinarySize() const
{
    std::lock_guard lock(mutex_);
    return MainBinaryHasBytecode() ? binaries_.At(project_->BinaryIndex()).GetImageSize() : 0;
}

bool TJavaIDECore::WriteMainBinary(std::span<uint8_t> buffer)
{
    std::lock_guard lock(mutex_);
    if (!MainBinaryHasBytecode())
        return false;
    // Bytes that WriteBinary leaves untouched stay zero.
    std::fill(buffer.begin(), buffer.end(), uint8_t(0));
    return binaries_.At(project_->BinaryIndex()).WriteBinary(buffer);
}

// Results: 4 no Java or no App, 3 already up to date, 2 built, 1 build failed, 5 cancelled, 0
// answered No.
int TJavaIDECore::AskBuildBeforeProjectWrite(bool withNote, bool quiet)
{
    TJavaProject &app = *project_;
    if (!IsJavaEnabled() || !app.HasJavaApp())
        return 4;
    if (!app.IsBuildRequired(false))
        return 3;
    QString text = QStringLiteral("Java Binary not up to date\fDo you want to build the Java Binary?");
    if (withNote)
        text += QStringLiteral("\n\nPlease note that no Java Binary will be \nadded to the Vyla project when you choose 'No'.");
    const QString key = QStringLiteral("AskForCompilationOnProjectWrite");
    // The key stores the answer; a return of 0 means the box was not shown.
    int answer = ShowMsgBox(text, MB_YESNOCANCEL | MB_ICONQUESTION, key, QStringLiteral("Auto build"));
    // A box no longer shown stands for the answer given when it was ticked.
    if (answer == 0 && StoredAnswer(key) == IDNO)
        answer = IDNO;
    if (answer == IDYES || answer == 0) {
        app.View().ActivateJavaPage();
        bool succeeded = false;
        try {
            // The GUI keeps running while the build's tools run; the loop
            // ends when the build reports its end.
            QEventLoop loop;
            bool ended = false;
            app.Build(true, false, [&](bool ok) {
                succeeded = ok;
                ended = true;
                loop.quit();
            });
            // The callback may already have run inside Build, so the loop is entered only while
            // the build still runs; otherwise exec would never return.
            if (!ended && app.IsBuilding())
                loop.exec();
            // If the callback gave no success, the builder's last result counts.
            succeeded = succeeded || app.LastBuildSucceeded();
        } catch (const std::exception &e) {
            if (!quiet)
                ShowMsgBox("Java Binary build failed\f" + EscapeHtml(QString::fromUtf8(e.what())), MB_ICONHAND | MB_OK);
            return 1;
        }
        if (succeeded)
            return 2;
        if (!quiet)
            ShowMsgBox(QStringLiteral("Java Binary build failed\fThere were compile errors."), MB_ICONHAND | MB_OK);
        return 1;
    }
    if (answer == IDCANCEL)
        return 5;
    if (answer == IDNO) {
        // Only with the note shown does No drop the binary, as the note says; the view is told
        // after the lock is released.
        if (withNote) {
            {
                std::lock_guard lock(mutex_);
                binaries_.Reset();
            }
            app.View().BinaryEmptied();
        }
        return 0;
    }
    // Anything else (a clicked link) writes nothing and keeps the binary.
    return 5;
}

int TJavaIDECore::AskBuildBeforeWriteAction()
{
    const int result = AskBuildBeforeProjectWrite(false, false);
    // Built, up to date, no App and No all become 0, so the write goes on.
    return (result == 1 || result == 5) ? result : 0;
}

void TJavaIDECore::RemoveJavaApp()
{
    // Clearing the App touches the view and files only; the lock guards just the reset of the
    // binaries.
    project_->ClearJavaApp();
    std::lock_guard lock(mutex_);
    binaries_.Reset();
}
