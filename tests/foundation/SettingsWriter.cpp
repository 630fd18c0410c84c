// Writes count keys "<prefix>_<n>" into one section of a settings file, as
// one of several programs sharing that file would.
// Usage: settings_writer <file> <section> <prefix> <count>
#include "foundation/MyRegistry.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: settings_writer file section prefix count\n");
        return 2;
    }
    TMyRegistry store(QString::fromLocal8Bit(argv[1]), true);
    const QString section = QString::fromLocal8Bit(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    const int count = std::atoi(argv[4]);
    try {
        for (int i = 0; i < count; ++i) {
            store.WriteInteger(prefix + QLatin1Char('_') + QString::number(i), i, section);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
