// Emergency call data of an INVITE for the call-engine SETUP: the body
// parts with emergency call data (referred to by Call-Info) and alerting
// messages, within the size limits of the SETUP's PDU.
#include "OpLog.h"
#include "UcePduInfo.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <string>

namespace
{
constexpr int32_t PDU_ECD_FIRST = 57;
constexpr int32_t PDU_ECD_LAST = 65;
constexpr uint32_t MAX_TAKEN = 2000;       // all parts taken together
constexpr uint32_t MAX_WITH_OUTER = 3500;  // together with the SETUP's own PDU
constexpr int ECD_OPLOG_FACILITY = 34;
constexpr int ECD_OPLOG_SEVERITY = 3;
} // namespace

bool sipAddNG911DataToPdu(cUcePduInfo& pdu, unsigned int outerPduLength, cSip* sip, sip_msg_struct_t* msg)
{
    if (sip == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipAddNG911DataToPdu: Ooops what happened to cSip");
        return false;
    }
    pdu.init();
    uint32_t taken = 0;
    uint32_t runLength = 0;
    bool added = false;
    for (int i = 0; i < sip->getNumBodies(); ++i)
    {
        const sBody_spi* part = sip->getBody(i);
        if (part == nullptr)
            continue;
        SIP_TRACE(SIP_TRC_DETAIL,
                  "sipAddNG911DataToPdu: BodyType is %s BodySubType is %s innerPduLen(%d) outePduLen(%d) "
                  "callInfoHdr(%d) callInfoIndex(%d) totalXmlBodySize(%d)",
                  part->type.c_str(), part->subtype.c_str(), static_cast<int>(taken), static_cast<int>(outerPduLength),
                  part->cidResult, part->cidIndex, static_cast<int>(part->partHeaders.size() + part->text.size()));
        const int32_t type = sipCmnControl.getPudTypeForXmlType(part->subtype.c_str());
        if (type == 0)
            continue;
        const uint32_t newLength =
            taken + static_cast<uint32_t>(part->partHeaders.size()) + static_cast<uint32_t>(part->text.size());
        if (newLength > MAX_TAKEN || newLength + outerPduLength > MAX_WITH_OUTER)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipAddNG911DataToPdu: Discarding rest of the XML Body due to MAX_PDU_SIZE");
            static constexpr const char* kText =
                "ECD:(%d)(%d) Additional XML Body(%s) are discarded due as MAX_PDU_SIZE is reached";
            SIP_TRACE(SIP_TRC_INFO, kText, static_cast<int>(taken), static_cast<int>(part->text.size()),
                      part->subtype.c_str());
            OpLogReport(__FILE_NAME__, __LINE__, ECD_OPLOG_FACILITY, ECD_OPLOG_SEVERITY, 0, kText, static_cast<int>(taken),
                        static_cast<int>(part->text.size()), part->subtype.c_str());
            break;
        }
        const bool ecd = type >= PDU_ECD_FIRST && type <= PDU_ECD_LAST;
        if (ecd)
        {
            if (!sip->callInfoExists())
            {
                SIP_TRACE(SIP_TRC_ERROR, "sipAddNG911DataToPdu: No Call Info Data in Hdr");
                continue;
            }
            if (part->cidResult == 0 || part->cidIndex < 0)
            {
                SIP_TRACE(SIP_TRC_ERROR,
                          "sipAddNG911DataToPdu:does not have corresponding CallInfo header(%s), XML Data Not added",
                          part->subtype.c_str());
                continue;
            }
            SIP_TRACE(SIP_TRC_DETAIL, "sipAddNG911DataToPdu: ECD Data Found (%d)", type);
        }
        if (part->text.empty() || (msg->m_transport != WIB_TT_TCP && msg->m_transport != WIB_TT_TLS))
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "sipAddNG911DataToPdu: NG911 data body detected but, length of out of range (%d) or transport "
                      "type[%d] not TCP or TLS. Ignoring...",
                      static_cast<int>(part->text.size()), msg->m_transport);
            continue;
        }
        const std::string item = part->partHeaders + "\r\n" + part->text;
        if (sipControl.m_debug)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "sipAddNG911DataToPdu: pduType(%d) Received %d", type, static_cast<int>(item.size()));
            SIP_TRACE(SIP_TRC_DETAIL, "sipAddNG911DataToPdu: pduType(%d) Received %d %s", type,
                      static_cast<int>(item.size()), item.c_str());
        }
        const int rc = item.size() > UINT16_MAX
                           ? PDU_NO_SPACE
                           : pdu.addData(item.data(), static_cast<uint16_t>(item.size()),
                                         static_cast<cUcePduInfo::ePduDataType>(type), runLength);
        if (rc != PDU_OK)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipAddNG911DataToPdu: Could not add into PDU [%d] innerPduLen[%d]", type,
                      static_cast<int>(taken));
            continue;
        }
        added = true;
        if (ecd)
            sip->setCallInfoBodyDataSent(part->cidIndex);
        taken = newLength;
        SIP_TRACE(SIP_TRC_DETAIL, "sipAddNG911DataToPdu: pdu(%d) added into PDU dataLen[%d] %d", type,
                  static_cast<int>(runLength), static_cast<int>(taken));
    }
    const uint32_t dataLength = pdu.length() > cUcePduInfo::kHeaderSize ? pdu.length() - cUcePduInfo::kHeaderSize : 0;
    SIP_TRACE(SIP_TRC_DETAIL, "sipAddNG911DataToPdu: pdu added into PDU dataLen[%d]", static_cast<int>(dataLength));
    return added && dataLength != 0;
}
