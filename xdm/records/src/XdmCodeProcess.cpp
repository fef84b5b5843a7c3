// Code process records.
#include "XdmCodeProcess.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <algorithm>
#include <cstring>

bool XdmCodeOperation_t::set(int32_t codeProcessId, int32_t digitPosition, const char* digitsToInsert,
                             int32_t digitsToDelete, int32_t operationId, int32_t context)
{
    m_codeProcessId = codeProcessId;
    m_digitPosition = digitPosition;
    xdmKeepOrCopy(m_digitsToInsert, digitsToInsert);
    m_digitsToDelete = digitsToDelete;
    m_operationId = operationId;
    return XdmBase_t::set(context);
}

bool XdmCodeOperation_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "operation", 1);
    xmlLine(f, 2), xmlWrite(f, "opId", m_operationId), xmlWrite(f, "digPos", m_digitPosition);
    xmlWrite(f, "digAdd", m_digitsToInsert), xmlWrite(f, "digDel", m_digitsToDelete);
    xmlLine(f, -1);
    xmlEnd(f, "operation", 1);
    return true;
}

// ---- code process --------------------------------------------------------------------------

bool XdmCodeProcess_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 68);
    m_natureOfAddress = static_cast<int16_t>(xdmRowInt(row, 72));
    m_retranslate = xdmRowInt(row, 76) != 0;
    m_destinationType = xdmRowInt(row, 80);
    m_destinationId = xdmRowInt(row, 84);
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    return true;
}

bool XdmCodeProcess_t::set(int32_t id, const char* name, const char* newName, int16_t natureOfAddress,
                           int32_t destinationId, const char* destinationName, int32_t destinationType,
                           bool retranslate, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    xdmKeepOrCopy(m_newName, newName);
    m_natureOfAddress = natureOfAddress;
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_retranslate = retranslate;
    return XdmBase_t::set(context);
}

void XdmCodeProcess_t::guiConvert()
{
    GuiDefaultName(m_destinationName, static_cast<int16_t>(sizeof(m_destinationName)));
    m_destinationType = GuiDestinationType(static_cast<int16_t>(m_destinationType));
    m_natureOfAddress = static_cast<int16_t>(GuiNatureOfAddress(m_natureOfAddress));
}

void XdmCodeProcess_t::xlaConvert()
{
    m_destinationType = XlaDestinationType(static_cast<int16_t>(m_destinationType));
    m_natureOfAddress = static_cast<int16_t>(XlaNatureOfAddress(m_natureOfAddress));
}

void XdmCodeProcess_t::writeOpen(FILE* f) const
{
    xmlBegin(f, "CodeProcess", 1);
    xmlLine(f, 2), xmlWrite(f, "cpId", m_id), xmlWrite(f, "cpName", m_name), xmlWrite(f, "noa", m_natureOfAddress);
    xmlWrite(f, "destType", m_destinationType), xmlWrite(f, "destID", m_destinationId);
    xmlWrite(f, "destName", m_destinationName), xmlWrite(f, "reTranslate", m_retranslate ? 1 : 0);
    xmlLine(f, -1);
}

bool XdmCodeProcess_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    writeOpen(f);
    xmlEnd(f, "CodeProcess", 1);
    return true;
}

// ---- configure -----------------------------------------------------------------------------

void XdmConfigureCodeProcess_t::clear()
{
    m_process.clear();
    m_count = 0;
    for (int i = 0; i < OPERATIONS; ++i)
        m_operations[i].clear();
    XdmCodeProcess_t::clear();
}

bool XdmConfigureCodeProcess_t::set(const XdmCodeProcess_t& process, int16_t count,
                                    const XdmCodeOperation_t* operations, int32_t context)
{
    if (operations == nullptr)
        return false;
    m_process.set(process);
    m_count = count;
    for (int i = 0; i < OPERATIONS; ++i)
        m_operations[i].set(operations[i]);
    return XdmBase_t::set(context);
}

bool XdmConfigureCodeProcess_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    char name[69] = {};
    std::memcpy(name, row + 4, 68);
    m_process.set(xdmRowInt(row, 0), name, "", static_cast<int16_t>(xdmRowInt(row, 72)), xdmRowInt(row, 84), "",
                  xdmRowInt(row, 80), xdmRowInt(row, 76) != 0, 0);
    m_count = 1;
    char digits[69] = {};
    std::memcpy(digits, row + 96, 68);
    m_operations[0].set(m_process.m_id, xdmRowInt(row, 88), digits, xdmRowInt(row, 92), xdmRowInt(row, 164), 0);
    return true;
}

int XdmConfigureCodeProcess_t::validOperations() const { return std::clamp<int>(m_count, 0, OPERATIONS); }

bool XdmConfigureCodeProcess_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    m_process.writeOpen(f);
    for (int i = 0; i < validOperations(); ++i)
        m_operations[i].write(f);
    xmlEnd(f, "CodeProcess", 1);
    return true;
}

// ---- remove, query, references -------------------------------------------------------------

bool XdmRemoveCodeProcess_t::set(int32_t id, const char* name, int16_t natureOfAddress, int32_t destinationId,
                                 const char* destinationName, int16_t destinationType, bool retranslate,
                                 int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_natureOfAddress = natureOfAddress;
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_retranslate = retranslate;
    return XdmBase_t::set(context);
}

void XdmQueryCodeProcess_t::clear()
{
    XdmBaseQuery_t::clear();
    m_id = m_destinationId = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_natureOfAddress = -2;
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    m_destinationType = -1;
    m_retranslate = false;
    std::memset(m_wildcard, 0, sizeof(m_wildcard));
    m_includeOperations = true;
}

bool XdmQueryCodeProcess_t::set(int16_t queryType, const char* fileName, int32_t id, const char* name,
                                int16_t natureOfAddress, int32_t destinationId, const char* destinationName,
                                int16_t destinationType, bool retranslate, const char* wildcard, int16_t sortType,
                                int16_t sortDirection, int32_t startIndex, int32_t blockNumber, int32_t blockSize,
                                int32_t context, bool includeOperations)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_natureOfAddress = natureOfAddress;
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_retranslate = retranslate;
    xdmKeepOrCopy(m_wildcard, wildcard);
    m_includeOperations = includeOperations;
    return XdmBaseQuery_t::set(queryType, fileName, sortType, sortDirection, startIndex, blockNumber, blockSize,
                               context);
}

bool XdmQueryCodeProcess_t::set(const XdmQueryCodeProcess_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_id, o.m_name, o.m_natureOfAddress, o.m_destinationId,
               o.m_destinationName, o.m_destinationType, o.m_retranslate, o.m_wildcard, o.m_sortType,
               o.m_sortDirection, o.m_startIndex, o.m_blockNumber, o.m_blockSize, o.m_context, o.m_includeOperations);
}

void XdmQueryCodeProcess_t::guiConvert()
{
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
    GuiDefaultName(m_destinationName, static_cast<int16_t>(sizeof(m_destinationName)));
}
void XdmQueryCodeProcess_t::xlaConvert()
{
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
}

