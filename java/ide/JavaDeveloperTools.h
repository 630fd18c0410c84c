#pragma once
// The developers' tools behind the Java page's hidden tool bar: the HTML
// export of the active tab's selection for the help pages, and the tool
// that appends new native functions to the firmware's sources and the
// class linker's control file named in "Debug.ini".
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TJavaIDE;
class TSyntaxMemo;

class TJavaDeveloperTools : public QObject {
    Q_OBJECT
public:
    explicit TJavaDeveloperTools(TJavaIDE &ide);
    ~TJavaDeveloperTools() override;

    // The folder that holds "Debug.ini" (the program's folder).
    QString programFolder;
    // The question for the names; false: cancelled. Unset: an input box.
    std::function<bool(QString &answer)> AskNativeNames;
    // The date of the tool's comment lines.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // The selection of the active tab, coloured, as an HTML fragment in a
    // new tab and on the clipboard; the whole document is written to
    // "HTMLExport.html" in the IDE's private folder. False when nothing
    // was selected or the file could not be written (said then).
    bool ExportSelectionToHtml();
    // The file the export writes.
    QString HtmlExportPath() const;
    // Appends the declarations of the names the user gives; nothing when
    // "Debug.ini" or one of its three files is missing. False then.
    bool AddNativeFunctions();

private:
    QString ColouredDocument(const QString &text);

    QPointer<TJavaIDE> ide_;
    // Colours the exported text with the editor's Java lexer; never shown.
    TSyntaxMemo *exportMemo_ = nullptr;
};
