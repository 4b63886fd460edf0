# Tests of our own image readers.
tavenor_add_test(test_imagepack_own
    SOURCES OwnFormatsTestSupport.cpp BmpFormatTest.cpp IcoFormatTest.cpp PcxFormatTest.cpp TgaFormatTest.cpp PsdFormatTest.cpp PnmFormatTest.cpp WbmpFormatTest.cpp
    LIBS tavenor_imagepack_own Qt6::Gui)
