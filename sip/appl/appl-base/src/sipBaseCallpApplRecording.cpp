// The recording metadata body (application/rs-metadata) of a recorded call:
// the recording session, its participants and their streams as an XML
// document in the recording namespace, written with the property-tree XML
// writer.
#include "sipBaseCallpAppl.h"
#include "sipUri.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <sstream>

namespace
{
using tree = boost::property_tree::ptree;

// A child element appended after its siblings (same names stay siblings).
tree& addElement(tree& parent, const char* name)
{
    return parent.push_back(tree::value_type(name, tree()))->second;
}

void addAttr(tree& element, const char* name, const std::string& value)
{
    element.put(std::string("<xmlattr>.") + name, value);
}

// Step order of the document: the participants are written once per element
// kind, each kind for every participant in turn.
void addParticipants(tree& recording, const sipRecInfo& info)
{
    for (const sipRecParticipant& p : info.m_participants)
    {
        tree& participant = addElement(recording, "participant");
        addAttr(participant, "participant_id", p.m_participantId);
        tree& nameId = addElement(participant, "nameID");
        addAttr(nameId, "aor", p.m_aor);
        tree& name = addElement(nameId, "name");
        addAttr(name, "xml:lang", "it");
        name.put_value(p.m_name);
    }
    for (std::size_t i = 0; i < info.m_participants.size(); ++i)
    {
        tree& stream = addElement(recording, "stream");
        addAttr(stream, "stream_id", "");
        addAttr(stream, "session_id", info.m_sessionId);
        addElement(stream, "label");
    }
}

void addAssociations(tree& recording, const sipRecInfo& info)
{
    tree& sessionAssoc = addElement(recording, "sessionrecordingassoc");
    addAttr(sessionAssoc, "session_id", info.m_sessionId);
    addElement(sessionAssoc, "associate-time").put_value(info.m_startTime);
    for (const sipRecParticipant& p : info.m_participants)
    {
        tree& assoc = addElement(recording, "participantsessionassoc");
        addAttr(assoc, "participant_id", p.m_participantId);
        addAttr(assoc, "session_id", info.m_sessionId);
        if (!p.m_associateTime.empty())
            addElement(assoc, "associate-time").put_value(p.m_associateTime);
        else if (p.m_flag)
            addElement(assoc, "associate-time").put_value(info.m_startTime);
        else if (!p.m_disassociateTime.empty())
            addElement(assoc, "disassociate-time").put_value(p.m_disassociateTime);
    }
    for (const sipRecParticipant& p : info.m_participants)
    {
        tree& assoc = addElement(recording, "participantstreamassoc");
        addAttr(assoc, "participant_id", p.m_participantId);
        for (int32_t i = 0; i < p.m_sendCount; ++i)
            addElement(assoc, "send");
        for (int32_t i = 0; i < p.m_recvCount; ++i)
            addElement(assoc, "recv");
        if (!p.m_associateTime.empty())
            addElement(assoc, "associate-time").put_value(p.m_associateTime);
        else if (!p.m_disassociateTime.empty())
            addElement(assoc, "disassociate-time").put_value(p.m_disassociateTime);
    }
}
} // namespace

void cSipBaseCallpAppl::constructSipRecXmlBody(std::string& out, const sipRecInfo& info)
{
    tree document;
    tree& recording = addElement(document, "recording");
    addAttr(recording, "xmlns", "urn:ietf:params:xml:ns:recording:1");
    addElement(recording, "datamode").put_value(info.m_dataMode);
    addAttr(addElement(recording, "group"), "group_id", info.m_groupId);
    addAttr(addElement(recording, "session"), "session_id", info.m_sessionId);
    addParticipants(recording, info);
    addAssociations(recording, info);

    std::ostringstream stream;
    boost::property_tree::write_xml(stream, document,
                                    boost::property_tree::xml_writer_make_settings<std::string>('\t', 1, "utf-8"));
    out = stream.str();
}
