// QSIG messages the tests send: a SETUP with called and calling numbers and
// Facility elements carrying the supplementary-service invokes a gateway
// sends (call completion, message waiting, group indication, secure path,
// path replacement).
#pragma once

#include "qsigTestFacade.h"

#include "Asn1Ber.h"
#include "Lnqtm.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qsigtest
{
using Bytes = std::vector<uint8_t>;

// publicPartyNumber { type of number, digits }.
inline ASN1::BEREncoded publicNumber(const std::string& digits, int typeOfNumber = 4)
{
    return ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{
                                            ASN1::Integer(typeOfNumber, ASN1::TAG_ENUMERATED),
                                            ASN1::OctetString(digits, ASN1::TAG_NUMERIC_STRING)});
}

// presentationAllowedNumber [0] { publicPartyNumber }.
inline ASN1::BEREncoded presentedNumber(const std::string& digits)
{
    return ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{publicNumber(digits)});
}

// A Lintra-N facility argument: [0] marker, [1] number and cause
// elements, [2] private elements (each left out when empty or false).
inline ASN1::BEREncoded lintraNArgument(const Bytes& ies, const Bytes& contents, bool notification = false)
{
    std::vector<ASN1::BEREncoded> f;
    if (notification)
        f.push_back(ASN1::Integer(1, 0x80));
    if (!ies.empty())
        f.push_back(ASN1::BEREncoded::make(0x81, ies));
    if (!contents.empty())
        f.push_back(ASN1::BEREncoded::make(0x82, contents));
    return ASN1::BEREncoded::make(0x30, f);
}

// A number record: subscriber number of the plan with the two flags.
inline sCisNumInfo numInfo(const char* digits, int32_t plan = UCE_NP_ISDN, uint8_t priv = 0, uint8_t outOfArea = 0)
{
    sCisNumInfo n{};
    n.m_number.setDn(digits);
    n.m_numberingPlan = plan;
    n.m_noa = UCE_NOA_SUBSCRIBER;
    n.m_priv = priv;
    n.m_outOfArea = outOfArea;
    return n;
}

// Octets as upper-case hexadecimal pairs with blanks between them.
inline std::string hex(const Bytes& b)
{
    std::string s;
    char t[4];
    for (uint8_t o : b)
    {
        std::snprintf(t, sizeof t, "%02X ", o);
        s += t;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

// An element from its octets.
inline Q931::ITU_IE raw(const Bytes& octets) { return Q931::ITU_IE::MakeIE(octets.data(), octets.size()); }

// The elements of a message, each as its octets.
inline std::vector<Bytes> elementsOf(const Q931::ITU_Message& m)
{
    std::vector<Bytes> out;
    for (int i = 0; i < m.NumIEs(); ++i)
        out.push_back(m.IE(i).octets());
    return out;
}

inline ASN1::BEREncoded proprietaryOperation(uint32_t number)
{
    return ASN1::ObjectIdentifier(std::vector<uint8_t>(std::begin(LNQTM::NQ_PREFIX), std::end(LNQTM::NQ_PREFIX)),
                                  number);
}

// An invoke in a Facility element (interpretation 2 unless told). An empty
// argument gives an invoke without one, as a peer may send it (this side
// never builds one).
inline Q931::ITU_IE facility(uint16_t id, const ASN1::BEREncoded& op, const ASN1::BEREncoded& arg,
                             Q932::Interpretations interpretation = Q932::IAPDU_REJECT)
{
    if (arg.empty())
        return Q932::FacilityIE(
            nullptr, interpretation,
            Q932::RoseInvoke(ASN1::BEREncoded::make(
                Q932::INVOKE_tag, std::vector<ASN1::BEREncoded>{
                                      ASN1::BEREncoded::make(ASN1::TAG_INTEGER, ASN1::EncodeValue(id)), op})));
    return Q932::FacilityIE(nullptr, interpretation, Q932::RoseInvoke(id, op, arg));
}

// A name operation (callingName 0, calledName 1, connectedName 2) with a
// presented name, in a Facility element (interpretation discard).
inline Q931::ITU_IE nameInvoke(uint16_t id, int operation, const std::string& name)
{
    return facility(id, ASN1::Integer(operation),
                    ASN1::BEREncoded::make(0x80, Bytes(name.begin(), name.end())), Q932::IAPDU_DISCARD);
}

// ccbsRequest / ccnrRequest { numberA, numberB, service, can-retain-service [12] }.
inline Q931::ITU_IE ccRequest(uint16_t id, bool ccbs, bool canRetain)
{
    std::vector<ASN1::BEREncoded> fields{ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{publicNumber("3001")}),
                                         publicNumber("2001"), ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3})};
    if (canRetain)
        fields.push_back(ASN1::Boolean(true, 0x8C));
    return facility(id, ASN1::Integer(ccbs ? LNQTM::QSIG_OP_CCBS_REQUEST : LNQTM::QSIG_OP_CCNR_REQUEST),
                    ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields));
}

// mwiActivate / mwiDeactivate / mwiInterrogate { servedUserNr, basicService,
// msgCentreId as a party number, nbOfMessages [3] (negative: left out) }.
inline Q931::ITU_IE mwi(uint16_t id, int operation, const std::string& servedUser, const std::string& centre,
                        int messages)
{
    std::vector<ASN1::BEREncoded> fields{publicNumber(servedUser), ASN1::Integer(1, ASN1::TAG_ENUMERATED)};
    if (!centre.empty())
        fields.push_back(ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{publicNumber(centre)}));
    if (messages >= 0)
        fields.push_back(ASN1::Integer(messages, 0x83));
    return facility(id, ASN1::Integer(operation), ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields));
}

// Group indication on { source group 1 "60", the destination group (its
// index and number), the party to retrieve 2001 }.
inline Q931::ITU_IE groupIndicationOn(uint16_t id, const std::string& destNumber, int destIndex)
{
    const auto group = [](int index, const std::string& number) {
        return ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                                      std::vector<ASN1::BEREncoded>{ASN1::Integer(index), ASN1::OctetString(number, 0x80)});
    };
    const ASN1::BEREncoded party =
        ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{presentedNumber("2001")});
    return facility(id, proprietaryOperation(LNQTM::LNQ_OP_GROUP_INDICATION_ON),
                    ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{
                                                                   group(1, "60"), group(destIndex, destNumber), party}));
}

// Secure-path invoke { tLSe2e }.
inline Q931::ITU_IE speInvoke(uint16_t id, bool secure)
{
    return facility(id, proprietaryOperation(LNQTM::LNQ_OP_SPE),
                    ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::Boolean(secure)}));
}

// Path replacement set-up { call identity, rerouting number }.
inline Q931::ITU_IE prSetup(uint16_t id, const std::string& identity)
{
    return facility(id, ASN1::Integer(LNQTM::QSIG_OP_PATH_REPLACE_SETUP),
                    ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                                           std::vector<ASN1::BEREncoded>{
                                               ASN1::OctetString(identity, ASN1::TAG_NUMERIC_STRING),
                                               publicNumber("2001")}));
}

// An engine SETUP of an outgoing call leg with only its called number
// (subscriber number of the ISDN plan).
inline std::unique_ptr<cUceSetup> engineSetupTo(const char* called)
{
    auto s = std::make_unique<cUceSetup>();
    s->m_calledParty.setE164Address(called, UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
    setParam(*s, UCE_MSGPARAM_CALLED_PARTY);
    return s;
}

// A SETUP (call reference 0x0001) with the called and calling numbers and
// the elements given.
inline Bytes setup(const std::vector<Q931::ITU_IE>& elements, const std::string& called = "2001",
                   const std::string& calling = "3001")
{
    Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
    const Bytes bearer = {0x80, 0x90, 0xA3};
    m.AddIE(0x04, static_cast<uint8_t>(bearer.size()), bearer.data());
    for (const Q931::ITU_IE& ie : elements)
        m.AddIE(ie);
    Bytes callingIe = {0x41, 0x80};  // subscriber, ISDN plan; presentation allowed
    callingIe.insert(callingIe.end(), calling.begin(), calling.end());
    m.AddIE(Q931::IE_CALLING_NUMBER, static_cast<uint8_t>(callingIe.size()), callingIe.data());
    Bytes calledIe = {0xC1};  // subscriber, ISDN plan
    calledIe.insert(calledIe.end(), called.begin(), called.end());
    m.AddIE(Q931::IE_CALLED_NUMBER, static_cast<uint8_t>(calledIe.size()), calledIe.data());
    return m.octets();
}
// A received SETUP decoded into a fresh engine SETUP over a test facade
// (numbers collected for transit when told).
struct sDecodedSetup
{
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    cTestFacade facade;
    bool result = false;
};

inline std::unique_ptr<sDecodedSetup> decodeSetup(const Bytes& qsig, bool collectNumbers = false)
{
    auto d = std::make_unique<sDecodedSetup>();
    d->facade.m_numberModification = collectNumbers;
    d->result = LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(d->setup.get()), &d->facade, true);
    return d;
}
}  // namespace qsigtest
