// The scripted call-engine stand-in of the SIP-side tests.
#include "uceScriptedPeer.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace
{
// Plays the call engine's part from a script of rules. parseScript turns the text into rules;
// serve receives messages, records those it accepts and sends the replies of the first rule for
// their type. A reply goes through send, which has build lay out the fixed bytes and fill the
// header, then hands them to the alias the message came from. One table ties script names to
// message numbers, with 0 for an unknown name. Rules have to be set before serve runs, or messages
// are recorded but left unanswered.
struct sTypeName
{
    const char* name;
    int32_t type;
};
// Names match exactly, case included. A type added here also needs a case in build; without one a
// script naming it parses, but send returns 1 for it.
constexpr sTypeName kTypes[] = {
    {"SETUP", UCE_MSGTYPE_SETUP},         {"SETUPACK", UCE_MSGTYPE_SETUPACK},
    {"SETUPCONFIRM", UCE_MSGTYPE_SETUPCONFIRM}, {"ADDRCOMPL", UCE_MSGTYPE_ADDRCOMPL},
    {"ANSWER", UCE_MSGTYPE_ANSWER},       {"PROGRESS", UCE_MSGTYPE_PROGRESS},
    {"MEDIAINFO", UCE_MSGTYPE_MEDIAINFO}, {"RELEASE", UCE_MSGTYPE_RELEASE},
    {"RELEASEACK", UCE_MSGTYPE_RELEASEACK},
};

// The fixed part of a message, with an empty tunnelled area (length 0).
template <class tMsg>
std::vector<uint8_t> fixedPart(tMsg& msg)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&msg);
    return std::vector<uint8_t>(bytes, bytes + tMsg::kFixedLength);
}

// The message object lives only for this call; the caller gets a copy of its leading kFixedLength
// bytes.
template <class tMsg>
std::vector<uint8_t> make()
{
    auto msg = std::make_unique<tMsg>();
    msg->m_smType = 0;
    return fixedPart(*msg);
}
}  // namespace

int32_t cUceScriptedPeer::typeOf(const std::string& name)
{
    for (const sTypeName& t : kTypes)
        if (name == t.name)
            return t.type;
    return 0;
}

bool cUceScriptedPeer::parseScript(const std::string& text, std::vector<sRule>& rules, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const std::size_t hash = line.find('#');
        // Cuts a comment after a rule as well, so "on SETUP reply - # quiet" still parses.
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string on, onType, reply, replies;
        if (!(words >> on))
            continue;
        std::string extra;
        // The list must be one word: "SETUPACK, ANSWER" leaves ANSWER in extra and the line is
        // refused.
        if (on != "on" || !(words >> onType >> reply >> replies) || reply != "reply" || (words >> extra))
        {
            error = "line " + std::to_string(number) + ": expected \"on TYPE reply TYPE[,TYPE...]\"";
            return false;
        }
        sRule rule;
        rule.on = typeOf(onType);
        if (rule.on == 0)
        {
            error = "line " + std::to_string(number) + ": unknown type " + onType;
            return false;
        }
        if (replies != "-")
        {
            std::istringstream list(replies);
            std::string item;
            while (std::getline(list, item, ','))
            {
                // An empty item, as in "ANSWER,,RELEASE", is looked up as "" and refused as an
                // unknown type.
                const int32_t type = typeOf(item);
                if (type == 0)
                {
                    error = "line " + std::to_string(number) + ": unknown type " + item;
                    return false;
                }
                rule.replies.push_back(type);
            }
        }
        // Rules are appended as lines pass, so after a failure the vector still holds those of the
        // earlier lines.
        rules.push_back(std::move(rule));
    }
    return true;
}

// The name is "ENG", a zero byte left by the initialisation, then the first 12 bytes of the SIP
// side's name: 4 + 12 = 16. The same input gives the same result, so all replies to a call carry
// one engine context without a lookup.
sCommonContextId cUceScriptedPeer::engineContextFor(const sCommonContextId& sipSide)
{
    sCommonContextId id{};
    std::memcpy(id.contextName, "ENG", 3);
    std::memcpy(id.contextName + 4, sipSide.contextName, 12);
    id.contextType = UCE_CONTEXT_TYPE_CALL;
    return id;
}

std::vector<uint8_t> cUceScriptedPeer::build(int32_t type, const sCommonContextId& own,
                                             const sCommonContextId& dest) const
{
    std::vector<uint8_t> out;
    switch (type)
    {
    case UCE_MSGTYPE_SETUP: out = make<cUceSetup>(); break;
    case UCE_MSGTYPE_SETUPACK: out = make<cUceSetupAck>(); break;
    case UCE_MSGTYPE_SETUPCONFIRM: out = make<cUceSetupConfirm>(); break;
    case UCE_MSGTYPE_ADDRCOMPL: out = make<cUceAddrCompl>(); break;
    case UCE_MSGTYPE_ANSWER: out = make<cUceAnswer>(); break;
    case UCE_MSGTYPE_PROGRESS: out = make<cUceProgress>(); break;
    case UCE_MSGTYPE_MEDIAINFO: out = make<cUceMediaInfo>(); break;
    case UCE_MSGTYPE_RELEASE:
    {
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_causeValue = 16;
        // The value and its presence mark must both be set before fixedPart copies the object;
        // later changes to rel would not reach out.
        setParam(*rel, UCE_MSGPARAM_CAUSE_VALUE);
        out = fixedPart(*rel);
        break;
    }
    case UCE_MSGTYPE_RELEASEACK: out = make<cUceReleaseAck>(); break;
    // Returns before the header is written, as an empty vector has no bytes to hold one; send
    // takes the emptiness as failure.
    default: return out;
    }
    auto* header = reinterpret_cast<cUceBaseMsg*>(out.data());
    header->m_sourceContext = own;
    header->m_destContext = dest;
    header->m_sourceAliasName.set(m_ownName.c_str());
    return out;
}

int cUceScriptedPeer::send(int32_t type, const char* destAlias, const sCommonContextId& own,
                           const sCommonContextId& dest) const
{
    std::vector<uint8_t> body = build(type, own, dest);
    if (body.empty())
        return 1;
    // msg only points into body, so body has to live until the send returns.
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                    body.data()};
    return VytComSendMessage(destAlias, &msg, 2) == VytSuccess ? 0 : 1;
}

int cUceScriptedPeer::serve(int count, int timeoutMs)
{
    int taken = 0;
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    while (taken < count)
    {
        // Rebuilt each round because length is the buffer's capacity going in and the message's
        // size coming out.
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        // The timeout covers one receive, not the whole call: serve(3, 1000) can wait almost a
        // second before each message. Any other receive failure ends the loop too.
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != VytSuccess)
            break;
        // The length is checked before the header is read. A skipped message is neither recorded
        // nor counted, and the next wait starts with the full timeout.
        if (static_cast<uint32_t>(msg.type) != UCE_VYT_MSGTYPE_CALL || msg.length < static_cast<int32_t>(sizeof(cUceBaseMsg)))
            continue;
        ++taken;
        const auto* header = reinterpret_cast<const cUceBaseMsg*>(buffer.data());
        sReceived rec;
        rec.type = header->m_messageId;
        // The length is bounded by the field, since an alias may fill it without a terminating
        // NUL.
        rec.sender.assign(header->m_sourceAliasName.aliasName,
                          ::strnlen(header->m_sourceAliasName.aliasName, sizeof header->m_sourceAliasName.aliasName));
        rec.body.assign(buffer.data(), buffer.data() + msg.length);
        const sCommonContextId sipSide = header->m_sourceContext;
        m_received.push_back(rec);
        for (const sRule& rule : m_rules)
        {
            if (rule.on != rec.type)
                continue;
            for (const int32_t reply : rule.replies)
                send(reply, rec.sender.c_str(), engineContextFor(sipSide), sipSide);
            // A later rule for the same type is never reached.
            break;
        }
    }
    return taken;
}
