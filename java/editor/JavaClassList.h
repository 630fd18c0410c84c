#pragma once
// The vocabulary of code completion: the class list beside the program
// ("JavaLib/ClassList.txt", read once; a missing or empty file is tried
// again at the next request) followed by the declarations of the user's
// sources (the App's files and every open tab's current text), each
// source scanned again only when its text changed.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TJavaClassList {
public:
    static TJavaClassList &Instance();

    // The library's file; by default beside the program.
    QString Path() const;
    // Forgets the library's lines (a test's new file).
    void Reset();

    // The user's sources: (key, text) pairs, a file's path as key.
    std::function<std::vector<std::pair<QString, QString>>()> UserSources;

    QStringList Lines();
    // For a line of a user's source: its file and 0-based line.
    bool SourceOf(const QString &line, QString &file, int &lineNumber) const;

    // Test window: the tests look inside through these; the program does not call them.
    // A seam: the program reads the file beside it; tests set another one.
    void SetPath(const QString &path);

private:
    struct TCached {
        size_t hash = 0;
        QStringList lines;
        std::vector<int> lineNumbers;
    };
    QString path_;
    QStringList library_;
    bool loaded_ = false;
    QHash<QString, TCached> sources_;
};

// The folder of the program's help pages the completion documentation
// lies in; the help service shows a page (folder "JavaDocumentation/...",
// page name without extension). Unbound: no help button, no F1.
using TJavaHelpService = std::function<void(const QString &folder, const QString &page)>;
TJavaHelpService &JavaHelpService();
// Opens a user's declaration at its 0-based line (bound by the IDE).
using TJavaSourceLineService = std::function<void(const QString &file, int line)>;
TJavaSourceLineService &JavaSourceLineService();
