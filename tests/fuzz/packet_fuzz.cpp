// The data packet reader on any bytes: a packet loads or raises the packet
// error, and what loads writes a packet that loads again into the same. The
// bytes after the first NUL go on a second packet that starts as the first
// up to the end of its METADATA: read after the first by a reader that keeps
// that start, it gives what it gives read alone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/DataPacket.h"
#include "rtl/Exceptions.h"

namespace {

// The packet written back from what loaded, or the error.
std::string Outcome(std::string_view xml, TPacketPrefix* last) {
    TFieldDefs defs;
    TRecordStore store;
    try {
        if (last) ReadDataPacket(xml, defs, store, *last);
        else ReadDataPacket(xml, defs, store);
    } catch (const EDatabaseError& e) {
        return "error: " + e.Message();
    }
    return WriteDataPacket(defs, store, store.Order);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view xml = input.substr(0, nul);
    TPacketPrefix last;
    const std::string first = Outcome(xml, &last);
    if (Outcome(xml, nullptr) != first) std::abort();
    if (first.rfind("error: ", 0) != 0) {
        TFieldDefs backDefs;
        TRecordStore back;
        try {
            ReadDataPacket(first, backDefs, back);
        } catch (const EDatabaseError&) {
            std::abort();  // a loaded packet must write one that loads
        }
        if (WriteDataPacket(backDefs, back, back.Order) != first) std::abort();
    }
    if (nul == std::string_view::npos) return 0;
    const size_t end = xml.find("</METADATA>");
    const std::string second =
        std::string(xml.substr(0, end == std::string_view::npos ? 0 : end + 11)) +
        std::string(input.substr(nul + 1));
    if (Outcome(second, &last) != Outcome(second, nullptr)) std::abort();
    return 0;
}
