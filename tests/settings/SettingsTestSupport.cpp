/*
 * Gives each settings test its own settings store set to a chosen ANSI code page, a project on a
 * given target model that holds the default setup, and whole-file read and write helpers.
 */
#include "tests/settings/SettingsTestSupport.h"

#include "foundation/Characters.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vylatest {

TAnsiCodePageScope::TAnsiCodePageScope(int page)
{
    // The store is swapped in before the page is reloaded and set, so both happen on this store;
    // the old pointer is kept for the destructor.
    previous_ = GetMyRegistry();
    SetMyRegistry(&registry_);
    registry_.EraseSection(QStringLiteral("ProgramOptions"));
    ReloadAnsiCodePage();
    EXPECT_TRUE(SetAnsiCodePage(page));
}

TAnsiCodePageScope::~TAnsiCodePageScope()
{
    // The section is erased before the swap back, while this store is still the one in use.
    registry_.EraseSection(QStringLiteral("ProgramOptions"));
    SetMyRegistry(previous_);
    // Reloading after the previous store is back brings back that store's page.
    ReloadAnsiCodePage();
}

TTestProject::TTestProject(int model)
{
    device.SetProjectModel(model);
    project = std::make_unique<TEEProm>(device, true);
    project->setup = TDevice::DefaultSetup();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // These assertions return only from this helper, so a caller keeps running after a failed
    // write unless it checks for a fatal failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace vylatest
