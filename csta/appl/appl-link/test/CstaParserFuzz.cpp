// Any bytes as the CSTA text of an application's frame through the parser
// stage: the first byte picks the connection (a TCP application, the SOAP
// gateway's, a phone's over SIP), the rest follows a well-formed frame head
// and invoke id. The stage refuses the frame (an error goes back to the
// application) or keeps its element; the checks after the XML parse (key
// ids, one-number devices, the call context, route selects) run on
// whatever parsed.
#include "CstaMessage.h"
#include "CstaParser.h"
#include "CtigateFuzzNode.h"
#include "TtudMessages.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ctigatefuzz::node("ctiparserfuzz");
        // The SOAP gateway's connection of an application at 127.0.0.20.
        CstaConnectionRecord r;
        r.m_connHandle = -2;
        r.m_connType = CONN_TYPE_SOAP;
        r.m_remoteAddr.ip.setIPAddress("127.0.0.20");
        std::snprintf(r.m_remoteAddrText, sizeof r.m_remoteAddrText, "127.0.0.20");
        // Device 2001 in the call the seeds' call-control requests name.
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "2001");
        c.m_connHdl = ctigatefuzz::APP;
        cCstaCallContext::reportedCallIdStringToBin("00112233445566778899AABBCCDDEEFF", c.m_reportedCallId);
        const int put = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        return CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r) == 0 &&
               SDAL::sdalSeedCstaApp("127.0.0.20", 0, "") == SDAL::SDAL_CSTA_OK && (put == 0 || put == -7);
    }();
    if (!ready)
        std::abort();
    // The frame's length fits its two bytes.
    if (size < 1 || size > 65000)
        return 0;
    static constexpr int32_t HANDLES[] = {ctigatefuzz::APP, -2, CstaConnectionRecord::SIP_HANDLE};
    const int32_t handle = HANDLES[data[0] % 3];
    const std::size_t total = 8 + size - 1;
    auto* frame = static_cast<char*>(std::malloc(total + 1));
    frame[0] = 0;
    frame[1] = 0;
    frame[2] = static_cast<char>((total >> 8) & 0xFF);
    frame[3] = static_cast<char>(total & 0xFF);
    std::memcpy(frame + 4, "0077", 4);
    std::memcpy(frame + 8, data + 1, size - 1);
    frame[total] = '\0';
    ctigatefuzz::newMessage();
    cMessage m;
    auto* w = new tsMessageWrapper();
    m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
    w->TakeText(frame);
    w->m_payloadLength = static_cast<int32_t>(total);
    w->m_connHandle = handle;
    w->m_msgType = SRS_TTUD_IN_MSG;
    cParserThread parser;
    parser.messageHandler(m, nullptr, "ctiparserfuzz");
    if (*parser.lastError() != '\0' && WrapperOf(m)->m_element != nullptr)
        std::abort();
    ctigatefuzz::drain();
    return 0;
}
