#pragma once
// What the settings tests share: the test's own settings store (for the
// ANSI code page), a project with its target model, and file helpers.
#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/MyRegistry.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vylatest {

// The settings store of the run's temporary settings folder with the ANSI
// code page set; the previous store and page come back afterwards.
class TAnsiCodePageScope {
public:
    explicit TAnsiCodePageScope(int page = 1252);
    ~TAnsiCodePageScope();

private:
    TMyRegistry registry_;
    TMyRegistry *previous_ = nullptr;
};

// A project on a target model (family from the model).
struct TTestProject {
    explicit TTestProject(int model);
    TDevice device;
    std::unique_ptr<TEEProm> project;
};

QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &bytes);

} // namespace vylatest
