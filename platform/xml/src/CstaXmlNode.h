// A pugixml node with its pointer in reach, for the library's walks: the
// test for no node and a node kept and taken up again without a call into
// pugixml's library (its accessors are calls, each node of a walk asks).
#pragma once

#include <pugixml.hpp>

struct sXmlNode : pugi::xml_node
{
    sXmlNode(const pugi::xml_node& n) : pugi::xml_node(n) {}
    bool none() const { return _root == nullptr; }
    pugi::xml_node_struct* raw() const { return _root; }
    void point(pugi::xml_node_struct* raw) { _root = raw; }
};
