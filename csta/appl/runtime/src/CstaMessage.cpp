// Internal messages, wrappers and payload holders.
#include "CstaMessage.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
std::mutex gTransactionMutex;
int32_t gTransactions = 0;
} // namespace

int32_t cMessage::getTransactionId()
{
    std::lock_guard<std::mutex> lock(gTransactionMutex);
    return ++gTransactions;
}

cMessage::cMessage()
{
    m_id = getTransactionId();
}

cMessage::cMessage(int32_t id, const char* key) : cMessage()
{
    m_id = id;
    setKey(key);
}

cMessage::cMessage(cMessage& other)
    : m_length(other.m_length), m_parameter(other.m_parameter), m_word1(other.m_word1), m_word2(other.m_word2),
      m_byte(other.m_byte), m_attachment(other.m_attachment)
{
    m_id = getTransactionId();
    std::memcpy(m_contextKey, other.m_contextKey, KEY_SIZE);
    other.m_parameter = nullptr;
    other.m_attachment = nullptr;
}

cMessage::~cMessage()
{
    delete m_parameter;
    delete m_attachment;
}

void cMessage::setKey(const char* key)
{
    if (key != nullptr && std::strlen(key) < KEY_SIZE)
        std::strcpy(m_contextKey, key);
}

void cMessage::SetData(cMessageParameter* parameter, uint32_t length)
{
    m_parameter = parameter;
    m_length = length;
}

void cMessage::SetData(int32_t id, const char* key, cMessageParameter* parameter, uint32_t length)
{
    m_id = id;
    setKey(key);
    SetData(parameter, length);
}

void cMessage::initial()
{
    delete m_parameter;
    delete m_attachment;
    m_parameter = nullptr;
    m_attachment = nullptr;
    m_length = 0;
    m_contextKey[0] = '\0';
    m_word1 = m_word2 = 0;
    m_byte = 0;
    m_id = getTransactionId();
}

tsMessageWrapper::tsMessageWrapper()
{
    m_peerAddr.init();
    m_localAddr.init();
}

tsMessageWrapper::~tsMessageWrapper()
{
    std::free(m_text);
}

void tsMessageWrapper::TakeText(char* text)
{
    std::free(m_text);
    m_text = text;
}

bool tsMessageWrapper::CopyText(const char* data, std::size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, data, length);
    copy[length] = '\0';
    TakeText(copy);
    m_payloadLength = static_cast<int32_t>(length);
    return true;
}

allocatedBufferParameter::~allocatedBufferParameter()
{
    std::free(m_buffer);
}

tsMessageWrapper* WrapperOf(const cMessage& message)
{
    return message.m_parameter != nullptr ? message.m_parameter->Wrapper() : nullptr;
}
