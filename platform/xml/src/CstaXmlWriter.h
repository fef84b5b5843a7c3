// The text of a parsed or built tree, written straight into the caller's
// string: the library's own writer behind cElementBase::BuildToXML.
//
// The text is the one pugixml's raw save (format_raw, no declaration,
// UTF-8) gives, byte for byte: elements as <name attr="value">...</name>,
// an element without children as <name/>, "&", "<" and ">" of a text and
// "&", "<" and '"' of a value written as entities, other control characters
// as "&#NN;" (tab, CR and LF kept in a text), CDATA sections split around
// "]]>", an empty name written ":anonymous". In the short tag form each
// element whose local name has a short name is written with it, its prefix
// kept. Trees that hold other kinds of node (comments, processing
// instructions, declarations) are left to pugixml.
#pragma once

#include "CstaTags.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>

enum eXmlWrite : int
{
    XML_WRITTEN = 0,
    XML_WRITE_TOO_LARGE,  // the text went past maxBytes (out holds a part)
    XML_WRITE_NOT_MINE,   // a node this writer does not write (out holds a part)
};

// Appends the children of the document node to out. shortTags null: the
// names as they are; else the short form of each name that has one.
eXmlWrite CstaWriteXmlText(pugi::xml_node document, const NameSpaceLookupTable* shortTags, std::size_t maxBytes,
                           std::string& out);
