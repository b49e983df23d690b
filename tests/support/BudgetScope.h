#pragma once
// Sets the shared pixel cache's budget for a test and restores the one before at the end.
#include "graphics/PixelCache.h"

class BudgetScope {
public:
    explicit BudgetScope(qint64 budget) : saved_(PixelCache::Instance().Budget()) {
        PixelCache::Instance().SetBudget(budget);
    }
    ~BudgetScope() { PixelCache::Instance().SetBudget(saved_); }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    qint64 saved_;
};
