#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rtl/WideStrings.h"

namespace {

TEST(WideStringsSys, LengthPrefixAndTerminator) {
    BSTR b = SysAllocStringUtf8("Año😀");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);  // the emoji takes two UTF-16 units
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(b) - 4, 4);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(SysStringToUtf8(b), "Año😀");
    BSTR c = SysAllocString(b);
    EXPECT_NE(c, b);
    EXPECT_EQ(SysStringToUtf8(c), "Año😀");
    SysFreeString(b);
    SysFreeString(c);
}

TEST(WideStringsSys, EmbeddedNulNullAndEmpty) {
    const char16_t raw[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(raw, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringToUtf8(b), std::string("a\0b", 3));
    SysFreeString(b);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringToUtf8(nullptr), "");
    SysFreeString(nullptr);
    BSTR e = SysAllocStringUtf8("");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(SysStringLen(e), 0u);
    EXPECT_EQ(e[0], 0);
    SysFreeString(e);
    EXPECT_EQ(WideToUtf8(u"ñu"), "ñu");
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

TEST(WideStringsUnicode, ReferenceCounting) {
    UnicodeStr s = UnicodeStrFromUtf8("1024");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(UnicodeStrLength(s), 4);
    EXPECT_EQ(UnicodeStrRefCount(s), 1);
    EXPECT_EQ(s[4], 0);
    UnicodeStrAddRef(s);
    EXPECT_EQ(UnicodeStrRefCount(s), 2);
    UnicodeStrRelease(s);
    EXPECT_EQ(UnicodeStrToUtf8(s), "1024");  // still alive with one reference
    UnicodeStrRelease(s);                    // freed (the sanitizer build checks)
    EXPECT_EQ(UnicodeStrFromUtf8(""), nullptr);
    EXPECT_EQ(UnicodeStrToUtf8(nullptr), "");
    EXPECT_EQ(UnicodeStrLength(nullptr), 0);
    UnicodeStrRelease(nullptr);
}

}  // namespace
