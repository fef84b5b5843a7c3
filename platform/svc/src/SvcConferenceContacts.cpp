// Conference contacts: none on this node.
#include "SvcConferenceContacts.h"

namespace svcUtility
{
bool isValidConferenceContact(const char* /*address*/, int32_t /*callSide*/) { return false; }
}  // namespace svcUtility
