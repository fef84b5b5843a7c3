// The vocabulary of the emergency state packages: kinds and their Event
// names and content types in the two naming variants (emergency mode 2:
// "nena-" names, mode 1: "EES-" names; no package in other modes), the
// state texts, the NOTIFY bodies this node sends and the readers of the
// bodies it receives.
#include "sipSubscribeNotifyAppl.h"

#include "sipCmnControl.h"
#include "sipTrace.h"
#include "sipUri.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Reason text for state numbers that have no text of their own.
constexpr const char* kSnDefaultReason = "May be shown if the subscriber to an element is unable to contact that element.";

// Both tests read the mode at each call and both are false in other modes, so callers that tell
// the variants apart need a third answer, such as "Unknown", 0 or a null list.
bool snUsMode() { return sipCmnControl.E911Mode() == E911_ESRP_2; }
bool snEuMode() { return sipCmnControl.E911Mode() == E911_ESRP_1; }

// Pairs an Event name suffix with its kind number; the prefix is added when names are compared.
struct sSnPackageName
{
    const char* suffix;
    int32_t kind;
};
// The Event names of the served and recognised packages, without the
// variant's prefix.
constexpr sSnPackageName kSnPackageNames[] = {{"ServiceState", 1}, {"ElementState", 2}, {"QueueState", 5},
                                          {"ESRPnotify", 7},   {"AbandonedCall", 8}, {"SecurityPosture", 9}};

// Compares the whole name, case included. With prefix "nena-", "nena-QueueState" gives 5 while
// "EES-QueueState" gives 0, the answer for an unknown name.
int32_t snEventIndexWith(const std::string& name, const char* prefix)
{
    for (const sSnPackageName& p : kSnPackageNames)
        if (name == std::string(prefix) + p.suffix)
            return p.kind;
    return 0;
}

// The lines of an element-state or service-state body.
void snStateBody(std::string& body, const char* tag, const char* shortName, const char* stateText, const char* reason)
{
    // Replaces what the caller's string held; the following lines append to it.
    body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
    // The short name goes into the stylesheet reference alone, while the tag names the root
    // element: "serviceState.xsl" stands next to <ServiceState>.
    body += std::string("<?xml-stylesheet type=\"text/xsl\" href=\"") + shortName + ".xsl\"?>\r\n";
    body += std::string("<") + tag + ">\r\n";
    // State and reason are inserted without escaping. This works because the callers pass fixed
    // texts without markup characters; text from outside would need sipEscapeCharsForXml, as in
    // the queue body.
    body += std::string("    <State>") + stateText + "</State>\r\n";
    if (snUsMode())
        body += std::string("    <Reason>") + reason + "</Reason>\r\n";
    body += std::string("</") + tag + ">\r\n\r\n";
}

// The value between the first opening tag and the first closing tag after
// it (to the end of the text without closing tag); false when the length is
// not positive or the body lacks the opening tag.
bool snQueueValue(const char* text, int length, const std::string& body, const char* open, const char* close,
                std::string& value)
{
    // The body string serves just as a quick test for the opening tag. The value itself is cut
    // from text and length, so both must describe the same content.
    if (length <= 0 || text == nullptr || body.find(open) == std::string::npos)
        return false;
    // strnlen stops at a NUL or at length, so the text needs no terminator.
    const std::string t(text, strnlen(text, static_cast<std::size_t>(length)));
    const std::size_t at = t.find(open);
    if (at == std::string::npos)
        return false;
    const std::size_t start = at + std::strlen(open);
    // The search starts behind the opening tag, so a stray closing tag ahead of it is not taken
    // for the end.
    const std::size_t end = t.find(close, start);
    value = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

// A word to look for and the state number it stands for. The order of such a list matters to
// snDecodeState, which takes the first word it finds.
struct sSnWord
{
    const char* word;
    int32_t state;
};

// The state of an element-state or service-state body: the first word of
// the list found anywhere behind "<State>" decides; then "</State>" must
// follow the match.
int snDecodeState(char*& text, int length, const sSnWord* words, int count, int32_t none)
{
    // The result 0 means that no state could be read: no text, no "<State>", or no "</State>"
    // behind the match. A complete element with an unlisted word gives none instead, for example 7
    // for an element state.
    if (length <= 0 || text == nullptr)
        return 0;
    const std::string all(text, strnlen(text, static_cast<std::size_t>(length)));
    const std::size_t open = all.find("<State>");
    if (open == std::string::npos)
    {
        // Nulling the caller's pointer tells it that the tag is missing; otherwise the pointer is
        // moved to the tag itself.
        text = nullptr;
        return 0;
    }
    text += open;
    std::size_t match = open;
    int32_t state = none;
    for (int i = 0; i < count; ++i)
    {
        // This is a substring search, so a longer word must be listed before a word it contains.
        // "GoingDown" contains "Down": with "Down" tried first, an element going down would be
        // read as 6 instead of 5.
        const std::size_t at = all.find(words[i].word, open);
        if (at != std::string::npos)
        {
            match = at;
            state = words[i].state;
            break;
        }
    }
    // If no word matched, match is still at "<State>", so the closing tag is needed for none as
    // well. A word found behind the last "</State>", say in a later element, gives 0.
    return all.find("</State>", match) != std::string::npos ? state : 0;
}
} // namespace

// The names of kinds 1 and 2 begin in lower case because the notify bodies use them as stylesheet
// names; they are not the prefixed names that getEventIndex compares.
const char* cSipSubscribeNotifyAppl::getEventName(int32_t kind)
{
    switch (kind)
    {
    case 1: return "serviceState";
    case 2: return "elementState";
    case 6: return "QueueState";
    case 7: return "ESRPnotify";
    case 8: return "AbandonedCall";
    case 9: return "SecurityPosture";
    default: return "Unknown";
    }
}

// Kinds 1, 2 and 5 give a full XML subtype, whereas 7 to 9 give the plain prefixed package name.
const char* cSipSubscribeNotifyAppl::getContentTypeUSMode(int32_t kind)
{
    switch (kind)
    {
    case 1: return "vnd.nena.ServiceState+xml";
    case 2: return "vnd.nena.ElementState+xml";
    case 5: return "vnd.nena.QueueState+xml";
    case 7: return "nena-ESRPnotify";
    case 8: return "nena-AbandonedCall";
    case 9: return "nena-SecurityPosture";
    default: return "Unknown";
    }
}

// Same kinds as in the US table, with "EES" in place of "nena"; a kind without an entry gives
// "Unknown".
const char* cSipSubscribeNotifyAppl::getContentTypeEUMode(int32_t kind)
{
    switch (kind)
    {
    case 1: return "vnd.EES.ServiceState+xml";
    case 2: return "vnd.EES.ElementState+xml";
    case 5: return "vnd.EES.QueueState+xml";
    case 7: return "EES-ESRPnotify";
    case 8: return "EES-AbandonedCall";
    case 9: return "EES-SecurityPosture";
    default: return "Unknown";
    }
}

// Picks the table by the current mode, so the same kind can give another text after a mode change.
const char* cSipSubscribeNotifyAppl::getContentTypeMode(int32_t kind)
{
    if (snUsMode())
        return getContentTypeUSMode(kind);
    if (snEuMode())
        return getContentTypeEUMode(kind);
    return "Unknown";
}

int32_t cSipSubscribeNotifyAppl::getEventIndexUS(std::string name) { return snEventIndexWith(name, "nena-"); }
int32_t cSipSubscribeNotifyAppl::getEventIndexEU(std::string name) { return snEventIndexWith(name, "EES-"); }

// Names of the other variant are not recognised: "EES-ElementState" gives 2 in mode 1 and 0 in
// mode 2. Outside both modes every name gives 0.
int32_t cSipSubscribeNotifyAppl::getEventIndex(const std::string& name)
{
    if (snUsMode())
        return getEventIndexUS(name);
    if (snEuMode())
        return getEventIndexEU(name);
    return 0;
}

// Looks for the requested event among the names of the current mode, case included. Both output
// strings are written on a match alone, so after false they hold what the caller put there.
bool cSipSubscribeNotifyAppl::validateEventHeaderContent(std::string& eventName, std::string& contentType,
                                                         const std::string& requested)
{
    static const char* const kUs[] = {"nena-SecurityPosture", "nena-ElementState", "nena-ServiceState",
                                      "nena-QueueState",      "nena-ESRPnotify",   "nena-AbandonedCall"};
    static const char* const kEu[] = {"EES-SecurityPosture", "EES-ElementState", "EES-ServiceState",
                                      "EES-QueueState",      "EES-ESRPnotify",   "EES-AbandonedCall"};
    // A null list stands for a mode without packages and ends the check just below.
    const char* const* names = snUsMode() ? kUs : snEuMode() ? kEu : nullptr;
    if (names == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Event Not Allowed");
        return false;
    }
    // The bound is the length of both name tables; a name added to one needs a counterpart in the
    // other and a new bound.
    for (int i = 0; i < 6; ++i)
    {
        if (requested != names[i])
            continue;
        eventName = names[i];
        if (snEuMode())
        {
            // "EES-X" becomes "vnd.EES.X+xml".
            std::string n = eventName;
            // Index 3 is the hyphen behind the three-letter prefix, for each name in kEu.
            // "EES-QueueState" thus ends as "vnd.EES.QueueState+xml", while "nena-QueueState" just
            // becomes "nena-QueueState+xml".
            n[3] = '.';
            contentType = "vnd." + n + "+xml";
        }
        else
            contentType = eventName + "+xml";
        return true;
    }
    return false;
}

// States 9 to 11 have a text in EU mode only. States 7 and 8, which the element client uses for a
// pending and a timed-out subscription, come out as "Unknown".
const char* cSipSubscribeNotifyAppl::convertElementState(int32_t state)
{
    switch (state)
    {
    case 1: return "Normal";
    case 2: return "ScheduledMaintenance";
    case 3: return "Overloaded";
    case 4: return "ServiceDisruption";
    case 5: return "GoingDown";
    case 6: return "Down";
    case 9: return snEuMode() ? "Unmanned" : "Unknown";
    case 10: return snEuMode() ? "MajorIncidentInProgress" : "Unknown";
    case 11: return snEuMode() ? "ComingUp" : "Unknown";
    default: return "Unknown";
    }
}

// Covers states 1 to 6, the ones with a US text. The EU states 9 to 11 share the default, which
// does not show, since the reason line is written in US mode only.
const char* cSipSubscribeNotifyAppl::getElementStatePurpose(int32_t state)
{
    switch (state)
    {
    case 1: return "The element is operating normally.";
    case 2: return "The element is undergoing maintenance activities and is not processing requests.";
    case 3: return "The element is completely overloaded.";
    case 4: return "The element has significant problems and is unable to process all requests.";
    case 5: return "The element is being taken out of service.";
    case 6: return "The element is unavailable.";
    default: return kSnDefaultReason;
    }
}

// Outside US mode states 3 to 6 all become "ScheduledMaintenance (down)". The decoder reads that
// text as 7, so a state 4 sent in EU mode arrives as 7. States 12 to 14 have a text in EU mode
// only.
const char* cSipSubscribeNotifyAppl::convertServiceState(int32_t state)
{
    switch (state)
    {
    case 1: return "Normal";
    case 2: return "ScheduledMaintenance (available)";
    case 3: return snUsMode() ? "MajorIncidentInProgress" : "ScheduledMaintenance (down)";
    case 4: return snUsMode() ? "PartialService" : "ScheduledMaintenance (down)";
    case 5: return snUsMode() ? "Overloaded" : "ScheduledMaintenance (down)";
    case 6: return snUsMode() ? "Unmanned" : "ScheduledMaintenance (down)";
    case 7: return "ScheduledMaintenance (down)";
    case 8: return "GoingDown";
    case 9: return "Down";
    case 10: return "Pending";
    case 11: return "Inaccessible";
    case 12: return snEuMode() ? "Slow" : "Unknown";
    case 13: return snEuMode() ? "ServiceDisruption" : "Unknown";
    case 14: return snEuMode() ? "ComingUp" : "Unknown";
    default: return "Unknown";
    }
}

// The texts for 3 to 6 follow the US meaning of these numbers, which fits because snStateBody
// writes the reason in US mode only.
const char* cSipSubscribeNotifyAppl::getServiceStatePurpose(int32_t state)
{
    switch (state)
    {
    case 1: return "The service is operating normally.";
    case 2:
        return "The service is undergoing maintenance activities, but will respond to service requests, possibly with "
               "reduced reliability.";
    case 3:
        return "The element is operating normally, but is handling a major incident and may be unable to accept some "
               "requests.";
    case 4: return "Processing some requests, but response may be delayed.";
    case 5: return "The service is completely overloaded.";
    case 6: return "(applies to PSAPs only) The PSAP has indicated that it is not currently answering calls.";
    case 7: return "The service is undergoing maintenance activities and is not accepting service requests.";
    case 8: return "The service is being taken out of service.";
    case 9: return "The service is unavailable.";
    default: return kSnDefaultReason;
    }
}

// States 2 and 6 share "Inactive", and a receiver using the queue decoder reads it as 2.
const char* cSipSubscribeNotifyAppl::convertQueueState(int32_t state)
{
    switch (state)
    {
    case 1: return "Active";
    case 2: return "Inactive";
    case 3: return "Full";
    case 4: return "Disabled";
    case 5: return "Standby";
    case 6: return "Inactive";
    case 7: return "Pending";
    default: return "Undefined";
    }
}

// State text and reason come from the same m_currentState, so they cannot disagree. For kind 2 the
// stylesheet is "elementState.xsl".
void cSipSubscribeNotifyAppl::buildBodyForElementNotify(std::string& body) const
{
    snStateBody(body, "ElementState", getEventName(m_kind), convertElementState(m_currentState),
              getElementStatePurpose(m_currentState));
}

// Works like the element body, with the service tables; kind 1 gives "serviceState.xsl".
void cSipSubscribeNotifyAppl::buildBodyForServiceNotify(std::string& body) const
{
    snStateBody(body, "ServiceState", getEventName(m_kind), convertServiceState(m_currentState),
              getServiceStatePurpose(m_currentState));
}

// The queue body has its own layout and takes nothing from snStateBody: it carries the URI, both
// lengths and the state, and no stylesheet or reason.
void cSipSubscribeNotifyAppl::buildBodyForQueueNotify(std::string& body) const
{
    body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
    body += "<QueueStateEventPackage>\r\n";
    // The URI comes from the subscriber's request: escaped, it stays text
    // of its element and cannot open markup of its own.
    std::string uri = m_queueUri;
    sipEscapeCharsForXml(uri);
    body += "    <QueueStateEventUri>" + uri + "</QueueStateEventUri>\r\n";
    body += "    <QueueStateEventQueueLength>" + std::to_string(m_queueLength) + "</QueueStateEventQueueLength>\r\n";
    body += "    <QueueStateEventMaxLength>" + std::to_string(m_maxQueueLength) + "</QueueStateEventMaxLength>\r\n";
    // No escaping is needed here, as convertQueueState returns fixed texts without markup
    // characters.
    body += std::string("    <QueueStateValuesCode>") + convertQueueState(m_currentState) +
            "</QueueStateValuesCode>\r\n";
    body += "</QueueStateEventPackage>\r\n\r\n";
}

// The client side has its own kind numbers: 3 for element, 4 for service and 6 for queue state,
// where the name table has 2, 1 and 5. Passing one of those gives "UNKNOWN".
const char* cSipSubscribeNotifyAppl::clientEventName(int32_t kind)
{
    const bool us = snUsMode();
    if (!us && !snEuMode())
        return "UNKNOWN";
    switch (kind)
    {
    case 3: return us ? "nena-ElementState" : "EES-ElementState";
    case 4: return us ? "nena-ServiceState" : "EES-ServiceState";
    case 6: return us ? "nena-QueueState" : "EES-QueueState";
    default: return "UNKNOWN";
    }
}

// Without "application/" these are the content types that validateEventHeaderContent builds, for
// example "nena-ElementState+xml" for kind 3 in US mode. getContentTypeUSMode spells the type
// differently, with "vnd.nena.".
const char* cSipSubscribeNotifyAppl::clientAcceptType(int32_t kind)
{
    const bool us = snUsMode();
    if (!us && !snEuMode())
        return "UNKNOWN";
    switch (kind)
    {
    case 3: return us ? "application/nena-ElementState+xml" : "application/vnd.EES.ElementState+xml";
    case 4: return us ? "application/nena-ServiceState+xml" : "application/vnd.EES.ServiceState+xml";
    case 6: return us ? "application/nena-QueueState+xml" : "application/vnd.EES.QueueState+xml";
    default: return "UNKNOWN";
    }
}

// ---- received bodies -------------------------------------------------------------

int cSipXmlSubscribeNotifyAppl::xmlDecodeXmlSubscribeNotifyApplElementState_r(char*& text, int length)
{
    // "GoingDown" must stay ahead of "Down" in both lists, because the words are searched as
    // substrings.
    static const sSnWord kUs[] = {{"Normal", 1},   {"ScheduledMaintenance", 2}, {"Overloaded", 3},
                                {"ServiceDisruption", 4}, {"GoingDown", 5}, {"Down", 6}};
    static const sSnWord kEu[] = {{"Normal", 1},   {"ScheduledMaintenance", 2}, {"Overloaded", 3},
                                {"ServiceDisruption", 4}, {"GoingDown", 5}, {"Down", 6},
                                {"Unmanned", 9}, {"MajorIncidentInProgress", 10}, {"ComingUp", 11}};
    // The counts 9 and 6 are the lengths of the lists and must grow with them. An unlisted word
    // gives 7. Modes other than EU use the US list.
    return snEuMode() ? snDecodeState(text, length, kEu, 9, 7) : snDecodeState(text, length, kUs, 6, 7);
}

int cSipXmlSubscribeNotifyAppl::xmlDecodeXmlSubscribeNotifyApplServiceState_r(char*& text, int length)
{
    // The words in the order they are tried; the mode decides which of the
    // variant words take part.
    struct sModeWord
    {
        const char* word;
        int32_t state;
        int mode;  // 0 both, 2 US only, 1 EU only
    };
    // The order is that of the search, so "GoingDown" stands before "Down". "ScheduledMaintenance
    // (down)" is no such case, since its "down" is in lower case.
    static const sModeWord kWords[] = {{"Normal", 1, 0},
                                       {"ScheduledMaintenance (available)", 2, 0},
                                       {"MajorIncidentInProgress", 3, 2},
                                       {"PartialService", 4, 2},
                                       {"Overloaded", 5, 2},
                                       {"ScheduledMaintenance (down)", 7, 0},
                                       {"GoingDown", 8, 0},
                                       {"Down", 9, 0},
                                       {"Pending", 10, 0},
                                       {"Unreachable", 11, 0},
                                       {"Slow", 12, 1},
                                       {"ServiceDisruption", 13, 1},
                                       {"ComingUp", 14, 1}};
    const int mode = sipCmnControl.E911Mode();
    // Seven words are common and each mode adds three, so at most 10 of the 16 places are filled.
    // Further rows must keep that sum within 16.
    sSnWord words[16];
    int n = 0;
    for (const sModeWord& w : kWords)
        if (w.mode == 0 || w.mode == mode)
            words[n++] = {w.word, w.state};
    // A word outside the list gives 10, the number convertServiceState writes as "Pending".
    return snDecodeState(text, length, words, n, 10);
}

// Unlike the element and service decoders this one compares the whole value, so surrounding blanks
// prevent a match. A missing tag gives 0 and an unlisted word 7.
int cSipXmlSubscribeNotifyAppl::xmlDecodeXmlSubscribeNotifyApplQueueState_r(char* text, int length, std::string body)
{
    std::string v;
    if (!snQueueValue(text, length, body, "<QueueStateValuesCode>", "</QueueStateValuesCode>", v))
        return 0;
    static const sSnWord kStates[] = {{"Active", 1},   {"Inactive", 2},    {"Full", 3},
                                    {"Disabled", 4}, {"Standby", 5}, {"Unreachable", 6}};
    for (const sSnWord& w : kStates)
        if (v == w.word)
            return w.state;
    return 7;
}

std::string cSipXmlSubscribeNotifyAppl::xmlDecodeXmlSubscribeNotifyApplQueueUri_r(char* text, int length,
                                                                                   std::string body)
{
    std::string v;
    if (!snQueueValue(text, length, body, "<QueueStateEventUri>", "</QueueStateEventUri>", v))
        return {};
    // The text is returned as it stands between the tags; XML escapes in it are not undone.
    return v;
}

// -1 tells a missing element from a real length. strtol reads leading digits, so "12x" gives 12
// and a value without a number gives 0.
int cSipXmlSubscribeNotifyAppl::xmlDecodeXmlSubscribeNotifyApplQueueLength_r(char* text, int length, std::string body)
{
    std::string v;
    if (!snQueueValue(text, length, body, "<QueueStateEventQueueLength>", "</QueueStateEventQueueLength>", v))
        return -1;
    return static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
}

// Follows the same rules as the queue length: -1 without the element, 0 for a value that is no
// number.
int cSipXmlSubscribeNotifyAppl::xmlDecodeXmlSubscribeNotifyApplQueueMaxLength_r(char* text, int length,
                                                                                std::string body)
{
    std::string v;
    if (!snQueueValue(text, length, body, "<QueueStateEventMaxLength>", "</QueueStateEventMaxLength>", v))
        return -1;
    return static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
}
