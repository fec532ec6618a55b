// Stand-ins for the editor operations whose screens are not built yet: each
// does nothing until its own screen replaces it here.

#include "order_layout_lab_page_state.h"

QCoro::Task<> OrderLayoutLabPageState::loadOrderLoyalty() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::addCatalogProduct(CatalogProduct) { co_return; }
QCoro::Task<> OrderLayoutLabPageState::editCartItem(int) { co_return; }
QCoro::Task<> OrderLayoutLabPageState::removeCartItem(int) { co_return; }
QCoro::Task<> OrderLayoutLabPageState::addCustomItem() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::openClientModal() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::openLoyaltyModal() { co_return; }
