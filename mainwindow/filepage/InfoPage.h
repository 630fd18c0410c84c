#pragma once
// The File view's Info page: on the left what the open project is and how
// much of the target's flash each kind of item takes, with a bar of the
// used share; on the right the program's versions, its copyright and the
// state of the program update.
#include <QLocale>
#include <QWidget>
#include <functional>
#include <map>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class TEEProm;
class TProject;

// "12,345 Byte": the decimal digits grouped by the locale's separator.
QString FormatByteCount(quint64 value, const QLocale &locale = QLocale());
// The bar's share of the used flash in percent; red when the text of the
// total must warn (more used than there is, or no flash size at all).
int FlashUsePercent(quint32 used, quint32 flash, bool &red);

class TInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit TInfoPage(QWidget *parent = nullptr);

    // The project's figures for the current target (refreshed first).
    void UpdateProjectInfo(TProject *project, TEEProm *eeprom);
    // The update state from the settings and whether the update options exist.
    void UpdateProgramInfo(bool updatePageListed);
    void Relayout(int width, int height);

    QLabel *Title() const { return title_; }
    // The value label of a row ("Description", "Total size in flash", ...).
    QLabel *Value(const QString &key) const;
    QLabel *Caption(const QString &key) const;
    QProgressBar *Bar() const { return bar_; }

    // Test window: the tests look inside through these; the program does not call them.
    QLabel *NoProject() const { return noProject_; }
    QPushButton *UpdateButton() const { return updateButton_; }

    // The update options (the button); the web site (copyright and logo).
    std::function<void()> OnSetupUpdate;
    std::function<void(const QString &url)> OnOpenWebLink;
    void SetWebSite(const QString &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *AddRow(QGridLayout *grid, const QString &key, const QString &caption);
    QLabel *AddHeader(QGridLayout *grid, const QString &text);
    void OpenWebSite();

    QWidget *left_ = nullptr;
    QWidget *right_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *noProject_ = nullptr;
    QWidget *projectRows_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QLabel *updateHeader_ = nullptr;
    QPushButton *updateButton_ = nullptr;
    QPushButton *copyright_ = nullptr;
    QLabel *logo_ = nullptr;
    QString webSite_;
    std::map<QString, std::pair<QLabel *, QLabel *>> rows_;
};
