// The recording metadata body (application/rs-metadata) of a recorded call:
// the recording session, its participants and their streams as an XML
// document in the recording namespace, written with the property-tree XML
// writer.
#include "sipBaseCallpAppl.h"
#include "sipUri.h"
#include "sipXmlSessionRecordingMetadata.h"

#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <sstream>

// ---- the document's tree --------------------------------------------------------

namespace
{
constexpr const char* kMetadataKindNames[] = {"participant", "stream", "participantsessionassoc",
                                              "participantstreamassoc"};
static_assert(sizeof kMetadataKindNames / sizeof kMetadataKindNames[0] == cSipXmlSessionRecordingMetadata::KIND_COUNT);
} // namespace

cSipXmlSessionRecordingMetadata::cSipXmlSessionRecordingMetadata()
{
    m_root = &addElement(m_document, "recording");
    addAttr(*m_root, "xmlns", "urn:ietf:params:xml:ns:recording:1");
}

cSipXmlSessionRecordingMetadata::tree& cSipXmlSessionRecordingMetadata::addGroup()
{
    m_group = &addElement(*m_root, "group");
    return *m_group;
}

cSipXmlSessionRecordingMetadata::tree* cSipXmlSessionRecordingMetadata::addParticipantNode(eKind kind,
                                                                                          std::size_t index)
{
    if (kind < PARTICIPANT || kind >= KIND_COUNT || index >= kMaxParticipants)
        return nullptr;
    tree*& node = m_nodes[static_cast<std::size_t>(kind)][index];
    node = &addElement(*m_root, kMetadataKindNames[kind]);
    return node;
}

cSipXmlSessionRecordingMetadata::tree& cSipXmlSessionRecordingMetadata::addElement(tree& parent, const char* name)
{
    return parent.push_back(tree::value_type(name, tree()))->second;
}

void cSipXmlSessionRecordingMetadata::addAttr(tree& element, const char* name, const std::string& value)
{
    element.put(std::string("<xmlattr>.") + name, value);
}

std::string cSipXmlSessionRecordingMetadata::write() const
{
    std::ostringstream stream;
    boost::property_tree::write_xml(stream, m_document,
                                    boost::property_tree::xml_writer_make_settings<std::string>('\t', 1, "utf-8"));
    return stream.str();
}

// ---- the document of a record ---------------------------------------------------

namespace
{
using tMetadata = cSipXmlSessionRecordingMetadata;
using tree = tMetadata::tree;

// The document holds at most three participants: the first three of the
// record, in order.
std::size_t participantsOf(const sipRecInfo& info)
{
    return std::min(info.m_participants.size(), tMetadata::kMaxParticipants);
}

// Step order of the document: the participants are written once per element
// kind, each kind for every participant in turn.
void addParticipants(tMetadata& doc, const sipRecInfo& info)
{
    const std::size_t count = participantsOf(info);
    for (std::size_t i = 0; i < count; ++i)
    {
        const sipRecParticipant& p = info.m_participants[i];
        tree& participant = *doc.addParticipantNode(tMetadata::PARTICIPANT, i);
        tMetadata::addAttr(participant, "participant_id", p.m_participantId);
        tree& nameId = tMetadata::addElement(participant, "nameID");
        tMetadata::addAttr(nameId, "aor", p.m_aor);
        tree& name = tMetadata::addElement(nameId, "name");
        tMetadata::addAttr(name, "xml:lang", "it");
        name.put_value(p.m_name);
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        tree& stream = *doc.addParticipantNode(tMetadata::STREAM, i);
        tMetadata::addAttr(stream, "stream_id", "");
        tMetadata::addAttr(stream, "session_id", info.m_sessionId);
        tMetadata::addElement(stream, "label");
    }
}

void addAssociations(tMetadata& doc, const sipRecInfo& info)
{
    tree& sessionAssoc = tMetadata::addElement(doc.recording(), "sessionrecordingassoc");
    tMetadata::addAttr(sessionAssoc, "session_id", info.m_sessionId);
    tMetadata::addElement(sessionAssoc, "associate-time").put_value(info.m_startTime);
    const std::size_t count = participantsOf(info);
    for (std::size_t i = 0; i < count; ++i)
    {
        const sipRecParticipant& p = info.m_participants[i];
        tree& assoc = *doc.addParticipantNode(tMetadata::PARTICIPANT_SESSION_ASSOC, i);
        tMetadata::addAttr(assoc, "participant_id", p.m_participantId);
        tMetadata::addAttr(assoc, "session_id", info.m_sessionId);
        if (!p.m_associateTime.empty())
            tMetadata::addElement(assoc, "associate-time").put_value(p.m_associateTime);
        else if (p.m_flag)
            tMetadata::addElement(assoc, "associate-time").put_value(info.m_startTime);
        else if (!p.m_disassociateTime.empty())
            tMetadata::addElement(assoc, "disassociate-time").put_value(p.m_disassociateTime);
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        const sipRecParticipant& p = info.m_participants[i];
        tree& assoc = *doc.addParticipantNode(tMetadata::PARTICIPANT_STREAM_ASSOC, i);
        tMetadata::addAttr(assoc, "participant_id", p.m_participantId);
        for (int32_t n = 0; n < p.m_sendCount; ++n)
            tMetadata::addElement(assoc, "send");
        for (int32_t n = 0; n < p.m_recvCount; ++n)
            tMetadata::addElement(assoc, "recv");
        if (!p.m_associateTime.empty())
            tMetadata::addElement(assoc, "associate-time").put_value(p.m_associateTime);
        else if (!p.m_disassociateTime.empty())
            tMetadata::addElement(assoc, "disassociate-time").put_value(p.m_disassociateTime);
    }
}
} // namespace

void cSipBaseCallpAppl::constructSipRecXmlBody(std::string& out, const sipRecInfo& info)
{
    tMetadata doc;
    tMetadata::addElement(doc.recording(), "datamode").put_value(info.m_dataMode);
    tMetadata::addAttr(doc.addGroup(), "group_id", info.m_groupId);
    tMetadata::addAttr(tMetadata::addElement(doc.recording(), "session"), "session_id", info.m_sessionId);
    addParticipants(doc, info);
    addAssociations(doc, info);
    out = doc.write();
}
