// A partner node's endpoint change: the propagation record's image with the
// translation row at its offsets, the refusals of a wrong-size or malformed
// record, and the record sent as the endpoint propagate command through the
// in-process client, its row then found by another process under any
// spelling of its aliases, changed and removed.
#include "DalDb.h"
#include "ShmTestEnv.h"
#include "XdmClient.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XdmPropagateEndpoint.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using XDM::XdmPropagateEndpoint_t;

namespace
{
// Command code passed to the endpoint model by deliver and to the in-process client in the last
// test.
constexpr int32_t kPropagateEndpoint = 0x100057E;
// The row image starts here, so a row offset plus 16 is the record offset: the alias count at row
// offset 964 stands at byte 980. The record's own texts begin at 1340, which leaves the row 1324
// bytes.
constexpr std::size_t kRow = 16;

// Copies the bytes because an offset need not be aligned for an int32_t; the value is read in host
// byte order. Nothing checks the range, so offset + 4 must stay within the image.
int32_t int32At(const std::vector<unsigned char>& image, std::size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, image.data() + offset, 4);
    return value;
}
// Reads up to the first NUL, not to the end of the field. A field without its NUL would run on
// into the next one and fail the comparison.
std::string textAt(const std::vector<unsigned char>& image, std::size_t offset)
{
    return reinterpret_cast<const char*>(image.data() + offset);
}

// An empty alias list gives a row with no aliases, which the modify and remove cases use. The
// alias texts are copied unchecked, so keep them short enough for m_text.
XLA::Endpoint sampleRow(uint32_t id, std::initializer_list<const char*> aliases)
{
    XLA::Endpoint row;
    row.m_epId = id;
    row.m_endpointType = 3;
    row.m_clusterNodeId = 11;
    row.m_signalingId = 2;
    row.m_timeToLive = 3600;
    row.m_sipUaForkingSupport = 2;
    row.m_srtpMode = 1;
    row.m_associatedSubscriberDn = "4930100";
    row.m_data.m_registered = true;
    row.m_data.m_accountAuth = 2;
    row.m_data.m_epProfileId = 4;
    row.m_data.m_maxSess = 8;
    row.m_data.m_attributes = 0x24;
    row.m_data.m_attributes2 = 0x2000;
    row.m_data.m_attributes3 = 0x8000;
    row.m_data.m_attributes4 = 0x10;
    row.m_data.m_proxyBypassTimer = 9;
    std::strcpy(row.m_data.m_countryCode, "49");
    for (const char* a : aliases)
    {
        XLA::Alias alias;
        std::strcpy(alias.m_text, a);
        alias.m_type = 5;
        row.m_aliases.add(alias);
    }
    row.m_aor = "sip:erin@example.net";
    row.m_ivtgNd = "trunk.example.net";
    row.m_defaultHomeDn = "4930201";
    return row;
}

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold gtest's fatal
// assertions.
std::vector<unsigned char> imageOf(const XdmPropagateEndpoint_t& record)
{
    std::vector<unsigned char> image(XdmPropagateEndpoint_t::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmPropagateEndpoint_t::IMAGE_SIZE);
    return image;
}
} // namespace

TEST(XdmPropagateEndpointRecord, TheRowTravelsAtItsOffsets)
{
    XdmPropagateEndpoint_t record;
    // The arguments after the row land behind it: the texts at 1340, 1356 and 1616, the 16-bit
    // state at 1876, the number at 1880 and the flag at 1884.
    record.set(XDM_COMMAND_CREATE, 2, sampleRow(61, {"Erin@Example.NET", "4961"}), "Erin", "[2001:db8::1]",
               "10.0.0.2", 0x1A5, 3600, true);
    const std::vector<unsigned char> image = imageOf(record);
    struct Field
    {
        std::size_t offset;
        int32_t value;
    };
    // These offsets count from the row's start. An alias slot takes 136 bytes from 148 on: a
    // number, the text at +4 and the type at +132, so 280 is the first alias's type. Six slots end
    // at 148 + 6 * 136 = 964, where the count follows.
    const Field fields[] = {
        {0, 61}, {4, 3}, {12, 11}, {16, 2}, {24, 2}, {28, 4}, {32, 8}, {36, 0x24}, {40, 0x2000}, {44, 0x8000},
        {48, 3600}, {80, 0x10}, {88, 9}, {108, 2}, {112, 1}, {148, 1}, {280, 5}, {964, 2},
    };
    for (const Field& f : fields)
        EXPECT_EQ(int32At(image, kRow + f.offset), f.value) << "row offset " << f.offset;
    // The registered flag is a single byte, so it is compared on its own and not through int32At.
    EXPECT_EQ(image[kRow + 8], 1);
    EXPECT_EQ(textAt(image, kRow + 52), "49");
    EXPECT_EQ(textAt(image, kRow + 116), "4930100");
    EXPECT_EQ(textAt(image, kRow + 152), "Erin@Example.NET");
    EXPECT_EQ(textAt(image, kRow + 148 + 136 + 4), "4961");
    EXPECT_EQ(textAt(image, kRow + 968), "sip:erin@example.net");
    EXPECT_EQ(textAt(image, kRow + 1096), "trunk.example.net");
    EXPECT_EQ(textAt(image, kRow + 1293), "4930201");
    EXPECT_EQ(textAt(image, 1340), "Erin");
    EXPECT_EQ(textAt(image, 1356), "[2001:db8::1]");
    EXPECT_EQ(textAt(image, 1616), "10.0.0.2");
    // The state is two bytes wide; 0x1A5 does not fit in one, so a value cut to a byte would show.
    int16_t state = 0;
    std::memcpy(&state, image.data() + 1876, 2);
    EXPECT_EQ(state, 0x1A5);
    EXPECT_EQ(int32At(image, 1880), 3600);
    EXPECT_EQ(image[1884], 1);

    // The way back: the image is taken into a second record and its row unpacked, so writing and
    // reading are checked against each other.
    XdmPropagateEndpoint_t back;
    ASSERT_TRUE(back.set(image.data(), static_cast<int>(image.size())));
    XLA::Endpoint row;
    ASSERT_TRUE(back.row(row));
    EXPECT_EQ(row.m_epId, 61u);
    EXPECT_EQ(row.m_clusterNodeId, 11);
    EXPECT_EQ(row.m_timeToLive, 3600);
    EXPECT_EQ(std::string(row.m_associatedSubscriberDn.c_str()), "4930100");
    // Fatal on purpose, since the next line indexes the second alias.
    ASSERT_EQ(row.m_aliases.count(), 2);
    EXPECT_STREQ(row.m_aliases[1].m_text, "4961");
    EXPECT_TRUE(row.m_data.m_vip) << "VIP is attributes3 bit 0x8000";
}

TEST(XdmPropagateEndpointRecord, AFreshRecordHoldsTheRowDefaults)
{
    // The offsets in this test count from the start of the record, so 24 is row offset 8, the
    // registered flag, and 124 and 128 are the row's 108 and 112.
    const std::vector<unsigned char> image = imageOf(XdmPropagateEndpoint_t{});
    EXPECT_EQ(image[24], 1);
    for (std::size_t offset : {20u, 40u, 108u, 112u, 124u, 128u})
        EXPECT_EQ(int32At(image, offset), -1) << offset;
    EXPECT_EQ(int32At(image, 52), 1);
    // All six slots hold their defaults although the count at 980 is 0. The last slot starts at
    // 164 + 5 * 136 = 844 and ends right before that count.
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(int32At(image, 164 + i * 136), 1);
        EXPECT_EQ(int32At(image, 164 + i * 136 + 132), -1);
    }
    EXPECT_EQ(int32At(image, 980), 0);
    EXPECT_EQ(textAt(image, 1340), "");
}

// clear sets the header and the record's own fields to their defaults and
// leaves the row image as it was.
TEST(XdmPropagateEndpointRecord, ClearKeepsTheRow)
{
    XdmPropagateEndpoint_t record;
    // Each field checked after the clear gets a value other than its default here, so that a field
    // clear forgot would show.
    record.set(XDM_COMMAND_MODIFY, 2, sampleRow(61, {"kept@example.net"}), "Erin", "10.0.0.1", "10.0.0.2", 0x1A5,
               3600, true);
    const std::vector<unsigned char> before = imageOf(record);
    record.clear();
    const std::vector<unsigned char> after = imageOf(record);
    EXPECT_EQ(int32At(after, 8), 0);
    EXPECT_EQ(int32At(after, 12), -1);
    // The compared range is half open: it starts after the 16 header bytes and stops before the
    // name at 1340.
    EXPECT_TRUE(std::equal(before.begin() + kRow, before.begin() + 1340, after.begin() + kRow)) << "the row kept";
    EXPECT_EQ(int32At(after, kRow), 61);
    EXPECT_EQ(textAt(after, kRow + 152), "kept@example.net");
    for (std::size_t offset : {1340u, 1356u, 1616u})
        EXPECT_EQ(textAt(after, offset), "") << offset;
    // Starts at -1 so that the expected 0 has to come from the image.
    int16_t state = -1;
    std::memcpy(&state, after.data() + 1876, 2);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(int32At(after, 1880), 0);
    EXPECT_EQ(after[1884], 0);
}

// The field setter's texts: each cut to its field, a null text leaving the
// field as it was; the short form empties all three; received texts are
// taken by the same rule.
TEST(XdmPropagateEndpointRecord, TextsAreCutAndANullTextLeavesItsField)
{
    XdmPropagateEndpoint_t record;
    // Twenty characters for a field of 16 bytes, 1340 to 1355: fifteen are kept and the last byte
    // is the NUL.
    const std::string longName(20, 'n');
    record.set(XDM_COMMAND_CREATE, 2, sampleRow(61, {}), longName.c_str(), "10.0.0.1", "10.0.0.2", 0, 0, false);
    EXPECT_EQ(textAt(imageOf(record), 1340), longName.substr(0, 15));
    record.set(XDM_COMMAND_MODIFY, 2, sampleRow(61, {}), nullptr, nullptr, "10.0.0.3", 0, 0, false);
    const std::vector<unsigned char> image = imageOf(record);
    EXPECT_EQ(textAt(image, 1340), longName.substr(0, 15));
    EXPECT_EQ(textAt(image, 1356), "10.0.0.1");
    EXPECT_EQ(textAt(image, 1616), "10.0.0.3");
    record.set(XDM_COMMAND_MODIFY, 2, sampleRow(61, {}), true);
    const std::vector<unsigned char> emptied = imageOf(record);
    for (std::size_t offset : {1340u, 1356u, 1616u})
        EXPECT_EQ(textAt(emptied, offset), "") << offset;

    // Received, the texts are taken as the setter takes them: bytes after a
    // text's end become zeros, a text without its end is cut to its field.
    std::vector<unsigned char> sent = emptied;
    // Seven bytes with a NUL inside, hence memcpy: strcpy would stop after "ab" and never place
    // the z bytes.
    std::memcpy(sent.data() + 1340, "ab\0zzzz", 7);
    // Fills the whole field, 1356 to 1615, leaving no room for a NUL. The record is still accepted
    // and keeps 259 characters, unlike an unterminated alias or AOR in the row, which is refused.
    std::memset(sent.data() + 1356, 'a', 260);
    XdmPropagateEndpoint_t received;
    ASSERT_TRUE(received.set(sent.data(), static_cast<int>(sent.size())));
    const std::vector<unsigned char> taken = imageOf(received);
    EXPECT_EQ(textAt(taken, 1340), "ab");
    // Byte 1342 is the text's own NUL, so the leftover z bytes begin at 1343.
    for (std::size_t i = 1343; i < 1356; ++i)
        EXPECT_EQ(taken[i], 0) << "byte " << i;
    EXPECT_EQ(textAt(taken, 1356), std::string(259, 'a'));
}

TEST(XdmPropagateEndpointRecord, MalformedRecordsAreRefused)
{
    XdmPropagateEndpoint_t record;
    record.set(XDM_COMMAND_CREATE, 2, sampleRow(61, {"a"}), false);
    // Each case below starts from a copy of this valid image and spoils one thing, so a refusal
    // can be put down to that change.
    std::vector<unsigned char> image = imageOf(record);
    XdmPropagateEndpoint_t back;
    EXPECT_FALSE(back.set(image.data(), static_cast<int>(image.size()) - 1));
    std::vector<unsigned char> longer = image;
    longer.push_back(0);
    EXPECT_FALSE(back.set(longer.data(), static_cast<int>(longer.size())));

    std::vector<unsigned char> sevenAliases = image;
    // One more than the six slots: a seventh would start at row offset 964, on top of the count
    // itself.
    const int32_t seven = 7;
    std::memcpy(sevenAliases.data() + kRow + 964, &seven, 4);
    EXPECT_FALSE(back.set(sevenAliases.data(), static_cast<int>(sevenAliases.size())));
    std::vector<unsigned char> negative = image;
    // The count is signed, so a check of the upper bound alone would let -1 through.
    const int32_t minus = -1;
    std::memcpy(negative.data() + kRow + 964, &minus, 4);
    EXPECT_FALSE(back.set(negative.data(), static_cast<int>(negative.size())));

    // An alias text without its NUL within its field.
    std::vector<unsigned char> open = image;
    // Overwrites the first alias's text, row offsets 152 to 279, up to its type at 280. The count
    // is 1, so this slot is in use.
    std::memset(open.data() + kRow + 152, 'x', 128);
    EXPECT_FALSE(back.set(open.data(), static_cast<int>(open.size())));
    std::vector<unsigned char> openAor = image;
    // The same for the AOR text, which fills row offsets 968 to 1095 up to the next field at 1096.
    std::memset(openAor.data() + kRow + 968, 'x', 128);
    EXPECT_FALSE(back.set(openAor.data(), static_cast<int>(openAor.size())));
}

namespace
{
// The endpoint id found under the alias by a look-up in a child process.
int32_t lookUpElsewhere(const std::string& text)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Respells the path to the same file, so "/tmp/n/x.db" becomes "/tmp/n/./x.db". The path
        // must hold a slash, or substr would throw. Only the child's setting changes; the parent
        // keeps its own.
        const std::string path = XLA::xlaDbPath();
        const std::size_t slash = path.rfind('/');
        XLA::xlaSetDbPath(path.substr(0, slash) + "/." + path.substr(slash));
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(text.c_str());
        XLA::XlaEpInfoReplyMsg reply;
        // The answer travels in the exit status: 255 for a failed call, 0 for not found, otherwise
        // the id. The status holds eight bits, so test ids must stay within 1 to 254; 256 would
        // read as not found. _exit keeps the child from running the parent's exit handlers and
        // flushing its buffered output again.
        const int rc = XLA::xlaGetEpInfo(req, reply);
        ::_exit(rc != 1 ? 255 : reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0);
    }
    // A failed fork returns -1 before waitpid is reached, where a pid of -1 would mean any child.
    // A child ended by a signal also gives -1, so a crash is not mistaken for "not found".
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// A partner's provisioning process ("Xdm2" on node 2) as the sender of
// what reaches this node's process ("Xdm1").
class cPartnerPlatform : public XDM::XdmPlatform
{
public:
    void fromPartner()
    {
        // Value-initialized, so the sender fields not set here are zero. Node 2 matches the node
        // given to the records the tests build.
        VytComMsgInfo_t sender{};
        std::strcpy(sender.senderName, "Xdm2@2");
        sender.senderNodeId = 2;
        setLastSender(sender);
    }
};

class XdmEndpointPropagate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath(m_node.dir() + "/node.db");
        // A fatal failure in SetUp skips the test body, but TearDown still runs, possibly with
        // servers that were never initialized.
        ASSERT_TRUE(XDM::ShmCachedTbl::create(true));
        std::string text;
        for (const auto& [key, value] : shmtest::kSmallSizes)
            text += key + " = " + value + "\n";
        vyttest::writeFile(m_node.dir() + "/config", text + "Quv/Xdm/Alias = Xdm\n");
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
        // The configuration and the cache action have to be in place before initialize. The server
        // attaches to the shared tables, so they are created further up.
        m_translation.setConfiguration(&m_configuration);
        m_translation.setCacheAction(XDM::XDM_CACHE_ATTACH);
        ASSERT_TRUE(m_translation.initialize());
        m_platform.setProcess("Xdm1");
        m_platform.initializeBroadcast("Xdm", 2, 1);
        m_platform.setNodeBreadth(2);
        m_platform.fromPartner();
    }
    void TearDown() override
    {
        // Runs before the translation server is terminated, so that a command left open by a
        // failed test is dropped first.
        XLA::xlaCommandRollback();
        m_translation.terminate();
        DAL::dalSetDbPath("");
    }
    // The propagate command as the provisioning process runs it.
    XdmCatalogEnum deliver(const std::vector<unsigned char>& image)
    {
        // Each delivery gets a new model, so no state in the model carries over from one command
        // to the next.
        XDM::XdmEndpoint model;
        // The processing is bracketed by beginCommand and endCommand, and endCommand gets true
        // only for XDM_CAT_SUCCESS; a refused record ends its command with false.
        m_translation.beginCommand();
        const XdmCatalogEnum result =
            model.processCommand(m_platform, m_database, &m_translation, m_configuration, kPropagateEndpoint,
                                 image.data(), static_cast<int32_t>(image.size()), XDM_COMMAND_PROPAGATE);
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        return result;
    }
    // Builds a well-formed record from node 2 and sends it through the overload above, so what is
    // tested here is the operation and the row, not the format.
    XdmCatalogEnum deliver(XdmCommandCategoryEnum operation, const XLA::Endpoint& row, bool flag = false)
    {
        XdmPropagateEndpoint_t record;
        record.set(operation, 2, row, "Erin", "10.0.0.1", "", 0, 0, flag);
        return deliver(imageOf(record));
    }

    // Declared first, so it is built before the servers and destroyed after them; they work on
    // files in its directory.
    shmtest::cShmTestNode m_node;
    XDM::XdmConfiguration m_configuration;
    cPartnerPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
};
} // namespace

TEST_F(XdmEndpointPropagate, APartnersChangesReachTheTranslationData)
{
    // The aliases are stored in mixed case and with a bare IPv6 host; the look-ups below use other
    // cases and a bracketed host.
    ASSERT_EQ(deliver(XDM_COMMAND_CREATE, sampleRow(61, {"Erin@Example.NET", "Erin@2001:DB8::9", "4961"})),
              XDM_CAT_SUCCESS);
    for (const char* spelling : {"erin@example.net", "ERIN@example.NET", "erin@[2001:db8::9]", "4961"})
        EXPECT_EQ(lookUpElsewhere(spelling), 61) << spelling;

    // The modify carries no aliases, yet the row is still found under 4961 afterwards: an empty
    // list here does not take the stored aliases away.
    XLA::Endpoint changed = sampleRow(61, {});
    changed.m_data.m_attributes4 = 0x30;
    ASSERT_EQ(deliver(XDM_COMMAND_MODIFY, changed), XDM_CAT_SUCCESS);
    // Looked up in this process, because the child's exit status can return only the id and the
    // changed attributes are needed too.
    XLA::XlaEpInfoReqMsg req;
    req.addAlias("4961");
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
    EXPECT_EQ(reply.m_epId, 61);
    EXPECT_EQ(reply.m_attributes4, 0x30u);

    // The row names only the id, with no aliases, and both aliases checked must be gone. The
    // expected 0 means not found; a failed look-up would give -1.
    ASSERT_EQ(deliver(XDM_COMMAND_REMOVE, sampleRow(61, {}), true), XDM_CAT_SUCCESS);
    EXPECT_EQ(lookUpElsewhere("4961"), 0);
    EXPECT_EQ(lookUpElsewhere("erin@example.net"), 0);
}

TEST_F(XdmEndpointPropagate, AWrongSizeOrUnknownOperationWritesNothing)
{
    XdmPropagateEndpoint_t record;
    record.set(XDM_COMMAND_CREATE, 2, sampleRow(62, {"4962"}), false);
    std::vector<unsigned char> image = imageOf(record);
    // One byte short gives result 4. The query below has the right size but an operation that is
    // not accepted, and gives 5.
    image.pop_back();
    EXPECT_EQ(deliver(image), static_cast<XdmCatalogEnum>(4));
    EXPECT_EQ(deliver(XDM_COMMAND_QUERY, sampleRow(62, {"4962"})), static_cast<XdmCatalogEnum>(5));
    // Both attempts used the same alias, so one look-up covers them.
    EXPECT_EQ(lookUpElsewhere("4962"), 0);
}

// The in-process client has no partner: a propagation handed to it is
// refused and writes nothing.
TEST_F(XdmEndpointPropagate, TheInProcessClientTakesNoPropagation)
{
    XdmClient client;
    ASSERT_TRUE(client.initialize());
    XdmPropagateEndpoint_t record;
    record.set(XDM_COMMAND_CREATE, 2, sampleRow(63, {"4963"}), false);
    const std::vector<unsigned char> image = imageOf(record);
    XdmAck_t ack;
    // The record has its full size, so the 4 does not come from a wrong length as it does in the
    // test above.
    EXPECT_EQ(client.process(kPropagateEndpoint, static_cast<int32_t>(image.size()), XdmAck_t::IMAGE_SIZE,
                             image.data(), &ack),
              static_cast<XdmCatalogEnum>(4));
    EXPECT_EQ(lookUpElsewhere("4963"), 0);
    client.terminate();
}
