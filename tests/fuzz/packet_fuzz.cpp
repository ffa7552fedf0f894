// The data packet reader on any bytes: a packet loads or raises the packet
// error, and what loads writes a packet that loads again into the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/DataPacket.h"
#include "rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    TFieldDefs defs;
    TRecordStore store;
    try {
        ReadDataPacket(xml, defs, store);
    } catch (const EDatabaseError&) {
        return 0;
    }
    const std::string once = WriteDataPacket(defs, store, store.Order);
    TFieldDefs backDefs;
    TRecordStore back;
    try {
        ReadDataPacket(once, backDefs, back);
    } catch (const EDatabaseError&) {
        std::abort();  // a loaded packet must write one that loads
    }
    if (WriteDataPacket(backDefs, back, back.Order) != once) std::abort();
    return 0;
}
