#include "mainwindow/filepage/DescriptionViewer.h"

#include "foundation/FileVersion.h"
#include "foundation/FolderUtils.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace {
bool UsablePage(const QString &file)
{
    const QFileInfo info(file);
    return !file.isEmpty() && info.isFile() && info.size() > 0;
}
} // namespace

TDescriptionViewer::TDescriptionViewer(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("LeftHTMLViewer"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) { FollowLink(link); });
    connect(this, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, [this](const QUrl &link) {
        const QString text = link.isEmpty() ? QString() : link.toString();
        if (OnLinkHint)
            OnLinkHint(text);
        else if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(),
                               QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped()), this);
    });
}

QString TDescriptionViewer::DataFolder() const
{
    if (!dataFolder_.isEmpty())
        return dataFolder_;
    return GetProgramFolder() + QStringLiteral("/Data/");
}

bool TDescriptionViewer::IsInsideData(const QString &file) const
{
    const QFileInfo info(file);
    if (!info.isFile())
        return false;
    const QString canonical = info.canonicalFilePath();
    QString root = QFileInfo(DataFolder()).canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty())
        return false;
    if (!root.endsWith(u'/'))
        root += u'/';
    return canonical.startsWith(root);
}

void TDescriptionViewer::ShowPage(const QString &page, const QString &fallback)
{
    QString chosen;
    if (UsablePage(page))
        chosen = page;
    else if (UsablePage(fallback))
        chosen = fallback;
    if (chosen == shown_ && !chosen.isEmpty())
        return;
    shown_ = chosen;
    if (chosen.isEmpty()) {
        clear();
        setSource(QUrl());
        return;
    }
    setSearchPaths({QFileInfo(chosen).absolutePath()});
    setSource(QUrl::fromLocalFile(chosen));
}

void TDescriptionViewer::FollowLink(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (OnOpenWebLink)
            OnOpenWebLink(link.toString());
        else
            ExploreFolder(link.toString());
        return;
    }
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    QString file;
    if (scheme == QLatin1String("file"))
        file = link.toLocalFile();
    else if (scheme.isEmpty() && !shown_.isEmpty())
        file = QFileInfo(shown_).absoluteDir().filePath(link.path());
    if (file.isEmpty() || !IsInsideData(file))
        return;
    shown_ = QFileInfo(file).absoluteFilePath();
    setSearchPaths({QFileInfo(file).absolutePath()});
    QUrl target = QUrl::fromLocalFile(shown_);
    if (link.hasFragment())
        target.setFragment(link.fragment());
    setSource(target);
}

QVariant TDescriptionViewer::loadResource(int type, const QUrl &name)
{
    // Local files inside the data folder only: no network, no files elsewhere.
    QString file;
    if (name.scheme().toLower() == QLatin1String("file"))
        file = name.toLocalFile();
    else if (name.scheme().isEmpty() && !shown_.isEmpty())
        file = QFileInfo(shown_).absoluteDir().filePath(name.path());
    if (file.isEmpty() || !IsInsideData(file))
        return QVariant();
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(file));
}

void TDescriptionViewer::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    const int step = notches != 0 ? notches : (event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0);
    verticalScrollBar()->setValue(verticalScrollBar()->value() - 20 * step);
    event->accept();
}
