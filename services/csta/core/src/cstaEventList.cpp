// The pending event list of a call.
#include "CstaEventList.h"

cCstaEventList::~cCstaEventList()
{
    for (cCstaEventElement* element : m_events)
        delete element;
}

cCstaEventList* cCstaEventList::CreateEventList(int count, int32_t event, cCstaEventElement* element)
{
    auto* list = new cCstaEventList;
    list->m_event = event;
    list->m_events.reserve(4);
    if (element)
        list->m_events.push_back(element);
    else
        list->setNumMessages(count);
    return list;
}

void cCstaEventList::cleanup(cCstaEventList* list)
{
    if (list)
        list->setNumMessages(0);
}

void cCstaEventList::DestroyEventList(cCstaEventList* list)
{
    cleanup(list);
    delete list;
}

cCstaEventElement* cCstaEventList::GetBundledEvent(int index) const
{
    if (index < 0 || index >= getNumMessages())
        return nullptr;
    return m_events[static_cast<size_t>(index)];
}

void cCstaEventList::setNumMessages(int count)
{
    if (count < 0)
        count = 0;
    while (getNumMessages() > count)
    {
        delete m_events.back();
        m_events.pop_back();
    }
    while (getNumMessages() < count)
        m_events.push_back(new cCstaEventElement);
}

uint32_t cCstaEventList::GetClassAndListSize(VArray& out) const
{
    CstaFlattenBundleHead(out, m_event);
    for (const cCstaEventElement* element : m_events)
        element->Flatten(out);
    return out.UsedBufferSize();
}
