#pragma once
// One editor tab of the Java IDE: a source frame standing for one file,
// or for a new file without a name. It reads and writes the file as UTF-8,
// keeps the caption, and records the file's stamp so that changes from
// outside show.
#include "java/editor/text/SourceFile.h"

#include <QString>
#include <QWidget>

class IJavaDebugSession;
class TJavaSourceFrame;
class TJavaTab;
class TSyntaxMemo;

// What a tab asks of the tab list around it.
class IJavaTabHost {
public:
    virtual ~IJavaTabHost() = default;
    // Another open tab showing the path, or null.
    virtual TJavaTab *TabOfFile(const QString &path, const TJavaTab *except) = 0;
    // Closes a tab without any question.
    virtual void CloseTabQuietly(TJavaTab *tab) = 0;
    // The App follows a file saved under another name; false when it can't.
    virtual bool ReplaceFile(const QString &oldPath, const QString &newPath) = 0;
    virtual QString ProjectFolder() const = 0;
    virtual int NextUntitledNumber() const = 0;
    // The save dialog ("Save Java File"); empty when cancelled.
    virtual QString AskSaveFileName(const QString &folder, const QString &name) = 0;
};

class TJavaTab : public QWidget {
    Q_OBJECT
public:
    // Takes its name from the caller (a "dynamicPanel_N"); loads the file.
    TJavaTab(IJavaTabHost &host, IJavaDebugSession &session, const QString &name, const QString &path,
             QWidget *parent = nullptr);
    ~TJavaTab() override;

    TJavaSourceFrame *Frame() const { return frame_; }
    TSyntaxMemo *GetMemo() const;
    QString GetFileName() const;
    void SetFileName(const QString &path);
    const QString &Caption() const { return caption_; }

    // Raises std::runtime_error "TJavaTab::LoadFile() - File couldn't be
    // loaded"; the memo keeps its text then.
    void LoadFile(const QString &path = QString());
    void ReloadFile();
    // 6 saved, 7 not saved, 2 cancelled.
    int SaveFile(const QString &path, bool withDialog, bool reset);
    int Save(bool reset) { return SaveFile(GetFileName(), false, reset); }
    bool IsModified() const;
    void SetModified(bool on);
    void MarkCaptionModified();
    bool CheckFileTimestamp() const;
    bool IsUntitled() const { return GetFileName().isEmpty(); }

signals:
    void CaptionChanged(TJavaTab *tab);
    void Entered(TJavaTab *tab);

private:
    void SetCaption(const QString &caption);
    int SaveFailed(const QString &path, const QString &error);

    IJavaTabHost &host_;
    TJavaSourceFrame *frame_ = nullptr;
    QString caption_;
    TFileStamp stamp_;
    bool saveErrorShown_ = false;
    bool markedModified_ = false;
    static bool saveDialogOpen_;
};
