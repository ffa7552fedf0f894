#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "classes/Classes.h"
#include "rtl/Files.h"
#include "rtl/Text.h"
#include "support/TempHome.h"

namespace {

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Items(const TStringList& l) { return {l.begin(), l.end()}; }

TEST(IniFile, MissingFileReadsAsEmpty) {
    testsupport::TempHome home;
    TIniFile ini(home.Path() + "/none.ini");
    EXPECT_EQ(ini.ReadString("FormatoFechaServidor", "Formato", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("VERSION", "MSSQL", 65), 65);
    EXPECT_TRUE(ini.ReadBool("S", "K", true));
    EXPECT_FALSE(ini.SectionExists("S"));
    TStringList l;
    ini.ReadSections(l);
    EXPECT_EQ(l.Count(), 0);
    EXPECT_FALSE(FileExists(home.Path() + "/none.ini"));
}

TEST(IniFile, WritesKeepOtherSectionsAndLines) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/Textos.ini";
    Put(f,
        "; "
        "comentario\r\n[VERSION]\r\nMSSQL=80\r\n\r\n[FormatoFechaServidor]\r\nOrden=DMA\r\nFormato="
        "d\"/\"m\r\n\r\n[Otra]\r\nX=1\r\n");
    TIniFile ini(f);
    ini.WriteString("formatofechaservidor", "FORMATO", "yyyy");       // replaced in place
    ini.WriteString("FormatoFechaServidor", "PrimerSeparador", "-");  // added to the section
    ini.WriteInteger("Nueva", "N", -7);                               // a new section at the end
    EXPECT_EQ(testsupport::ReadAll(f),
              "; comentario\r\n[VERSION]\r\nMSSQL=80\r\n\r\n[FormatoFechaServidor]\r\nOrden=DMA\r\n"
              "FORMATO=yyyy\r\nPrimerSeparador=-\r\n\r\n[Otra]\r\nX=1\r\n[Nueva]\r\nN=-7\r\n");
    EXPECT_EQ(ini.ReadString("FORMATOFECHASERVIDOR", "formato", ""), "yyyy");
    EXPECT_EQ(ini.ReadInteger("version", "mssql", 65), 80);
    EXPECT_EQ(ini.ReadInteger("Nueva", "N", 0), -7);
    EXPECT_EQ(ini.ReadString("Otra", "X", ""), "1");

    TStringList l;
    ini.ReadSections(l);
    EXPECT_EQ(Items(l),
              (std::vector<std::string>{"VERSION", "FormatoFechaServidor", "Otra", "Nueva"}));
    ini.ReadSection("formatofechaservidor", l);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"Orden", "FORMATO", "PrimerSeparador"}));
    ini.ReadSectionValues("Otra", l);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"X=1"}));
    EXPECT_TRUE(ini.ValueExists("otra", "x"));
    EXPECT_FALSE(ini.ValueExists("otra", "y"));
}

TEST(IniFile, ReadingRules) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/r.ini";
    Put(f,
        "top=ignored\n[ S ]\n  Key  =  spaced value  \nQ=\"quoted "
        "\"\nE=\nHex=0x10\nBad=12a\nB=1\n;K=commented\nK=first\nK=second\n[Empty]\n");
    TIniFile ini(f);
    EXPECT_EQ(ini.ReadString("S", "key", ""), "spaced value");
    EXPECT_EQ(ini.ReadString("S", "Q", ""), "quoted ");
    EXPECT_EQ(ini.ReadString("S", "E", "dflt"), "");  // present and empty is not missing
    EXPECT_EQ(ini.ReadString("S", "K", ""), "first");
    EXPECT_EQ(ini.ReadString("S", "top", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 16);
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 65), 65);
    EXPECT_EQ(ini.ReadInteger("S", "E", 65), 65);
    EXPECT_TRUE(ini.ReadBool("S", "B", false));
    EXPECT_FALSE(ini.SectionExists("Empty"));  // a section exists when it has keys
    EXPECT_TRUE(ini.SectionExists("s"));
}

TEST(IniFile, AnsiEncodingBothWays) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/a.ini";
    Put(f,
        "[Meses]\r\nM=Diciembre\r\nL=Ma\xF1"
        "ana\r\n");
    TIniFile ini(f);
    EXPECT_EQ(ini.ReadString("Meses", "L", ""), "Mañana");
    ini.WriteString("Meses", "A", "Año €");
    ini.WriteString("Meses", "U", "漢");
    EXPECT_EQ(testsupport::ReadAll(f),
              "[Meses]\r\nM=Diciembre\r\nL=Ma\xF1"
              "ana\r\nA=A\xF1o \x80\r\nU=?\r\n");
    EXPECT_EQ(ini.ReadString("meses", "a", ""), "Año €");
}

// An editor that saves "UTF-8 with BOM" puts three bytes before the first
// section; they belong to no line, and the file is then read as UTF-8.
TEST(IniFile, Utf8ByteOrderMarkStartsNoLine) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string bytes, section, key, value;
    } cases[] = {
        {bom + "[FormatoFechaServidor]\r\nFormato=dd/mm/yyyy\r\n", "FormatoFechaServidor",
         "Formato", "dd/mm/yyyy"},
        {bom + "[VERSION]\nMSSQL=90\n[Otra]\nX=1\n", "version", "mssql", "90"},
        {bom + "[Meses]\r\nL=Mañana €\r\n", "Meses", "L", "Mañana €"},
        {bom + "  [S]\r\nK=v\r\n", "S", "K", "v"},
        {bom + "K=v\r\n[S]\r\nK=w\r\n", "S", "K", "w"},
        // Without the mark the same bytes are ANSI, as before.
        {"[Meses]\r\nL=Ma\xF1"
         "ana\r\n",
         "Meses", "L", "Mañana"},
    };
    for (const Case& c : cases) {
        testsupport::TempHome home;
        const std::string f = home.Path() + "/Textos.ini";
        Put(f, c.bytes);
        TIniFile ini(f);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "none"), c.value) << c.bytes;
        TStringList l;
        ini.ReadSections(l);
        ASSERT_GT(l.Count(), 0) << c.bytes;
        EXPECT_TRUE(SameText(l[0], c.section)) << l[0];
        ini.ReadSectionValues(c.section, l);
        EXPECT_EQ(l.Values(c.key), c.value) << c.bytes;
    }
}

// Writing a file that carries the mark keeps the mark and UTF-8, and still
// goes through a temporary file that takes the old one's place.
TEST(IniFile, WritingKeepsTheByteOrderMark) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/Textos.ini";
    Put(f, "\xEF\xBB\xBF[FormatoFechaServidor]\r\nOrden=DMA\r\n");
    // A second name keeps the old file alive: a write in place would show there.
    const std::string held = home.Path() + "/held.ini";
    ASSERT_EQ(link(f.c_str(), held.c_str()), 0);
    TIniFile ini(f);
    ini.WriteString("FormatoFechaServidor", "PrimerSeparador", "ñ");
    ini.WriteString("formatofechaservidor", "orden", "AMD");
    EXPECT_EQ(testsupport::ReadAll(f),
              "\xEF\xBB\xBF[FormatoFechaServidor]\r\norden=AMD\r\nPrimerSeparador=ñ\r\n");
    EXPECT_EQ(testsupport::ReadAll(held), "\xEF\xBB\xBF[FormatoFechaServidor]\r\nOrden=DMA\r\n");
    ini.DeleteKey("FormatoFechaServidor", "orden");
    EXPECT_EQ(testsupport::ReadAll(f),
              "\xEF\xBB\xBF[FormatoFechaServidor]\r\nPrimerSeparador=ñ\r\n");
    ini.EraseSection("FormatoFechaServidor");
    EXPECT_EQ(testsupport::ReadAll(f), "\xEF\xBB\xBF");
    EXPECT_EQ(ini.ReadString("FormatoFechaServidor", "PrimerSeparador", "none"), "none");
}

// How often the file was opened while an action ran, from the kernel's own
// notes (no timing involved).
int OpensDuring(const std::string& file, const std::function<void()>& action) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    // Closes are watched too: the kernel merges back-to-back identical events,
    // and an open between two closes is never next to another open.
    if (inotify_add_watch(fd, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
        close(fd);
        return -1;
    }
    action();
    int opens = 0;
    alignas(inotify_event) char buf[65536];
    while (true) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
            if (e->mask & IN_Q_OVERFLOW) opens = 1 << 30;
            if (e->mask & IN_OPEN) ++opens;
            i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    close(fd);
    return opens;
}

// A section of thousands of keys is read in one pass of the file, for its
// keys and for its values alike; a key written twice keeps its first value.
TEST(IniFile, SectionKeysAndValuesReadTheFileOnce) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/big.ini";
    std::string text = "[Antes]\r\nK0=otra\r\n[Grande]\r\n";
    const int keys = 3000;
    for (int i = 0; i < keys; ++i)
        text += "K" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
    text += "k7=repetida\r\n[Despues]\r\nK1=otra\r\n";
    Put(f, text);
    TIniFile ini(f);

    TStringList values;
    EXPECT_EQ(OpensDuring(f, [&] { ini.ReadSectionValues("grande", values); }), 1);
    ASSERT_EQ(values.Count(), keys + 1);
    EXPECT_EQ(values[0], "K0=v0");
    EXPECT_EQ(values[keys - 1], "K" + std::to_string(keys - 1) + "=v" + std::to_string(keys - 1));
    EXPECT_EQ(values[keys], "k7=v7");

    TStringList names;
    EXPECT_EQ(OpensDuring(f, [&] { ini.ReadSection("Grande", names); }), 1);
    ASSERT_EQ(names.Count(), keys + 1);
    EXPECT_EQ(names[keys], "k7");
    EXPECT_EQ(OpensDuring(f, [&] { EXPECT_TRUE(ini.ValueExists("Grande", "K2999")); }), 1);
    EXPECT_EQ(OpensDuring(f, [&] { EXPECT_TRUE(ini.SectionExists("Despues")); }), 1);
}

TEST(IniFile, EraseDeleteAndBadInput) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/e.ini";
    TIniFile ini(f);
    ini.WriteBool("A", "on", true);
    ini.WriteBool("A", "off", false);
    ini.WriteString("B", "k", "v");
    EXPECT_EQ(testsupport::ReadAll(f), "[A]\r\non=1\r\noff=0\r\n[B]\r\nk=v\r\n");
    ini.DeleteKey("a", "ON");
    ini.DeleteKey("a", "missing");
    ini.EraseSection("b");
    EXPECT_EQ(testsupport::ReadAll(f), "[A]\r\noff=0\r\n");
    // A value cannot break into new lines of the file.
    ini.WriteString("A", "off", "x\r\n[Injected]\r\ny=1");
    EXPECT_EQ(testsupport::ReadAll(f), "[A]\r\noff=x  [Injected]  y=1\r\n");
}

TEST(IniFile, UnwritableFileRaisesAndKeepsContent) {
    testsupport::TempHome home;
    TIniFile lost(home.Path() + "/no/folder/x.ini");
    try {
        lost.WriteString("S", "K", "V");
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + home.Path() + "/no/folder/x.ini");
    }
    const std::string dir = home.Path() + "/ro";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    Put(dir + "/x.ini", "[S]\r\nK=old\r\n");
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    TIniFile ini(dir + "/x.ini");
    if (access(dir.c_str(), W_OK) != 0) {  // a privileged user writes anyway
        EXPECT_THROW(ini.WriteString("S", "K", "new"), EIniFileException);
        EXPECT_EQ(ini.ReadString("S", "K", ""), "old");
    }
    chmod(dir.c_str(), 0755);
}

}  // namespace
