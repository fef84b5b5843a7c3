// QSIG towards the peer: the SETUP of the call-independent connections this
// node opens (message waiting, call completion).
#include "Lnqtm.h"

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceInfoRequest.h"

#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// Call-engine nature of address and numbering plan to Q.931 codes.
unsigned q931Ton(int32_t noa)
{
    switch (noa)
    {
    case UCE_NOA_INTERNATIONAL: return 1;
    case UCE_NOA_NATIONAL: return 2;
    case UCE_NOA_SUBSCRIBER: return 4;
    default: return 0;
    }
}

unsigned q931Npi(int32_t plan)
{
    switch (plan)
    {
    case UCE_NP_ISDN: return 1;
    case UCE_NP_PRIVATE: return 9;
    default: return 0;
    }
}

// The public type of number of a public party number (Q.931 codes).
int64_t publicTypeOfNumber(int32_t noa)
{
    return static_cast<int64_t>(q931Ton(noa));
}

// A Q.932 PartyNumber of a number record: public for the ISDN plan, private
// for the private plan, unknown otherwise.
ASN1::BEREncoded encodePartyNumber(const sQsigNumber& n)
{
    const std::string digits(n.m_digits, ::strnlen(n.m_digits, sizeof n.m_digits));
    if (n.m_numberingPlan == UCE_NP_ISDN || n.m_numberingPlan == UCE_NP_PRIVATE)
        return ASN1::BEREncoded::make(n.m_numberingPlan == UCE_NP_ISDN ? 0xA1 : 0xA5,
                                      std::vector<ASN1::BEREncoded>{
                                          ASN1::Integer(n.m_numberingPlan == UCE_NP_ISDN
                                                            ? publicTypeOfNumber(n.m_natureOfAddress)
                                                            : 0,
                                                        ASN1::TAG_ENUMERATED),
                                          ASN1::OctetString(digits, ASN1::TAG_NUMERIC_STRING)});
    return ASN1::OctetString(digits, 0x80);
}

sQsigNumber numberOf(const sE164Address& a)
{
    sQsigNumber n{};
    std::memcpy(n.m_digits, a.m_digits, sizeof n.m_digits);
    n.m_digits[sizeof n.m_digits - 1] = '\0';
    n.m_numberingPlan = a.m_numberingPlan;
    n.m_natureOfAddress = a.m_natureOfAddress;
    return n;
}

// Called (0x70) and calling (0x6C) party number elements.
void addNumberIE(Q931::ITU_Message& m, uint8_t id, const sQsigNumber& n)
{
    const std::size_t length = ::strnlen(n.m_digits, sizeof n.m_digits);
    std::vector<uint8_t> contents;
    const uint8_t typeAndPlan = static_cast<uint8_t>((q931Ton(n.m_natureOfAddress) << 4) | q931Npi(n.m_numberingPlan));
    if (id == Q931::IE_CALLING_NUMBER)
    {
        // Octet 3a: presentation allowed, user-provided, not screened.
        contents.push_back(typeAndPlan);
        contents.push_back(0x80);
    }
    else
        contents.push_back(static_cast<uint8_t>(0x80 | typeAndPlan));
    contents.insert(contents.end(), n.m_digits, n.m_digits + length);
    m.AddIE(id, static_cast<uint8_t>(contents.size()), contents.data());
}

// A SETUP of the tunnel with the bearer capability (speech), one invoke and
// the two numbers.
std::vector<uint8_t> buildSetup(SIPQ_Facade* facade, const Q932::RoseInvoke& invoke, const sQsigNumber& called,
                                const sQsigNumber& calling)
{
    uint16_t crv = facade->getCRV();
    if (crv == 0)
    {
        crv = facade->createCRV();
        facade->setCRV(crv);
    }
    Q931::ITU_Message m(0x08, crv, Q931::SETUP);
    const uint8_t bearer[] = {0x80, 0x90, 0xA3};
    m.AddIE(0x04, sizeof bearer, bearer);
    m.AddIE(Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, invoke));
    addNumberIE(m, Q931::IE_CALLING_NUMBER, calling);
    addNumberIE(m, Q931::IE_CALLED_NUMBER, called);
    return m.octets();
}

bool buildMwiSetup(SIPQ_Facade* facade, std::vector<uint8_t>& qsig)
{
    sQsigMwiData mwi{};
    // A shorter stored record leaves the rest of the request zero.
    std::vector<uint8_t> record(1024, 0);
    facade->getData(record.data());
    std::memcpy(&mwi, record.data(), sizeof mwi);
    mwi.servedUserNr.m_digits[sizeof mwi.servedUserNr.m_digits - 1] = '\0';
    mwi.msgCentreId.m_digits[sizeof mwi.msgCentreId.m_digits - 1] = '\0';
    const bool activate = mwi.m_mwiOperation == 1;
    std::vector<ASN1::BEREncoded> fields{encodePartyNumber(mwi.servedUserNr),
                                         ASN1::Integer(mwi.mwiService, ASN1::TAG_ENUMERATED)};
    if (mwi.m_msgCentrePresent == 1)
        fields.push_back(ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{encodePartyNumber(mwi.msgCentreId)}));
    if (activate && mwi.nbOfMessages != sQsigMwiData::NB_OF_MESSAGES_UNKNOWN)
        fields.push_back(ASN1::Integer(mwi.nbOfMessages, 0x83));
    const uint16_t id = facade->allocOperation();
    const Q932::RoseInvoke invoke(id, ASN1::Integer(activate ? QSIG_OP_MWI_ACTIVATE : QSIG_OP_MWI_DEACTIVATE),
                                  ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields));
    facade->setMwiInvoke(id);
    qsig = buildSetup(facade, invoke, mwi.servedUserNr, mwi.msgCentreId);
    facade->Trace(SMFacade::TraceInfo, activate ? "LNQTM-TX SETUP: mwiActivate.inv" : "LNQTM-TX SETUP: mwiDeactivate.inv");
    return true;
}

bool buildCcSetup(const cUceBaseMsg* msg, SIPQ_Facade* facade, std::vector<uint8_t>& qsig)
{
    const auto* req = reinterpret_cast<const cUceInfoRequest*>(msg);
    const sUceInfoCcsSipq& ccs = req->m_data.m_ccsSipq;
    if (req->m_InfoType != RE_CCS_SIPQ || ccs.m_operType != CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS)
        return false;
    const bool ccbs = ccs.m_ccKind == CCS_SVC_CCBS;
    const sQsigNumber numberA = numberOf(ccs.m_ccNumberA.m_address.m_e164);
    const sQsigNumber numberB = numberOf(ccs.m_ccNumberB.m_e164);
    std::vector<ASN1::BEREncoded> fields{
        // numberA: presentationAllowedAddress [0] PartyNumber.
        ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{encodePartyNumber(numberA)}),
        encodePartyNumber(numberB),
        // service: the bearer capability element, speech.
        ASN1::BEREncoded::make(0x40, std::vector<uint8_t>{0x04, 0x03, 0x80, 0x90, 0xA3})};
    if (ccs.m_canRetainService != 0)
        fields.push_back(ASN1::Boolean(true, 0x8C));
    const uint16_t id = facade->allocOperation();
    const Q932::RoseInvoke invoke(id, ASN1::Integer(ccbs ? QSIG_OP_CCBS_REQUEST : QSIG_OP_CCNR_REQUEST),
                                  ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields));
    if (ccbs)
        facade->setCcInvoke(id);
    else
        facade->setCcnrInvoke(id);
    qsig = buildSetup(facade, invoke, numberB, numberA);
    facade->Trace(SMFacade::TraceInfo, ccbs ? "LNQTM-TX SETUP: ccbsRequest.inv" : "LNQTM-TX SETUP: ccnrRequest.inv");
    return true;
}
}  // namespace

bool outgoingQSIG(const cUceBaseMsg* msg, std::vector<uint8_t>& qsig, SIPQ_Facade* facade)
{
    qsig.clear();
    if (facade == nullptr || facade->getCallState() != SMFacade::NullState)
        return false;
    bool built = false;
    try
    {
        if (msg == nullptr && facade->checkData(FACADE_DATA_MWI))
            built = buildMwiSetup(facade, qsig);
        else if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_INFO_REQUEST)
            built = buildCcSetup(msg, facade, qsig);
    }
    catch (const std::logic_error& e)
    {
        facade->Trace(SMFacade::TraceSevere, (std::string("LNQTM-TX: QSIG not built: ") + e.what()).c_str());
        built = false;
    }
    if (!built)
    {
        qsig.clear();
        return false;
    }
    facade->setCallState(transmitTransition(facade->getCallState(), Q931::SETUP));
    return true;
}
}  // namespace LNQTM
