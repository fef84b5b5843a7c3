// Post-dial digits: their table, their timer and the GenerateDigits request
// their expiry makes.
#include "CstaPostDialDigits.h"

#include "CstaCallContext.h"
#include "CstaDataFlowManager.h"
#include "CstaMessage.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace
{
// Digits by CSTA context id. The main thread stores, sends and cancels
// them; a context's deletion drops them from whichever thread deletes it
// (the call audit runs on the work thread), so every use holds pddLock().
// The lock is taken inside the context store's lock and is never held while
// the store is asked.
std::map<std::string, std::string>& postDialDigits()
{
    static std::map<std::string, std::string> digits;
    return digits;
}

std::mutex& pddLock()
{
    static std::mutex lock;
    return lock;
}

std::string pddKeyOf(const char* cstaCtxId)
{
    return cstaCtxId != nullptr ? std::string(cstaCtxId, strnlen(cstaCtxId, 16)) : std::string();
}

bool pddNoTimer(const VytTmTimerId& timer)
{
    static const VytTmTimerId none{};
    return std::memcmp(&timer, &none, sizeof none) == 0;
}

uint64_t pddNow()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The GenerateDigits request of the call context: the digits into the
// context's connection (its device with its one-number device, its call).
std::unique_ptr<cElementBase> pddGenerateDigits(const cCstaCallContext& ctx, const std::string& digits)
{
    std::unique_ptr<cElementBase> e = cElementBase::Create(cstatag::GenerateDigits, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e == nullptr)
        return nullptr;
    char callId[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, callId);
    e->SetData("connectionToSendDigits/callID", callId);
    e->SetData("connectionToSendDigits/deviceID", ctx.m_deviceDN);
    // The one-number device travels with the device as the library carries
    // it: an attribute of the device element.
    if (ctx.m_onsDevice[0] != '\0')
        e->GetNode("connectionToSendDigits/deviceID").append_attribute("ond") = ctx.m_onsDevice;
    e->SetData("charactersToSend", digits);
    return e;
}
} // namespace

void AddPostDialDigits(const char* cstaCtxId, const char* digits)
{
    const std::string key = pddKeyOf(cstaCtxId);
    CSTA_INF("Adding postdial digits %s for ctxId=%s", digits != nullptr ? digits : "", key.c_str());
    if (key.empty() || digits == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(pddLock());
    postDialDigits().emplace(key, digits);
}

bool RemovePostDialDigits(const char* cstaCtxId)
{
    const std::lock_guard<std::mutex> lock(pddLock());
    const auto it = postDialDigits().find(pddKeyOf(cstaCtxId));
    if (it == postDialDigits().end())
        return false;
    CSTA_INF("Removing postDial digits %s for ctxId=%s", it->second.c_str(), it->first.c_str());
    postDialDigits().erase(it);
    return true;
}

bool CreatePostDialDigitsTimer(int32_t durationMs, const char* cstaCtxId)
{
    const std::string key = pddKeyOf(cstaCtxId);
    {
        const std::lock_guard<std::mutex> lock(pddLock());
        if (postDialDigits().count(key) == 0)
            return false;
    }
    VytTmTimerId timer{};
    if (!CstaCreateKeyedTimer(CSTA_TIMER_POST_DIAL_DIGITS, key.c_str(), durationMs, timer))
        return false;
    CSTA_INF("create VYT_MSG_NOTIFY_TIMER: POSTDIALDIGITS : cstaCtxId=%s timerId=%u", key.c_str(),
             VytTmTimerNumber(timer));
    cCstaCallContext::putTimerId(key.c_str(), &timer);
    cCstaCallContext::setInvokeID(key.c_str(), CSTA_NO_INVOKE_ID);
    return true;
}

bool CancelPostDialDigitsTimer(const char* cstaCtxId)
{
    if (!RemovePostDialDigits(cstaCtxId))
        return false;
    const std::string key = pddKeyOf(cstaCtxId);
    VytTmTimerId timer{};
    if (cCstaCallContext::getTimerId(key.c_str(), timer) != 0)
    {
        CSTA_ERR("CancelPostDialDigitsTimer: ctxId=%s returning because getTimerId failed", key.c_str());
        return false;
    }
    if (pddNoTimer(timer))
    {
        CSTA_INF("CancelPostDialDigitsTimer: ctxId=%s returning because p_timer is blank", key.c_str());
        return false;
    }
    CSTA_INF("cancel VYT_MSG_NOTIFY_TIMER: POSTDIALDIGITS : cstaCtxId=%s", key.c_str());
    if (!CstaCancelKeyedTimer(timer))
    {
        CSTA_ERR("VytTmCancelTimer failed VytErrno=%d", VytErrno);
        return false;
    }
    cCstaCallContext::putTimerId(key.c_str(), nullptr);
    return true;
}

void PostDialDigitsTimeout(const char* cstaCtxId)
{
    const std::string key = pddKeyOf(cstaCtxId);
    cCstaCallContext ctx;
    if (CstaPostDialDigitsOf(key.c_str()).empty() ||
        cCstaCallContext::getCstaCallContextFromSharedMemory(key.c_str(), ctx) != 0)
        return;
    std::string digits;
    {
        // Taken out only now: a deletion between the two looks may have
        // dropped them.
        const std::lock_guard<std::mutex> lock(pddLock());
        const auto it = postDialDigits().find(key);
        if (it == postDialDigits().end())
            return;
        digits = std::move(it->second);
        postDialDigits().erase(it);
    }
    std::unique_ptr<cElementBase> request = pddGenerateDigits(ctx, digits);
    std::string xml, frame;
    if (request == nullptr || !request->BuildToXML(xml, true, CSTA_FRAME_MAX_SIZE) ||
        !CstaBuildFrame(CSTA_NO_INVOKE_ID, xml, frame))
    {
        CSTA_ERR("PostDialDigitsTimeout: no GenerateDigits request could be made for ctxId=%s", key.c_str());
        return;
    }
    auto message = std::make_unique<cMessage>();
    auto* w = new tsMessageWrapper();
    message->SetData(new tsMessageWrapperParameter(w), sizeof *w);
    if (!w->CopyText(frame.data(), frame.size()))
        return;
    w->m_msgType = cstatag::GenerateDigits;
    w->m_connHandle = ctx.m_connHdl;
    w->m_receiveTime = pddNow();
    CSTA_INF("PostDialDigitsTimeout: new GenerateDigits %s", w->m_text + 4);
    cCstaCallContext::setInvokeID(key.c_str(), "");
    // As an application's request, without the application-session stage.
    cCstaStageSet& stages = cDataFlowManager::getInstance()->Stages();
    const VytComMsg_t none{};
    stages.parser(*message, none, nullptr);
    if (w->m_element != nullptr)
        stages.sequence(*message);
}

void DropAllPostDialDigits()
{
    const std::lock_guard<std::mutex> lock(pddLock());
    if (!postDialDigits().empty())
        CSTA_INF("Removing the postDial digits of %zu contexts", postDialDigits().size());
    postDialDigits().clear();
}

std::string CstaPostDialDigitsOf(const char* cstaCtxId)
{
    const std::lock_guard<std::mutex> lock(pddLock());
    const auto it = postDialDigits().find(pddKeyOf(cstaCtxId));
    return it != postDialDigits().end() ? it->second : std::string();
}

std::size_t CstaPostDialDigitsCount()
{
    const std::lock_guard<std::mutex> lock(pddLock());
    return postDialDigits().size();
}
