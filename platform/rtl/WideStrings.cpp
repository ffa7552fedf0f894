#include "rtl/WideStrings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rtl/Text.h"

namespace {

// Both headers sit right before the characters, so their size keeps the
// characters aligned for char16_t.
struct SysHeader {
    uint32_t ByteLen;
};

struct UStrHeader {
    std::atomic<int32_t> RefCount;
    int32_t Length;
};

SysHeader* SysHeaderOf(BSTR b) {
    return reinterpret_cast<SysHeader*>(reinterpret_cast<char*>(b) - sizeof(SysHeader));
}

UStrHeader* UStrHeaderOf(UnicodeStr s) {
    return reinterpret_cast<UStrHeader*>(reinterpret_cast<char*>(s) - sizeof(UStrHeader));
}

size_t WideLen(const char16_t* p) {
    size_t n = 0;
    while (p[n] != 0) ++n;
    return n;
}

}  // namespace

BSTR SysAllocStringLen(const char16_t* pch, uint32_t Len) {
    if (Len > (UINT32_MAX - sizeof(SysHeader) - 2) / 2) return nullptr;
    const size_t bytes = sizeof(SysHeader) + (static_cast<size_t>(Len) + 1) * sizeof(char16_t);
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    auto* h = static_cast<SysHeader*>(block);
    h->ByteLen = Len * static_cast<uint32_t>(sizeof(char16_t));
    auto* chars = reinterpret_cast<char16_t*>(h + 1);
    if (pch) std::memcpy(chars, pch, Len * sizeof(char16_t));
    else std::memset(chars, 0, Len * sizeof(char16_t));
    chars[Len] = 0;
    return chars;
}

BSTR SysAllocString(const char16_t* psz) {
    if (!psz) return nullptr;
    return SysAllocStringLen(psz, static_cast<uint32_t>(WideLen(psz)));
}

void SysFreeString(BSTR bstr) {
    if (bstr) std::free(SysHeaderOf(bstr));
}

uint32_t SysStringLen(BSTR bstr) {
    return bstr ? SysHeaderOf(bstr)->ByteLen / sizeof(char16_t) : 0;
}

BSTR SysAllocStringUtf8(std::string_view s) {
    std::u16string w = Utf8ToUtf16(s);
    return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

std::string SysStringToUtf8(BSTR bstr) {
    if (!bstr) return {};
    return Utf16ToUtf8(std::u16string_view(bstr, SysStringLen(bstr)));
}

std::string WideToUtf8(const char16_t* psz) {
    if (!psz) return {};
    return Utf16ToUtf8(std::u16string_view(psz, WideLen(psz)));
}

UnicodeStr UnicodeStrFromUtf8(std::string_view s) {
    std::u16string w = Utf8ToUtf16(s);
    if (w.empty()) return nullptr;
    if (w.size() > static_cast<size_t>(INT32_MAX / 2 - 16)) throw std::bad_alloc();
    const size_t bytes = sizeof(UStrHeader) + (w.size() + 1) * sizeof(char16_t);
    void* block = ::operator new(bytes);
    auto* h = new (block) UStrHeader{};
    h->RefCount.store(1, std::memory_order_relaxed);
    h->Length = static_cast<int32_t>(w.size());
    auto* chars = reinterpret_cast<char16_t*>(h + 1);
    std::memcpy(chars, w.data(), w.size() * sizeof(char16_t));
    chars[w.size()] = 0;
    return chars;
}

void UnicodeStrAddRef(UnicodeStr s) {
    if (s) UStrHeaderOf(s)->RefCount.fetch_add(1, std::memory_order_relaxed);
}

void UnicodeStrRelease(UnicodeStr s) {
    if (!s) return;
    UStrHeader* h = UStrHeaderOf(s);
    if (h->RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        h->~UStrHeader();
        ::operator delete(static_cast<void*>(h));
    }
}

int32_t UnicodeStrLength(UnicodeStr s) { return s ? UStrHeaderOf(s)->Length : 0; }

int32_t UnicodeStrRefCount(UnicodeStr s) {
    return s ? UStrHeaderOf(s)->RefCount.load(std::memory_order_relaxed) : 0;
}

std::string UnicodeStrToUtf8(UnicodeStr s) {
    if (!s) return {};
    return Utf16ToUtf8(std::u16string_view(s, static_cast<size_t>(UStrHeaderOf(s)->Length)));
}
