#pragma once
// The answer a message box with a "don't show again" key stands for once
// it is no longer shown (ShowMsgBox then returns 0): 6 when Yes or OK was
// remembered, 7 when No was, 0 while nothing is remembered.
#include <QString>

int StoredAnswer(const QString &key);
