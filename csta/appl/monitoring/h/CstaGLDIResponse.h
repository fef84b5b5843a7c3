// The GetLogicalDeviceInformationResponse element: the standard parts by
// tag path below the root, and the vendor data under the private-data
// element in the vendor namespace (prefix "vex", declared on that element
// before each vendor element is written).
#pragma once

#include "CstaXml.h"

#include <initializer_list>
#include <memory>
#include <string>

class cGetLogicalDeviceInformationResponse
{
public:
    cGetLogicalDeviceInformationResponse();

    // False when the tag set has no response element.
    bool valid() const { return m_element != nullptr; }
    cElementBase& element() { return *m_element; }

    // The text of the element at the tag path (tags below the root).
    void set(std::initializer_list<int> path, const std::string& value);
    // An empty element at the tag path (parents made or reused); false when
    // a tag has no name.
    bool add(std::initializer_list<int> path);
    // Appends one child of that tag with the text under the element at the
    // parent path (the next index of the list).
    void append(std::initializer_list<int> parent, int tag, const std::string& value);
    // A vendor element under the private data.
    void setVendor(int tag, const std::string& value);
    // Vendor element 2380, the kind of the device.
    void SetDevType(const char* type) { setVendor(2380, type != nullptr ? type : ""); }
    // One alternate calling identity: element 2454 (index, the two texts and
    // the flag) at the next index of vendor element 2453.
    void AddAlternateCID(int index, const char* first, const char* second, bool flag);
    int alternateCidCount() const { return m_alternateCids; }

private:
    pugi::xml_node vendorPrivate();
    std::unique_ptr<cElementBase> m_element;
    int m_alternateCids = 0;
};

// The categories of the services and events a device reports (tag ids).
int GldiServiceCategory(int serviceTag);
int GldiEventCategory(int eventTag);
