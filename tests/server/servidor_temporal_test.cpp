// The free-text provider under attack: what it may read and call, and how
// much it may build. Every refusal leaves the database as it was and the
// server's memory small.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "data/DBClient.h"
#include "server/Proveedores.h"
#include "servidor_comun.h"
#include "support/SmallDisk.h"

namespace pruebas {
namespace {

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
int64_t MemoriaKiB(const std::string& Campo) {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind(Campo + ":", 0) == 0) return std::atoll(linea.c_str() + Campo.size() + 1);
    return -1;
}

// The peak of the resident memory starts again from the present one.
bool ReiniciarPico() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return static_cast<bool>(f);
}

class TemporalTest : public ServidorTest {
protected:
    void SetUp() override {
        ServidorTest::SetUp();
        FCnx = Conectar();
        FCds = std::make_unique<TClientDataSet>(nullptr);
        FCds->SetRemoteServer(FCnx.get());
        FCds->SetProviderName("DtsPTemporal");
        // Under the sanitizers the statements that build much run many times
        // slower: only the test of the time has a short one.
        setenv("QUILLON_SERVER_SEGUNDOS", "600", 1);
    }
    void TearDown() override {
        unsetenv("QUILLON_SERVER_SEGUNDOS");
        ServidorTest::TearDown();
    }
    // The refusal's message; "(opened)" when the query answered.
    std::string Refusal(const std::string& Sql) {
        FCds->Close();
        FCds->SetCommandText(Sql);
        try {
            FCds->Open();
        } catch (const Exception& e) {
            EXPECT_FALSE(FCds->Active());
            return e.Message();
        }
        return "(opened)";
    }
    TClientDataSet& Abrir(const std::string& Sql) {
        FCds->Close();
        FCds->SetCommandText(Sql);
        FCds->Open();
        return *FCds;
    }

    std::unique_ptr<TDCOMConnection> FCnx;
    std::unique_ptr<TClientDataSet> FCds;
};

struct Ataque {
    std::string Sql;
    std::string Mensaje;
};

const std::string kReservada = "DtsPTemporal: la consulta lee datos reservados del servidor.";
std::string Funcion(const char* f) {
    return std::string("DtsPTemporal: la función ") + f + " no está permitida en las consultas.";
}

std::string Temporal(size_t Bytes) {
    return "DtsPTemporal: la consulta necesita más de " + std::to_string(Bytes) +
           " bytes de almacenamiento temporal, el máximo que el servidor permite.";
}

TEST_F(TemporalTest, TheServersInsidesAreNotRead) {
    const Ataque ataques[] = {
        {"SELECT fts3_tokenizer('simple')", Funcion("fts3_tokenizer")},
        {"SELECT hex(fts3_tokenizer('porter')) AS p", Funcion("fts3_tokenizer")},
        {"SELECT load_extension('/tmp/x.so')", Funcion("load_extension")},
        {"SELECT sqlite_compileoption_get(0)", Funcion("sqlite_compileoption_get")},
        {"SELECT json_extract('{\"a\":1}', '$.a')", Funcion("json_extract")},
        {"SELECT nom_pais FROM GN_PAISE WHERE nom_pais = sqlite_version()",
         Funcion("sqlite_version")},
        {"SELECT sql FROM sqlite_master", kReservada},
        {"SELECT sql FROM sqlite_schema WHERE name = 'GN_USUAR'", kReservada},
        {"SELECT * FROM sqlite_temp_master", kReservada},
        {"SELECT COUNT(*) FROM sqlite_master", kReservada},
        {"SELECT (SELECT sql FROM SQLITE_MASTER LIMIT 1) AS s", kReservada},
        {"WITH x AS (SELECT sql FROM sqlite_schema) SELECT * FROM x", kReservada},
        {"SELECT * FROM pragma_table_info('GN_USUAR')", kReservada},
        {"SELECT name FROM pragma_table_list", kReservada},
        {"SELECT COUNT(*) FROM pragma_function_list", kReservada},
        {"SELECT * FROM dbstat", kReservada},
        {"SELECT COUNT(*) FROM dbstat", kReservada},
        {"SELECT * FROM json_each('[1, 2]')", kReservada},
        {"SELECT COUNT(*) FROM json_each('[1, 2]')", kReservada},
        {"SELECT COUNT(*) FROM GN_USUAR", kReservada},
        {"SELECT e.NOM_EMPR FROM GN_EMPRE e WHERE EXISTS (SELECT 1 FROM gn_usuar)", kReservada},
    };
    const int64_t antes = Base().VersionDatos();
    for (const Ataque& a : ataques) {
        SCOPED_TRACE(a.Sql);
        EXPECT_EQ(Refusal(a.Sql), a.Mensaje);
        EXPECT_EQ(Base().VersionDatos(), antes);
    }
}

// What the system's own queries and the ordinary functions need still answers.
TEST_F(TemporalTest, OrdinaryQueriesAndFunctionsStillAnswer) {
    struct Caso {
        std::string Sql;
        std::string Valor;  // the first field of the first row, as text
    };
    const Caso casos[] = {
        {"select * from gn_paise where cod_pais = 57", "57"},
        {"select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0"
         " and cod_pais = 57 and cod_dpto = 5 and cod_mpio = 1 and cod_loca = 14",
         "57"},
        {"SELECT UPPER(SUBSTR(TRIM('  quillon  '), 1, 4)) || LOWER('X') AS v", "QUILx"},
        {"SELECT COALESCE(NULL, IFNULL(NULL, NULLIF(2, 3))) AS v", "2"},
        {"SELECT ROUND(ABS(-3.14159), 2) AS v", "3.14"},
        {"SELECT LENGTH(REPLACE('a-b-c', '-', '')) + INSTR('abc', 'c') AS v", "6"},
        {"SELECT strftime('%Y', date('2026-01-31')) || time('10:20:30') AS v", "202610:20:30"},
        {"SELECT CAST(julianday('2026-01-02') - julianday('2026-01-01') AS INTEGER) AS v", "1"},
        {"SELECT typeof(1.5) || iif(1 > 0, 'y', 'n') AS v", "realy"},
        {"SELECT 'abc' LIKE 'A%' AND 'abc' GLOB 'a*' AS v", "1"},
        // The text searches answer as SQLite's own, within their limits.
        {"SELECT ('a_c' LIKE 'a!_%' ESCAPE '!') || ('abc' LIKE 'a!_%' ESCAPE '!') || like('%B', "
         "'ab')"
         " || glob('*[0-9]', 'x7') || ('ñandú' LIKE 'Ñ%') AS v",
         "10110"},
        {"SELECT instr('abcabc', 'ca') || instr(x'0102ff03', x'ff03') || instr('ñandú', 'dú')"
         " || ifnull(instr(NULL, 'a'), 'n') || instr(12345, 34) AS v",
         "334n3"},
        {"SELECT replace('aXbX', 'X', '--') || trim('xxhixx', 'x') || ltrim('xyhi', 'yx')"
         " || rtrim('hi  ') || '|' || replace('abc', '', 'z') AS v",
         "a--b--hihihi|abc"},
        {"SELECT nom_pais AS v FROM gn_paise WHERE nom_pais LIKE 'col%'", "COLOMBIA"},
        {"SELECT COUNT(*) + SUM(cod_pais) - TOTAL(cod_pais) AS v FROM gn_paise", ""},
        {"SELECT MIN(cod_pais) AS v, MAX(cod_pais), AVG(cod_pais) FROM gn_paise WHERE cod_pais = "
         "57",
         "57"},
        {"SELECT group_concat(cod_pais, ';') AS v FROM (SELECT cod_pais FROM gn_paise WHERE "
         "cod_pais = 57)",
         "57"},
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) SELECT "
         "COUNT(*) AS v FROM c",
         "10"},
        {"SELECT length(zeroblob(10)) + length(randomblob(5)) + (random() IS NOT NULL) AS v", "16"},
        {"SELECT cod_pais, nom_pais FROM gn_paise WHERE cod_pais IN (57, 593) ORDER BY nom_pais "
         "DESC",
         "593"},
        {"SELECT cod_dpto, COUNT(*) AS n FROM gn_divip WHERE cod_pais = 57 AND cod_dpto > 0"
         " GROUP BY cod_dpto ORDER BY cod_dpto",
         "5"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Sql);
        try {
            auto& ds = Abrir(c.Sql);
            ASSERT_GE(ds.RecordCount(), 1);
            if (!c.Valor.empty()) {
                EXPECT_EQ(ds.Fields().Fields(0)->AsString(), c.Valor);
            }
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message();
        }
    }
    EXPECT_EQ(Abrir("SELECT COUNT(*) AS N FROM gn_paise").FieldByName("N")->AsInteger(),
              Base().Entero("SELECT COUNT(*) FROM GN_PAISE"));
}

TEST_F(TemporalTest, QueriesThatBuildTooMuchAreRefusedAndTheMemoryStaysSmall) {
    const std::string valor = "DtsPTemporal: la consulta forma un valor de más de " +
                              std::to_string(servidor::MaxValorTemporal()) +
                              " bytes, el máximo que el servidor permite.";
    const std::string resultado = "DtsPTemporal: el resultado de la consulta pasa de " +
                                  std::to_string(servidor::MaxResultadoTemporal()) +
                                  " bytes, el máximo que el servidor entrega.";
    const std::string orden =
        "DtsPTemporal: la consulta forma un valor de más de 16384 bytes, el máximo que el servidor "
        "permite.";
    std::string ancha = "SELECT ";
    for (int i = 0; i < 40; ++i)
        ancha += std::string(i ? ", " : "") + "randomblob(15000000) AS c" + std::to_string(i);
    const std::string anchaValor = "DtsPTemporal: la consulta forma un valor de más de " +
                                   std::to_string(servidor::MaxResultadoTemporal() / 40) +
                                   " bytes, el máximo que el servidor permite.";
    const Ataque ataques[] = {
        {"SELECT zeroblob(200000000)", valor},
        // Past the limit printf would answer Null as if nothing were wrong.
        {"SELECT printf('%.*c', 200000000, 'x')", Funcion("printf")},
        {"SELECT length(format('%.*c', 200000000, 'x')) AS n", Funcion("format")},
        {"SELECT randomblob(200000000)", valor},
        {"SELECT length(hex(zeroblob(10000000))) AS n", valor},
        {"SELECT replace(hex(zeroblob(500000)), '0', hex(zeroblob(500)))", valor},
        {"SELECT length(CAST(zeroblob(9000000) AS TEXT) || CAST(zeroblob(9000000) AS TEXT)) AS n",
         valor},
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)"
         " SELECT length(group_concat(hex(zeroblob(500)), '')) AS n FROM c",
         valor},
        {ancha, anchaValor},
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)"
         " SELECT x, hex(zeroblob(500)) AS relleno FROM c",
         resultado},
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40)"
         " SELECT x, zeroblob(10000000) AS relleno FROM c",
         resultado},
        // Sorted before the first row comes out: a sort holds rows of all its runs at once.
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60)"
         " SELECT randomblob(10000000) AS b FROM c ORDER BY b",
         orden},
        // 320 MB through a sort's temporary files before the first row.
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000)"
         " SELECT DISTINCT hex(randomblob(8000)) AS b FROM c ORDER BY b",
         Temporal(servidor::MaxAlmacenTemporal())},
    };
    const bool pico = ReiniciarPico();
    const int64_t rssAntes = MemoriaKiB("VmRSS");
    const int64_t antes = Base().VersionDatos();
    for (const Ataque& a : ataques) {
        SCOPED_TRACE(a.Sql.substr(0, 120));
        EXPECT_EQ(Refusal(a.Sql), a.Mensaje);
        EXPECT_EQ(Base().VersionDatos(), antes);
    }
    const int64_t crecimiento = MemoriaKiB("VmHWM") - rssAntes;
    std::cout << "peak memory growth during the attacks: " << crecimiento << " KiB\n";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed blocks in quarantine or map shadow memory for
    // every block: the resident memory says nothing of the server's own.
    (void)pico;
#else
    if (pico) {
        EXPECT_LT(crecimiento, 100 * 1024);
    }
#endif
    // The connection keeps working afterwards.
    EXPECT_EQ(Abrir("SELECT COUNT(*) AS N FROM gn_paise").FieldByName("N")->AsInteger(),
              Base().Entero("SELECT COUNT(*) FROM GN_PAISE"));
}

// One call of a text search costs the product of its arguments' lengths and
// is one step of the engine: a call whose product passes the server's limit
// is refused before it runs.
TEST_F(TemporalTest, TextSearchesWithArgumentsTooLongTogetherAreRefused) {
    auto rechazo = [](const char* f, size_t a, size_t b) {
        return std::string("DtsPTemporal: la función ") + f + " recibe argumentos de " +
               std::to_string(a) + " y " + std::to_string(b) +
               " bytes: el producto de sus largos pasa de 100000000, el máximo que el servidor "
               "permite.";
    };
    // Texts of 2 MB and 20 KB, and of 1 MB and 0.5 MB: seconds each before.
    const std::string largo = "hex(zeroblob(1000000))",
                      patron = "('%' || hex(zeroblob(10000)) || '1')";
    const std::string mega = "hex(zeroblob(500000))", medio = "hex(zeroblob(250000))";
    const Ataque ataques[] = {
        {"SELECT " + largo + " LIKE " + patron + " AS v", rechazo("like", 20002, 2000000)},
        {"SELECT " + largo + " LIKE " + patron + " ESCAPE '!' AS v",
         rechazo("like", 20002, 2000000)},
        {"SELECT " + largo + " GLOB replace(" + patron + ", '%', '*') AS v",
         rechazo("glob", 20002, 2000000)},
        {"SELECT instr(" + mega + ", " + medio + ") AS v", rechazo("instr", 1000000, 500000)},
        {"SELECT length(replace(" + mega + ", " + medio + ", 'x')) AS v",
         rechazo("replace", 1000000, 500000)},
        {"SELECT length(trim(" + mega + ", " + medio + ")) AS v", rechazo("trim", 1000000, 500000)},
        {"SELECT length(rtrim(" + mega + ", " + medio + ")) AS v",
         rechazo("rtrim", 1000000, 500000)},
    };
    for (const Ataque& a : ataques) {
        SCOPED_TRACE(a.Sql);
        EXPECT_EQ(Refusal(a.Sql), a.Mensaje);
    }
    // Right under the limit a search still answers: 1 MB searched for 100 bytes.
    EXPECT_EQ(Abrir("SELECT instr(hex(zeroblob(500000)) || 'ab', 'ab') AS v")
                  .FieldByName("v")
                  ->AsInteger(),
              1000001);
}

// Every statement has a time: calls that each stay within their limits, one
// after the other, end at the time rather than at the work budget, which
// counts them one step each.
TEST_F(TemporalTest, AStatementPastItsTimeIsRefused) {
    setenv("QUILLON_SERVER_SEGUNDOS", "1", 1);
    const std::string sql =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)"
        " SELECT sum((hex(zeroblob(5000)) || x) LIKE ('%' || hex(zeroblob(4900)) || '1')) AS v "
        "FROM c";
    EXPECT_EQ(Refusal(sql),
              "DtsPTemporal: la consulta pasa de 1 segundo, el tiempo que el servidor permite a "
              "una consulta.");
    setenv("QUILLON_SERVER_SEGUNDOS", "600", 1);
    // The next statement of the connection has its own time.
    EXPECT_EQ(Abrir("SELECT 'abc' LIKE 'a%' AS v").FieldByName("v")->AsInteger(), 1);
}

// What one statement writes to temporary files is bounded: a sort of wide
// rows and a DISTINCT of random blobs are refused at the quota, long before
// they fill a temporary folder that has room for less than they would write.
TEST_F(TemporalTest, StatementsThatWouldFillTheTemporaryDiskAreRefused) {
    testsupport::SmallDisk disco(96 << 20);
    if (!disco.Mounted()) GTEST_SKIP() << disco.Error();
    char* anterior = sqlite3_temp_directory;
    sqlite3_temp_directory = sqlite3_mprintf("%s", disco.Dir().c_str());
    const std::string cupo = Temporal(servidor::MaxAlmacenTemporal());
    const Ataque ataques[] = {
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000)"
         " SELECT count(DISTINCT randomblob(1000)) AS n FROM c",
         cupo},
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000)"
         " SELECT x FROM c ORDER BY hex(randomblob(5000)) || x",
         cupo},
    };
    for (const Ataque& a : ataques) {
        SCOPED_TRACE(a.Sql);
        EXPECT_EQ(Refusal(a.Sql), a.Mensaje);
    }
    // A sort that fits still answers, through the same folder.
    EXPECT_EQ(Abrir("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000)"
                    " SELECT count(DISTINCT randomblob(1000)) AS n FROM c")
                  .FieldByName("n")
                  ->AsInteger(),
              2000);
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = anterior;
}

// The library's memory statistics are off for the server's connections (they
// cost every allocation a process-wide lock): the provider's limits are the
// connection's own and hold without them.
TEST_F(TemporalTest, TheLimitsHoldWithTheMemoryStatisticsOff) {
    EXPECT_EQ(Abrir("SELECT COUNT(*) AS N FROM gn_paise").FieldByName("N")->AsInteger(),
              Base().Entero("SELECT COUNT(*) FROM GN_PAISE"));
    EXPECT_EQ(sqlite3_memory_used(), 0) << "the statistics are on";
    EXPECT_EQ(Refusal("SELECT length(hex(zeroblob(10000000))) AS n"),
              "DtsPTemporal: la consulta forma un valor de más de " +
                  std::to_string(servidor::MaxValorTemporal()) +
                  " bytes, el máximo que el servidor permite.");
    EXPECT_EQ(
        Refusal("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)"
                " SELECT x, hex(zeroblob(500)) AS relleno FROM c"),
        "DtsPTemporal: el resultado de la consulta pasa de " +
            std::to_string(servidor::MaxResultadoTemporal()) +
            " bytes, el máximo que el servidor entrega.");
}

TEST_F(TemporalTest, TheLimitsAreSettings) {
    struct Caso {
        const char* Ajuste;
        const char* Valor;
        std::string Sql;
        std::string Mensaje;
    };
    const Caso casos[] = {
        {"QUILLON_SERVER_MAX_VALOR", "100", "SELECT hex(zeroblob(49)) AS v", "(opened)"},
        {"QUILLON_SERVER_MAX_VALOR", "100", "SELECT hex(zeroblob(51)) AS v",
         "DtsPTemporal: la consulta forma un valor de más de 100 bytes, el máximo que el servidor "
         "permite."},
        {"QUILLON_SERVER_MAX_RESULTADO", "4000",
         "SELECT nom_pais FROM gn_paise WHERE cod_pais = 57", "(opened)"},
        {"QUILLON_SERVER_MAX_RESULTADO", "4000",
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) SELECT x "
         "FROM c",
         "DtsPTemporal: el resultado de la consulta pasa de 4000 bytes, el máximo que el servidor "
         "entrega."},
        {"QUILLON_SERVER_MAX_TEMPORAL", "1000000",
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000)"
         " SELECT count(DISTINCT randomblob(1000)) AS n FROM c",
         Temporal(1000000)},
        {"QUILLON_SERVER_MAX_RESULTADO", "no es un número",
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) SELECT x "
         "FROM c",
         "(opened)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.Ajuste) + "=" + c.Valor + ": " + c.Sql);
        setenv(c.Ajuste, c.Valor, 1);
        EXPECT_EQ(Refusal(c.Sql), c.Mensaje);
        unsetenv(c.Ajuste);
    }
}

}  // namespace
}  // namespace pruebas
