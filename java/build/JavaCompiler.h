#pragma once
// The Java build: javac compiles the App's sources against the class
// library beside the program, the class linker links the classes into the
// VM binary, both as child processes whose lines go live to the build
// output; the binary is then loaded into the App's main binary.
//
// Everything runs on the GUI thread: the tool runner reports there, and
// each step follows the previous one directly.
#include "java/build/ToolRunner.h"
#include "java/model/JavaBuilder.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

class IBuildOutput;
class TIniProfile;
class TJavaProject;
class TJavaBinariesVector;

class TJavaCompiler : public IJavaBuilder {
public:
    // `javaLibRoot`: the folder "JavaLib" (empty: beside the program);
    // raises "TJavaCompiler::SetJavaLibraryPaths() - JavaLibRoot - folder doesn't exist".
    TJavaCompiler(TJavaProject &project, TJavaBinariesVector &binaries, std::mutex &binariesMutex, IBuildOutput *output,
                  const QString &javaLibRoot = QString());
    ~TJavaCompiler() override;

    void Initialize();
    void SetJavaLibraryPaths(const QString &root);
    void SetOutput(IBuildOutput *output) { output_ = output; }

    // IJavaBuilder
    void BuildProject(bool withDebugInfo, bool notify, std::function<void(bool)> finished) override;
    bool IsBuilding() const override { return building_; }
    bool LastBuildSucceeded() const override { return succeeded_; }

    // Called after a successful build that asked for it (the App's build-finished callback).
    std::function<void(bool)> OnBuildFinished;
    // The project's data changed (a new binary, when the target runs Java).
    std::function<void()> OnDataChanged;

    // Read by the tests and the header builder.
    const QStringList &ClassPath() const { return class_path_; }

    // Test window: the tests look inside through these; the program does not call them.
    // The class linker program (default: VylaClassLinker beside the program).
    void SetLinkerProgram(const QString &path) { linker_path_ = path; }
    const QString &JavacPath() const { return javac_path_; }
    const QString &LibFolder() const { return lib_folder_; }

    QStringList JavacArguments() const;

    // Building blocks, public for the tests.
    bool SetUpTempFolder();
    void GenerateMainClassControlFile(const QString &mainClass);
    bool WriteSourcePathFile(const QString &mainClass);
    static bool IsLinkSuccessful(const QString &text);

private:
    void Build();
    void StartClassLinker();
    void OnJavacTerminated(int exitCode);
    // Each line the tool runner passes on, whole or partial, as it arrives.
    void OnToolNewLine(const QString &line, bool partial);
    void OnLinkerTerminated(int exitCode);
    bool LoadBuiltBinary();
    void FinishBuild(bool result);
    void EndBuild(bool result);
    void NotifyBuildDone();
    void Log(const QString &title, const QString &text);
    void FailWithError(const QString &text);
    QString FindJdkJavac() const;

    TJavaProject &project_;
    TJavaBinariesVector &binaries_;
    std::mutex &binaries_mutex_;
    IBuildOutput *output_;
    TToolRunner runner_;
    std::unique_ptr<TIniProfile> java_ini_;
    QString java_lib_root_, lib_folder_, sources_folder_, boot_class_path_, javac_path_, linker_path_;
    QStringList class_path_;
    QStringList source_list_, library_entries_;
    QString javac_output_, linker_output_;
    std::function<void(bool)> finished_;
    bool building_ = false;
    bool succeeded_ = false;
    bool with_debug_info_ = true;
    bool notify_when_done_ = false;
};
