// Operation values: their kinds and their trace names.
#include "LnqtmConv.h"

#include "RoseDispatch.h"

namespace LNQTM
{
namespace
{
enum eForm : uint8_t
{
    QSIG,
    NQ,
};

struct sOperationKind
{
    eForm m_form;
    uint32_t m_number;
    SMFacade::eRoseOperation m_kind;
};

// In the order they are tried.
constexpr sOperationKind kKinds[] = {
    {QSIG, 12, SMFacade::RoseCallTransfer}, {QSIG, 11, SMFacade::RoseCallTransfer},
    {QSIG, 4, SMFacade::RosePathReplacement}, {QSIG, 5, SMFacade::RosePathReplacement},
    {QSIG, 86, SMFacade::RosePathReplacement}, {QSIG, 40, SMFacade::RoseCallCompletion},
    {QSIG, 27, SMFacade::RoseCallCompletion}, {QSIG, 31, SMFacade::RoseCallCompletion},
    {QSIG, 32, SMFacade::RoseCallCompletion}, {QSIG, 19, SMFacade::RoseCallRerouting},
    {QSIG, 23, SMFacade::RoseCallRerouting}, {NQ, 110, SMFacade::RoseSpe},
    {NQ, 117, SMFacade::RoseSipHeaderTransport}, {NQ, 25, SMFacade::RoseGroupIndicationOn},
    {NQ, 26, SMFacade::RoseGroupIndicationOff}, {NQ, 27, SMFacade::RoseCallPickupInfo},
    {NQ, 28, SMFacade::RoseCallPickupJoin}, {NQ, 0, SMFacade::RoseLintraN},
    {NQ, 4, SMFacade::RoseInterOfficeCall}, {QSIG, 20, SMFacade::RoseDivLeg},
    {QSIG, 22, SMFacade::RoseDivLeg}, {QSIG, 0, SMFacade::RoseCallingName},
    {NQ, 116, SMFacade::RoseImpactLevel}, {NQ, 6, SMFacade::RoseAdditionalCallProgress},
    {NQ, 5, SMFacade::RoseChiefSecretary},
};

struct sOperationName
{
    eForm m_form;
    uint32_t m_number;
    const char* m_name;
};

constexpr sOperationName kNames[] = {
    {NQ, 0, "LINTRA-N"}, {NQ, 4, "IOC"}, {NQ, 6, "APD"}, {NQ, 8, "APN"}, {NQ, 16, "ECS"},
    {NQ, 25, "GROUP INDICATION ON"}, {NQ, 26, "GROUP INDICATION OFF"}, {NQ, 27, "CPICK INFO"},
    {NQ, 28, "CPICK JOIN"}, {NQ, 71, "CIC"}, {NQ, 110, "SPE"}, {QSIG, 0, "CNIP"}, {QSIG, 1, "CALLED_NAME"},
    {QSIG, 3, "BUSY_NAME"}, {QSIG, 2, "CONNECTED_NAME"}, {QSIG, 4, "PR PROPOSE"}, {QSIG, 5, "PR SETUP"},
    {QSIG, 11, "CT ACTIVE"}, {QSIG, 12, "CT COMPLETE"}, {QSIG, 13, "CT UPDATE"}, {QSIG, 27, "CCNR REQUEST"},
    {QSIG, 28, "CC CANCEL"}, {QSIG, 29, "CC EXEC POSSIBLE"}, {QSIG, 31, "CC RINGOUT"}, {QSIG, 32, "CC SUSPEND"},
    {QSIG, 33, "CC RESUME"}, {QSIG, 40, "CCBS REQUEST"}, {QSIG, 80, "MWI ACTIVATE"}, {QSIG, 81, "MWI DEACTIVATE"},
    {QSIG, 82, "MWI INTERROGATE"}, {NQ, 20013, "CT COMPLETE EXT"}, {NQ, 20014, "CT ACTIVE EXT"},
    {NQ, 20007, "DIV LEG INFO1 EXT"}, {NQ, 20008, "DIV LEG INFO2 EXT"}, {NQ, 20009, "DIV LEG INFO3 EXT"},
    {QSIG, 20, "DIV LEG INFO1"}, {QSIG, 21, "DIV LEG INFO2"}, {QSIG, 22, "DIV LEG INFO3"},
    {NQ, 44, "NQ DIVERSION REASON HISTORY"}, {QSIG, 19, "CALL REROUTING"}, {NQ, 18, "CF NQ REROUTE"},
    {QSIG, 23, "CFNR DIVERTED LEG FAILED"}, {QSIG, 18, "CHECK RESTRICTION"}, {QSIG, 57, "RECALL ALERTING"},
    {QSIG, 58, "RECALL ANSWERED"}, {QSIG, 99, "SSCT INITIATE"}, {QSIG, 100, "SSCT SETUP"}, {NQ, 29, "CPARK INFO"},
    {NQ, 30, "CPARK REQUEST"}, {NQ, 31, "CPARK TRANS"}, {NQ, 64, "CPARK RING"}, {NQ, 77, "NQ HUNT GROUP SETUP"},
    {NQ, 78, "NQ HUNT GROUP ALERTING"}, {NQ, 79, "NQ HUNT GROUP ACTIVE"},
    {NQ, 80, "NQ HUNT GROUP MEMBER STATUS CHANGE"}, {NQ, 81, "NQ HUNT GROUP STATUS"},
    {NQ, 65, "APDU SEGMENTATION"}, {QSIG, 86, "PR INVITE"}, {NQ, 117, "SIP HEADER TRANSPORT"},
    {NQ, 5, "CHIEF SECRETARY"},
};

ASN1::BEREncoded valueOf(eForm form, uint32_t number)
{
    return form == QSIG ? QsigOperation(static_cast<int>(number)) : NQ_Operation(number);
}
}  // namespace

SMFacade::eRoseOperation translateOperation(const ASN1::BEREncoded& operation)
{
    for (const sOperationKind& k : kKinds)
        if (valueOf(k.m_form, k.m_number) == operation)
            return k.m_kind;
    return SMFacade::RoseNone;
}

const char* operationToStr(SMFacade::eRoseOperation kind)
{
    return roseOperationName(kind);
}

const char* operationToStr(const ASN1::BEREncoded& operation)
{
    for (const sOperationName& n : kNames)
        if (valueOf(n.m_form, n.m_number) == operation)
            return n.m_name;
    return "UNKNOWN OPERATION";
}

const char* roseTagToStr(uint8_t tag)
{
    switch (tag)
    {
    case 0xA1: return "inv";
    case 0xA2: return "rr";
    case 0xA3: return "re";
    case 0xA4: return "rej";
    default: return "(unknown rose tag)";
    }
}
}  // namespace LNQTM
