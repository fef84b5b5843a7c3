// Seeding the translation data from a text file: every line checked first,
// then all records written in one transaction or none.
#include "XlaSeed.h"

#include "BgApi.h"
#include "DalDb.h"
#include "DalNodeDb.h"
#include "RssKeysetInfo.h"
#include "RssSubscriber.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaDb.h"
#include "XlaTranslate.h"
#include "XlaTranslator.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace XLA
{
namespace
{
// A line that has passed its checks but isn't stored yet. parseRecord fills m_write with a closure
// holding copies of the parsed values, because the words of the line are gone by the time
// xlaSeedFile runs it.
struct sRecord
{
    // Counted from 1; it lets a refusal at write time still name the line it came from.
    int m_line = 0;
    // Any other result makes xlaSeedFile roll back everything written so far.
    std::function<int()> m_write;  // 0 written
};

// Reads a whole word as a 32-bit number in C notation: "16", "0x10" and "020" all give 16, so a
// leading zero means octal. On failure out keeps its value, which opt relies on for its defaults.
bool toInt(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // A character left over, as in "12x", refuses the word. The range runs from INT32_MIN to
    // UINT32_MAX so that both negative numbers and full 32-bit masks can be written.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > UINT32_MAX)
        return false;
    // Values above INT32_MAX keep their bits and turn negative: 0xFFFFFFFF becomes -1. Callers
    // that want a mask cast it back to uint32_t.
    out = static_cast<int32_t>(v);
    return true;
}

// The fields of one line: the positional ones in order, the "key=value" ones
// by key, and the bare words after the positional ones.
class cLine
{
public:
    // words[0] is the record kind, so the positional fields are 1 to positional and the loop
    // starts behind them. A positional field may therefore contain "=" without being taken for an
    // option.
    cLine(const std::vector<std::string>& words, std::size_t positional) : m_words(words)
    {
        for (std::size_t i = positional + 1; i < words.size(); ++i)
        {
            // Only the first "=" splits, so "data=a=b" gives the key "data" and the value "a=b".
            // When a key is repeated, the last value wins.
            const std::size_t eq = words[i].find('=');
            if (eq == std::string::npos)
                m_flags.push_back(words[i]);
            else
                m_options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
    }
    // Positional field i (from 1) as a number.
    bool num(std::size_t i, int32_t& out, std::string& why) const
    {
        // The index is tested before the word is read, so a field that is absent gives the same
        // message as one that is malformed.
        if (i >= m_words.size() || !toInt(m_words[i], out))
        {
            why = "field " + std::to_string(i) + " is not a number";
            return false;
        }
        return true;
    }
    // The index is not checked here: parseRecord has already made sure that the line holds every
    // positional field of its kind.
    const std::string& text(std::size_t i) const { return m_words[i]; }
    // An optional number; out keeps its default when the key is absent.
    bool opt(const char* key, int32_t& out, std::string& why)
    {
        // A key that is found is also taken out of m_options. What remains after all the reads is
        // what allUsed reports, so each option a kind accepts has to be read through opt or
        // optText.
        const auto it = m_options.find(key);
        if (it == m_options.end())
            return true;
        // Copied before the erase, which destroys the map entry the text lives in.
        const std::string value = it->second;
        m_options.erase(it);
        if (!toInt(value, out))
        {
            why = std::string(key) + "= is not a number";
            return false;
        }
        return true;
    }
    // Returns whether the key was there at all, which lets a caller tell "data=" with an empty
    // value from no data field. out is left alone when the key is absent.
    bool optText(const char* key, std::string& out)
    {
        const auto it = m_options.find(key);
        if (it == m_options.end())
            return false;
        out = it->second;
        m_options.erase(it);
        return true;
    }
    // Takes out one occurrence only, so a word given twice leaves its second copy behind for
    // allUsed to refuse.
    bool flag(const char* word)
    {
        for (auto it = m_flags.begin(); it != m_flags.end(); ++it)
            if (*it == word)
            {
                m_flags.erase(it);
                return true;
            }
        return false;
    }
    // Every optional field was known.
    bool allUsed(std::string& why) const
    {
        // Only the first leftover is named: options come before bare words, and options in key
        // order rather than in the order of the line.
        if (!m_options.empty())
            why = "unknown field " + m_options.begin()->first + "=";
        else if (!m_flags.empty())
            why = "unknown field " + m_flags.front();
        return m_options.empty() && m_flags.empty();
    }

private:
    // A reference, not a copy: the words must outlive the cLine.
    const std::vector<std::string>& m_words;
    std::map<std::string, std::string> m_options;
    std::vector<std::string> m_flags;
};

// The positional field count of each record kind.
std::size_t positionalCount(const std::string& kind)
{
    // The counts leave out the kind word itself. Since 0 is the answer for an unknown kind, a kind
    // must have at least one positional field. A kind added here also needs its own branch in
    // parseRecord, whose last branch treats whatever is left as an intercept.
    static const std::map<std::string, std::size_t> counts = {
        {"endpoint", 2}, {"alias", 2}, {"contact", 4}, {"profile", 4},
        {"code", 6},     {"route", 5}, {"intercept", 4}, {"subscriber", 2},
        {"service", 2},  {"device", 3}, {"forward", 2}, {"groupservice", 2}, {"keyset", 1}, {"accesscode", 2},
    };
    const auto it = counts.find(kind);
    return it == counts.end() ? 0 : it->second;
}

// An unknown word gives XLA_DEST_NONE, which the code record refuses.
int32_t destTypeOf(const std::string& word)
{
    static const std::map<std::string, int32_t> kinds = {
        {"endpoint", XLA_DEST_ENDPOINT}, {"routelist", XLA_DEST_ROUTE_LIST}, {"intercept", XLA_DEST_INTERCEPT},
        {"service", XLA_DEST_SERVICE},   {"disconnected", XLA_DEST_DISCONNECTED},
        {"enum", XLA_DEST_ENUM},
    };
    const auto it = kinds.find(word);
    return it == kinds.end() ? XLA_DEST_NONE : it->second;
}

// Parses one record into its write: false with the reason when the line is bad.
bool parseRecord(const std::vector<std::string>& words, sRecord& rec, std::string& why)
{
    // The caller skips blank lines, so there is a first word here.
    const std::string& kind = words[0];
    const std::size_t n = positionalCount(kind);
    if (n == 0)
    {
        why = "unknown record \"" + kind + "\"";
        return false;
    }
    // The extra one is the kind word: "alias bob 7" has three words for two fields. Passing this
    // test is what makes the unchecked line.text calls below valid.
    if (words.size() < n + 1)
    {
        why = kind + " needs " + std::to_string(n) + " fields";
        return false;
    }
    cLine line(words, n);
    if (kind == "endpoint")
    {
        // One endpoint line feeds two records, the endpoint and its class, and both carry the same
        // id.
        Endpoint ep;
        XlaEndpointClassRecord cls;
        int32_t attrs = 0;
        int32_t attrs2 = 0;
        int32_t attrs3 = 0;
        int32_t attrs4 = 0;
        int32_t limits = 0;
        int32_t epId = 0;
        // The chain stops at the first bad field, so why describes that one. Options that are
        // absent keep the defaults of the two records.
        if (!line.num(1, epId, why) || !line.num(2, cls.m_epType, why) ||
            !line.opt("auth", ep.m_data.m_accountAuth, why) || !line.opt("profile", ep.m_data.m_epProfileId, why) ||
            !line.opt("sub", ep.m_data.m_subscriberIndex, why) ||
            !line.opt("npid", cls.m_npid, why) || !line.opt("cos", cls.m_classOfService, why) ||
            !line.opt("rate", cls.m_rateArea, why) || !line.opt("attrs", attrs, why) ||
            !line.opt("attrs2", attrs2, why) || !line.opt("attrs3", attrs3, why) || !line.opt("attrs4", attrs4, why) ||
            !line.opt("sdes", ep.m_data.m_sdesSupport, why) || !line.opt("limits", limits, why))
            return false;
        // limits acts as a switch only: any value other than 0 marks the limits as present, and
        // the number itself is not kept.
        ep.m_data.m_sessLimitsPresent = limits != 0;
        // The cast restores the mask as written: 0x80000000 was read as a negative number and
        // becomes 0x80000000 again.
        ep.m_data.m_attributes2 = static_cast<uint32_t>(attrs2);
        ep.m_data.m_attributes3 = static_cast<uint32_t>(attrs3);
        ep.m_data.m_attributes4 = static_cast<uint32_t>(attrs4);
        std::string publicNumber;
        line.optText("public", publicNumber);
        if (!ep.m_data.setPublicNumber(publicNumber))
        {
            why = "public number longer than 127 characters";
            return false;
        }
        // Checked only after the options are read, so a malformed option is reported before a
        // wrong type.
        if (cls.m_epType != XLA_EP_TYPE_SUBSCRIBER && cls.m_epType != XLA_EP_TYPE_TRUNK &&
            cls.m_epType != XLA_EP_TYPE_VOICE_MAIL)
        {
            why = "endpoint type must be 2, 8 or 16";
            return false;
        }
        ep.m_data.m_attributes = static_cast<uint32_t>(attrs);
        // A negative id reaches the writer as one it refuses.
        ep.m_epId = static_cast<uint32_t>(epId);
        cls.m_epId = epId;
        // The class is written only after the endpoint has been accepted, and a failure of either
        // refuses the line.
        rec.m_write = [ep, cls] { return xlaProvisionEndpoint(ep) != 0 ? 1 : xlaProvisionEndpointClass(cls); };
    }
    else if (kind == "alias")
    {
        int32_t epId = 0;
        if (!line.num(2, epId, why))
            return false;
        // Kept as text, so an alias made of digits keeps its leading zeros.
        const std::string alias = line.text(1);
        rec.m_write = [alias, epId] { return xlaProvisionAlias(alias, XLA_ALIAS_KIND_NAME, epId); };
    }
    else if (kind == "contact")
    {
        XlaContact c;
        int32_t epId = 0;
        int32_t port = 0;
        int32_t attrs = 0;
        if (!line.num(1, c.m_bindingId, why) || !line.num(2, epId, why) || !line.num(4, port, why) ||
            !line.opt("attrs", attrs, why))
            return false;
        // The host must be shorter than its array to leave room for the terminator. The port is
        // tested while still 32 bits wide, because 65536 would become 0 in the uint16_t below.
        if (line.text(3).size() >= sizeof c.m_host || port < 0 || port > 65535)
        {
            why = "contact host or port out of range";
            return false;
        }
        // The added one copies the terminator too.
        std::memcpy(c.m_host, line.text(3).c_str(), line.text(3).size() + 1);
        c.m_port = static_cast<uint16_t>(port);
        c.m_contactAttrs = static_cast<uint32_t>(attrs);
        rec.m_write = [c, epId] { return xlaProvisionContact(epId, c); };
    }
    else if (kind == "profile")
    {
        int32_t id = 0, npid = 0, cos = 0, rate = 0;
        if (!line.num(1, id, why) || !line.num(2, npid, why) || !line.num(3, cos, why) || !line.num(4, rate, why))
            return false;
        rec.m_write = [=] { return xlaProvisionProfile(id, npid, cos, rate); };
    }
    else if (kind == "code")
    {
        XlaCodeRecord c;
        c.m_prefix = line.text(2);
        // An unknown word is not refused until the numbers have been read, so a bad number on the
        // same line is reported first.
        c.m_destType = destTypeOf(line.text(3));
        if (!line.num(1, c.m_npid, why) || !line.num(4, c.m_destId, why) || !line.num(5, c.m_minLen, why) ||
            !line.num(6, c.m_maxLen, why) || !line.opt("traffic", c.m_trafficType, why))
            return false;
        if (c.m_destType == XLA_DEST_NONE)
        {
            why = "unknown destination \"" + line.text(3) + "\"";
            return false;
        }
        // Without the word, the call type keeps the record's default.
        if (line.flag("emergency"))
            c.m_callType = XLA_CALL_TYPE_EMERGENCY;
        rec.m_write = [c] { return xlaProvisionCode(c); };
    }
    else if (kind == "route")
    {
        XlaRouteRecord r;
        if (!line.num(1, r.m_listId, why) || !line.num(2, r.m_seq, why) || !line.num(3, r.m_epId, why) ||
            !line.num(4, r.m_deleteDigits, why) || !line.opt("noa", r.m_noa, why))
            return false;
        // Fields are split at white space and so cannot be empty; "-" is how a line says that no
        // digits are inserted.
        if (line.text(5) != "-")
            r.m_insertDigits = line.text(5);
        rec.m_write = [r] { return xlaProvisionRoute(r); };
    }
    else if (kind == "device")
    {
        int32_t port = 0;
        if (!line.num(2, port, why))
            return false;
        const std::string host = line.text(1);
        const std::string aor = line.text(3);
        // Up to 128 characters of host are accepted, and port 0 is allowed.
        if (host.size() > 128 || port < 0 || port > 65535 || aor.size() > static_cast<std::size_t>(XLA_MAX_PRIME_AOR_LEN))
        {
            why = "device host, port or prime address of record out of range";
            return false;
        }
        rec.m_write = [host, port, aor] { return xlaProvisionDevicePrimeAoR(host, port, aor); };
    }
    else if (kind == "subscriber")
    {
        RSS::SubscriberSvc sub;
        std::string status = "1";
        std::string groupText;
        // -1 stands for no business group; a group from the line must be 0 or more.
        int32_t group = -1;
        int32_t external = 0;
        if (!line.num(1, sub.m_SubscriberIndex, why) || !line.opt("external", external, why))
            return false;
        // Presence is kept apart from the value so that "bg=" with nothing behind it is refused
        // below instead of passing as no group.
        const bool inGroup = line.optText("bg", groupText);
        line.optText("status", status);
        std::string eci;
        line.optText("eci", eci);
        const std::string& dn = line.text(2);
        // The last part also fills group, and it is reached only when the tests before it found
        // nothing wrong. The sizes are compared with >= to leave room for the terminators copied
        // below.
        if (sub.m_SubscriberIndex < 0 || dn.size() >= sizeof sub.m_SubscriberID ||
            dn.size() >= sizeof sub.m_SubscriberDN || status.size() >= sizeof sub.m_Status ||
            (inGroup && (!toInt(groupText, group) || group < 0)))
        {
            why = "subscriber index, number, status or business group out of range";
            return false;
        }
        if (eci.size() >= RSS::RSS_ECI_SIZE)
        {
            why = "subscriber ECI text longer than 41 characters";
            return false;
        }
        if (group >= 0)
            std::snprintf(sub.m_BusinessGroupId, sizeof sub.m_BusinessGroupId, "%d", group);
        // The one number on the line serves as both the subscriber's id and its directory number.
        std::memcpy(sub.m_SubscriberID, dn.c_str(), dn.size() + 1);
        std::memcpy(sub.m_SubscriberDN, dn.c_str(), dn.size() + 1);
        std::memcpy(sub.m_Status, status.c_str(), status.size() + 1);
        // Tested before the value is narrowed to eight bits, where 256 would become 0 and pass
        // unnoticed.
        if (external != 0 && external != 1)
        {
            why = "subscriber external mark must be 0 or 1";
            return false;
        }
        sub.m_External = static_cast<uint8_t>(external);
        // The subscriber goes first, and the ECI text is then seeded under the same subscriber id.
        // Without an eci field the second step is skipped and counts as done.
        rec.m_write = [sub, eci] {
            return RSS::rssSeedSubscriberSvc(sub) == RSS::RSS_OK &&
                           (eci.empty() || RSS::rssSeedSubscriberEci(sub.m_SubscriberID, eci.c_str()) == RSS::RSS_OK)
                       ? 0
                       : 1;
        };
    }
    else if (kind == "forward")
    {
        // One forwarding of the number: assigned, with its own settings.
        SDAL::sCfSvcData cf;
        const std::string& dn = line.text(1);
        std::string to;
        // Status, privilege and ring duration are optional and keep the defaults of sCfSvcData
        // when absent.
        if (!line.num(2, cf.m_serviceNumber, why) || !line.opt("status", cf.m_status, why) ||
            !line.opt("privilege", cf.m_privilege, why) || !line.opt("ring", cf.m_ringDuration, why))
            return false;
        line.optText("to", to);
        if (dn.empty() || dn.size() >= sizeof cf.m_dn || to.size() >= sizeof cf.m_forwardTo ||
            (cf.m_serviceNumber != 12 && cf.m_serviceNumber != 13 && cf.m_serviceNumber != 14))
        {
            why = "forward number, service (12, 13 or 14) or destination out of range";
            return false;
        }
        std::memcpy(cf.m_dn, dn.c_str(), dn.size() + 1);
        // Without a "to" field this stores an empty destination, and the mask below includes the
        // destination all the same.
        std::memcpy(cf.m_forwardTo, to.c_str(), to.size() + 1);
        cf.m_mask = SDAL::FWD_MASK_STATUS | SDAL::FWD_MASK_FORWARD_TO;
        // The service is assigned to the number before its forwarding record is written; if the
        // assignment fails, the record is not attempted.
        rec.m_write = [cf] {
            if (SDAL::sdalSeedServiceAssigned(cf.m_dn, 0, cf.m_serviceNumber, cf.m_serviceNumber) != SDAL::SDAL_OK)
                return 1;
            return SDAL::sdalWriteCfRecord(cf) == SDAL::SDAL_OK ? 0 : 1;
        };
    }
    else if (kind == "service")
    {
        std::string dn = line.text(1);
        int32_t serviceId = 0;
        std::string data;
        if (!line.num(2, serviceId, why))
            return false;
        // "data=" writes empty data, while no data field writes none. The flag carries that
        // difference into the closure, where the text alone could not show it.
        const bool withData = line.optText("data", data);
        if (dn.empty() || dn.size() >= SDAL::SDAL_DN_SIZE || serviceId < 0 || serviceId > 511)
        {
            why = "service number or id out of range";
            return false;
        }
        rec.m_write = [dn, serviceId, data, withData] {
            if (SDAL::sdalSeedServiceAssigned(dn.c_str(), 0, serviceId, serviceId) != SDAL::SDAL_OK)
                return 1;
            // The || binds tighter than the ?:, so this reads as: 0 when there is no data to write
            // or the data was written, otherwise 1.
            return !withData || SDAL::sdalSeedServiceData(dn.c_str(), serviceId, data.c_str()) == SDAL::SDAL_OK ? 0 : 1;
        };
    }
    else if (kind == "accesscode")
    {
        // An access code a phone dials or subscribes to for a service.
        const std::string code = line.text(1);
        int32_t serviceId = 0;
        std::string dn;
        if (!line.num(2, serviceId, why))
            return false;
        // Optional: without a dn field the code is provisioned with an empty number.
        line.optText("dn", dn);
        if (code.size() > static_cast<std::size_t>(XLA_E164_DN_MAX) || dn.size() > 31 || serviceId < 0 ||
            serviceId > 511)
        {
            why = "access code, service id or number out of range";
            return false;
        }
        rec.m_write = [code, serviceId, dn] { return xlaProvisionServiceCode(code, serviceId, dn); };
    }
    else if (kind == "keyset")
    {
        // The keyset information of a subscriber profile.
        RSS::KeysetInfo info;
        // A line that names neither option gets private 0 and cfwd 1.
        int32_t privateLine = 0, cfwdNotify = 1;
        if (!line.num(1, info.m_profileId, why) || !line.opt("private", privateLine, why) ||
            !line.opt("cfwd", cfwdNotify, why))
            return false;
        // Both marks are limited to 0 and 1 while still 32 bits wide, so the casts below cannot
        // change them.
        if (info.m_profileId < 0 || (privateLine != 0 && privateLine != 1) || (cfwdNotify != 0 && cfwdNotify != 1))
        {
            why = "keyset profile, private or cfwd out of range";
            return false;
        }
        info.m_privateLine = static_cast<uint8_t>(privateLine);
        info.m_cfwdNotifyIndicator = static_cast<uint8_t>(cfwdNotify);
        rec.m_write = [info] { return RSS::rssSeedKeysetInfo(info) == RSS::RSS_OK ? 0 : 1; };
    }
    else if (kind == "groupservice")
    {
        // A business group's own data of a service.
        int32_t group = 0, serviceId = 0;
        std::string data;
        if (!line.num(1, group, why) || !line.num(2, serviceId, why))
            return false;
        // The result is not looked at, so here an absent data field and "data=" mean the same:
        // empty data.
        line.optText("data", data);
        if (group < 0 || serviceId < 0 || serviceId > 511 || data.size() > sizeof(BGAPI::ServiceEntry::m_data))
        {
            why = "business group, service id or data out of range";
            return false;
        }
        rec.m_write = [group, serviceId, data] { return BGAPI::bgSeedServiceEntry(group, serviceId, data.c_str()); };
    }
    else  // intercept
    {
        // Field 4 is read before the treatment word is known, because both treatments need a
        // number there.
        int32_t id = 0, seq = 0, value = 0;
        if (!line.num(1, id, why) || !line.num(2, seq, why) || !line.num(4, value, why))
            return false;
        XlaTreatment t;
        // The word decides where the number goes: "announce 12" sets the announcement id to 12,
        // "release 12" the SIP reason id. The other field keeps its default.
        if (line.text(3) == "announce")
        {
            t.m_type = XLA_TRT_ANNOUNCEMENT;
            t.m_announcementId = value;
        }
        else if (line.text(3) == "release")
        {
            t.m_type = XLA_TRT_RELCALL;
            t.m_sipReasonId = value;
        }
        else
        {
            why = "treatment must be announce or release";
            return false;
        }
        rec.m_write = [id, seq, t] { return xlaProvisionTreatment(id, seq, t); };
    }
    // Each branch that accepts its fields ends here, so a misspelt option refuses the line instead
    // of being ignored: "alias bob 7 foo=1" fails with "unknown field foo=". The closure set by
    // then is dropped together with rec.
    return line.allUsed(why);
}

// Gives only success or failure; callers that report the reason fetch it with sqlite3_errmsg
// before running anything else on the connection.
bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
} // namespace

// Returns 0 when the whole file is stored, otherwise 1 with error set. The file is parsed to its
// end before a database is opened, so a malformed line costs no lock and no rollback.
int xlaSeedFile(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = path + ": cannot be read";
        return 1;
    }
    std::vector<sRecord> records;
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text))
    {
        // Counted before blank and comment lines are skipped, so the number matches the one an
        // editor shows.
        ++lineNo;
        std::istringstream fields(text);
        std::vector<std::string> words;
        // Splitting at white space also drops the carriage return of a CRLF file. There is no
        // quoting, so a field cannot contain a blank.
        for (std::string w; fields >> w;)
            words.push_back(w);
        // "#" opens a comment only as the start of the first word. Behind a record it is an
        // ordinary word, and allUsed refuses it.
        if (words.empty() || words[0][0] == '#')
            continue;
        sRecord rec;
        rec.m_line = lineNo;
        std::string why;
        if (!parseRecord(words, rec, why))
        {
            error = path + ":" + std::to_string(lineNo) + ": " + why;
            return 1;
        }
        records.push_back(std::move(rec));
    }
    sqlite3* db = xlaEndpointConnection();
    if (db == nullptr || !CachedTbl::attach())
    {
        error = xlaDbPath() + ": translation data cannot be opened";
        return 1;
    }
    // Subscriber records go to the node database (the node connection: its
    // file or its server) in a transaction of its own, committed after the
    // translation data's.
    // What a message names the node database by: its file, or its server
    // (never the server's connection string).
    const std::string nodeName =
        DAL::dalDbTarget().m_engine == DAL::eDalEngine::SQLITE ? DAL::dalDbPath() : "the node database's server";
    DAL::cDalConnection* nodeDb = DAL::dalNodeConnection(nullptr);
    if (nodeDb == nullptr)
    {
        error = nodeName + ": node data cannot be opened";
        return 1;
    }
    // IMMEDIATE takes SQLite's write lock at once, so a database that another writer holds fails
    // here and not halfway through the records.
    if (!exec(db, "BEGIN IMMEDIATE"))
    {
        error = xlaDbPath() + ": " + sqlite3_errmsg(db);
        return 1;
    }
    // The translation transaction is already open at this point, so a failure here has to end it
    // before returning.
    if (!nodeDb->begin())
    {
        error = nodeName + ": " + nodeDb->lastError();
        exec(db, "ROLLBACK");
        return 1;
    }
    const auto rollBack = [&] {
        exec(db, "ROLLBACK");
        nodeDb->rollback();
    };
    // Records are written in file order, and the first refusal ends the run. Only the number of
    // the line is reported, since m_write gives no reason.
    for (const sRecord& rec : records)
        if (rec.m_write() != 0)
        {
            rollBack();
            error = path + ":" + std::to_string(rec.m_line) + ": record refused";
            return 1;
        }
    // A COMMIT that fails, for example because the database is busy, can leave the transaction
    // open, hence the rollback. The message is read first because the ROLLBACK would replace it.
    if (!exec(db, "COMMIT"))
    {
        error = xlaDbPath() + ": " + sqlite3_errmsg(db);
        rollBack();
        return 1;
    }
    if (!nodeDb->commit())
    {
        error = nodeName + ": " + nodeDb->lastError();
        nodeDb->rollback();
        return 1;
    }
    return 0;
}
} // namespace XLA
