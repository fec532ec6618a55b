#pragma once

// Loyalty inside the order editor: the loyalty record of the open
// order loaded and applied, the loyalty block at the bottom of the cart
// (phone field, or the connected customer's suggestions or name and the
// disconnect button), connecting a customer by phone (the customer dialog
// when the backend does not know the number), disconnecting, and removing a
// discount. The operations are members of OrderLayoutLabPageState, defined
// in order_loyalty.cpp; the dialog "Fidélité" is in loyalty_dialog.h.

#include <QString>

class OrderLayoutLabPageState;
class QWidget;

// The digits of the text (every other character removed), the first 10, in
// pairs from the left joined by single blanks.
QString formatLoyaltyPhone(const QString &text);

// The cart's loyalty block for the editor: it follows the state (the order's
// customer, the suggestions, the busy flag and the phone text) by itself.
QWidget *buildLoyaltyCartBlock(OrderLayoutLabPageState *state, QWidget *parent = nullptr);
