tavenor_add_test(test_protected
    SOURCES LegacyCiphersTest.cpp OldTVXTest.cpp ProtectedFileTest.cpp
            LegacyTestWriter.cpp Oracle.cpp ProtectedTestUtil.cpp
    LIBS tavenor_protected_core)
target_compile_definitions(test_protected PRIVATE TAVENOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

tavenor_add_test(test_protected_ui
    SOURCES ProtectedStreamsTest.cpp LegacyTestWriter.cpp ProtectedTestUtil.cpp
    LIBS tavenor_protected)
