#pragma once

#include <QString>
#include <functional>

class QWidget;

// The footer row of the order editor's dialogs: one full-width dark button
// with the given label. Without an action the button is inert.
QWidget *orderModalPrimaryFooter(const QString &label, std::function<void()> action,
                                 QWidget *parent = nullptr);
