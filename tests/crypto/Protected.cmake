tavenor_add_test(test_protected
    SOURCES LegacyCiphersTest.cpp OldTVXTest.cpp LegacyTestWriter.cpp Oracle.cpp
    LIBS tavenor_protected_core)
target_compile_definitions(test_protected PRIVATE TAVENOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
