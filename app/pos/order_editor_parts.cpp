#include "order_editor_parts.h"

#include "order_loyalty.h"
#include "order_panel.h"

void qvtInstallOrderEditorParts()
{
    OrderPanelParts &parts = qvtOrderPanelParts();
    parts.loyaltyBlock = [](OrderLayoutLabPageState *state, QWidget *parent) {
        return buildLoyaltyCartBlock(state, parent);
    };
}
