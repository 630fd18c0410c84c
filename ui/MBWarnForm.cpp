/*
 * Builds a message dialog from a flags word: its low four bits choose the buttons, the next four
 * the icon and the next four the default button. The constructor creates the icon, an HTML text
 * label, and a bottom panel holding up to three buttons, a details toggle and a check box. Execute
 * or the first show lays the text out once through BuildHtmlText, which also sizes the dialog and
 * posts FollowUp. Toggling details rebuilds the text and animates the height. The destructor
 * stores the check box state in the registry under the given key.
 */
#include "ui/MBWarnForm.h"

#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/CaptionFit.h"
#include "ui/PictureScaling.h"
#include "ui/Styles.h"
#include "ui/html/HtmlLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <algorithm>

namespace {

// Design sizes at 96 dpi.
constexpr int kDesignWidth = 606;
constexpr int kDesignHeight = 115;
constexpr int kPanelHeight = 45;
// Left edges of the three buttons at design width; PlaceButtonPanel turns each into a distance
// from the right edge, for example 606 - 370 = 236 for the first.
constexpr int kButtonX[3] = {370, 448, 526};
constexpr int kLabelLeft = 64;
constexpr int kLabelTop = 8;
constexpr int kIconLeft = 14;

// A grey strip whose top border is a dark grey line over a white one, separating the buttons from
// the white text area.
class TButtonPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.drawLine(0, 0, width(), 0);
        p.setPen(Qt::white);
        p.drawLine(0, 1, width(), 1);
    }
};

// The details toggle: a round button with a chevron, down while the details
// are hidden, up while they are shown; normal, hot and pressed.
QPixmap DetailsPicture(bool shown, int state)
{
    QPixmap pm(19, 19);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // State 0 is white (normal), 1 light blue (hot), and any other value the deeper blue used for
    // pressed.
    const QColor fill = state == 0 ? QColor(0xFF, 0xFF, 0xFF) : state == 1 ? QColor(0xE5, 0xF1, 0xFB) : QColor(0xCC, 0xE4, 0xF7);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, 18, 18));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.6));
    // When shown, the chevron's apex at 9.5,7.5 points up; when hidden, its apex at 9.5,11.5
    // points down.
    if (shown) {
        p.drawLine(QPointF(5.5, 11.5), QPointF(9.5, 7.5));
        p.drawLine(QPointF(9.5, 7.5), QPointF(13.5, 11.5));
    } else {
        p.drawLine(QPointF(5.5, 7.5), QPointF(9.5, 11.5));
        p.drawLine(QPointF(9.5, 11.5), QPointF(13.5, 7.5));
    }
    return pm;
}

void InstallSubstitutionsOnce()
{
    // A function-local flag ensures the substitutions are installed only when the first dialog is
    // built.
    static bool done = false;
    if (!done) {
        InstallHtmlFontSubstitutions();
        done = true;
    }
}

} // namespace

QPixmap OopsPicture()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB0, 0x40, 0x00), 1.5));
    p.setBrush(QColor(0xFF, 0x8C, 0x1A));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Two eyes and a surprised mouth.
    p.drawEllipse(QRectF(9, 9, 4, 6));
    p.drawEllipse(QRectF(19, 9, 4, 6));
    p.drawEllipse(QRectF(12.5, 18, 7, 8));
    return pm;
}

TMBWarnForm::TMBWarnForm(QWidget *owner, const QString &caption, const QString &text, unsigned flags,
                         const QString &key, const QString &checkCaption)
    : QDialog(owner), text_(text), flags_(flags), key_(key), checkCaption_(checkCaption)
{
    InstallSubstitutionsOnce();
    // This value also selects the row of the button table below; values above 5 fall back to row
    // 0.
    const unsigned buttons = flags_ & 0x0F;
    // A Yes/No question keeps the user until one is chosen, unless No
    // costs nothing: then Escape says No.
    const bool escapeIsNo = buttons == MB_YESNO && (flags_ & MB_ESCAPEISNO);
    // noClose_ blocks Escape, reject and the close button alike; it is set for Abort/Retry/Ignore
    // and for a Yes/No without MB_ESCAPEISNO.
    noClose_ = buttons == MB_ABORTRETRYIGNORE || (buttons == MB_YESNO && !escapeIsNo);
    // Escape, reject and closing all answer escapeResult_: IDNO for an escape-is-No question,
    // IDCANCEL otherwise.
    escapeResult_ = escapeIsNo ? IDNO : IDCANCEL;

    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPointSize(8);
    setFont(formFont);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setWindowTitle(caption);
    // Leaving out the system-menu and close-button hints takes the close button off the title bar.
    if (noClose_)
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    else
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    resize(kDesignWidth, kDesignHeight);

    iconImage_ = new QLabel(this);
    iconImage_->setGeometry(kIconLeft, 17, 32, 32);
    iconImage_->setScaledContents(true);

    label_ = new THtmlLabel(this);
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPixelSize(15);
    label_->setFont(heading);
    label_->setTextColor(QColor(0x00, 0x33, 0xBC));
    label_->setLinkColors(QColor(0x17, 0x57, 0xFF), QColor(0xFE, 0x7B, 0x1B));
    label_->move(kLabelLeft, kLabelTop);
    // A clicked link ends the dialog with IDLINK and leaves the href in clickedLink_.
    connect(label_, &THtmlLabel::anchorClicked, this, [this](const QString &href) {
        clickedLink_ = href;
        done(IDLINK);
    });

    buttonPanel_ = new TButtonPanel(this);
    detailsImage_ = new QLabel(buttonPanel_);
    detailsImage_->setGeometry(217, 11, 19, 19);
    detailsImage_->hide();
    detailsImage_->installEventFilter(this);
    // Pictures 0 to 2 show the hidden-details chevron in normal, hot and pressed state, and 3 to 5
    // the same for shown details; SetDetailsPicture picks (shown ? 3 : 0) + state.
    for (int i = 0; i < 6; ++i)
        detailsPictures_[i] = DetailsPicture(i >= 3, i % 3);
    detailsLabel_ = new THtmlLabel(buttonPanel_);
    detailsLabel_->setHtml(QStringLiteral("Show details"));
    detailsLabel_->move(243, 14);
    detailsLabel_->hide();
    detailsLabel_->setCursor(Qt::PointingHandCursor);
    detailsLabel_->installEventFilter(this);

    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QPushButton(buttonPanel_);
        buttons_[i]->setGeometry(kButtonX[i], 10, 70, 23);
        // Auto-default is off, so focus moving between buttons does not change the default chosen
        // below.
        buttons_[i]->setAutoDefault(false);
        // Each button answers whatever result sits at its position in results_, which the table
        // below fills in after this loop.
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { done(results_[i]); });
    }
    checkBox_ = new QCheckBox(QStringLiteral("&Don't display this message again"), buttonPanel_);
    checkBox_->move(14, 12);
    checkBox_->adjustSize();

    // The icon.
    const unsigned icon = flags_ & 0xF0;
    QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
    // A standard icon is loaded from the style at the 32 x 32 label size; MB_ICONOOPS is drawn in
    // code instead.
    switch (icon) {
    case MB_ICONHAND: standard = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONQUESTION: standard = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONEXCLAMATION: standard = QStyle::SP_MessageBoxWarning; break;
    case MB_ICONASTERISK: standard = QStyle::SP_MessageBoxInformation; break;
    default: break;
    }
    if (standard != QStyle::SP_CustomBase) {
        iconKind_ = icon;
        QPixmap picture;
        if (LoadScaledIcon(standard, iconImage_->width(), iconImage_->height(), picture))
            iconImage_->setPixmap(picture);
    } else if (icon == MB_ICONOOPS) {
        iconKind_ = icon;
        iconImage_->setPixmap(OopsPicture());
    } else {
        // With no icon, its bits are cleared from flags_ and the text moves left into the icon's
        // place before BuildHtmlText measures anything.
        flags_ &= ~0xF0u;
        iconImage_->hide();
        label_->move(kIconLeft, kLabelTop);
    }

    // The check box, ticked as the settings remember it.
    if (!GetMyRegistry())
        key_.clear();
    // The box starts ticked when the registry holds a non-zero value for the key in the Messages
    // section; with no key or no registry it is hidden.
    if (!key_.isEmpty())
        checkBox_->setChecked(GetMyRegistry()->ReadInteger(key_, 0, QStringLiteral("Messages")) != 0);
    else
        checkBox_->hide();

    // Buttons, results and captions.
    struct Row {
        int count;
        const char *captions[3];
        int results[3];
    };
    static const Row rows[6] = {
        {1, {"&OK", "", ""}, {IDYES, 0, 0}},
        {2, {"&OK", "&Cancel", ""}, {IDOK, IDCANCEL, 0}},
        {3, {"&Abort", "&Retry", "&Ignore"}, {IDABORT, IDRETRY, IDIGNORE}},
        {3, {"&Yes", "&No", "&Cancel"}, {IDYES, IDNO, IDCANCEL}},
        {2, {"&Yes", "&No", ""}, {IDYES, IDNO, 0}},
        {2, {"&Retry", "&Cancel", ""}, {IDRETRY, IDCANCEL, 0}},
    };
    // Example: a button value of 4 picks the Yes, No row, so buttons 1 and 2 show and answer IDYES
    // and IDNO while the third is hidden.
    const Row &row = rows[buttons <= 5 ? buttons : 0];
    for (int i = 0; i < 3; ++i) {
        results_[i] = row.results[i];
        buttons_[i]->setText(QString::fromLatin1(row.captions[i]));
        buttons_[i]->setVisible(i < row.count);
    }
    if (buttons == MB_YESNOCANCEL || buttons == MB_YESNO)
        checkBox_->setText(QStringLiteral("&Don't ask this question again"));

    // A given check-box caption.
    if (!key_.isEmpty() && !checkCaption_.isEmpty())
        checkBox_->setText(checkCaption_);

    // Default button and focus.
    const unsigned def = flags_ & 0xF00;
    if (def != 0 && buttons != MB_OK && buttons <= 5) {
        // MB_DEFBUTTON2 maps to index 1 and MB_DEFBUTTON3 to 2. An index past the visible buttons,
        // such as DEFBUTTON3 with two buttons, only focuses the first button and makes none
        // default.
        const int index = def == MB_DEFBUTTON2 ? 1 : def == MB_DEFBUTTON3 ? 2 : -1;
        if (index > 0 && index < row.count) {
            buttons_[index]->setDefault(true);
            buttons_[index]->setFocus();
        } else {
            buttons_[0]->setFocus();
        }
    } else {
        // With no default bits, a single-button box or a button value outside the table, the first
        // button is the default.
        buttons_[0]->setDefault(true);
        buttons_[0]->setFocus();
    }

    // The details toggle sits where the check box starts.
    detailsImage_->move(checkBox_->x(), detailsImage_->y());
    detailsLabel_->move(checkBox_->x() + 26, detailsLabel_->y());
    SetDetailsPicture(0);
    PlaceButtonPanel();
}

TMBWarnForm::~TMBWarnForm()
{
    // A ticked box is remembered only for an answer that carries the
    // action out: a remembered box is no longer shown and its caller goes
    // ahead, which must never follow from a Cancel (or Abort, Escape, the
    // close button or a link).
    const int answer = result();
    const bool goesAhead = answer == IDOK || answer == IDYES || answer == IDNO || answer == IDRETRY
                           || answer == IDIGNORE;
    // Example: ticked and answered Yes stores 1; ticked and answered No stores IDNO; unticked, or
    // ticked and cancelled, stores 0, which clears an earlier remembered answer.
    if (!key_.isEmpty())
        if (TMyRegistry *registry = GetMyRegistry()) {
            // A throwing registry write is logged as a warning and kept from leaving the
            // destructor.
            try {
                // A remembered No is kept apart from the rest, so that a
                // caller reads it back as No (StoredAnswer).
                const int stored = !checkBox_->isChecked() || !goesAhead ? 0 : answer == IDNO ? IDNO : 1;
                registry->WriteInteger(key_, stored, QStringLiteral("Messages"));
            } catch (const std::exception &e) {
                qWarning("%s", e.what());
            }
        }
}

int TMBWarnForm::Scaled(int value) const { return ScaleToFormDpi(this, value); }

QPushButton *TMBWarnForm::Button(int index) const
{
    // Indexes 1 to 3 map to buttons_[0] to buttons_[2]; any other index gives null.
    return index >= 1 && index <= 3 ? buttons_[index - 1] : nullptr;
}

void TMBWarnForm::SetButtonCaption(int index, const QString &caption)
{
    // An empty caption is ignored, so the caption from the table stays.
    if (index >= 1 && index <= 3 && !caption.isEmpty())
        buttons_[index - 1]->setText(caption);
}

int TMBWarnForm::Execute()
{
    // The arrow is pushed as override cursor while the dialog runs and popped once exec returns.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    // Layout happens once, here or in showEvent, whichever comes first; laidOut_ keeps the other
    // from repeating it.
    if (!laidOut_) {
        laidOut_ = true;
        BuildHtmlText(false);
    }
    // Centred on the window the user works in (a box asked for from the
    // simulator's window opens over it), else on the main window.
    CenterOnOwner(this, QApplication::activeWindow());
    const int result = exec();
    QApplication::restoreOverrideCursor();
    return result;
}

void TMBWarnForm::PlaceButtonPanel()
{
    // The panel covers the bottom kPanelHeight pixels at full width, so it is placed again on
    // every resize.
    buttonPanel_->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
    // The buttons keep their distance to the right edge.
    for (int i = 0; i < 3; ++i) {
        // A button's rightGap property, set when BuildHtmlText packs the buttons, overrides its
        // design gap; for example, slot 2 sits 606 - 526 = 80 pixels from the right edge.
        const int gap = buttons_[i]->property("rightGap").isValid() ? buttons_[i]->property("rightGap").toInt()
                                                                      : kDesignWidth - kButtonX[i];
        buttons_[i]->move(width() - gap, 10);
    }
}

void TMBWarnForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    PlaceButtonPanel();
}

void TMBWarnForm::showEvent(QShowEvent *event)
{
    if (!laidOut_) {
        laidOut_ = true;
        BuildHtmlText(false);
    }
    QDialog::showEvent(event);
}

void TMBWarnForm::BuildHtmlText(bool animated)
{
    const QString bodyTag =
        QStringLiteral("<FONT size=\"%1\" color=\"#000000\" face=\"Tahoma\">").arg(GetStyleFontSize());
    QPushButton *visible[3];
    int visibleCount = 0;
    for (QPushButton *b : buttons_)
        if (!b->isHidden())
            visible[visibleCount++] = b;

    // Only the first build packs the buttons and works out the widths; a details toggle rebuilds
    // with animated true and keeps them.
    if (!animated) {
        maxTextWidth_ = 450;
        buttonRowWidth_ = 0;
        // Visible buttons are packed to the right.
        auto place = [&](QPushButton *b, int designIndex) {
            b->setProperty("rightGap", kDesignWidth - kButtonX[designIndex]);
        };
        // Visible buttons take the rightmost design slots: one button takes slot 2, two take slots
        // 1 and 2, and three keep their own.
        if (visibleCount == 1)
            place(visible[0], 2);
        else if (visibleCount == 2) {
            place(visible[0], 1);
            place(visible[1], 2);
        } else {
            for (int i = 0; i < visibleCount; ++i)
                place(visible[i], i);
        }
        PlaceButtonPanel();
    }
    const bool hasDetails = text_.contains(QLatin1Char('\v'));
    if (!animated) {
        if (!checkBox_->isHidden()) {
            FitControlToCaption(checkBox_);
            if (hasDetails)
                checkBox_->move(detailsLabel_->x() + detailsLabel_->width() + 12, checkBox_->y());
            // buttonRowWidth_ sums the left part (check box or details label, plus 8) and then,
            // below, the span from the leftmost visible button to the right edge, plus 8.
            buttonRowWidth_ = checkBox_->x() + checkBox_->width() + 8;
        } else if (hasDetails) {
            buttonRowWidth_ = detailsLabel_->x() + detailsLabel_->width() + 8;
        }
        int leftmost = width();
        for (int i = 0; i < visibleCount; ++i)
            leftmost = std::min(leftmost, visible[i]->x());
        buttonRowWidth_ += width() - leftmost + 8;
        // The text may grow wider than 450 so the label is at least as wide as the button row; for
        // example, a label at 64 and a row of 600 give 600 - 64 - 6 = 530.
        if (label_->x() + maxTextWidth_ + 6 < buttonRowWidth_)
            maxTextWidth_ = buttonRowWidth_ - label_->x() - 6;
    }

    // The mark-up.
    QString html;
    html.reserve(text_.size() + 96);
    bool formFeed = false, details = false, bell = false;
    for (const QChar c : text_) {
        switch (c.unicode()) {
        case '\f':
            if (!formFeed) {
                formFeed = true;
                // Only the first form feed opens the body font, after two line breaks; later ones
                // are dropped.
                html += bodyTag + QStringLiteral("<BR><BR>");
            }
            break;
        case '\v':
            // While details are hidden, everything from the first vertical tab on is left out.
            if (!detailsShown_)
                goto finished;
            if (!details) {
                details = true;
                // A details section after a form feed reuses the font tag already open, so a
                // single closing tag always ends either section.
                if (!formFeed)
                    html += bodyTag;
                html += QStringLiteral("<BR><BR>");
            }
            break;
        case '\a':
            // Only the first bell, and only in auto-size Both mode, sets the label's text width
            // from the mark-up built so far.
            if (!bell && label_->autoSize() == THtmlLabel::TAutoSize::Both) {
                bell = true;
                const QSize size = MeasureHtml(html, label_->font(), label_->textColor(), maxTextWidth_);
                label_->setTextWidth(size.width() + 6);
            }
            break;
        case '\n': html += QStringLiteral("<BR>"); break;
        // A carriage return is dropped, so CR LF gives a single line break.
        case '\r': break;
        default: html += c;
        }
    }
finished:
    if (formFeed || details)
        html += QStringLiteral("</FONT>");
    html_ = html;

    // The details toggle.
    if (hasDetails) {
        detailsImage_->show();
        detailsLabel_->show();
    }

    // The label's width and text.
    QSize measured;
    if (label_->autoSize() == THtmlLabel::TAutoSize::Both) {
        measured = MeasureHtml(html, label_->font(), label_->textColor(), maxTextWidth_);
        // Room is added beyond the measured width: a twentieth of it, at least 8 scaled pixels,
        // then 8 more; for example, 400 measured gives 400 + 20 + 8 = 428.
        const int extra = std::max(measured.width() / 20, Scaled(8));
        label_->setTextWidth(measured.width() + extra + 8);
    } else {
        measured = MeasureHtml(html, label_->font(), label_->textColor(), label_->width());
    }
    label_->setHtml(html);

    // The client size.
    const int clientWidth =
        animated ? width() : std::max({buttonRowWidth_, label_->x() + label_->width() + 10, 300});
    // The height is the taller of the icon plus 6 and the text plus 6, counted from the label's
    // top, plus 10 and the button panel.
    const int clientHeight = std::max(iconImage_->height() + Scaled(6), measured.height() + 6) + label_->y() +
                             Scaled(10) + kPanelHeight;
    if (!animated) {
        resize(clientWidth, clientHeight);
        // The sound of the icon.
        const unsigned icon = flags_ & 0xF0;
        // Every box except the oops one beeps, including one without an icon, whose icon bits were
        // cleared to 0.
        if (icon != MB_ICONOOPS)
            QApplication::beep();
        // A follow-up once the box is up; a box closed meanwhile is left alone.
        QPointer<TMBWarnForm> self(this);
        PostMainThreadCall([self] {
            if (self)
                self->FollowUp();
        });
    } else {
        // Slide in steps of 3 pixels.
        int h = height();
        // The height moves toward the target by 3 pixels a step, for example 115 to 121 in two
        // steps. User input is excluded between steps, so the growth is drawn without taking
        // clicks.
        while (h != clientHeight) {
            h = h < clientHeight ? std::min(h + 3, clientHeight) : std::max(h - 3, clientHeight);
            resize(clientWidth, h);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(1);
        }
        resize(clientWidth, clientHeight);
    }
}

void TMBWarnForm::FollowUp()
{
    QPointer<TMBWarnForm> self(this);
    // Pending events settle before measuring, and the dialog may be destroyed while they run,
    // which the QPointer catches.
    QApplication::processEvents();
    if (!self)
        return;
    const int space = buttonPanel_->y() - (label_->y() + label_->height());
    // When less than 10 pixels separate the text from the button panel, the dialog grows until
    // exactly 10 do.
    if (space < 10)
        resize(width(), label_->y() + label_->height() + kPanelHeight + 10);
    activateWindow();
}

void TMBWarnForm::ToggleDetails()
{
    detailsShown_ = !detailsShown_;
    detailsLabel_->setHtml(detailsShown_ ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
    SetDetailsPicture(0);
    BuildHtmlText(true);
}

void TMBWarnForm::SetDetailsPicture(int state)
{
    detailsImage_->setPixmap(detailsPictures_[(detailsShown_ ? 3 : 0) + state]);
}

bool TMBWarnForm::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the details caption toggles the details and is consumed.
    if (watched == detailsLabel_ && event->type() == QEvent::MouseButtonRelease) {
        ToggleDetails();
        return true;
    }
    if (watched == detailsImage_) {
        switch (event->type()) {
        case QEvent::Enter: SetDetailsPicture(1); break;
        case QEvent::Leave: SetDetailsPicture(0); break;
        case QEvent::MouseButtonPress: SetDetailsPicture(2); break;
        case QEvent::MouseButtonRelease:
            // A release outside the chevron, after dragging off it, cancels the toggle and only
            // resets the picture.
            if (detailsImage_->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                ToggleDetails();
            else
                SetDetailsPicture(0);
            return true;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMBWarnForm::keyPressEvent(QKeyEvent *event)
{
    // Escape is always consumed, so it never reaches QDialog's own handling, even when noClose_
    // ignores it.
    if (event->key() == Qt::Key_Escape) {
        if (!noClose_)
            done(escapeResult_);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::closeEvent calls reject as well, so the close button also answers escapeResult_ or does
// nothing under noClose_.
void TMBWarnForm::reject()
{
    if (!noClose_)
        done(escapeResult_);
}

void TMBWarnForm::closeEvent(QCloseEvent *event)
{
    // Ignoring the close event keeps the dialog open even against a close the window system asks
    // for.
    if (noClose_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
