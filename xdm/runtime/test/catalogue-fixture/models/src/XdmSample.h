// The model of the checker's own test.
#pragma once

class XdmSample
{
    XdmCatalogEnum create(int32_t rows, const char* table);
    XdmCatalogEnum helper(int catalog, int32_t rows);

    AucString m_reply;
    AucString m_identifier;
    XdmOwnedList<int> m_list;
};
