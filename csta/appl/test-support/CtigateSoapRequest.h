// Shared by the tests of the areas of ctigate (csta/appl).
// The receive information of a SOAP request as the dispatcher keeps it: a
// message the test process sent itself, so that a reply to it comes back
// to the test process.
#pragma once

#include "VytCom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace ctigatetest
{
inline VytComMsgInfo_t receivedSoapRequest(const char* self)
{
    int32_t word = 0;
    VytComMsg_t out{0x10014BB, VYT_COM_MSG_VERSION, sizeof word, &word};
    EXPECT_EQ(VytComSendMessage(self, &out, 0), VytSuccess);
    VytComMsg_t in{};
    VytComMsgInfo_t info{};
    EXPECT_EQ(VytComReceiveMessage(&in, &info, VYT_COM_WAIT, 5000, 0x10014BB), VytSuccess);
    std::free(in.data);
    return info;
}
} // namespace ctigatetest
