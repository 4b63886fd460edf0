# Protected image files. tavenor_protected_core reads and writes the files without widgets (fuzzed
# and tested headless); tavenor_protected adds the program's password handling and type test.
add_library(tavenor_protected_core STATIC
    ProtectedRecords.cpp PasswordSource.cpp LegacyCiphers.cpp OldTVX.cpp
    ProtectedFile.cpp ProtectedWriter.cpp)
target_link_libraries(tavenor_protected_core PUBLIC tavenor_crypto_core tavenor_platform)

# clang 14, the fuzzing compiler, does not know every processor feature name of
# __builtin_cpu_supports; fuzz builds of the primitives use their portable paths instead.
if(TAVENOR_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND
   CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    target_compile_options(tavenor_crypto_core PRIVATE
        -include ${CMAKE_SOURCE_DIR}/fuzz/PortableCpuPaths.h -Wno-builtin-macro-redefined)
endif()
