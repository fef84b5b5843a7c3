// The routing response of a call to the log-on or log-off access code: the
// calling party's checks, then the digits dialled after the code finish the
// log-on or log-off at once or open the prompts.
#include <algorithm>
#include <cstring>

#include "AhdCfv.h"
#include "AhdChecks.h"
#include "AhdDialString.h"
#include "AhdFsm.h"
#include "AhdRecord.h"
#include "AhdSvcEvent.h"
#include "HdUtils.h"
#include "RssHotDesk.h"
#include "SvcUtility.h"
#include "UceSetup.h"

namespace
{
constexpr int32_t kFirstBgId = 2;  // ids below are no business group
constexpr std::size_t kBgLookupDn = 41;  // characters of the home number the subscriber table is asked for

bool callingNumber(char (&out)[XLA::XLA_DN_SIZE])
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return false;
    // The order matters: ahdSharedPhone may put the stored original remote number in place of the
    // one just read, so it runs only after that number is known to be there.
    return svcUtility::get10DigitCallingPartyNumber(setup, out, sizeof out) && out[0] != '\0' && ahdSharedPhone(out);
}
} // namespace

// The checks run from the calling phone through the home number to the PIN, and the first that
// fails ends the handler with its treatment. A missing home number or PIN opens a prompt instead,
// and the answer is then handled by AHDhandleMediaServerResp.
int AHDhandleRoutingResponse(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    auto* ev = static_cast<ahdSvcEvent*>(static_cast<UceEvent*>(event));
    const bool logon = ev->get_event_id() == static_cast<eUceEventID>(EvAHDRoutingResponse);
    const uceModelID_t model = logon ? AHD_SVC_ID : DHD_SVC_ID;
    const int32_t release = ahdIndex(AHD_IDX_RELEASE, model);
    // Serves good endings too, such as AHD_TRT_LOGON_DONE: a treatment is asked of the media
    // server, so the next state is the wait for its answer.
    const auto fail = [&](int32_t treatment) {
        ahdTreat(d, model, treatment, release);
        return static_cast<int>(AHDWtForMediaServerResp);
    };
    AHD_TRACE(6, "Handle routing response event (%s)", ctxToStr(UceCurrCtxname));
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        ahdTrace(3, "Null Setup Message pointer");
        return fail(AHD_TRT_FAILURE);
    }
    cServicesContext* svc = nullptr;
    const int ctx = ahdServicesContext(svc);
    if (ctx != 0) {
        if (ctx == 1)
            ahdTrace(2, "Services Context Not Valid");
        else
            ahdTrace(3, "Null Service Context pointer");
        return fail(AHD_TRT_FAILURE);
    }
    sAhdPcSpecificData rec;
    svc->getAhdPcData(rec);
    // A new dialogue starts with its full number of attempts and time-outs, so counts left in the
    // record are cleared and stored before the checks below can end the handler.
    rec.m_attempts = rec.m_timeouts = rec.m_msState = rec.m_cfActType = 0;
    rec.m_rfaDn[0] = '\0';
    ahdWriteRecord(rec);

    sBgPcData bg;
    svc->getBgPcData(bg);
    // Only a log-on needs a calling phone in a business group; for a log-off the id stored below
    // is later replaced by that of the home number.
    if (logon && bg.m_callingBgId < kFirstBgId) {
        AHD_TRACE(4, "Originating party is not a BG member");
        return fail(AHD_TRT_NOT_AUTHORIZED);
    }
    rec.m_bgId = bg.m_callingBgId;
    ahdWriteRecord(rec);

    // The digits after the access code (never traced: they hold the PIN).
    const XLA::XlaCallInfo& info = ev->reply().m_callInfo;
    const std::size_t dialledLength =
        ::strnlen(info.m_destDn, std::min(sizeof info.m_destDn, AHD_DIAL_MAX));
    char calling[XLA::XLA_DN_SIZE] = {};
    if (logon) {
        if (!callingNumber(calling)) {
            ahdTrace(4, "Getting Calling Party Number failed");
            return fail(AHD_TRT_FAILURE);
        }
        if (HdUtils::isHdSessionActive(calling)) {
            AHD_TRACE(4, "AHD::AHDhandleRoutingResponse: HD session already active");
            // The access code alone, dialled on a phone with a session, logs that session off. If
            // the log-off fails, control runs on to the checks below.
            if (dialledLength == 0) {
                AHD_TRACE(4, "AHD::AHDhandleRoutingResponse: HD logoff is initiated for %s", calling);
                const int rc = HdUtils::hdLogoff(calling, UceCurrCtxname, My_alias_with_backup);
                if (rc == HdUtils::HD_DONE || rc == HdUtils::HD_DONE_PARTIAL) return fail(AHD_TRT_LOGOFF_DONE);
            }
        }
        const int remote = isRemoteSubscriberValid(calling);
        if (remote < 0) return fail(AHD_TRT_FAILURE);
        if (remote == 0) {
            AHD_TRACE(4, "Calling DN not authorized");
            return fail(AHD_TRT_NOT_ALLOWED_PHONE);
        }
        // Asked a second time for the cases that passed the block above: digits were dialled
        // during a session, or the log-off failed. The phone's permission is judged first, so its
        // treatment wins over AHD_TRT_PHONE_IN_USE.
        if (HdUtils::isHdSessionActive(calling)) {
            AHD_TRACE(4, "AHD::AHDhandleRoutingResponse: HD session already active");
            return fail(AHD_TRT_PHONE_IN_USE);
        }
    }
    AHD_TRACE(6, "Received Subscriber Dn %zu", dialledLength);
    if (dialledLength == 0) {
        // Stored before the prompt, since a time-out chooses the prompt to repeat by this state.
        rec.m_msState = AHD_MS_HOME_DN;
        ahdWriteRecord(rec);
        ahdCollect(d, model, AHD_PROMPT_HOME_DN, ahdIndex(AHD_IDX_HOME_DN, model));
        return AHDWtForMediaServerResp;
    }
    // A field that is not there is empty and goes on to its check.
    sAhdDialString dialled;
    // For example "5550100#4321#1#5550199" gives PIN 4321 and the forwarding destination 5550199,
    // while "5550100" leaves the PIN empty and leads to the PIN prompt below.
    ahdParseDialString(info.m_destDn, dialledLength, dialled);
    if (dialled.m_pin[0] == '\0') AHD_TRACE(6, "No Pin");

    // The subscriber table is asked for the home number's first 41 characters.
    char lookup[kBgLookupDn + 1] = {};
    std::memcpy(lookup, dialled.m_home, ::strnlen(dialled.m_home, kBgLookupDn));
    int32_t homeBg = -1;
    const int bgRc = RSS::getSubSvcBgId(lookup, homeBg);
    // Code 3 is a number the table does not know, which is treated as a wrong entry; other codes
    // but 0 are failures of the lookup.
    if (bgRc == 3) {
        ahdTrace(6, "not in sub profile table");
        return fail(AHD_TRT_INVALID_ENTRY);
    }
    if (bgRc != 0) return fail(AHD_TRT_FAILURE);
    if (logon) {
        if (homeBg < kFirstBgId) {
            AHD_TRACE(4, "Home DN not BG member");
            return fail(AHD_TRT_NOT_AUTHORIZED);
        }
        incBGTrafficCounter(homeBg, AHD_BG_COUNTER_LOGON, 0);
        const int home = isHomeSubscriberValid(dialled.m_home, calling);
        if (home == -1) return fail(AHD_TRT_FAILURE);
        if (home == -2) return fail(AHD_TRT_OTHER_BG);
        if (home == 0) {
            AHD_TRACE(4, "Subscriber DN not authorized");
            return fail(AHD_TRT_NOT_AUTHORIZED);
        }
    } else {
        rec.m_bgId = homeBg;
        ahdWriteRecord(rec);
        incBGTrafficCounter(homeBg, AHD_BG_COUNTER_LOGOFF, 0);
        const int hdh = isSubscriberProvisionedForHDH(dialled.m_home);
        if (hdh < 0) return fail(AHD_TRT_FAILURE);
        if (hdh == 0) {
            AHD_TRACE(4, "Subscriber DN not authorized");
            return fail(AHD_TRT_NOT_AUTHORIZED);
        }
        if (!HdUtils::isHdSessionActive(dialled.m_home)) {
            AHD_TRACE(4, "Subscriber DN not authorized");
            return fail(AHD_TRT_NOT_LOGGED_ON);
        }
    }
    // The number must outlive this event: activateForwarding takes it from the record when the
    // next routing response comes.
    ahdSetHomeDn(rec, dialled.m_home);
    ahdWriteRecord(rec);
    if (dialled.m_pin[0] == '\0') {
        rec.m_msState = AHD_MS_PIN;
        ahdWriteRecord(rec);
        ahdCollect(d, model, AHD_PROMPT_PIN, ahdIndex(AHD_IDX_PIN, model));
        return AHDWtForMediaServerResp;
    }
    const int pin = isPinValid(dialled.m_home, dialled.m_pin);
    std::memset(dialled.m_pin, 0, sizeof dialled.m_pin);
    if (pin < 0) return fail(AHD_TRT_FAILURE);
    if (pin == 0) return fail(AHD_TRT_WRONG_PIN);
    AHD_TRACE(4, "PIN validated");
    if (logon) {
        const int rc = HdUtils::hdLogon(dialled.m_home, calling, UceCurrCtxname, My_alias_with_backup);
        // Depends on the order of the result codes: every value up to HD_DONE_PARTIAL counts as
        // logged on.
        return fail(rc <= HdUtils::HD_DONE_PARTIAL ? AHD_TRT_LOGON_DONE : AHD_TRT_FAILURE);
    }
    HdUtils::hdLogoff(dialled.m_home, UceCurrCtxname, My_alias_with_backup);
    if (!dialled.m_hasDest) return fail(AHD_TRT_LOGOFF_DONE);
    // With 1 the service waits for another routing response; AHDWtForCfvRoutingResponse makes
    // handle_preprocess hand it to activateForwarding instead of starting a new log-off.
    if (restartRouteResponseForCfv(dialled.m_dest, d) == 1) {
        AHD_TRACE(4, "DHD::AHDhandleRoutingResponse: re-send route response");
        return AHDWtForCfvRoutingResponse;
    }
    AHD_TRACE(4, "DHD::AHDhandleRoutingResponse: do not re-send route response");
    return fail(AHD_TRT_LOGOFF_DONE);
}
