#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

// Every test program starts from the same neutral locale, so that the
// run time's defaults are predictable; tests that need other settings pin them.
// The server hashes passwords at libsodium's lowest cost here: the tests make
// many databases and logins; the tests of that cost itself lift the setting.
int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("QUILLON_PRUEBAS_CLAVES_BARATAS", "1", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
