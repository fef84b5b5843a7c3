// The library's thread that reads every endpoint ahead of the look-ups
// (DalPassThread.h: one pass an ask, resting nine times a pass's length).
#include "XlaEpInfo.h"
#include "XlaEveryEndpoint.h"

#include "DalPassThread.h"

namespace XLA
{
namespace
{
void pass() { (void)xlaKeepEveryEndpointNow(); }

DAL::cDalPassThread& passes()
{
    static auto* thread = new DAL::cDalPassThread(pass);
    return *thread;
}
} // namespace

void xlaKeepEveryEndpoint() { passes().ask(true); }

void xlaEveryEndpointDropped()
{
    if (!DAL::cDalPassThread::onPassThread())
        passes().ask(false);
}
} // namespace XLA
