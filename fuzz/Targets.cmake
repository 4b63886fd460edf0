# One line per fuzz target: tavenor_add_fuzz_target(NAME SOURCES file.cpp LIBS lib...)
tavenor_add_fuzz_target(codepage SOURCES FuzzCodePage.cpp LIBS tavenor_platform)
tavenor_add_fuzz_target(imageread SOURCES FuzzImageRead.cpp LIBS tavenor_imagepack)
