/*
 * One shared hook table, built on first use and overwritten whole by each set.
 */
#include "image/ImageEventSeams.h"

namespace {
TImageEventHooks& Hooks()
{
    static TImageEventHooks hooks;
    return hooks;
}
} // namespace

void SetImageEventHooks(const TImageEventHooks& hooks) { Hooks() = hooks; }
const TImageEventHooks& ImageEventHooks() { return Hooks(); }
