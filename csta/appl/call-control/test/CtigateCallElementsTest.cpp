// The call state machine's elements: devices with and without display data,
// the call and connection lists of service-completion-failure, transferred
// and conferenced events, the media-class list, vendor private data and the
// application-link frame of a finished element.
#include "CstaServicesPermitted.h"
#include "CstaTags.h"
#include "CtigateCallElements.h"
#include "CtigateEventElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ctigate_call_elements_test
{
// Builds CSTA event and response elements through their wrapper classes, writes them out as XML
// and checks the text by substring or against a second tree built another way. SetUp loads the tag
// table that GetCSTATags later serves, so tests that parse, create or look up tags depend on it
// having run. The static helpers make a device, turn a wrapper into text and search that text. The
// later tests work on cElementBase trees directly: two or three copies are parsed from the same
// start, changed by different routes and must end as identical text.
class CtigateCallElements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with tags
        // that failed to load.
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    }
    // The writer is returned by value; tests keep it in a local and pass its address, so it must
    // outlive the setter calls that take it.
    static DeviceInSFRFormatWriter device(const char* number, const char* name)
    {
        DeviceInSFRFormatWriter w;
        w.SetDevice(number, nullptr, nullptr);
        w.SetName(name);
        return w;
    }
    static std::string text(const cCtigateElement& e)
    {
        std::string xml;
        e.element()->BuildToXML(xml, true);
        return xml;
    }
    // Matches anywhere in the text, so the expected strings include the parent's opening tag where
    // the place of a child matters.
    static bool has(const std::string& xml, const std::string& what) { return xml.find(what) != std::string::npos; }
};

// One device with a name goes through both kinds of setter: the NoDisplay ones must give the bare
// number, the others the name in quotes followed by the number in angle brackets.
TEST_F(CtigateCallElements, DevicesWithAndWithoutTheirDisplay)
{
    const DeviceInSFRFormatWriter anna = device("+12025550101", "Anna");
    cHeldEvent held;
    held.SetHeldConnectionDeviceIdNoDisplay(&anna);
    held.SetHoldingDevice(&anna);
    const std::string xml = text(held);
    EXPECT_TRUE(has(xml, "<heldConnection><deviceID>+12025550101</deviceID>")) << xml;
    // The angle brackets around the number belong to the text, so they appear escaped as &lt; and
    // &gt;, while the quotes stay as they are.
    EXPECT_TRUE(has(xml, "<holdingDevice><deviceIdentifier>\"Anna\" &lt;+12025550101&gt;")) << xml;
    cConnectionClearedEvent cleared;
    cleared.SetDroppedConnectionDeviceIdNoDisplay(&anna);
    cleared.SetReleasingDevice(nullptr);
    EXPECT_FALSE(has(text(cleared), "releasingDevice")) << "a missing device writes nothing";
    cBridgedEvent bridged;
    bridged.SetBridgedAppearanceNoDisplay(&anna);
    // The closing "<" right after the number proves that nothing, such as a display name, follows
    // it.
    EXPECT_TRUE(has(text(bridged), "<bridgedAppearance><deviceIdentifier>+12025550101<")) << text(bridged);
}

TEST_F(CtigateCallElements, ServiceCompletionFailureCalls)
{
    const DeviceInSFRFormatWriter anna = device("2001", "Anna");
    cServiceCompletionFailureEvent scf;
    // The flag selects the element: true gives primaryCall, false gives secondaryCall.
    scf.AddCall(true, &anna, "00112233445566778899AABBCCDDEEFF", "connected");
    scf.AddCall(false, &anna, "", "hold");
    scf.AddCall(false, nullptr, "X", "hold");
    const std::string xml = text(scf);
    // One unbroken string fixes the order of the children as well as their content. The device
    // appears twice: with its display directly under primaryCall, as a bare number inside
    // connectionID.
    EXPECT_TRUE(has(xml, "<primaryCall><deviceID>\"Anna\" &lt;2001&gt;</deviceID><connectionID><callID>"
                         "00112233445566778899AABBCCDDEEFF</callID><deviceID>2001</deviceID></connectionID>"
                         "<localConnectionState>connected</localConnectionState></primaryCall>"))
        << xml;
    // localConnectionState follows the device at once, which shows that the empty call id left out
    // the whole connectionID rather than writing an empty one.
    EXPECT_TRUE(has(xml, "<secondaryCall><deviceID>\"Anna\" &lt;2001&gt;</deviceID><localConnectionState>hold"))
        << "no connection without a call id: " << xml;
    // Equal first and last positions mean no second occurrence; the check before has shown that
    // there is one. The closing tag starts with "</" and is not counted. The third AddCall had a
    // call id and a state, so the null device alone suppresses it.
    EXPECT_EQ(xml.find("<secondaryCall"), xml.rfind("<secondaryCall")) << "a missing device adds nothing";
}

TEST_F(CtigateCallElements, TransferredAndConferencedConnections)
{
    const DeviceInSFRFormatWriter anna = device("2001", "Anna");
    // A device whose number is "restricted" is written as a restricted element in place of a
    // deviceID.
    const DeviceInSFRFormatWriter hidden = device("restricted", "");
    cTransferedEvent t;
    t.AddTransferredConnection(&anna, "AA", "none");
    t.AddTransferredConnection(&anna, "", "receive");
    std::string xml = text(t);
    // Both calls add to one transferredConnections list. The first item closes right after its
    // endpoint, so "none" added nothing there; the second opens with its endpoint, because an
    // empty call id gives no newConnection.
    EXPECT_TRUE(has(xml, "<transferredConnections><connectionListItem><newConnection><callID>AA</callID><deviceID>2001"
                         "</deviceID></newConnection><endpoint><deviceID>\"Anna\" &lt;2001&gt;</deviceID>"
                         "</endpoint></connectionListItem><connectionListItem><endpoint>"))
        << xml;
    EXPECT_TRUE(has(xml, "<resultingConnectionInfo><flowDirection>receive</flowDirection>")) << xml;
    // The one flowDirection present is the "receive" of the second item.
    EXPECT_EQ(xml.find("<flowDirection"), xml.rfind("<flowDirection")) << "none writes no media child";

    cConferencedEvent c;
    c.AddConferenceConnection(&anna, "BB", "transmitAndReceive");
    c.AddConferenceConnection(&hidden, "CC", "");
    xml = text(c);
    EXPECT_FALSE(has(xml, "Anna")) << "a conference list carries no display names: " << xml;
    EXPECT_TRUE(has(xml, "<endpoint><deviceID>2001</deviceID></endpoint>")) << xml;
    // The tag is left open in the pattern, so the check does not depend on how the restricted
    // element ends.
    EXPECT_TRUE(has(xml, "<endpoint><restricted")) << xml;
}

TEST_F(CtigateCallElements, MediaClassesPrivateDataAndErrors)
{
    cCallInformationEvent info;
    // The helper works on the element owned by info, so what it adds shows up in the text of info.
    // The second class is appended to the same mediaClass, separated by a space.
    cMediaSessionInfoHelper media(*info.element(), "mediaCallCharacteristics");
    EXPECT_EQ(media.AddMediaSessionInfo("voice"), 0);
    EXPECT_EQ(media.AddMediaSessionInfo("image"), 0);
    info.SetAliKEYNACK("k");
    info.SetAliTRKNACK("t");
    info.SetAliRawData("raw");
    CtigateSetIntercom(*info.element(), "1");
    const std::string xml = text(info);
    EXPECT_TRUE(has(xml, "<mediaClass>voice image</mediaClass>")) << xml;
    // Both searches below start at this position, so the key and the trunk must come after the
    // opening of aliNack. Were the element missing, the position would be npos, and the searches
    // from there would fail too.
    const std::size_t nack = xml.find("aliNack>");
    EXPECT_NE(xml.find(":key>k<", nack), std::string::npos) << xml;
    EXPECT_NE(xml.find(":trunk>t<", nack), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<vex:aliNack"), xml.rfind("<vex:aliNack")) << "both refusals under one element: " << xml;
    EXPECT_TRUE(has(xml, ":aliData><vex:rawData>raw<")) << xml;
    EXPECT_TRUE(has(xml, ":intercom>1<")) << xml;

    // The error category is passed as a tag id, and the name of that tag becomes the child
    // element: the id of "operation" with the value invalidCallID gives
    // <operation>invalidCallID</operation>.
    cCSTAErrorCode error(static_cast<unsigned>(GetCSTATags().GetIdFromString("operation")), "invalidCallID");
    EXPECT_TRUE(has(text(error), "<CSTAErrorCode") && has(text(error), "<operation>invalidCallID</operation>"))
        << text(error);
}

TEST_F(CtigateCallElements, EveryClassBuildsItsElement)
{
    EXPECT_EQ(cAcceptCallResponse().element()->GetName(), std::string("AcceptCallResponse"));
    // The element name differs from the class name here: cCallBackResponse builds
    // CallBackCallRelatedResponse.
    EXPECT_EQ(cCallBackResponse().element()->GetName(), std::string("CallBackCallRelatedResponse"));
    // The wrappers are temporaries that are gone before the loop body runs, so their elements have
    // to be released from them first. The list holds raw pointers because a unique_ptr cannot be
    // moved out of an initializer list.
    for (cElementBase* e : {cAlternateCallResponse().release().release(), cAssociateDataResponse().release().release(),
                            cCallBackNonCallRelatedResponse().release().release(),
                            cChangeConnectionInformationResponse().release().release(),
                            cClearConnectionResponse().release().release(), cConferenceCallResponse().release().release(),
                            cConsultationCallResponse().release().release(), cDeflectCallResponse().release().release(),
                            cGenerateDigitsResponse().release().release(), cHoldCallResponse().release().release(),
                            cReconnectCallResponse().release().release(), cMakeCall().release().release(),
                            cTransferedEvent().release().release(), cConferencedEvent().release().release(),
                            cServiceCompletionFailureEvent().release().release(), cBridgedEvent().release().release()})
    {
        // Takes ownership before the first assertion, so an element is freed even when a check
        // leaves the test early.
        std::unique_ptr<cElementBase> owned(e);
        ASSERT_NE(e, nullptr);
        std::string xml;
        EXPECT_TRUE(e->BuildToXML(xml, true)) << e->GetName();
        EXPECT_TRUE(has(xml, "xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\"")) << xml;
    }
}

// The frame is two zero bytes, a two-byte length with the high byte first, four digits of invoke
// id, then the XML from offset 8. The length counts the whole frame, its eight header bytes
// included.
TEST_F(CtigateCallElements, TheApplicationLinkFrame)
{
    cHoldCallResponse response;
    std::string frame;
    ASSERT_TRUE(cstaParser::buildOutgoingXML(frame, "12", *response.element(), true, true));
    EXPECT_EQ(frame.substr(0, 2), std::string(2, '\0'));
    // The casts to unsigned char keep bytes of 0x80 and above from becoming negative before the
    // shift. The bytes 0x01 and 0x2C give 256 + 44 = 300.
    EXPECT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(frame[2]) << 8 | static_cast<unsigned char>(frame[3])),
              frame.size());
    // A short id is padded on the left with zeros to four digits, "12" to "0012"; the empty id
    // further down is sent as "9999".
    EXPECT_EQ(frame.substr(4, 4), "0012");
    EXPECT_EQ(frame.compare(8, 5, "<?xml"), 0) << frame;
    ASSERT_TRUE(cstaParser::buildOutgoingXML(frame, "", *response.element(), true, false));
    EXPECT_EQ(frame.substr(4, 4), "9999");
    // With the last argument false the XML declaration is left out and the root element starts
    // right at offset 8.
    EXPECT_EQ(frame.compare(8, 17, "<HoldCallResponse"), 0) << frame;
    // 300 bytes in all: 0x01 0x2C.
    cCallInformationEvent padded;
    // The empty callID is put in before measuring, so that filling it later adds nothing but its
    // text.
    padded.element()->SetData("connection/callID", "");
    std::string probe;
    ASSERT_TRUE(cstaParser::buildOutgoingXML(probe, "1", *padded.element(), true, false));
    // One 'A' per missing byte: a probe of 180 bytes would take 120 of them. The probe must be
    // shorter than 300 bytes, or the unsigned subtraction would wrap.
    padded.element()->SetData("connection/callID", std::string(300 - probe.size(), 'A'));
    ASSERT_TRUE(cstaParser::buildOutgoingXML(frame, "1", *padded.element(), true, false));
    ASSERT_EQ(frame.size(), 300u);
    // A length above 255 is needed to test the high byte and the byte order; in a shorter frame
    // this byte would be 0.
    EXPECT_EQ(static_cast<unsigned char>(frame[2]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(frame[3]), 0x2C);
    // Longer than the 16-bit length: refused, never wrapped.
    padded.element()->SetData("connection/callID", std::string(70000, 'A'));
    // 70000 bytes of text exceed 65535, the largest value two bytes can hold.
    EXPECT_FALSE(cstaParser::buildOutgoingXML(frame, "1", *padded.element(), true, false));
    // The string still held the 300-byte frame; a refusal must clear it, so that a caller is not
    // left with the previous message.
    EXPECT_TRUE(frame.empty());
}
// Several data under one parent written with one walk of its path give the
// very text that SetData of each full path gives: the parents found or made
// in the same place, an existing child of the local name reused (any
// prefix), a new one made last, the text cut at a NUL.
TEST_F(CtigateCallElements, ChildrenUnderOneParentAsTheirFullPathsWouldWriteThem)
{
    struct sCase
    {
        const char* start;
        const char* path;
        // The text is a string_view because one case carries a NUL inside it, which a plain C
        // string could not show.
        std::vector<std::pair<const char*, std::string_view>> children;
    };
    // The starts cover a missing path, a parent present without its child, two parents of the same
    // name, and a child written twice. In the NUL case the length 12 is given explicitly: seven
    // characters of N<2001>, the NUL and four of "tail"; without it the view would stop at the
    // NUL.
    const sCase cases[] = {
        {"<DeliveredEvent/>", "mediaCallCharacteristics/mediaClass",
         {{"voice", "true"}, {"image", "false"}, {"message", "true"}}},
        {"<DeliveredEvent><cause>normal</cause><mediaCallCharacteristics><x>1</x></mediaCallCharacteristics>"
         "</DeliveredEvent>",
         "mediaCallCharacteristics/mediaClass", {{"voice", "false"}}},
        {"<DeliveredEvent><mediaCallCharacteristics><mediaClass><image>old</image><voice>old</voice></mediaClass>"
         "</mediaCallCharacteristics><mediaCallCharacteristics/></DeliveredEvent>",
         "mediaCallCharacteristics/mediaClass", {{"voice", "true"}, {"image", "true"}, {"message", "false"}}},
        {"<DeliveredEvent><connection><callID>7</callID></connection><connection/></DeliveredEvent>", "connection",
         {{"callID", "8"}, {"deviceID", std::string_view("N<2001>\0tail", 12)}}},
        {"<DeliveredEvent><callCharacteristics>text<acdCall>false</acdCall></callCharacteristics></DeliveredEvent>",
         "callCharacteristics", {{"acdCall", "true"}, {"encryptedCall", "true"}, {"acdCall", ""}}},
    };
    for (const sCase& c : cases)
    {
        std::unique_ptr<cElementBase> byPath, byParent;
        ASSERT_EQ(cElementBase::Parse(c.start, std::strlen(c.start), GetCSTATags(), sXmlLimits{}, byPath), XML_OK);
        ASSERT_EQ(cElementBase::Parse(c.start, std::strlen(c.start), GetCSTATags(), sXmlLimits{}, byParent), XML_OK);
        // The node is a handle into the tree, so writing through this const copy changes byParent.
        // It is fetched once, which also makes missing steps of the path, and stays usable while
        // children are added.
        const pugi::xml_node parent = CtigateNodeAt(*byParent, c.path);
        ASSERT_TRUE(parent) << c.path;
        for (const auto& [local, text] : c.children)
        {
            // Both trees get the children in the same order, since new ones are placed last and
            // another order would change the text.
            byPath->SetData(std::string(c.path) + "/" + local, text);
            EXPECT_TRUE(CtigateSetChild(parent, local, text));
        }
        std::string expected, got;
        ASSERT_TRUE(byPath->BuildToXML(expected, true));
        ASSERT_TRUE(byParent->BuildToXML(got, true));
        // Comparing the complete text also catches a child put in the wrong place or an unrelated
        // node that was altered.
        EXPECT_EQ(got, expected) << c.start;
    }
    std::unique_ptr<cElementBase> e = cElementBase::Create(GetCSTATags().GetIdFromString("DeliveredEvent"), GetCSTATags(),
                                                           XMLNS_ECMA323_ED4);
    ASSERT_NE(e, nullptr);
    // A path without a single step gives a null node, not the root; a null parent in turn makes
    // CtigateSetChild return false.
    EXPECT_FALSE(CtigateNodeAt(*e, ""));
    EXPECT_FALSE(CtigateNodeAt(*e, "//"));
    EXPECT_FALSE(CtigateSetChild(pugi::xml_node(), "voice", "true"));
}

// The node a path names is the one a look-up, else an add, gives, and
// SetData writes its text there: the first element of each local name (any
// prefix) followed, the missing rest made last, an existing node reused,
// empty steps skipped, the text cut at a NUL.
TEST_F(CtigateCallElements, OneWalkOfAPathEndsWhereALookUpOrAnAddWould)
{
    struct sCase
    {
        const char* start;
        const char* path;
        std::string_view text;
    };
    const sCase cases[] = {
        {"<DeliveredEvent/>", "cause", "normal"},
        {"<DeliveredEvent><cause>old</cause><cause>second</cause></DeliveredEvent>", "cause", "newCall"},
        {"<DeliveredEvent><csta:cause xmlns:csta=\"urn:x\">old</csta:cause></DeliveredEvent>", "cause", "busy"},
        {"<DeliveredEvent/>", "alertingDevice/deviceIdentifier", "N<2002>"},
        {"<DeliveredEvent><alertingDevice><x>1</x></alertingDevice></DeliveredEvent>",
         "alertingDevice/deviceIdentifier", "N<2002>"},
        {"<DeliveredEvent><alertingDevice/><alertingDevice><deviceIdentifier>b</deviceIdentifier></alertingDevice>"
         "</DeliveredEvent>",
         "alertingDevice/deviceIdentifier", "first"},
        {"<DeliveredEvent><connection><callID>7</callID></connection></DeliveredEvent>", "connection/callID", "8"},
        {"<DeliveredEvent>text<a><b>t<c>old</c></b></a></DeliveredEvent>", "a/b/c", "new"},
        {"<DeliveredEvent><a/></DeliveredEvent>", "a/b/c/d", "deep"},
        {"<DeliveredEvent/>", "/connectionInfo//flowDirection/", "transmit"},
        {"<DeliveredEvent/>", "callingDevice/deviceIdentifier", std::string_view("N<2001>\0tail", 12)},
        {"<DeliveredEvent>root</DeliveredEvent>", "", "all"},
        {"<DeliveredEvent/>", "//", "slashes"},
    };
    // Cuts the text at the first NUL. Without one, find returns npos, the largest size, and min
    // picks the full length; for "N<2001>\0tail" it picks 7 out of 12.
    const auto setText = [](pugi::xml_node n, std::string_view text) {
        return n.text().set(text.data(), std::min(text.size(), text.find('\0')));
    };
    for (const sCase& c : cases)
    {
        std::unique_ptr<cElementBase> bySetData, byLookUp, byNodeAt;
        for (auto* e : {&bySetData, &byLookUp, &byNodeAt})
            ASSERT_EQ(cElementBase::Parse(c.start, std::strlen(c.start), GetCSTATags(), sXmlLimits{}, *e), XML_OK);
        // This tree is the reference: look up first and add only if nothing was found, so that an
        // existing node is reused.
        pugi::xml_node looked = byLookUp->GetNode(c.path);
        if (!looked)
            looked = byLookUp->AddElement(c.path);
        ASSERT_TRUE(looked) << c.path;
        ASSERT_TRUE(setText(looked, c.text));
        ASSERT_TRUE(bySetData->SetData(c.path, c.text)) << c.path;
        std::string expected, got;
        ASSERT_TRUE(byLookUp->BuildToXML(expected, true));
        ASSERT_TRUE(bySetData->BuildToXML(got, true));
        EXPECT_EQ(got, expected) << c.start << " " << c.path;
        // An empty path names no node for the several data under one parent.
        if (std::string_view(c.path).find_first_not_of('/') == std::string_view::npos)
        {
            EXPECT_FALSE(CtigateNodeAt(*byNodeAt, c.path)) << c.path;
            // SetData and the look-up accept "" and "//" and are compared above; CtigateNodeAt
            // must refuse them, so there is no third tree to compare.
            continue;
        }
        const pugi::xml_node at = CtigateNodeAt(*byNodeAt, c.path);
        ASSERT_TRUE(at);
        ASSERT_TRUE(setText(at, c.text));
        std::string gotNode;
        ASSERT_TRUE(byNodeAt->BuildToXML(gotNode, true));
        EXPECT_EQ(gotNode, expected) << c.start << " " << c.path;
    }
}

// The services permitted written into an event land where the paths of
// their groups put them: the element and each group found (the first of a
// local name, any prefix) or made last, whatever the event held before.
TEST_F(CtigateCallElements, ServicesPermittedGoWhereTheirGroupPathsPutThem)
{
    // The reference for CstaAddServicesPermitted, written step by step with full paths and a
    // look-up before each add.
    const auto byPaths = [](cElementBase& e, const std::vector<unsigned>& services) {
        const auto name = [](int tag) { return std::string(GetCSTATags().GetStringFromId(tag)); };
        for (unsigned id : services)
        {
            // Ids up to 87 belong to group 41, 88 to 92 and 578 to group 42: 86 goes to 41, 88 to
            // 42. Other ids would get 0, which is not among the groups made below, so the services
            // list keeps to these ranges.
            const int group = id <= 87 ? 41 : id <= 92 || id == 578 ? 42 : 0;
            // The five groups are made before the service is added, including those that stay
            // empty, so their order does not depend on which service comes first. For later
            // services they are found again and left alone.
            for (int g : {41, 42, 43, 44, 45})
            {
                const std::string path = name(46) + "/" + name(g);
                if (!e.GetNode(path))
                    e.AddElement(path);
            }
            const std::string path = name(46) + "/" + name(group) + "/" + name(static_cast<int>(id));
            if (!e.GetNode(path))
                e.AddElement(path);
            // The node is looked up again because it may have been there already; its old text is
            // then replaced by "true".
            e.GetNode(path).text().set("true");
        }
    };
    // The starts hold no services at all, a group that already has an entry, two servicesPermitted
    // of which the first is empty, and a group with a prefix that must be matched by its local
    // name.
    const char* const starts[] = {
        "<DeliveredEvent><cause>normal</cause></DeliveredEvent>",
        "<DeliveredEvent><servicesPermitted><callAssociatedServices><associateData>true</associateData>"
        "</callAssociatedServices></servicesPermitted><cause>normal</cause></DeliveredEvent>",
        "<DeliveredEvent><servicesPermitted/><servicesPermitted><callControlServices/></servicesPermitted>"
        "</DeliveredEvent>",
        "<DeliveredEvent><servicesPermitted><x:callControlServices><clearConnection>false</clearConnection>"
        "</x:callControlServices></servicesPermitted></DeliveredEvent>",
    };
    const std::vector<unsigned> services = {62, 69, 79, 86, 88, 578};
    for (const char* start : starts)
    {
        std::unique_ptr<cElementBase> expected, got;
        ASSERT_EQ(cElementBase::Parse(start, std::strlen(start), GetCSTATags(), sXmlLimits{}, expected), XML_OK);
        ASSERT_EQ(cElementBase::Parse(start, std::strlen(start), GetCSTATags(), sXmlLimits{}, got), XML_OK);
        byPaths(*expected, services);
        // Gets the same ids in the same order as the reference, since services new to a group are
        // added in list order.
        CstaAddServicesPermitted(*got, services);
        std::string a, b;
        ASSERT_TRUE(expected->BuildToXML(a, true));
        ASSERT_TRUE(got->BuildToXML(b, true));
        EXPECT_EQ(b, a) << start;
    }
}

} // namespace ctigate_call_elements_test
