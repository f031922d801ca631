#pragma once
// The record a commander hands to its listeners. Owned by the sender (usually
// a local of the broadcasting function); listeners must not keep the pointer.
#include <cstdint>

class TCommander;

// A four-character code ('chIM' == 0x6368494D) in a 64-bit field.
using TCommandCode = std::uint64_t;

struct TMessage {
    TCommander* sender = nullptr; // filled in by TCommander::BroadcastMessage
    TCommandCode code = 0;
    std::uint64_t data = 0; // a pointer or a value; its meaning is fixed by the code

    TMessage() = default;
    TMessage(TCommandCode c, const void* pointer = nullptr)
        : code(c), data(reinterpret_cast<std::uintptr_t>(pointer)) {}

    void SetDataPointer(const void* pointer) { data = reinterpret_cast<std::uintptr_t>(pointer); }
    template <class T>
    T* DataAs() const { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(data)); }
};
