#pragma once

// The dialog that assigns an order to a table of the room plan. Until the
// table plan is built, it only says so and assigns nothing.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QVTMobileApiClient;
class QWidget;

// The table number assigned, or none when closed without assigning.
QCoro::Task<std::optional<QString>> qvtOpenOrderTablePlanAssignDialog(QWidget *context, QVTMobileApiClient *client,
                                                                      qint64 orderId, QString orderLabel);
