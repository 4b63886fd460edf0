# Tests of our own image readers.
tavenor_add_test(test_imagepack_own
    SOURCES OwnFormatsTestSupport.cpp BmpFormatTest.cpp IcoFormatTest.cpp PcxFormatTest.cpp
        TgaFormatTest.cpp PsdFormatTest.cpp PnmFormatTest.cpp WbmpFormatTest.cpp
        FaxG3FormatTest.cpp
        OwnFormatsTest.cpp
    LIBS tavenor_imagepack_own Qt6::Gui TIFF::TIFF)
# The table test reads the sample files of the fuzz corpora.
target_compile_definitions(test_imagepack_own PRIVATE TAVENOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
