// A variant bound to an SQLite parameter: the form each kind and each field
// type takes in the engine, and the values that have none.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "db/SqliteBind.h"

namespace {

class SqliteBindTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(Db,
                                     "SELECT typeof(?1), CASE typeof(?1) WHEN 'real' THEN "
                                     "printf('%.10g', ?1) ELSE quote(?1) END",
                                     -1, &St, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override {
        sqlite3_finalize(St);
        sqlite3_close(Db);
    }

    // "<storage class> <value>" of what the engine holds after the bind: a
    // real to ten digits, anything else as an SQL literal.
    std::string Bound() {
        EXPECT_EQ(sqlite3_step(St), SQLITE_ROW);
        std::string r = reinterpret_cast<const char*>(sqlite3_column_text(St, 0));
        r += ' ';
        r += reinterpret_cast<const char*>(sqlite3_column_text(St, 1));
        sqlite3_reset(St);
        sqlite3_clear_bindings(St);
        return r;
    }

    sqlite3* Db = nullptr;
    sqlite3_stmt* St = nullptr;
};

TEST_F(SqliteBindTest, EachKindAndFieldTypeTakesItsForm) {
    struct Caso {
        const char* Nombre;
        Variant Valor;
        TFieldType Tipo;
        const char* Esperado;
    };
    const TDateTime fechaHora = 46053.75;  // 31/01/2026 18:00
    const Caso casos[] = {
        {"unassigned", Variant(), ftUnknown, "null NULL"},
        {"Null, whatever the type", Variant::Null(), ftInteger, "null NULL"},
        {"Boolean", Variant(true), ftUnknown, "integer 1"},
        {"Boolean field", Variant(false), ftBoolean, "integer 0"},
        {"small integer", Variant(int16_t{-7}), ftUnknown, "integer -7"},
        {"Int64", Variant(int64_t{1} << 40), ftUnknown, "integer 1099511627776"},
        {"unsigned within Int64", Variant(uint64_t{42}), ftUnknown, "integer 42"},
        {"unsigned above Int64", Variant(uint64_t{1} << 63), ftUnknown, "real 9.223372037e+18"},
        {"double", Variant(2.5), ftUnknown, "real 2.5"},
        {"currency", Variant(Currency::FromScaled(12345)), ftUnknown, "real 1.2345"},
        {"date kind: its day count", Variant::FromDate(fechaHora), ftUnknown, "real 46053.75"},
        {"text", Variant("Año"), ftUnknown, "text 'Año'"},
        {"text to an integer field", Variant("12"), ftInteger, "integer 12"},
        {"number to a string field", Variant(int32_t{12}), ftString, "text '12'"},
        {"date field drops the time", Variant::FromDate(fechaHora), ftDate, "real 46053"},
        {"time field keeps the time alone", Variant::FromDate(fechaHora), ftTime, "real 0.75"},
        {"date-time field keeps both", Variant::FromDate(fechaHora), ftDateTime, "real 46053.75"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nombre);
        EXPECT_EQ(BindVariant(St, 1, c.Valor, c.Tipo), TSqliteBind::Bound);
        EXPECT_EQ(Bound(), c.Esperado);
    }
}

TEST_F(SqliteBindTest, ValuesWithoutAFormBindNothing) {
    struct Caso {
        const char* Nombre;
        Variant Valor;
        TFieldType Tipo;
        TSqliteBind Esperado;
    };
    const Caso casos[] = {
        {"an array", Variant::ArrayOf({Variant(1)}), ftUnknown, TSqliteBind::Array},
        {"an array to a typed field", Variant::ArrayOf({Variant("A")}), ftString,
         TSqliteBind::Array},
        {"an omitted parameter", Variant::FromError(0), ftUnknown, TSqliteBind::Unsupported},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nombre);
        EXPECT_EQ(BindVariant(St, 1, c.Valor, c.Tipo), c.Esperado);
        EXPECT_EQ(Bound(), "null NULL");
    }
}

// A parameter the statement does not have is SQLite's refusal, with SQLite's
// error left on the connection for the caller to word.
TEST_F(SqliteBindTest, AParameterOutOfRangeIsTheEnginesFailure) {
    EXPECT_EQ(BindVariant(St, 2, Variant(1)), TSqliteBind::Failed);
    EXPECT_EQ(sqlite3_errcode(Db), SQLITE_RANGE);
}

}  // namespace
