// The internal message of a processing stage (cMessage), its payload holders,
// the stage wrapper of one application request or platform message
// (tsMessageWrapper) and the work item of the work thread (cWork).
//
// Ownership: a message owns its parameter and its attachment; a wrapper
// parameter owns its wrapper; a wrapper owns its element and its text, never
// its payload. Copying a message moves the parameter and the attachment to
// the copy, so that exactly one message releases them.
#pragma once

#include "CstaXml.h"
#include "cMsgIPAddress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class cMarshalledUCEMessage;
struct tsMessageWrapper;

// Holder of a payload (abstract).
class cMessageParameter
{
public:
    virtual ~cMessageParameter() = default;
    // The stage wrapper held, or null for a holder of another kind (a
    // stage asks for it on every message it handles).
    virtual tsMessageWrapper* Wrapper() const { return nullptr; }
};

// Any owned object a message may carry besides its payload.
class cMessageAttachment
{
public:
    virtual ~cMessageAttachment() = default;
};

class cMessage
{
public:
    static constexpr std::size_t KEY_SIZE = 17;

    cMessage();
    // A message with that id; the key is taken when it has at most 16 characters.
    cMessage(int32_t id, const char* key);
    // Takes over other's parameter and attachment; a fresh id.
    cMessage(cMessage& other);
    cMessage& operator=(const cMessage&) = delete;
    virtual ~cMessage();

    // Attaches a payload holder (one already attached is not released:
    // callers attach once).
    void SetData(cMessageParameter* parameter, uint32_t length);
    void SetData(int32_t id, const char* key, cMessageParameter* parameter, uint32_t length);

    // The next id of the process-wide counter; the first is 1.
    static int32_t getTransactionId();
    // Back to the new state with a fresh id (releases what it owns).
    void initial();

    uint32_t m_length = 0;
    cMessageParameter* m_parameter = nullptr;
    int32_t m_id = 0;
    char m_contextKey[KEY_SIZE] = {};
    int32_t m_word1 = 0;
    int32_t m_word2 = 0;
    uint8_t m_byte = 0;
    cMessageAttachment* m_attachment = nullptr;

private:
    void setKey(const char* key);
};

// The stage wrapper.
struct tsMessageWrapper
{
    static constexpr std::size_t BODY_SIZE = 32856;

    tsMessageWrapper();
    ~tsMessageWrapper();
    tsMessageWrapper(const tsMessageWrapper&) = delete;
    tsMessageWrapper& operator=(const tsMessageWrapper&) = delete;

    // Takes a malloc'ed buffer as the owned text (the old one is freed).
    void TakeText(char* text);
    // Copies `length` bytes of `data` as the owned text (NUL-terminated)
    // and records the length; false, and nothing changed, without memory.
    bool CopyText(const char* data, std::size_t length);

    std::unique_ptr<cElementBase> m_element;
    char* m_text = nullptr;          // owned, released with free()
    const void* m_payload = nullptr; // not owned
    int32_t m_payloadLength = 0;     // bytes at m_payload, when it is a buffer
    // Not owned: the call-engine message of m_payload as the sequence stage
    // read it, while the stage hands it on; the call-processing stage takes
    // its fields (takeFrom) instead of reading m_payload again. Without
    // m_payload for an event of a bundle (each event is read from the
    // bundle only).
    cMarshalledUCEMessage* m_decoded = nullptr;
    unsigned char m_body[BODY_SIZE];
    int32_t m_msgType = 0;
    char m_invokeId[5] = {};
    char m_callContextId[17] = {};
    int32_t m_connHandle = -1;
    cMsgIPAddress m_peerAddr;
    uint16_t m_peerPort = 0;
    cMsgIPAddress m_localAddr;
    uint16_t m_localPort = 0;
    uint64_t m_receiveTime = 0;
};

// A wrapper as a message's payload.
class tsMessageWrapperParameter : public cMessageParameter
{
public:
    explicit tsMessageWrapperParameter(tsMessageWrapper* wrapper) : m_wrapper(wrapper) {}
    ~tsMessageWrapperParameter() override { delete m_wrapper; }
    tsMessageWrapperParameter(const tsMessageWrapperParameter&) = delete;
    tsMessageWrapperParameter& operator=(const tsMessageWrapperParameter&) = delete;
    tsMessageWrapper* Wrapper() const override { return m_wrapper; }
    tsMessageWrapper* m_wrapper;
};

// A buffer allocated by the platform or with malloc, released with free().
class allocatedBufferParameter : public cMessageParameter
{
public:
    allocatedBufferParameter(void* buffer, int32_t length) : m_buffer(buffer), m_length(length) {}
    ~allocatedBufferParameter() override;
    allocatedBufferParameter(const allocatedBufferParameter&) = delete;
    allocatedBufferParameter& operator=(const allocatedBufferParameter&) = delete;
    void* m_buffer;
    int32_t m_length;
};

// The wrapper a message carries, or null.
tsMessageWrapper* WrapperOf(const cMessage& message);

// A work item: run once on the work thread, then destroyed there.
class cWork : public cMessage
{
public:
    virtual void doWork() = 0;
};

// A work item that runs one function.
class cFunctionWork : public cWork
{
public:
    explicit cFunctionWork(std::function<void()> work) : m_work(std::move(work)) {}
    void doWork() override { m_work(); }

private:
    std::function<void()> m_work;
};
