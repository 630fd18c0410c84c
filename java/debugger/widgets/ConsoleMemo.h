#pragma once
// The device console's memo over a plain text edit: read-only for the user,
// whose typed keys go to the running program instead of into the text.
#include "java/debugger/Console.h"

#include <QObject>

class QPlainTextEdit;

class TPlainTextConsoleMemo : public QObject, public IConsoleMemo {
    Q_OBJECT
public:
    explicit TPlainTextConsoleMemo(QPlainTextEdit *edit);

    void AppendText(const QString &text) override;
    void ClearText() override;
    int LineCount() const override;
    int SelectionStart() const override;
    int SelectionLength() const override;
    void SetSelection(int start, int length) override;
    int ScrollPosition() const override;
    void SetScrollPosition(int position) override;
    void MoveCaretToEnd() override;
    void Repaint() override;
    void SetKeyHandlers(std::function<void(const QString &text)> keyPress,
                        std::function<void(int key)> keyDown) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *edit_;
    std::function<void(const QString &)> keyPress_;
    std::function<void(int)> keyDown_;
};
