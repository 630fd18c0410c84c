/*
 * Builds the two developer tools on an IDE that owns this object. The HTML export takes the active
 * tab's selection and colours it in a hidden Java-lexer memo that is made on first use. It writes
 * the whole document through a save file to the IDE's private folder, reads that file back, and
 * puts a fragment of what it read into a new tab and onto the clipboard. The native-function tool
 * opens the three files named under "Files" in Debug.ini for appending, asks for the names, and
 * appends one block of generated lines to each, dated through Today.
 */
#include "java/ide/JavaDeveloperTools.h"

#include "foundation/FileVersion.h"
#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/editor/text/JavaDeveloperTools.h"
#include "java/editor/text/SourceFile.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaProject.h"
#include "platform/IniProfile.h"
#include "ui/memo/SyntaxMemo.h"

#include <Qsci/qscilexerjava.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>
#include <QSaveFile>
#include <array>
#include <memory>

// The IDE is the QObject parent, and ide_ is a QPointer, so each method checks ide_ and does
// nothing (or returns an empty path) once the IDE is gone.
TJavaDeveloperTools::TJavaDeveloperTools(TJavaIDE &ide) : QObject(&ide), programFolder(GetProgramFolder()), ide_(&ide)
{
    setObjectName(QStringLiteral("JavaDeveloperTools"));
}

// The memo is made without a parent, so nothing else deletes it.
TJavaDeveloperTools::~TJavaDeveloperTools() { delete exportMemo_; }

// Styles are read per UTF-16 index of text after the lexer has coloured the whole range (0 to -1).
// The memo is emptied afterwards so the hidden widget keeps no copy of the selection between
// exports.
QString TJavaDeveloperTools::ColouredDocument(const QString &text)
{
    if (!exportMemo_) {
        exportMemo_ = new TSyntaxMemo;
        exportMemo_->setObjectName(QStringLiteral("HTMLExportMemoAM"));
        exportMemo_->setLexer(new QsciLexerJava(exportMemo_));
        exportMemo_->setTabWidth(3);
    }
    exportMemo_->SetText(text);
    exportMemo_->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    std::vector<int> styles(size_t(text.size()));
    for (int i = 0; i < int(text.size()); ++i)
        styles[size_t(i)] = exportMemo_->StyleAtPos(i);
    exportMemo_->SetText(QString());
    return JavaHtmlExportDocument(text, styles);
}

QString TJavaDeveloperTools::HtmlExportPath() const
{
    // The IDE's own folder, not the shared temporary one: nobody else can
    // put a link under the name the export writes.
    return ide_ ? ide_->Project().GetTempFolder() + QStringLiteral("HTMLExport.html") : QString();
}

bool TJavaDeveloperTools::ExportSelectionToHtml()
{
    if (!ide_)
        return false;
    TJavaTab *tab = ide_->Tabs()->GetActiveJavaTab();
    if (!tab)
        return false;
    TSyntaxMemo *memo = tab->GetMemo();
    QString text = memo->TextRange(memo->SelStart(), memo->SelLength());
    if (text.isEmpty())
        return false;
    // Each tab becomes three blanks, which matches the memo's tab width of 3, so columns in the
    // export line up as they did in the colouring.
    text.replace(QLatin1Char('\t'), QStringLiteral("   "));

    QString path, error, written;
    // A QSaveFile only replaces the target on commit, so a failed write leaves any earlier export
    // whole. An exception from building the path or writing is reported as a missing private
    // folder.
    try {
        path = HtmlExportPath();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ColouredDocument(text).toUtf8()) < 0 || !file.commit())
            error = file.errorString();
        else if (ReadJavaSource(path, written, error) != TSourceRead::Ok && error.isEmpty())
            error = tr("The file is not UTF-8 text.");
    } catch (const std::exception &) {
        error = tr("There is no private folder for it.");
    }
    if (!error.isEmpty()) {
        // Path and error are escaped because the message box renders mark-up.
        ShowMsgBox(tr("HTML Export\fCouldn't write the file \"%1\".\n%2").arg(EscapeHtml(path), EscapeHtml(error)),
                   MB_OK | MB_ICONHAND);
        return false;
    }
    // The fragment comes from the text read back from disk, not from the string that was
    // generated, so the tab and the clipboard show exactly what the file holds.
    const QString fragment = JavaHtmlFragment(written);
    TJavaTab *shown = ide_->Tabs()->NewJavaTab();
    shown->Frame()->LoadText(fragment);
    QApplication::clipboard()->setText(fragment);
    return true;
}

bool TJavaDeveloperTools::AddNativeFunctions()
{
    const QDir folder(programFolder);
    const QString iniPath = folder.filePath(QStringLiteral("Debug.ini"));
    const TIniProfile ini(iniPath);
    // opened starts as "Debug.ini exists". It turns false at the first missing or unopenable file,
    // and every later file is then skipped. When it stays true, all three entries of files are set
    // and open.
    bool opened = QFileInfo(iniPath).isFile();
    std::array<std::unique_ptr<QFile>, 3> files;
    const char *keys[] = {"Declaration", "Function", "ClassLinker"};
    for (size_t i = 0; i < files.size(); ++i) {
        const QString path = ini.ReadString(QStringLiteral("Files"), QString::fromLatin1(keys[i]), QString());
        // Only files that exist: a wrong path makes no new file.
        if (!opened || path.isEmpty() || !QFileInfo(folder.absoluteFilePath(path)).isFile()) {
            opened = false;
            continue;
        }
        files[i] = std::make_unique<QFile>(folder.absoluteFilePath(path));
        opened = files[i]->open(QIODevice::WriteOnly | QIODevice::Append) && opened;
    }

    QString answer;
    bool given = false;
    // The names are asked even when a file is missing, and the answer is then thrown away; a
    // cancelled question appends empty input.
    if (AskNativeNames) {
        given = AskNativeNames(answer);
    } else {
        QWidget *parent = ide_ ? ide_->Site() : nullptr;
        answer = QInputDialog::getText(parent ? parent->window() : nullptr,
                                       tr("Native functions (e.g. comm.I2C.write, comm.I2C.read)"),
                                       tr("Native function names: "), QLineEdit::Normal, QString(), &given);
    }
    if (!given)
        answer.clear();
    if (!opened)
        return false;

    // The date uses the system locale's short format.
    const TNativeFunctionLines lines = NativeFunctionLines(
        SplitNativeFunctionNames(answer), QLocale::system().toString(Today(), QLocale::ShortFormat));
    bool ok = true;
    const QString *texts[] = {&lines.declaration, &lines.pointer, &lines.control};
    // Each file gets its text in key order: Declaration gets the declaration lines, Function the
    // pointer lines, ClassLinker the control lines. A failed write does not stop the others.
    for (size_t i = 0; i < files.size(); ++i)
        ok = files[i]->write(texts[i]->toUtf8()) >= 0 && ok;
    return ok;
}
