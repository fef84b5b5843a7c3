// The property tree of one recording metadata document: its root element
// (recording, in the recording namespace), the group node and, for each of
// the four per-participant element kinds, a node for each of at most three
// participants (a call's recording names two parties, three while a
// transfer hands the call over).
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <array>
#include <cstddef>
#include <string>

class cSipXmlSessionRecordingMetadata
{
public:
    using tree = boost::property_tree::ptree;

    static constexpr std::size_t kMaxParticipants = 3;
    enum eKind
    {
        PARTICIPANT,
        STREAM,
        PARTICIPANT_SESSION_ASSOC,
        PARTICIPANT_STREAM_ASSOC,
        KIND_COUNT,
    };

    // Creates the root element recording with its namespace attribute.
    cSipXmlSessionRecordingMetadata();
    // The tree owns every node: they go with it.
    ~cSipXmlSessionRecordingMetadata() = default;
    cSipXmlSessionRecordingMetadata(const cSipXmlSessionRecordingMetadata&) = delete;
    cSipXmlSessionRecordingMetadata& operator=(const cSipXmlSessionRecordingMetadata&) = delete;

    tree& recording() { return *m_root; }
    // The group element, appended under recording.
    tree& addGroup();
    // The element of a kind for the participant at index, appended under
    // recording; null for an index beyond the document's participants.
    tree* addParticipantNode(eKind kind, std::size_t index);
    // A child element appended after its siblings (same names stay
    // siblings).
    static tree& addElement(tree& parent, const char* name);
    static void addAttr(tree& element, const char* name, const std::string& value);
    // The document, tab-indented one tab per level, declared utf-8.
    std::string write() const;

private:
    tree m_document;
    tree* m_root = nullptr;
    tree* m_group = nullptr;
    std::array<std::array<tree*, kMaxParticipants>, KIND_COUNT> m_nodes{};
};
