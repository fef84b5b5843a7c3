// A scripted stand-in for the call engine in SIP-side tests: it receives the
// call-engine messages that uagate sends to it and answers each by a rule of
// its script ("on SETUP reply SETUPACK,ADDRCOMPL,ANSWER"), with messages built
// from the call-engine message layouts. The engine context of every call is
// a 16-byte name the peer makes up; answers go to the sender's alias and
// context. It holds no call state beyond that.
#pragma once

#include "UceBaseMsg.h"

#include <cstdint>
#include <string>
#include <vector>

class cUceScriptedPeer
{
public:
    // A rule: when a message of type `on` arrives, answer with `replies`, in
    // order (none: take the message and answer nothing).
    struct sRule
    {
        int32_t on = 0;
        std::vector<int32_t> replies;
    };
    // A message the peer received.
    struct sReceived
    {
        int32_t type = 0;
        std::string sender;
        std::vector<uint8_t> body;
    };

    // ownName: the name the peer writes as its alias into what it sends.
    explicit cUceScriptedPeer(std::string ownName) : m_ownName(std::move(ownName)) {}

    // Reads a script: one rule a line, "on TYPE reply TYPE[,TYPE...]" or
    // "on TYPE reply -"; blank lines and lines from '#' are ignored. Types
    // are SETUP, SETUPACK, SETUPCONFIRM, ADDRCOMPL, ANSWER, PROGRESS,
    // MEDIAINFO, RELEASE, RELEASEACK. false with the reason in error.
    static bool parseScript(const std::string& text, std::vector<sRule>& rules, std::string& error);
    // Type number of a type name, 0 when unknown.
    static int32_t typeOf(const std::string& name);

    void setRules(std::vector<sRule> rules) { m_rules = std::move(rules); }

    // Receives messages and answers them until `count` were taken, or until
    // no message came within timeoutMs: the number taken.
    int serve(int count, int timeoutMs);

    // A call-engine message of the type for a call: from the peer's context
    // `own` to the SIP side's context `dest`, with its fixed size alone.
    std::vector<uint8_t> build(int32_t type, const sCommonContextId& own, const sCommonContextId& dest) const;
    // Builds and sends one message to destAlias: 0 sent.
    int send(int32_t type, const char* destAlias, const sCommonContextId& own, const sCommonContextId& dest) const;

    // The engine context the peer uses for calls of a SIP-side context.
    static sCommonContextId engineContextFor(const sCommonContextId& sipSide);

    const std::vector<sReceived>& received() const { return m_received; }

private:
    std::string m_ownName;
    std::vector<sRule> m_rules;
    std::vector<sReceived> m_received;
};
