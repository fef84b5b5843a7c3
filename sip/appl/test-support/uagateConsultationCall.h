// The consultation transfer on the wire, for the suites whose node runs the
// call-transfer service: a transferring phone holding two dialogs in one
// sipp (call_uac_consult_transfer.xml: it calls the transferee, holds it,
// calls the consulted party, and, when the test cues one of its dialogs,
// REFERs that dialog's party to the other's with a Replaces naming the
// other dialog),
// and the two parties (call_uas_consulted.xml, which hang up when cued).
// The cue is an INFO the test sends in the dialog of a phone's first INVITE.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "uagateCallFixture.h"

namespace uagatecall
{
// A phone of a consultation transfer: its number and SIP port.
struct sConsultationParty
{
    std::string number;
    uint16_t port = 0;
};

class UagateConsultationCall : public UagateCall
{
protected:
    struct sConsultation
    {
        sConsultationParty transferor, transferee, consulted;
        sSipp transferorRun, transfereeRun, consultedRun;
    };

    // The parties listen, the transferring phone places both calls; returns
    // once both dialogs stand (the first call's answer, its hold and the
    // consultation's answer acknowledged). `extra`: more options of the
    // transferring phone's sipp.
    static sConsultation startConsultation(const sConsultationParty& transferor, const sConsultationParty& transferee,
                                           const sConsultationParty& consulted, const std::string& extra = std::string())
    {
        sConsultation c{transferor, transferee, consulted, {}, {}, {}};
        c.transfereeRun = startSipp("call_uas_consulted.xml", "transferee", transferee.port,
                                    "-key me " + transferee.number, kSippSeconds);
        c.consultedRun = startSipp("call_uas_consulted.xml", "consulted", consulted.port,
                                   "-key me " + consulted.number, kSippSeconds);
        EXPECT_TRUE(listening(transferee.port) && listening(consulted.port)) << report(c);
        c.transferorRun = startSipp("call_uac_consult_transfer.xml", "transferor", transferor.port,
                                    "-s " + transferee.number + " -key me " + transferor.number + " -key target " +
                                        consulted.number + " -m 2 " + extra,
                                    kSippSeconds);
        EXPECT_TRUE(waitFor([&] { return countOf(c.transferorRun.messages, "ACK ") >= 3; }, kBoundMs)) << report(c);
        return c;
    }

    // The dialog the transferring phone sends its REFER in: that of the held
    // call (to the transferee, naming the consultation) or that of the
    // consultation (to the consulted party, naming the held call; the
    // consulted party is then the one moved into the other call).
    enum eReferDialog : std::size_t
    {
        REFER_IN_HELD_CALL = 0,
        REFER_IN_CONSULTATION = 1,
    };

    // The consulted party answered: the REFER is accepted (202) and both of
    // the transferring phone's dialogs end with the node's BYE; the
    // transferee is re-INVITEd in its dialog with the consulted party's
    // media and the consulted party in its dialog with the transferee's; the
    // two talk until the transferee hangs up, and its BYE reaches the
    // consulted party. Both engine calls end, one record each (`records`);
    // `settle` lets a suite allow for what its node keeps beyond the calls.
    using tSettle = std::function<void(sNodeMark&)>;
    static void expectConsultationJoins(const sConsultationParty& transferor, const sConsultationParty& transferee,
                                        const sConsultationParty& consulted, eReferDialog referDialog,
                                        std::multiset<std::string> records, const tSettle& settle = nullptr)
    {
        sNodeMark before = markNode();
        sConsultation c = startConsultation(transferor, transferee, consulted);
        ASSERT_TRUE(cue(c.transferorRun.messages, transferor.port, referDialog)) << report(c);
        // The consulted party answers its re-INVITE with a changed
        // description (it names its direction now), which the node passes on
        // to the transferee in one more re-INVITE (a later answer that
        // changes only the origin line's version is not passed on): the
        // transferee hangs up only once it was offered the consulted party's
        // last body and took it (a
        // BYE or the cue sent earlier would cross it). Each log is read once
        // a look and every check of a party is made on that one reading (a
        // second reading may hold a re-INVITE that came meanwhile, still
        // waiting for its ACK). The consulted party's is read first: where
        // its re-INVITE is acknowledged its answer, the last description
        // it sends, is in the log.
        EXPECT_TRUE(waitFor([&] {
            const std::string consultedLog = readFile(c.consultedRun.messages);
            const std::string transfereeLog = readFile(c.transfereeRun.messages);
            return reinvitedWith(consultedLog, mediaPortFor(transferee.port)) &&
                   reinvitedWith(transfereeLog, mediaPortFor(consulted.port)) &&
                   lastOfferHas(transfereeLog, lastOwnDescription(consultedLog, consulted.number));
        }, kBoundMs)) << "each is offered the other's media, the transferee the consulted party's last\n" << report(c);
        expectJoinedActive(c);
        EXPECT_TRUE(cue(c.transfereeRun.messages, transferee.port));
        expectPassed(c);
        const std::string a = readFile(c.transferorRun.messages);
        const auto referAnswers = answersTo(messagesStartingWith(a, "SIP/2.0 "), "REFER");
        ASSERT_FALSE(referAnswers.empty()) << report(c);
        EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 202"), 0) << referAnswers.back();
        const auto refers = messagesStartingWith(a, "REFER ");
        ASSERT_EQ(refers.size(), 1u) << a;
        ASSERT_EQ(dialogsOf(c.transferorRun.messages).size(), 2u) << a;
        EXPECT_EQ(header(refers.front(), "Call-ID"), dialogsOf(c.transferorRun.messages)[referDialog]);
        EXPECT_EQ(messagesStartingWith(a, "BYE ").size(), 2u) << "both dialogs are ended by the node\n" << a;
        // Each party stays in its own dialog: the re-INVITE carries the
        // Call-ID of the first INVITE.
        for (const sSipp* p : {&c.transfereeRun, &c.consultedRun})
        {
            const auto invites = messagesStartingWith(readFile(p->messages), "INVITE ");
            ASSERT_GE(invites.size(), 2u) << report(c);
            EXPECT_EQ(header(invites.back(), "Call-ID"), header(invites.front(), "Call-ID"));
        }
        EXPECT_EQ(countOf(c.consultedRun.messages, "BYE "), 1u) << "the transferee's BYE reaches the consulted party";
        if (settle)
            settle(before);
        expectCallsCleared(before, std::move(records));
    }

    // The consulted party hung up before the REFER: the call the Replaces
    // names is gone, the REFER is refused (480) and nothing changes; the
    // transferring phone then hangs up on the transferee, which was never
    // re-INVITEd for the consulted party. `contexts`: the SIP contexts of
    // the first call.
    static void expectGoneConsultationRefused(const sConsultationParty& transferor,
                                              const sConsultationParty& transferee,
                                              const sConsultationParty& consulted, int contexts,
                                              std::multiset<std::string> records, const tSettle& settle = nullptr)
    {
        sNodeMark before = markNode();
        sConsultation c = startConsultation(transferor, transferee, consulted);
        ASSERT_TRUE(cue(c.consultedRun.messages, consulted.port)) << report(c);
        EXPECT_TRUE(waitFor([&] { return holding(before, 1, contexts); }, kBoundMs))
            << "only the first call is left\n" << report(c);
        ASSERT_TRUE(cue(c.transferorRun.messages, transferor.port, REFER_IN_HELD_CALL)) << report(c);
        expectPassed(c);
        const auto referAnswers =
            answersTo(messagesStartingWith(readFile(c.transferorRun.messages), "SIP/2.0 "), "REFER");
        ASSERT_FALSE(referAnswers.empty()) << report(c);
        EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 480"), 0) << referAnswers.back();
        for (const std::string& invite : messagesStartingWith(readFile(c.transfereeRun.messages), "INVITE "))
            EXPECT_EQ(invite.find(mediaLine(mediaPortFor(consulted.port))), std::string::npos) << invite;
        if (settle)
            settle(before);
        // The refusal of the REFER is an error answer the operator log reports.
        expectCallsCleared(before, std::move(records), {"Sent SIP error code <480>"});
    }

    static constexpr int kSippSeconds = 40;
    static constexpr int kBoundMs = 60000;

    // The media line of what a phone's sipp offers from the media port.
    static std::string mediaLine(uint16_t media) { return "m=audio " + std::to_string(media) + " RTP/AVP"; }

    // Sends a phone's sipp an INFO in the dialog of the `dialog`th Call-ID
    // (from 0) of the INVITEs of its message log: the scenario waiting for it
    // takes its next step.
    static bool cue(const std::string& messages, uint16_t port, std::size_t dialog = 0)
    {
        const std::vector<std::string> callIds = dialogsOf(messages);
        if (dialog >= callIds.size())
            return false;
        static int n = 0;
        const std::string seq = std::to_string(++n);
        return sendDatagram("INFO sip:phone@127.0.0.1:" + std::to_string(port) + " SIP/2.0\r\n" +
                                "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-cue" + seq + "\r\n" +
                                "From: <sip:test@127.0.0.1>;tag=cue\r\nTo: <sip:phone@127.0.0.1>\r\n" +
                                "Call-ID: " + callIds[dialog] + "\r\nCSeq: " + seq +
                                " INFO\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n",
                            "127.0.0.1", port);
    }

    // The Call-IDs of the INVITEs of a sipp message log, each once, in order.
    static std::vector<std::string> dialogsOf(const std::string& messages)
    {
        std::vector<std::string> callIds;
        for (const std::string& invite : messagesStartingWith(readFile(messages), "INVITE "))
            if (std::find(callIds.begin(), callIds.end(), header(invite, "Call-ID")) == callIds.end())
                callIds.push_back(header(invite, "Call-ID"));
        return callIds;
    }

    // How many messages of a sipp message log start with the text.
    static std::size_t countOf(const std::string& messages, const std::string& start)
    {
        return messagesStartingWith(readFile(messages), start).size();
    }

    // Whether a party's message log shows it last re-INVITEd with the media
    // port and every INVITE it answered acknowledged.
    static bool reinvitedWith(const std::string& log, uint16_t media)
    {
        const auto invites = messagesStartingWith(log, "INVITE ");
        return !invites.empty() && invites.back().find(mediaLine(media)) != std::string::npos &&
               messagesStartingWith(log, "ACK ").size() == invites.size();
    }

    // The lines of a description after its origin line (o=, at `origin` in
    // the text), each without its line end, up to the end of the message (an
    // empty line or the end of the text). A party's descriptions of the same
    // media differ only in the origin line's version, and the node passes on
    // a description only when its body changed.
    static std::string bodyAfterOrigin(const std::string& text, std::size_t origin)
    {
        std::string body;
        std::size_t at = text.find('\n', origin);
        while (at != std::string::npos && at + 1 < text.size())
        {
            const std::size_t end = text.find('\n', at + 1);
            std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (line.empty() || line.compare(0, 3, "---") == 0)
                break;
            body += line + "\n";
            at = end;
        }
        return body;
    }

    // The body of the last description a phone's message log shows it sent
    // (its own origin lines name its number), "" before it sent one.
    static std::string lastOwnDescription(const std::string& log, const std::string& number)
    {
        const std::size_t at = log.rfind("\no=" + number + " ");
        return at == std::string::npos ? std::string() : bodyAfterOrigin(log, at + 1);
    }

    // Whether the last INVITE of a phone's message log offers that body.
    static bool lastOfferHas(const std::string& log, const std::string& body)
    {
        const auto invites = messagesStartingWith(log, "INVITE ");
        if (body.empty() || invites.empty())
            return false;
        const std::size_t origin = invites.back().find("\no=");
        return origin != std::string::npos && bodyAfterOrigin(invites.back(), origin + 1) == body;
    }

    // The join takes the transferee off hold: the last offer each party had
    // from the node sends and receives media, from a real address (none is
    // the transferee's answer to the hold passed on, nor a hold of the node).
    static void expectJoinedActive(const sConsultation& c)
    {
        for (const sSipp* p : {&c.transfereeRun, &c.consultedRun})
        {
            const auto invites = messagesStartingWith(readFile(p->messages), "INVITE ");
            ASSERT_FALSE(invites.empty()) << report(c);
            for (const char* hold : {"c=IN IP4 0.0.0.0", "a=inactive", "a=sendonly", "a=recvonly"})
                EXPECT_EQ(invites.back().find(hold), std::string::npos) << hold << " in\n" << invites.back();
        }
    }

    // Engine calls and SIP call contexts in use beyond the mark.
    static bool holding(const sNodeMark& before, int calls, int contexts)
    {
        const tPoolCounts now = poolCounts();
        return storedCalls() == before.storedCalls + calls &&
               now[DYN_SHM_SM_CONTEXT0] + now[DYN_SHM_SM_CONTEXT1] ==
                   before.pools[DYN_SHM_SM_CONTEXT0] + before.pools[DYN_SHM_SM_CONTEXT1] + contexts;
    }

    // Every phone's scenario ran to its end.
    static void expectPassed(sConsultation& c)
    {
        const int status[] = {finish(c.transferorRun, kBoundMs), finish(c.transfereeRun, kBoundMs),
                              finish(c.consultedRun, kBoundMs)};
        const std::string names[] = {c.transferor.number, c.transferee.number, c.consulted.number};
        for (int n : {0, 1, 2})
            EXPECT_EQ(status[n], 0) << "phone " << names[n] << "\n" << report(c);
    }

    static std::string report(const sConsultation& c)
    {
        std::string text;
        for (const sSipp* p : {&c.transferorRun, &c.transfereeRun, &c.consultedRun})
            text += "--- " + p->out + "\n" + readFile(p->out) + readFile(p->messages);
        return text + logs();
    }
};
}  // namespace uagatecall
