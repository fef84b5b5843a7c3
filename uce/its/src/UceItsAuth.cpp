// Set-up data and authorisation of the incoming half call: the A side's leg
// data from its SETUP, and the caller looked up in the subscriber data and
// answered locally with EvAuthAck.
#include "UceItsModel.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "RssSubscriber.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr size_t kMaxCallingNumber = 41;

// The decimal value of a record's number text; 0 when empty.
int16_t numberText(const char* text, size_t size)
{
    const std::string value(uceGetText(text, size));
    return value.empty() ? 0 : static_cast<int16_t>(std::strtol(value.c_str(), nullptr, 10));
}

// The calling party's number as text (E.164 digits or SIP user part).
std::string callingNumber(const cUceSetup& setup)
{
    const sUceGenericAddressElement& a = setup.m_callingParty.m_address;
    if (a.m_addressType == UCE_ADDRESS_TYPE_E164) return std::string(uceGetText(a.m_e164.m_digits, sizeof a.m_e164.m_digits));
    if (a.m_addressType == UCE_ADDRESS_TYPE_SIPURL) return std::string(uceGetText(a.m_url.m_user, sizeof a.m_url.m_user));
    return {};
}
}  // namespace

bool isActiveSubscriberStatus(const char* status, std::size_t size)
{
    return status != nullptr && uceGetText(status, size) == "1";
}

int saveSetupData()
{
    ITS_TRACE(5, "saveSetupData:  ITS initializing UCE ctx with Setup data");
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceSetup* setup = UceROcontext;
    if (ctx == nullptr || setup == nullptr) return 0;
    char alias[17];
    std::memcpy(alias, setup->m_sourceAliasName.aliasName, 16);
    alias[16] = '\0';
    ctx->setLegSignalingManagerAlias(0, alias);
    ctx->setLegSignalingManagerType(0, setup->m_smType);
    ctx->setLegContextID(0, setup->m_sourceContext);
    if ((setup->m_existingMsgParameters & UCE_MSGPARAM_NO_LONG_CALL_AUDIT) != 0) {
        ctx->setStatusIndication(UCE_IND_NO_LONG_CALL_AUDIT);
        ITS_TRACE(5, "ITS: set UCE_IND_NO_LONG_CALL_AUDIT");
    }
    return 0;
}

int sendAuthRequestMsg(UceCallEvent*, UceDistributor* d)
{
    ITS_TRACE(5, "ITS(%s):  sendAuthRequestMsg", itsCtx());
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceSetup* setup = UceROcontext;
    if (ctx == nullptr || setup == nullptr) return 1;
    const int32_t smType = ctx->getLegSignalingManagerType(0);
    const int32_t auth = setup->m_accountAuth;
    ctx->setASideAccountAuth(static_cast<XLA::EpAccountAuth>(auth));
    if (setup->m_endpointProfileId != 0) ctx->setASideEpProfileId(setup->m_endpointProfileId);

    RSS::SubscriberSvc entry;
    bool byIndex = false;
    if (smType == UCE_SIP_SM) {
        ITS_TRACE(5, "ITS:  Authentication Method (m_accountAuth) = (%d).  1=BASED_ON_SUBS/2=BASED_ON_EP", auth);
        if (auth == 2) {
            byIndex = true;
        } else if (auth != 1 && auth != 3) {
            ITS_TRACE(3, "ITS:  Invalid Authentication Type : (%d)", auth);
            return 1;
        }
    }
    if (byIndex) {
        entry.m_SubscriberIndex = setup->m_endpointProfileId;
        if (RSS::SubSvcTblModifier::readSubSvcEntry(entry) != RSS::RSS_OK) {
            ITS_TRACE(3, "ITS:  readSubSvcEntry failed with m_SubscriberIndex=%d", entry.m_SubscriberIndex);
            return 1;
        }
    } else {
        const std::string number = callingNumber(*setup);
        if (number.empty() || number.size() > kMaxCallingNumber) {
            ITS_TRACE(3, "ITS:  Invalid CallingParty Number length");
            return 1;
        }
        std::memcpy(entry.m_SubscriberID, number.c_str(), number.size() + 1);
        if (RSS::SubSvcTblModifier::readSubSvcEntry(entry) != RSS::RSS_OK) {
            ITS_TRACE(3, "ITS:  readSubSvcEntry failed with m_SubscriberID=%s", number.c_str());
            return 1;
        }
    }
    ITS_TRACE(5, "ITS:  readSubSvcEntry succeeded");
    ITS_TRACE(5, "ITS:  DN or Profile Name=%s, Status=%s  RateAreaID=%s  ClassOfService=%s  LanguageId=%d",
              std::string(uceGetText(entry.m_SubscriberID, sizeof entry.m_SubscriberID)).c_str(),
              std::string(uceGetText(entry.m_Status, sizeof entry.m_Status)).c_str(),
              std::string(uceGetText(entry.m_RateAreaId, sizeof entry.m_RateAreaId)).c_str(),
              std::string(uceGetText(entry.m_ClassOfServiceId, sizeof entry.m_ClassOfServiceId)).c_str(),
              entry.m_LanguageId);
    if (isActiveSubscriberStatus(entry.m_Status, sizeof entry.m_Status)) {
        ctx->clearStatusIndication(UCE_IND_ITS_AUTH_FAIL);
        ITS_TRACE(4, "%s ITS:  Authentication ACK (Authentication successful)", "LVL1:");
    } else {
        ctx->setStatusIndication(UCE_IND_ITS_AUTH_FAIL);
        ITS_TRACE(4, "%s ITS:  Authentication ACK for blocked subscriber.  AS must check translation for E911 or intercept.",
                  "LVL1:");
    }
    ctx->setRateOfArea(numberText(entry.m_RateAreaId, sizeof entry.m_RateAreaId));
    ctx->setClassOfService(numberText(entry.m_ClassOfServiceId, sizeof entry.m_ClassOfServiceId));
    ctx->setLanguageId(entry.m_LanguageId, 0);

    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvAuthAck);
    h->set_owner_model_id(1);
    if (h.raise_event_on_distr(d) != 0) {
        ++gItsCounts.lostRaises;
        ITS_TRACE(2, "ITS(%s):state(%s): event EvAuthAck could not be raised", itsCtx(), itsState());
    }
    return 0;
}
