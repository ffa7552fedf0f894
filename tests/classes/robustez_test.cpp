// Settings files and delimited texts of any content: read without a crash,
// and a write keeps every other key of the file as it read before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "classes/Classes.h"
#include "rtl/Files.h"
#include "rtl/Text.h"
#include "support/Mutaciones.h"
#include "support/TempHome.h"

namespace {

std::string Mutar(std::mt19937& azar, const std::string& Base,
                  const std::vector<std::string>& Piezas) {
    return testsupport::Mutar(azar, Base, Piezas, 4, 6);
}

TEST(IniMalformado, GarbageReadsAndAWriteKeepsTheOtherKeys) {
    testsupport::TempHome home;
    const std::string archivo = home.Path() + "/Textos.ini";
    const std::string base =
        "[FormatoFechaServidor]\r\nFormato=dd/mm/yyyy\r\nDia=1\r\n; "
        "nota\r\n[VERSION]\r\nMSSQL=65\r\n"
        "[Otra]\r\n  Clave  =  \"con comillas\"  \r\nVacia=\r\n";
    const std::vector<std::string> piezas = {
        "[",         "]",      "=",  "\r\n", "\n",
        "\r",        ";",      "\"", " ",    "\t",
        "[VERSION]", "MSSQL=", "ñ",  "\xFF", std::string(1, '\0')};
    std::mt19937 azar(65);
    for (int i = 0; i < 80; ++i) {
        WriteFileBytes(archivo, Mutar(azar, base, piezas));
        TIniFile ini(archivo);
        TStringList secciones;
        ini.ReadSections(secciones);
        std::vector<std::tuple<std::string, std::string, std::string>> antes;
        for (const std::string& s : secciones) {
            TStringList claves;
            ini.ReadSection(s, claves);
            for (const std::string& k : claves)
                antes.emplace_back(s, k, ini.ReadString(s, k, "\x01"));
            TStringList valores;
            ini.ReadSectionValues(s, valores);
        }
        (void)ini.ReadInteger("VERSION", "MSSQL", 65);
        (void)ini.ReadBool("Otra", "Clave", false);

        ini.WriteString("FormatoFechaServidor", "Formato", "yyyy-mm-dd");
        EXPECT_EQ(ini.ReadString("FormatoFechaServidor", "Formato", ""), "yyyy-mm-dd");
        for (const auto& [s, k, v] : antes) {
            if (SameText(s, "FormatoFechaServidor") && SameText(k, "Formato")) continue;
            ASSERT_EQ(ini.ReadString(s, k, "\x01"), v) << "[" << s << "] " << k;
        }
    }
}

TEST(TextoDelimitado, SeededTextsSplitAndJoinBackToTheSameItems) {
    const std::vector<std::string> piezas = {",",  ";",    "\"", "\"\"", " ",
                                             "\t", "\r\n", "ñ",  "\xFF", "="};
    std::mt19937 azar(7);
    for (int i = 0; i < 2000; ++i) {
        TStringList l;
        l.Delimiter = i % 2 ? ';' : ',';
        l.StrictDelimiter = (i / 2) % 2;
        l.SetDelimitedText(Mutar(azar, "a,\"b,c\";  \"d\"\"e\" ,f g;,", piezas));
        TStringList otra;
        otra.Delimiter = l.Delimiter;
        otra.StrictDelimiter = l.StrictDelimiter;
        otra.SetDelimitedText(l.DelimitedText());
        ASSERT_EQ(otra.Count(), l.Count()) << l.DelimitedText();
        for (int k = 0; k < l.Count(); ++k) ASSERT_EQ(otra[k], l[k]) << l.DelimitedText();
    }
}

}  // namespace
