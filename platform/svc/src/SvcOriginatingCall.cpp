// Classification of originating calls.
#include "SvcOriginatingCall.h"


namespace svcUtility
{
bool isHdHomeOriginatedCall()
{
    return false;
}

}  // namespace svcUtility
