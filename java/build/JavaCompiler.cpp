/*
 * Runs the Java build as a chain of callbacks from one tool runner. BuildProject saves the files,
 * prepares the temp folder and starts javac. OnJavacTerminated checks the result, and
 * StartClassLinker writes the control file and starts the linker. OnLinkerTerminated checks the
 * linker's text, writes the source path file and loads the binary. Because runner_ is shared, its
 * OnTerminated is replaced before each Execute. Every path ends in FinishBuild, which sets
 * building_ and succeeded_, and in EndBuild, which calls the stored finished_ callback once.
 */
#include "java/build/JavaCompiler.h"

#include "foundation/Error.h"
#include "foundation/FolderUtils.h"
#include "foundation/TraceLog.h"
#include "java/build/BuildOutput.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaProject.h"
#include "platform/IniProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString WithSlash(QString path)
{
    // Only a non-empty path gets the slash, so an empty path stays empty instead of becoming the
    // root "/".
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path;
}

QString ProgramFolder()
{
    // Without a QCoreApplication instance the current working folder stands in for the program
    // folder.
    return QCoreApplication::instance() ? WithSlash(QCoreApplication::applicationDirPath()) : QDir::currentPath() + "/";
}

// A main class as the linker takes it: a Java identifier.
bool IsJavaIdentifier(const QString &name)
{
    // The pattern is anchored at both ends. "Main" and "_x$1" match, while "1Main", "a.b" and ""
    // do not, so package-qualified names are refused.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return pattern.match(name).hasMatch();
}

} // namespace

TJavaCompiler::TJavaCompiler(TJavaProject &project, TJavaBinariesVector &binaries, std::mutex &binariesMutex,
                             IBuildOutput *output, const QString &javaLibRoot)
    : project_(project), binaries_(binaries), binaries_mutex_(binariesMutex), output_(output)
{
    // The line callback is hooked before anything can run, so every tool line, partial or whole,
    // reaches the output.
    runner_.OnNewLine = [this](const QString &line, bool partial) { OnToolNewLine(line, partial); };
    linker_path_ = ProgramFolder() + "VylaClassLinker";
    Initialize();
    // This runs last because it throws when the library folder is missing, and it needs the
    // constructor's other fields already set.
    SetJavaLibraryPaths(javaLibRoot.isEmpty() ? ProgramFolder() + "JavaLib" : javaLibRoot);
}

TJavaCompiler::~TJavaCompiler() = default;

void TJavaCompiler::OnToolNewLine(const QString &line, bool partial)
{
    if (output_)
        output_->AddToolLine(line, partial);
}

void TJavaCompiler::Initialize()
{
    building_ = false;
    succeeded_ = false;
    with_debug_info_ = true;
    notify_when_done_ = false;
}

// Rebuilds every library path from the root and rereads Java.ini. It also clears the source and
// library lists, so SetUpTempFolder must run again before a build.
void TJavaCompiler::SetJavaLibraryPaths(const QString &root)
{
    if (!QFileInfo(root).isDir())
        throw EVylaError(QStringLiteral("TJavaCompiler::SetJavaLibraryPaths() - JavaLibRoot - folder doesn't exist"));
    java_lib_root_ = QDir::cleanPath(root);
    lib_folder_ = java_lib_root_ + "/Lib/";
    java_ini_ = std::make_unique<TIniProfile>(lib_folder_ + "Java.ini");
    // Each "Packages" entry, the empty one after a last ";" included, lies in the lib folder.
    const QString packages = java_ini_->ReadString("Compiler", "Packages", "javax.jar;comm.jar;hw.jar;vyla.jar;");
    class_path_.clear();
    // With the default "javax.jar;comm.jar;hw.jar;vyla.jar;" the split gives five entries. The
    // empty last one puts lib_folder_ itself on the class path, and removeDuplicates drops any
    // entry named twice.
    for (const QString &entry : packages.split(';'))
        class_path_.append(lib_folder_ + entry.trimmed());
    class_path_.removeDuplicates();
    sources_folder_ = java_lib_root_ + "/Sources";
    boot_class_path_ = lib_folder_ + "java.jar";
    javac_path_ = FindJdkJavac();
    source_list_.clear();
    library_entries_.clear();
}

QString TJavaCompiler::FindJdkJavac() const
{
    // Search order: JDKRoot from Java.ini unless it is "0" (taken without a check), then JAVA_HOME
    // if its javac is executable, then the first java-17-openjdk-* folder by name, then PATH. The
    // bare "javac" is the last resort.
    const QString root = java_ini_->ReadString("JDKOptions", "JDKRoot", "0");
    if (root != "0")
        return WithSlash(root) + "bin/javac";
    const QString home = qEnvironmentVariable("JAVA_HOME");
    if (!home.isEmpty() && QFileInfo(WithSlash(home) + "bin/javac").isExecutable())
        return WithSlash(home) + "bin/javac";
    const QStringList installed = QDir("/usr/lib/jvm").entryList({"java-17-openjdk-*"}, QDir::Dirs, QDir::Name);
    for (const QString &jdk : installed)
        if (QFileInfo("/usr/lib/jvm/" + jdk + "/bin/javac").isExecutable())
            return "/usr/lib/jvm/" + jdk + "/bin/javac";
    const QString onPath = QStandardPaths::findExecutable("javac");
    return onPath.isEmpty() ? QStringLiteral("javac") : onPath;
}

void TJavaCompiler::BuildProject(bool withDebugInfo, bool notify, std::function<void(bool)> finished)
{
    // A second build while one runs is refused.
    if (building_)
        throw EVylaError(QStringLiteral("TJavaCompiler::BuildProject() - Build failed"));
    with_debug_info_ = withDebugInfo;
    try {
        // When saving or folder setup returns false, the method returns before finished_ is
        // stored, so the caller's callback is never called.
        if (!project_.SaveAllOpenFiles())
            return;
        if (!SetUpTempFolder())
            return;
        notify_when_done_ = notify;
        finished_ = std::move(finished);
        Build();
    } catch (const std::exception &) {
        // The callback is dropped so a later EndBuild cannot report this failed start.
        finished_ = nullptr;
        throw EVylaError(QStringLiteral("TJavaCompiler::BuildProject() - Build failed"));
    }
}

bool TJavaCompiler::SetUpTempFolder()
{
    // Paths below are formed by appending names directly to this folder, so it is expected to end
    // in a separator.
    const QString folder = project_.GetTempFolder();
    if (folder.isEmpty())
        throw EVylaError(QStringLiteral("TJavaCompiler::SetUpTempFolder() - no temp folder specified"));
    try {
        // The build folder is this process's own private one: it is emptied
        // in place, so it keeps its owner-only rights.
        CreateOrEmptyDirectory(folder);
        // A folder named after the main class is created or emptied as well.
        if (!project_.MainClassName().isEmpty())
            CreateOrEmptyDirectory(folder + project_.MainClassName());
        if (!QDir().mkpath(folder + "bin"))
            return false;
        source_list_.clear();
        library_entries_.clear();
        // Jars enter the class path by full name and class files by their folder. Java files count
        // only when FInProject is set.
        for (const auto &file : project_.Files()) {
            const QString ext = QFileInfo(file->FFullName).suffix().toLower();
            if (ext == "jar")
                library_entries_.append(file->FFullName);
            else if (ext == "class")
                library_entries_.append(file->FPath);
            else if (ext == "java" && file->FInProject)
                source_list_.append(file->FFullName);
        }
    } catch (const std::exception &) {
        throw EVylaError(QStringLiteral("TJavaCompiler::SetUpTempFolder() - Unable to create Build Folder"));
    }
    return true;
}

QStringList TJavaCompiler::JavacArguments() const
{
    const QString folder = project_.GetTempFolder();
    QStringList classPath = class_path_;
    // The order of the javac class path is library packages, then the build's bin folder, then the
    // project's own libraries. It is joined with ':', unlike the ';' of the linker control file.
    classPath.append(folder + "bin/");
    classPath += library_entries_;
    QStringList args = {"-g", "-encoding", "UTF-8", "-d", folder + "bin", "-verbose", "-source", "8", "-target", "8",
                        "-Xlint:-options", "-proc:none", "-classpath", classPath.join(':'), "-bootclasspath", boot_class_path_};
    return args + source_list_;
}

void TJavaCompiler::Log(const QString &title, const QString &text)
{
    // Each entry is appended to Compile.log in the temp folder under a title framed by dashes.
    AppendTraceLog("\n" + QString(40, '-') + " " + title + " " + QString(47, '-') + "\n" + text,
                   project_.GetTempFolder() + "Compile.log");
}

void TJavaCompiler::Build()
{
    // Builds without debug info are refused, so with_debug_info_ is always true past this point.
    if (!with_debug_info_)
        throw EVylaError(QStringLiteral("TJavaCompiler::Build() - must never build without debug info"));
    const QStringList args = JavacArguments();
    Log("javac Call", TToolRunner::CommandLine(javac_path_, args) + "\n");
    javac_output_.clear();
    linker_output_.clear();
    if (output_) {
        output_->ClearOutput();
        output_->AddHeading("Compiling Java App:");
    }
    succeeded_ = false;
    // building_ is set before the start and reset when the start fails, so a failed start leaves
    // no build marked as running.
    building_ = true;
    runner_.OnTerminated = [this](int code) { OnJavacTerminated(code); };
    if (!runner_.Execute(javac_path_, args, QString())) {
        building_ = false;
        throw EVylaError(QStringLiteral("TJavaCompiler::ExecuteDosCommand() - Couldn't start thread"));
    }
}

void TJavaCompiler::OnJavacTerminated(int exitCode)
{
    for (const QString &line : runner_.Lines())
        javac_output_ += line + "\n";
    Log("javac message", javac_output_);
    const bool mainClassSet = !project_.MainClassName().isEmpty();
    if (!mainClassSet)
        javac_output_ += "Error: No Main Class set!";
    // javac reports success by its exit code; its closing lines differ
    // between versions. A run that wrote no class compiled nothing.
    bool wroteClasses = false;
    // Subfolders are searched because classes in packages are written into folders below bin.
    QDirIterator classes(project_.GetTempFolder() + "bin", {"*.class"}, QDir::Files, QDirIterator::Subdirectories);
    wroteClasses = classes.hasNext();
    const bool ok = exitCode == 0 && mainClassSet && wroteClasses;
    if (output_)
        output_->ShowJavacResult(javac_output_, ok);
    if (!ok) {
        FinishBuild(false);
        return;
    }
    StartClassLinker();
}

// Writes MainClass.control as key=value lines joined by CRLF. With folder "/t/" the link class
// path starts "/t/;" and continues with the library entries, "/t/bin/;", the boot jar and
// "/L/java.jar;", then the project libraries and the bin subfolder list.
void TJavaCompiler::GenerateMainClassControlFile(const QString &mainClass)
{
    const QString folder = project_.GetTempFolder();
    // Values are one line each and the class path keeps ";" as its separator:
    // a name holding either would change what the linker reads.
    auto checked = [](const QString &value, bool pathEntry) {
        if (value.contains('\r') || value.contains('\n') || (pathEntry && value.contains(';')))
            throw EVylaError("The name \"" + value + "\" cannot be passed to the class linker.");
        return value;
    };
    QStringList path = {folder};
    for (const QString &entry : class_path_)
        path.append(checked(entry, true));
    path.append(checked(folder + "bin/", true));
    path.append(checked(boot_class_path_, true));
    // The trailing ";" keeps the next library entry or subfolder list from running into the boot
    // class path.
    QString linkClassPath = path.join(';') + ";";
    for (const QString &entry : library_entries_)
        linkClassPath += checked(entry, true) + ";";
    linkClassPath += GetSubDirList(folder + "bin");
    // ListFile stays empty unless CreateListFiles is "Y".
    const QString listFile = java_ini_->ReadString("ClassLinker", "CreateListFiles", "Y") == "Y" ? project_.GetFileNameList() : QString();
    const QList<QPair<QString, QString>> lines = {
        {"LinkClassPath", linkClassPath},
        {"DebugFile", "N"},
        {"MapFile", checked(java_ini_->ReadString("ClassLinker", "CreateMapFile", "Y"), false)},
        {"MapFileHtml", "Y"},
        {"ListFile", checked(listFile, false)},
        {"ListFileHtml", "Y"},
        {"QuietMode", "N"},
        {"NativeLookupFile", ""},
        {"MemoryModel", "LINEAR_16M"},
        {"AppID", checked(java_ini_->ReadString("ClassLinker", "AppID", "DemoDbg"), false)},
        {"AppDesc", mainClass},
        {"OutputFormat", "Intel,hex"},
        {"BaseAddr", checked(java_ini_->ReadString("ClassLinker", "BaseAddr", "JAVA_BASE"), false)},
        {"ByteOrdering", "LSB"},
    };
    QStringList text;
    for (const auto &[key, value] : lines)
        text.append(key + "=" + value);
    QSaveFile file(folder + mainClass + ".control");
    // QSaveFile replaces the file only on commit, so a failed write leaves no half-written control
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.join("\r\n").toUtf8()) < 0 || !file.commit())
        throw EVylaError("TJavaCompiler::GenerateMainClassControlFile() - Cannot create " + mainClass + ".control");
}

void TJavaCompiler::FailWithError(const QString &text)
{
    if (output_)
        output_->AddError(text);
    FinishBuild(false);
}

void TJavaCompiler::StartClassLinker()
{
    const QString mainClass = project_.MainClassName();
    // The name is checked before it becomes a file name, AppDesc and a linker argument.
    if (!IsJavaIdentifier(mainClass)) {
        FailWithError("Error: \"" + mainClass + "\" is not a valid main class name.");
        return;
    }
    try {
        GenerateMainClassControlFile(mainClass);
    } catch (const std::exception &e) {
        FailWithError(QString::fromUtf8(e.what()));
        return;
    }
    const QStringList args = {"-d", "-f", mainClass};
    Log("ClassLinker Call", TToolRunner::CommandLine(linker_path_, args) + "\n");
    if (output_)
        output_->AddHeading("Linking Java App:");
    runner_.OnTerminated = [this](int code) { OnLinkerTerminated(code); };
    // The linker runs in the temp folder, where it finds the control file named by its arguments.
    if (!runner_.Execute(linker_path_, args, project_.GetTempFolder()))
        FailWithError(QStringLiteral("TJavaCompiler::ExecuteDosCommand() - Couldn't start thread"));
}

bool TJavaCompiler::IsLinkSuccessful(const QString &text)
{
    if (text.isEmpty())
        return false;
    // A line starting "Error:" anywhere fails the link. Because '.' does not cross a newline,
    // "Link complete in … seconds." must be on the last line, followed only by newlines. "Link
    // complete in 0.4 seconds.\n" passes.
    static const QRegularExpression error(QStringLiteral("^Error:"), QRegularExpression::MultilineOption);
    static const QRegularExpression done(QStringLiteral("Link complete in.*seconds\\.\\n*$"));
    return !error.match(text).hasMatch() && done.match(text).hasMatch();
}

void TJavaCompiler::OnLinkerTerminated(int exitCode)
{
    for (const QString &line : runner_.Lines())
        linker_output_ += line + "\n";
    Log("ClassLinker message", linker_output_);
    if (output_)
        output_->ShowLinkerResult(linker_output_, with_debug_info_);
    // Both the exit code and the text must report success.
    if (exitCode != 0 || !IsLinkSuccessful(linker_output_)) {
        FinishBuild(false);
        return;
    }
    const QString mainClass = project_.MainClassName();
    // A project without files writes no source path file and skips loading, and the build still
    // finishes as successful.
    if (WriteSourcePathFile(mainClass) && !LoadBuiltBinary()) {
        FailWithError(QStringLiteral("TJavaCompiler::Build() - Load of Bytecode File failed"));
        return;
    }
    // FinishBuild sets succeeded_ before NotifyBuildDone reads it, and EndBuild runs last.
    FinishBuild(true);
    NotifyBuildDone();
    EndBuild(true);
}

bool TJavaCompiler::WriteSourcePathFile(const QString &mainClass)
{
    if (project_.Files().empty())
        return false;
    QStringList folders;
    for (const auto &file : project_.Files()) {
        QString folder = file->FPath;
        // Trailing slashes are removed so "/a/src/" and "/a/src" count once. The root "/" is kept
        // as it is.
        if (folder.endsWith('/') && folder.size() > 1)
            folder.chop(1);
        // Whole entries are compared: "/src" is not part of "/home/a/src".
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // The library's Sources folder is always the last entry of SourcePath, which is written to
    // MainClass.ini.
    folders.append(sources_folder_);
    TIniProfile(project_.GetTempFolder() + mainClass + ".ini").WriteString("Main", "SourcePath", folders.join(';'));
    return true;
}

bool TJavaCompiler::LoadBuiltBinary()
{
    bool changed = true;
    try {
        // The mutex is held only while the binary is looked up and loaded. The callbacks below run
        // after it is released.
        std::lock_guard lock(binaries_mutex_);
        // An empty vector or an index outside 0..Count-1 fails the load instead of reaching At.
        if (binaries_.IsEmpty() || project_.BinaryIndex() < 0 || project_.BinaryIndex() >= binaries_.Count())
            return false;
        TJavaBinary &binary = binaries_.At(project_.BinaryIndex());
        if (!binary.LoadBytecodeFile(project_.GetBinaryFileName(), with_debug_info_))
            return false;
        changed = project_.TakeBuiltBinary(binary);
    } catch (const std::exception &) {
        return false;
    }
    if (OnDataChanged)
        OnDataChanged();
    // A build that gives the bytes the project file holds leaves nothing
    // to save.
    if (changed)
        project_.SetModified(true);
    return true;
}

void TJavaCompiler::FinishBuild(bool result)
{
    // On success EndBuild is left to the caller, so NotifyBuildDone runs before the finished
    // callback. On failure the build ends here.
    building_ = false;
    succeeded_ = result;
    if (result) {
        project_.StoreFileTimestamps();
        return;
    }
    if (output_)
        output_->ShowFirstError();
    EndBuild(false);
}

void TJavaCompiler::EndBuild(bool result)
{
    // The callback is moved out and cleared before the call. A callback that starts a new build
    // therefore keeps its own finished_, and no result is reported twice.
    std::function<void(bool)> finished = std::move(finished_);
    finished_ = nullptr;
    if (finished)
        finished(result);
}

void TJavaCompiler::NotifyBuildDone()
{
    // Only a requested notification after a successful build with bytecode reaches
    // OnBuildFinished.
    if (notify_when_done_ && OnBuildFinished && project_.HasBytecode() && succeeded_)
        OnBuildFinished(true);
}

