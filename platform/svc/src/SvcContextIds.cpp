// Comparison of call-engine context ids.
#include "SvcContextIds.h"

namespace svcUtility
{
bool isSameContext(const sCommonContextId& a, const sCommonContextId& b)
{
    return a.sameName(b);
}
}  // namespace svcUtility
