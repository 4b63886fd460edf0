# One line per fuzz target: tavenor_add_fuzz_target(NAME SOURCES file.cpp LIBS lib...)
tavenor_add_fuzz_target(codepage SOURCES FuzzCodePage.cpp LIBS tavenor_platform)
tavenor_add_fuzz_target(protected SOURCES FuzzProtected.cpp LIBS tavenor_protected_core)
tavenor_add_fuzz_target(legacy_protected SOURCES FuzzLegacyProtected.cpp LIBS tavenor_protected_core)
