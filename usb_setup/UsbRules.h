#pragma once
// Where udev looks for the controllers' access rules, and whether they are
// there. Shared by the check program and the setup program.
#include <QString>
#include <QStringList>

// The rules file's name, as udev sorts it among the others.
QString UsbRulesFileName();
// The folders udev reads rules from, below the given root ("/" normally).
QStringList UsbRulesFolders(const QString &root);
// 1 when the rules file is in one of the folders, else -1 when one of them
// exists but cannot be read (the answer is not known), else 0.
int FindUsbRules(const QString &root);
