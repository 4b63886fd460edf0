# Protected image files. tavenor_protected_core reads and writes the files without widgets (fuzzed
# and tested headless); tavenor_protected adds the program's password handling.
add_library(tavenor_protected_core STATIC
    ProtectedRecords.cpp ProtectedMessages.cpp PasswordSource.cpp PasswordUnlock.cpp
    LegacyCiphers.cpp OldTVX.cpp ProtectedFile.cpp ProtectedWriter.cpp StreamSink.cpp)
target_link_libraries(tavenor_protected_core PUBLIC tavenor_crypto_core tavenor_platform)


add_library(tavenor_protected STATIC ProtectedStreams.cpp)
target_link_libraries(tavenor_protected PUBLIC tavenor_protected_core tavenor_crypto)
