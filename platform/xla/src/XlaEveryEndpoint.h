// The reads of every endpoint ahead of the look-ups (library-internal; see
// xlaKeepEveryEndpoint in XlaEpInfo.h).
#pragma once

namespace XLA
{
// Every kept alias and endpoint row was dropped: when the process keeps
// every endpoint, the library's thread is asked for a new pass (several
// asks before it runs make one). Nothing is asked from that thread itself.
void xlaEveryEndpointDropped();
} // namespace XLA
