// The monitoring session of a context that is not the one holding the
// call waits for the answer to the hand-over request it sent there
// (session state 24, SilmWaitHandoverResponse): the answer, the end of the
// call, or the message timer's expiry, which counts as a refusal (the
// supervisor is answered CSILM_UNSTABLE_CALL, never left monitoring a call
// no context took over). Session handlers: (local event, distributor), the
// next session state or -1.
#pragma once

namespace silmService
{
// The session states these handlers name (the session machine's numbers).
namespace leg
{
constexpr int kSessionStartMonWaitMediaDone = 6;
constexpr int kSessionWaitHandoverResponse = 24;
} // namespace leg

int SilmWaitHandoverResponse_EvHandoverResp(void* event, void* distributor);
int SilmWaitHandoverResponse_EvCallEnd(void* event, void* distributor);
int SilmWaitHandoverResponse_EvMsgTimeout(void* event, void* distributor);
} // namespace silmService
