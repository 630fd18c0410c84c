#pragma once
// What the tests of the program-wide dialogs share: a fresh settings file,
// a documents folder of their own and a driver that acts on a modal dialog
// each time it comes up.
#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace vylatest {

template <typename F> bool PumpUntil(F condition, int limitMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The documents folder comes from the user-dirs file of the
        // temporary settings home, so nothing lands in the real one.
        documents_ = MakeScratchDir(QStringLiteral("documents"));
        userDirs_ = ConfigHome() + QStringLiteral("/user-dirs.dirs");
        QFile dirs(userDirs_);
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + documents_.toUtf8() + "\"\n");
        dirs.close();
        registry_ = std::make_unique<TMyRegistry>();
        QFile::remove(registry_->FilePath());
        previous_ = GetMyRegistry();
        SetMyRegistry(registry_.get());
        // A main window closed by an earlier test leaves posted calls dropped.
        MainFormMessages::SetClosing(false);
    }
    void TearDown() override
    {
        SetMyRegistry(previous_);
        QFile::remove(registry_->FilePath());
        QFile::remove(userDirs_);
    }
    TMyRegistry &Reg() { return *registry_; }

    QString documents_;
    QString userDirs_;
    std::unique_ptr<TMyRegistry> registry_;
    TMyRegistry *previous_ = nullptr;
    AnsweringUserInteraction ui_;
};

// Runs one step for each showing of a dialog, in order; a showing without
// a step left is rejected so that no test can hang.
class DialogDriver {
public:
    using TStep = std::function<void(QDialog &)>;
    explicit DialogDriver(std::function<QDialog *()> find) : find_(std::move(find))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    DialogDriver &Then(TStep step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }
    int Shows() const { return shows_; }

private:
    void Poll()
    {
        QDialog *d = find_();
        if (d && d != watched_) {
            // A dialog shown again at once never looks hidden between its showings.
            watched_ = d;
            QObject::connect(d, &QDialog::finished, &timer_, [this] { seen_ = false; });
        }
        const bool visible = d && d->isVisible();
        if (visible && !seen_) {
            // Keys reach a dialog's shortcuts only once it is the active
            // window, which a busy machine makes take a while.
            if (!shown_.isValid())
                shown_.start();
            if (!d->isActiveWindow() && shown_.elapsed() < 5000)
                return;
            shown_.invalidate();
            stepDone_.start();
            seen_ = true;
            ++shows_;
            if (steps_.empty()) {
                d->reject();
            } else {
                TStep step = std::move(steps_.front());
                steps_.pop_front();
                step(*d);
            }
        }
        if (!visible) {
            seen_ = false;
            shown_.invalidate();
        } else if (seen_ && stepDone_.isValid() && stepDone_.elapsed() > 60000) {
            // A step whose keys went astray would leave the dialog up for
            // good: the test fails instead of hanging.
            stepDone_.invalidate();
            d->reject();
        }
    }
    QPointer<QDialog> watched_;
    std::function<QDialog *()> find_;
    std::deque<TStep> steps_;
    QTimer timer_;
    QElapsedTimer shown_;
    QElapsedTimer stepDone_;
    bool seen_ = false;
    int shows_ = 0;
};

} // namespace vylatest
