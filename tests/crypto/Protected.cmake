tavenor_add_test(test_protected
    SOURCES LegacyCiphersTest.cpp
    LIBS tavenor_protected_core)
